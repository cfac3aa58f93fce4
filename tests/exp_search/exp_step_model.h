#pragma once
// A scalar model of the exp routine of core/exponential/exp_lanes-inl.h in which each
// step where a product feeds a sum is fused or not on its own (exp_step bits):
// std::fma for a fused step, a rounded product then a rounded sum for the
// others. Compiled like the core with -ffp-contract=off, so that no other step
// is contracted. For the search for inputs that separate one-step variants
// (exp_step_search.cpp) and for tests; the unit tests hold it to the lane
// routine's bits.
#include <cmath>
#include <cstdint>
#include <cstring>

#include "core/exponential/exp_data.h"
#include "core/exponential/exp_lanes.h"

namespace planestat {
namespace exp_model {

inline uint64_t bits_of(double x) {
  uint64_t bits;
  std::memcpy(&bits, &x, sizeof bits);
  return bits;
}

inline double from_bits(uint64_t bits) {
  double x;
  std::memcpy(&x, &bits, sizeof x);
  return x;
}

// a * b + c, fused when `step` is in `fused_steps`.
inline double mul_add(unsigned fused_steps, unsigned step, double a, double b, double c) {
  if ((fused_steps & step) != 0)
    return std::fma(a, b, c);
  const double product = a * b;
  return product + c;
}

// The values of the main path that the result and the special cases use.
struct MainPath {
  uint64_t ki = 0, sbits = 0;
  double tmp = 0.0, result = 0.0;
};

inline MainPath main_path(unsigned fused, double x) {
  using namespace exp_data;
  namespace step = exp_step;
  MainPath m;
  const double shifted = mul_add(fused, step::kShift, x, kInvLn2N, kShift);
  m.ki = bits_of(shifted);
  const double kd = shifted - kShift;
  double r = mul_add(fused, step::kReduceHi, kd, kNegLn2HiN, x);
  r = mul_add(fused, step::kReduceLo, kd, kNegLn2LoN, r);
  const uint64_t index = 2 * (m.ki & (kTableSize - 1));
  const double tail = from_bits(kExpTable[index]);
  m.sbits = kExpTable[index + 1] + (m.ki << 45); // wraps, as the library's does
  const double r2 = r * r;
  const double p23 = mul_add(fused, step::kC23, r, kC3, kC2);
  const double p45 = mul_add(fused, step::kC45, r, kC5, kC4);
  const double low_terms = mul_add(fused, step::kLowTerms, p23, r2, tail + r);
  const double r4 = r2 * r2;
  m.tmp = mul_add(fused, step::kTmp, r4, p45, low_terms);
  const double scale = from_bits(m.sbits);
  m.result = mul_add(fused, step::kScale, scale, m.tmp, scale);
  return m;
}

// 512 <= |x| < 1024: the result computed away from the ends of the range.
inline double rescaled(unsigned fused, const MainPath &m) {
  namespace step = exp_step;
  if ((m.ki & 0x80000000) == 0) {
    const double scale = from_bits(m.sbits - (uint64_t{1009} << 52));
    return mul_add(fused, step::kScaleUp, scale, m.tmp, scale) * 0x1p1009;
  }
  const double scale = from_bits(m.sbits + (uint64_t{1022} << 52));
  double y = mul_add(fused, step::kScaleDown, scale, m.tmp, scale);
  if (y < 1.0) {
    const double hi = y + 1.0;
    double lo = mul_add(fused, step::kScaleDownLow, scale, m.tmp, scale - y);
    lo = ((1.0 - hi) + y) + lo;
    y = (lo + hi) - 1.0;
    if (y == 0.0)
      y = 0.0; // -0 becomes +0
  }
  return y * 0x1p-1022;
}

// exp(x) with the steps in `fused` fused.
inline double exp_with_steps(unsigned fused, double x) {
  const uint64_t abstop = (bits_of(x) >> 52) & 0x7ff;
  if (abstop < 0x3c9)
    return x + 1.0;
  if (abstop > 0x408) {
    if (x == -HUGE_VAL)
      return 0.0;
    if (abstop == 0x7ff)
      return x + 1.0;
    return x < 0.0 ? 0.0 : HUGE_VAL;
  }
  const MainPath m = main_path(fused, x);
  return abstop == 0x408 ? rescaled(fused, m) : m.result;
}

} // namespace exp_model
} // namespace planestat
