// When the exp twins may stand for the C library's exp, and the inputs they
// are compared on before they do.
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <string>

#include "core/exponential/exp_data.h"
#include "core/exponential/exp_lanes.h"

#if defined(__GLIBC__)
#include <gnu/libc-version.h>
#endif

namespace planestat {

namespace {

double from_bits(uint64_t bits) {
  double x;
  std::memcpy(&x, &bits, sizeof x);
  return x;
}

// glibc has computed exp by this routine since 2.28; versions after the last
// one checked take the library's call until they are checked too.
bool glibc_known_to_use_routine(const char *version) {
  int major = 0, minor = 0;
  if (std::sscanf(version, "%d.%d", &major, &minor) != 2)
    return false;
  return major == 2 && minor >= 28 && minor <= 41;
}

bool library_known_to_use_routine() {
#if defined(__GLIBC__)
  return glibc_known_to_use_routine(gnu_get_libc_version());
#elif defined(__linux__)
  // musl (1.2 and later) computes exp by the same routine, unfused.
  return true;
#else
  return false;
#endif
}

// Inputs where the fused and the unfused forms differ in the last bit (found
// by comparing the two on random inputs; the first four differ in the final
// scale + scale * tmp, the others in earlier steps).
constexpr double kSeparating[] = {
    -0x1.0b8832186d3fap+5,
    -0x1.717c84c9593a7p+3,
    -0x1.2239556264f0bp+5,
    -0x1.0551054bf3fa9p+0,
};

// Inputs where a one-step variant of a form differs from the form: the form
// with one step where a product feeds a sum done the other way (exp_lanes.h),
// as a C library built by another compiler or with other flags would compute
// exp. Three for each step of each form, as tests/exp_search/exp_step_search
// found them (`exp_step_search 200 3`: 868 s for all; the inputs tried per
// step are in that file). None for:
//  - reduce_hi (kd * hi + x): the product is exact, so the variant has the
//    form's bits everywhere;
//  - c45 (r * C5 + C4) and tmp (r^4 * (C4 + r C5) + low terms): their
//    variants differ from the form on about one input in 2^51 and 2^41 (a
//    tie in the step, then in the steps after it); 1.7 * 10^10 to 3.2 * 10^10
//    inputs tried for each found none.
constexpr double kOneStepSeparating[] = {
    // fused form, shift toggled
    0x1.366e04743859cp+8,
    0x1.b82e52ccd50b7p+6,
    0x1.e7fd3923f8d1bp+8,
    // fused form, reduce_lo toggled
    -0x1.329248705473bp+9,
    -0x1.32924870c63dcp+9,
    -0x1.329248708794cp+9,
    // fused form, c23 toggled
    0x1.d15668de7ff7ep+5,
    0x1.1b909c1b2cb4ap+8,
    0x1.a554081f08afbp+8,
    // fused form, low_terms toggled
    0x1.30ac40ba3286fp+8,
    0x1.e0eec8cbcd90cp+8,
    0x1.c1f6c95bca3a2p+8,
    // fused form, scale toggled
    0x1.d571a98980d8p+6,
    0x1.3ee0bfeae0c8p+3,
    -0x1.8858b81122568p+5,
    // fused form, scale_up toggled
    0x1.2b94ff2472296p+9,
    0x1.0c330e949757dp+9,
    0x1.394422b8cd664p+9,
    // fused form, scale_down toggled
    -0x1.3759d10ddc15ap+9,
    -0x1.60daac5e15801p+9,
    -0x1.387fc5e656389p+9,
    // fused form, scale_down_low toggled
    -0x1.6312870ac65f8p+9,
    -0x1.623d6908be208p+9,
    -0x1.6252cb4ee5a33p+9,
    // unfused form, shift toggled
    -0x1.7475537f144c5p+5,
    0x1.a67184297e618p+8,
    0x1.0a5e6eeea859ep+7,
    // unfused form, reduce_lo toggled
    0x1.4fd0f737a7109p+9,
    0x1.4fd0f73981186p+9,
    0x1.4fd0f7385e6e8p+9,
    // unfused form, c23 toggled
    -0x1.a9bcff9c78f02p+7,
    0x1.db713387638c1p+8,
    -0x1.b5b64685c13cep+6,
    // unfused form, low_terms toggled
    -0x1.31fe8cbcdf163p+8,
    -0x1.997e1ce1e8c2ep+7,
    0x1.f713a37063a4bp+5,
    // unfused form, scale toggled
    -0x1.7043f763149dep+8,
    -0x1.db58755dd38d6p+8,
    0x1.f528cc4fca7d8p+7,
    // unfused form, scale_up toggled
    0x1.1969ed2c45404p+9,
    0x1.3178878e50d9ap+9,
    0x1.3cd41b684ebabp+9,
    // unfused form, scale_down toggled
    -0x1.26b3276759e5cp+9,
    -0x1.2ba85fc69a564p+9,
    -0x1.09b3b1d12084p+9,
    // unfused form, scale_down_low toggled
    -0x1.62d664689cb01p+9,
    -0x1.6270d5dc1cfb2p+9,
    -0x1.62503fe93972dp+9,
};
// Inputs where each one-step variant of one form differs from the other form:
// the check refuses it whichever form the library runs
// (`exp_step_search 60 2 cross`).
constexpr double kOtherFormSeparating[] = {
    // unfused form, shift toggled; library fused
    -0x1.a90f2fbbad959p+8,
    -0x1.2409e3b4b1dep+6,
    // unfused form, reduce_hi toggled; library fused
    0x1.123e1e932e9ccp+7,
    0x1.ef9bac747646ap+8,
    // unfused form, reduce_lo toggled; library fused
    -0x1.e6a41aa0acb8dp+8,
    -0x1.0e0022c9bb18cp+8,
    // unfused form, c23 toggled; library fused
    -0x1.b097e9cb3d0c8p+7,
    -0x1.d3e8dabd8879p+8,
    // unfused form, c45 toggled; library fused
    -0x1.0296dbfa491f9p+8,
    0x1.46a162dd95acap+9,
    // unfused form, low_terms toggled; library fused
    -0x1.8f9b82daf9177p+8,
    -0x1.e3e23d465bc21p+8,
    // unfused form, tmp toggled; library fused
    0x1.7a16a9499d98p+8,
    -0x1.6cf1ed6f7f4b4p+7,
    // unfused form, scale toggled; library fused
    0x1.164cf627f02f4p+9,
    0x1.5e5e53a01459cp+9,
    // unfused form, scale_up toggled; library fused
    -0x1.581c1208bd58ap+7,
    0x1.005658d4db1f8p+7,
    // unfused form, scale_down toggled; library fused
    -0x1.9500526ec189cp+8,
    0x1.0c17c0c493a9ap+8,
    // unfused form, scale_down_low toggled; library fused
    -0x1.776808192b05fp+8,
    0x1.a13b8cce0672cp+8,
    // fused form, shift toggled; library unfused
    0x1.293cffafb0ac5p+8,
    0x1.1f85d28a24dcap+9,
    // fused form, reduce_hi toggled; library unfused
    0x1.d18591f1774dp+8,
    -0x1.929ec6cf2f2fap+6,
    // fused form, reduce_lo toggled; library unfused
    -0x1.f0e24f1aff47ap+7,
    -0x1.dfa203e62656p+4,
    // fused form, c23 toggled; library unfused
    0x1.09851a1676dep+9,
    0x1.de221d07855d2p+8,
    // fused form, c45 toggled; library unfused
    -0x1.a5364142c8388p+7,
    0x1.15b84f9b4f48p+4,
    // fused form, low_terms toggled; library unfused
    -0x1.eb9b3206885acp+8,
    0x1.71f9aa3475eddp+8,
    // fused form, tmp toggled; library unfused
    0x1.422bc021701cp+9,
    0x1.9eee07260fabcp+7,
    // fused form, scale toggled; library unfused
    0x1.275a78c5939fcp+9,
    0x1.2fa61de63569ap+9,
    // fused form, scale_up toggled; library unfused
    0x1.6c34d0e617dep+7,
    -0x1.f9f074fd9e4c2p+7,
    // fused form, scale_down toggled; library unfused
    -0x1.f772acedb623fp+8,
    0x1.eefdbd1c96aa7p+8,
    // fused form, scale_down_low toggled; library unfused
    0x1.b6be2f51b2831p+8,
    -0x1.75a7f08ac53e2p+7,
};

void add_with_neighbours(std::vector<double> *inputs, double x, int each_side) {
  double below = x, above = x;
  inputs->push_back(x);
  for (int i = 0; i < each_side; ++i) {
    below = std::nextafter(below, -HUGE_VAL);
    above = std::nextafter(above, HUGE_VAL);
    inputs->push_back(below);
    inputs->push_back(above);
  }
}

std::vector<double> make_check_inputs() {
  std::vector<double> inputs;
  for (const double x : kSeparating)
    inputs.push_back(x);
  for (const double x : kOneStepSeparating)
    inputs.push_back(x);
  for (const double x : kOtherFormSeparating)
    inputs.push_back(x);
  // Every table entry, from below and above, at several k.
  const double ln2_over_n = 0.6931471805599453 / exp_data::kTableSize;
  for (int k = -3 * exp_data::kTableSize; k <= 3 * exp_data::kTableSize; ++k)
    add_with_neighbours(&inputs, k * ln2_over_n, 1);
  // The routine's thresholds and the ends of the double range of results.
  for (const double edge : {0x1p-54, 512.0, 1024.0, 708.3964185322641, 709.782712893384,
                            745.1332191019411, 745.1332191019412, 708.0, 744.0})
    for (const double sign : {1.0, -1.0})
      add_with_neighbours(&inputs, sign * edge, 4);
  const double inf = std::numeric_limits<double>::infinity();
  for (const double special : {0.0, -0.0, inf, -inf, std::numeric_limits<double>::quiet_NaN(),
                               -std::numeric_limits<double>::quiet_NaN(), DBL_MIN, -DBL_MIN,
                               DBL_TRUE_MIN, -DBL_TRUE_MIN, DBL_MAX, -DBL_MAX})
    inputs.push_back(special);
  // Seeded random inputs: across the range of finite results, near 0, and any bits.
  std::mt19937_64 random(20261212);
  std::uniform_real_distribution<double> range(-746.0, 710.0), near_zero(-1.0, 1.0);
  for (int i = 0; i < 2048; ++i)
    inputs.push_back(range(random));
  for (int i = 0; i < 1024; ++i)
    inputs.push_back(near_zero(random));
  for (int i = 0; i < 1024; ++i)
    inputs.push_back(from_bits(random()));
  return inputs;
}

} // namespace

const char *exp_build_name(ExpBuild build) {
  switch (build) {
  case ExpBuild::Fused:
    return "fused";
  case ExpBuild::Unfused:
    return "unfused";
  case ExpBuild::Library:
    return "library";
  }
  return "unknown";
}

bool scalar_exp_forced() {
  const char *forced = std::getenv("PLANESTAT_SCALAR_EXP");
  return forced != nullptr && std::string(forced) == "1";
}

bool vector_exp_permitted() {
  return !scalar_exp_forced() && library_known_to_use_routine();
}

const std::vector<double> &exp_check_inputs() {
  static const std::vector<double> inputs = make_check_inputs();
  return inputs;
}

bool matches_library_on_checks(ExpArrayRoutine candidate) {
  const std::vector<double> &inputs = exp_check_inputs();
  std::vector<double> twin(inputs.size());
  candidate(inputs.data(), twin.data(), inputs.size());
  for (size_t i = 0; i < inputs.size(); ++i) {
    const double library = std::exp(inputs[i]);
    if (std::memcmp(&library, &twin[i], sizeof library) != 0)
      return false;
  }
  return true;
}

bool exp_library_known_to_use_routine() {
  return library_known_to_use_routine();
}

} // namespace planestat
