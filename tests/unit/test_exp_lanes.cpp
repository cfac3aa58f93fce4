// The exp twins against the C library's exp, bit for bit, on every Highway
// target this CPU runs and in both forms the target can perform; and the
// load-time choice of the form.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "core/exponential/exp_lanes.h"
#include "hwy/targets.h"
#include "hwy/tests/hwy_gtest.h"

using namespace planestat;

namespace {

uint64_t bits_of(double x) {
  uint64_t bits;
  std::memcpy(&bits, &x, sizeof bits);
  return bits;
}

// Four inputs and the bits of the library's FMA build and of its other
// builds, read off the library on machines with and without FMA: the forms
// must reproduce them, and the library itself shows which build it runs.
struct Separating {
  double x;
  uint64_t fused, unfused;
};
constexpr Separating kSeparating[] = {
    {-0x1.0b8832186d3fap+5, 0x3ceafc481c5abe5f, 0x3ceafc481c5abe60},
    {-0x1.717c84c9593a7p+3, 0x3ee447b57ded18dd, 0x3ee447b57ded18dc},
    {-0x1.2239556264f0bp+5, 0x3ca9509f5b41759f, 0x3ca9509f5b41759e},
    {-0x1.0551054bf3fa9p+0, 0x3fd70f7466f42e87, 0x3fd70f7466f42e86},
};

// The library's exp at run time: the compiler may fold exp of a constant to
// the correctly rounded value, which is not always the library's.
double library_exp(double x) {
  volatile double at_run_time = x;
  return std::exp(at_run_time);
}

// The build of the library in this process, from those inputs; Library when
// it gives neither build's bits on all four.
ExpBuild library_build() {
  bool fused = true, unfused = true;
  for (const Separating &s : kSeparating) {
    fused = fused && bits_of(library_exp(s.x)) == s.fused;
    unfused = unfused && bits_of(library_exp(s.x)) == s.unfused;
  }
  return fused ? ExpBuild::Fused : unfused ? ExpBuild::Unfused : ExpBuild::Library;
}

bool scalar_forced() {
  const char *forced = std::getenv("PLANESTAT_SCALAR_EXP");
  return forced != nullptr && std::string(forced) == "1";
}

// The arguments the normal fit forms: -((d * d) / two_var) for d = k - mean,
// k = 0 .. 255, with the mean and deviation of windows of `side` x `side`
// values drawn from `values`.
void add_fit_arguments(std::vector<double> *x, std::mt19937 &random, int side,
                       const std::vector<int> &values, int windows) {
  const int n = side * side;
  std::uniform_int_distribution<size_t> pick(0, values.size() - 1);
  for (int w = 0; w < windows; ++w) {
    std::vector<double> pixels(n);
    double sum = 0.0;
    for (double &v : pixels)
      sum = sum + (v = values[pick(random)]);
    const double mean = sum * (1.0 / n);
    double squares = 0.0;
    for (const double v : pixels)
      squares = squares + (v - mean) * (v - mean);
    const double dev = std::sqrt(squares * (1.0 / (n - 1)));
    if (dev == 0.0)
      continue;
    const double two_var = dev * dev + dev * dev;
    for (int k = 0; k < 256; ++k) {
      const double d = static_cast<double>(k) - mean;
      x->push_back(-((d * d) / two_var));
    }
  }
}

std::vector<double> fit_arguments() {
  std::mt19937 random(16);
  std::vector<double> x;
  const std::vector<int> all = [] {
    std::vector<int> v;
    for (int i = 0; i < 256; ++i)
      v.push_back(i);
    return v;
  }();
  const std::vector<std::vector<int>> value_sets = {
      all, {0, 255}, {0, 1}, {127, 128}, {0, 1, 2, 3}, {100, 101, 102, 140}, {0, 128, 255}};
  for (const int side : {3, 7, 11, 41})
    for (const std::vector<int> &values : value_sets)
      add_fit_arguments(&x, random, side, values, side == 41 ? 40 : 200);
  return x;
}

// Each threshold of the routine and of the double range of results, with
// 2^16 neighbours on each side.
std::vector<double> thresholds_and_neighbours() {
  std::vector<double> x;
  for (const double edge :
       {0x1p-54, 512.0, 1024.0, 708.3964185322641, 709.782712893384, 745.1332191019411})
    for (const double sign : {1.0, -1.0}) {
      double below = sign * edge, above = sign * edge;
      x.push_back(below);
      for (int i = 0; i < 1 << 16; ++i) {
        x.push_back(below = std::nextafter(below, -HUGE_VAL));
        x.push_back(above = std::nextafter(above, HUGE_VAL));
      }
    }
  return x;
}

std::vector<double> special_values() {
  const double inf = std::numeric_limits<double>::infinity();
  std::vector<double> x = {0.0,
                           -0.0,
                           inf,
                           -inf,
                           std::numeric_limits<double>::quiet_NaN(),
                           -std::numeric_limits<double>::quiet_NaN(),
                           std::numeric_limits<double>::signaling_NaN()};
  double payload;
  const uint64_t nan_bits = 0x7ff8000000012345;
  std::memcpy(&payload, &nan_bits, sizeof payload);
  x.push_back(payload);
  return x;
}

std::vector<double> seeded_random(size_t count) {
  std::mt19937_64 random(1016);
  std::uniform_real_distribution<double> finite(-746.0, 710.0);
  std::vector<double> x(count);
  for (size_t i = 0; i < count; ++i) {
    if (i % 8 == 7) { // any bits at all
      const uint64_t bits = random();
      std::memcpy(&x[i], &bits, sizeof bits);
    } else {
      x[i] = finite(random);
    }
  }
  return x;
}

// The index of the first input whose result differs from the library's, or -1.
int64_t first_mismatch(ExpBuild build, const std::vector<double> &x) {
  std::vector<double> y(x.size());
  if (!exp_array_by(build, x.data(), y.data(), x.size()))
    return -2;
  for (size_t i = 0; i < x.size(); ++i)
    if (bits_of(y[i]) != bits_of(library_exp(x[i])))
      return static_cast<int64_t>(i);
  return -1;
}

std::string describe(const std::vector<double> &x, int64_t i) {
  char text[160];
  std::snprintf(text, sizeof text, "first mismatch at x = %a: library %016llx", x[i],
                static_cast<unsigned long long>(bits_of(library_exp(x[i]))));
  return text;
}

// Ten million seeded random inputs; a tenth under the sanitizers, whose
// instrumented loops are many times slower.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr size_t kRandomInputs = 1'000'000;
#else
constexpr size_t kRandomInputs = 10'000'000;
#endif

class ExpLanes : public hwy::TestWithParamTarget {};
HWY_TARGET_INSTANTIATE_TEST_SUITE_P(ExpLanes);

// The form that stands for the library on this target gives its bits on every
// input family, and every length of a last partial vector.
TEST_P(ExpLanes, ChosenFormHasTheLibrarysBits) {
  const ExpBuild build = chosen_exp_build();
  const std::vector<std::vector<double>> families = {fit_arguments(), thresholds_and_neighbours(),
                                                     special_values(), seeded_random(kRandomInputs),
                                                     exp_check_inputs()};
  for (const std::vector<double> &x : families) {
    const int64_t at = first_mismatch(build, x);
    ASSERT_EQ(at, -1) << exp_build_name(build) << ": " << (at >= 0 ? describe(x, at) : "");
  }
  for (size_t n = 0; n <= 17; ++n) {
    std::vector<double> x(special_values());
    x.resize(n, -1.25);
    std::vector<double> y(n, 7.0);
    exp_array(x.data(), y.data(), n);
    for (size_t i = 0; i < n; ++i)
      EXPECT_EQ(bits_of(y[i]), bits_of(library_exp(x[i]))) << n << " values, index " << i;
  }
}

// Each form reproduces its own build's bits on the separating inputs; so the
// comparison sees a one-bit change, and the form that is not the library's
// fails it.
TEST_P(ExpLanes, EachFormHasItsBuildsBitsWhereTheBuildsDiffer) {
  for (const ExpBuild build : {ExpBuild::Fused, ExpBuild::Unfused}) {
    for (const Separating &s : kSeparating) {
      double y = 0.0;
      if (!exp_array_by(build, &s.x, &y, 1))
        continue; // this target cannot perform the fused form
      EXPECT_EQ(bits_of(y), build == ExpBuild::Fused ? s.fused : s.unfused)
          << exp_build_name(build) << " at " << s.x;
    }
    const ExpBuild library = library_build();
    if (library != ExpBuild::Library && build != library) {
      EXPECT_NE(first_mismatch(build, exp_check_inputs()), -1) << exp_build_name(build);
    }
  }
}

// The choice: the library's own build where this target can perform it, else
// the library's call; always the call when PLANESTAT_SCALAR_EXP=1. Run again
// by ctest with the library switched to its unfused build and with the switch.
TEST_P(ExpLanes, ChoiceFollowsTheLibrary) {
  ExpBuild expected = library_build();
  if (scalar_forced() || !vector_exp_permitted())
    expected = ExpBuild::Library;
  double y;
  const double one = -1.0;
  if (expected == ExpBuild::Fused && !exp_array_by(ExpBuild::Fused, &one, &y, 1))
    expected = ExpBuild::Library;
  EXPECT_EQ(exp_build_name(chosen_exp_build()), std::string(exp_build_name(expected)));
  const char *expect_env = std::getenv("PLANESTAT_EXPECT_LIBRARY_EXP");
  if (expect_env != nullptr) {
    EXPECT_EQ(exp_build_name(library_build()), std::string(expect_env));
  }
}

} // namespace
