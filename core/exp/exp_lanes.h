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

// False when PLANESTAT_SCALAR_EXP=1 or when the C library is not one known to
// compute exp by the routine the twins perform.
bool vector_exp_permitted();

// The inputs of the load-time comparison: values where the two forms differ,
// every table entry, every threshold of the routine, the special values, and
// a few thousand seeded random ones.
const std::vector<double> &exp_check_inputs();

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
