#include "core/window_stats/fit_from_counts.h"

#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>

#include "core/window_stats/window_stats.h"

namespace planestat {

namespace {

constexpr double kLn2 = 0.6931471805599453;

// floor(log2(e)) for a positive normal e, from its exponent bits.
int binary_exponent(double e) {
  uint64_t bits;
  std::memcpy(&bits, &e, sizeof bits);
  return static_cast<int>((bits >> 52) & 0x7ff) - 1023;
}

// gaussian_fit_distance of counts * inv_n, every exponential taken.
double plain_fit_distance(const int32_t *counts, double inv_n, double mean, double two_var,
                          double coef) {
  double e = 0.0;
  for (int k = 0; k < kHistogramBins; ++k) {
    const double d = static_cast<double>(k) - mean;
    const double p = std::exp(-((d * d) / two_var)) * coef;
    const double h = static_cast<double>(counts[k]) * inv_n;
    e = e + (p - h) * (p - h);
  }
  return std::sqrt(e);
}

} // namespace

// The same operations as gaussian_fit_distance on h_k = counts[k] * inv_n, in
// the same order, except that the density p_k = exp(-q_k) * coef is taken as
// +0 without calling exp where a bound proves the term then adds exactly what
// the true density would:
//
//  (vanish)   q_k > 747: exp(-q_k) is below half the least subnormal and is 0
//             (the density is 0 * coef = +0 in the literal sum too).
//  The three rules below bound p_k <= e^-q_k * coef * (1 + 2^-51) (exp and the
//  product each round within an ulp) and compare q_k with ln(coef / P) + 1: the
//  extra 1 leaves a factor e^-1 for the rounding of the cut itself and of exp,
//  so p_k < P. They hold while e^-q_k stays in the normal range, which
//  coef <= 2^400 ensures for every P used (P >= 2^-539); above that only the
//  vanish rule is used.
//  (occupied) counts[k] > 0, P = inv_n * 2^-56 <= h_k * 2^-56: p_k is below a
//             quarter of h_k's ulp, so p_k - h_k rounds to -h_k, as with p_k = 0.
//  (empty)    counts[k] = 0, P = 2^-539: p_k * p_k < 2^-1078 rounds to 0, so the
//             term is 0, as with p_k = 0.
//  (absorbed) counts[k] = 0 and the running sum E >= 2^x is normal,
//             P = 2^(x/2 - 28): p_k^2 < 2^(x - 56), under half an ulp of E, so
//             E + p_k^2 rounds to E, as E + 0 does.
//
// Stopping early: when two_var > 0 every term is >= 0 and none is NaN (coef
// and two_var are finite and positive, p_k finite), so the rounded running sum
// never decreases and the distance sqrt(E) is at least sqrt of any partial
// sum. Once that exceeds the limit the answer is settled.
bool fit_distance_exceeds(const int32_t *counts, double inv_n, double mean, double dev,
                          double limit) {
  // dev = 0 makes every density NaN and so the distance (see
  // gaussian_fit_distance); NaN > limit is false. A NaN or +inf limit is never
  // exceeded (the distance is at most +inf).
  if (!(dev > 0.0) || !(limit < std::numeric_limits<double>::infinity()))
    return false;
  const double two_var = dev * dev + dev * dev;
  const double coef = 1.0 / (std::sqrt(6.28318) * dev);
  // Below about 1e-162 (never the deviation of a window of binnable values,
  // which is 0 or above 1e-162) dev * dev underflows: two_var is 0, and a mean
  // on a whole k gives 0 / 0, a NaN term. Such deviations, and a mean or
  // inv_n that no window gives (not finite), take the plain sum.
  const double kInfinity = std::numeric_limits<double>::infinity();
  if (!(two_var > 0.0 && std::fabs(mean) < kInfinity && std::fabs(inv_n) < kInfinity))
    return plain_fit_distance(counts, inv_n, mean, two_var, coef) > limit;
  // Otherwise every term is a number >= 0, and so is the distance.
  if (limit < 0.0)
    return true;
  const bool bounded = coef <= 0x1p400 && inv_n >= 0x1p-900;
  const double log_coef = bounded ? std::log(coef) : 0.0;
  const double vanish = 747.0;
  const double cut_occupied = bounded ? log_coef - std::log(inv_n) + 56.0 * kLn2 + 1.0 : vanish;
  const double cut_empty = bounded ? log_coef + 539.0 * kLn2 + 1.0 : vanish;
  const double cut_absorbed = log_coef + 28.0 * kLn2 + 1.0; // less x * ln2 / 2
  double e = 0.0;
  for (int k = 0; k < kHistogramBins; ++k) {
    const double d = static_cast<double>(k) - mean;
    const double q = (d * d) / two_var;
    const int32_t count = counts[k];
    bool negligible;
    if (count != 0)
      negligible = q >= cut_occupied;
    else
      negligible = q >= cut_empty ||
                   (bounded && e >= DBL_MIN && q >= cut_absorbed - 0.5 * kLn2 * binary_exponent(e));
    negligible = negligible || q > vanish;
    const double p = negligible ? 0.0 : std::exp(-q) * coef;
    const double h = static_cast<double>(count) * inv_n;
    e = e + (p - h) * (p - h);
    if ((k & 7) == 7 && std::sqrt(e) > limit)
      return true;
  }
  return std::sqrt(e) > limit;
}

} // namespace planestat
