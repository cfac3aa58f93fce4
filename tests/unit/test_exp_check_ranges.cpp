// The exponential's load-time check (matches_library_on_checks) must cover the
// whole range of x where exp has a finite, non-zero or subnormal result, not
// only its middle: a SIMD routine that is exact for |x| < 708 but one ulp off
// beyond would otherwise be taken for the library's exp, and change the bits
// of every result that reads an exponential there. Each candidate below is the
// library's exp except one ulp off in one stretch of large |x|; the check
// must refuse every one, and accept the library's exp itself.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstddef>

#include "core/exponential/exp_lanes.h"

namespace planestat {
namespace {

// Where a candidate leaves the library: x in (low, high), and of those only
// the x whose library result is subnormal when subnormal_only is set.
struct Stretch {
  const char *what;
  double low, high;
  bool subnormal_only;
};

constexpr Stretch kStretches[] = {
    {"x in (-740, -712)", -740.0, -712.0, false},
    {"x in (708, 709.78)", 708.0, 709.78, false},
    {"subnormal results", -HUGE_VAL, HUGE_VAL, true},
    // The last finite results and the first infinite ones (DBL_MAX for Inf).
    {"the overflow edge", 709.78, 709.79, false},
    // The last non-zero results and the first zeros (DBL_TRUE_MIN for 0).
    {"the underflow edge", -745.14, -745.13, false},
};
constexpr int kStretchCount = sizeof kStretches / sizeof kStretches[0];

bool subnormal(double y) {
  return y > 0.0 && y < DBL_MIN;
}

// One ulp from y: toward zero from Inf, away from zero otherwise (0 becomes
// the smallest subnormal).
double one_ulp_off(double y) {
  return std::nextafter(y, y == HUGE_VAL ? 0.0 : HUGE_VAL);
}

// The library's exp, one ulp off in kStretches[S].
template <int S> void exp_off_in_stretch(const double *x, double *y, size_t n) {
  const Stretch &stretch = kStretches[S];
  for (size_t i = 0; i < n; ++i) {
    const double library = std::exp(x[i]);
    const bool inside = x[i] > stretch.low && x[i] < stretch.high &&
                        (!stretch.subnormal_only || subnormal(library));
    y[i] = inside ? one_ulp_off(library) : library;
  }
}

template <int... S> constexpr ExpArrayRoutine routine_for(int s) {
  constexpr ExpArrayRoutine routines[] = {&exp_off_in_stretch<S>...};
  return routines[s];
}

ExpArrayRoutine off_in_stretch(int s) {
  static_assert(kStretchCount == 5, "one routine per stretch");
  return routine_for<0, 1, 2, 3, 4>(s);
}

void library_exp(const double *x, double *y, size_t n) {
  for (size_t i = 0; i < n; ++i)
    y[i] = std::exp(x[i]);
}

TEST(ExpCheckRanges, AcceptsTheLibrarysExp) {
  EXPECT_TRUE(matches_library_on_checks(&library_exp));
}

TEST(ExpCheckRanges, RefusesAnExpOneUlpOffOnlyAtLargeMagnitudes) {
  for (int s = 0; s < kStretchCount; ++s)
    EXPECT_FALSE(matches_library_on_checks(off_in_stretch(s)))
        << "an exp one ulp off only for " << kStretches[s].what << " passes the check";
}

} // namespace
} // namespace planestat
