#pragma once
// The C library's exp, bit for bit, on arrays and in SIMD lanes.
//
// glibc (2.28 and later) and musl compute exp with one table-driven routine,
// built with fused multiply-adds where the CPU has FMA (glibc's FMA build) and
// without them elsewhere. exp_lanes-inl.h performs the same IEEE operations
// in the same order in SIMD lanes, in both forms. Which form may stand for the
// library is decided once per process and SIMD target, at first use, by
// comparing both with the library on inputs known to separate them (see
// exp_choice.cpp); where neither matches every one, or where the platform is
// not known to use the routine, or where PLANESTAT_SCALAR_EXP=1, every
// exponential is the library's own call.
#include <cstddef>
#include <vector>

namespace planestat {

enum class ExpBuild {
  Fused,   // the routine with the library's eight fused multiply-adds (its FMA build)
  Unfused, // the routine with a rounded product and a rounded sum in their place
  Library, // the C library's exp, one call per value
};

const char *exp_build_name(ExpBuild build);

// The steps of the routine where a product feeds a sum, which a compiler may
// perform fused (one rounding) or as a rounded product then a rounded sum. A
// form is the set of steps it performs fused; the library's builds differ in
// the first nine.
namespace exp_step {
constexpr unsigned kShift = 1u << 0;         // x * N/ln2 + Shift
constexpr unsigned kReduceHi = 1u << 1;      // kd * -ln2/N (hi) + x
constexpr unsigned kReduceLo = 1u << 2;      // kd * -ln2/N (lo) + r
constexpr unsigned kC23 = 1u << 3;           // r * C3 + C2
constexpr unsigned kC45 = 1u << 4;           // r * C5 + C4
constexpr unsigned kLowTerms = 1u << 5;      // (C2 + r C3) * r^2 + (tail + r)
constexpr unsigned kTmp = 1u << 6;           // r^4 * (C4 + r C5) + low terms
constexpr unsigned kScale = 1u << 7;         // scale * tmp + scale
constexpr unsigned kScaleUp = 1u << 8;       // the same, 512 <= |x| < 1024 and k >= 0
constexpr unsigned kScaleDown = 1u << 9;     // the same, 512 <= |x| < 1024 and k < 0
constexpr unsigned kScaleDownLow = 1u << 10; // (scale - y) + scale * tmp, there too
constexpr int kCount = 11;
constexpr unsigned kFusedForm = (1u << 9) - 1; // the FMA build: all but the last two
constexpr unsigned kUnfusedForm = 0;
} // namespace exp_step

// False when PLANESTAT_SCALAR_EXP=1 or when the C library is not one known to
// compute exp by the routine the twins perform.
bool vector_exp_permitted();

// The inputs of the load-time comparison: values where the two forms differ
// and where each form's one-step variants (exp_step) differ from both forms,
// every table entry, every threshold of the routine, the special values, and
// a few thousand seeded random ones.
const std::vector<double> &exp_check_inputs();

// Whether `candidate` (y[i] = exp(x[i]) for i < n) gives the library's bits on
// every check input: the comparison that decides whether a form may stand for
// the library.
using ExpArrayRoutine = void (*)(const double *x, double *y, size_t n);
bool matches_library_on_checks(ExpArrayRoutine candidate);

// The form the best SIMD target of this CPU took (see above).
ExpBuild chosen_exp_build();

// y[i] = std::exp(x[i]) for i < n, with the bits of the library's exp: by the
// chosen form in SIMD lanes, or by the library. y may be x.
void exp_array(const double *x, double *y, size_t n);

// For tests: y[i] by the given form on the best SIMD target; false (and y
// untouched) when that target cannot perform the form (Fused without a fused
// multiply-add).
bool exp_array_by(ExpBuild build, const double *x, double *y, size_t n);

// Why the library's call may be forced (for reports such as planestat's
// config): PLANESTAT_SCALAR_EXP=1 is set; the C library is one known to compute
// exp by the routine the twins perform.
bool scalar_exp_forced();
bool exp_library_known_to_use_routine();

} // namespace planestat
