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

#include "core/exp/exp_data.h"
#include "core/exp/exp_lanes.h"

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

bool vector_exp_permitted() {
  const char *forced = std::getenv("PLANESTAT_SCALAR_EXP");
  if (forced != nullptr && std::string(forced) == "1")
    return false;
  return library_known_to_use_routine();
}

const std::vector<double> &exp_check_inputs() {
  static const std::vector<double> inputs = make_check_inputs();
  return inputs;
}

bool scalar_exp_forced() {
  const char *forced = std::getenv("PLANESTAT_SCALAR_EXP");
  return forced != nullptr && std::string(forced) == "1";
}

bool exp_library_known_to_use_routine() {
  return library_known_to_use_routine();
}

} // namespace planestat
