// The normal-fit distance from integer counts, for the dense maps' fast path:
// the same operations as gaussian_fit_distance on h_k = counts[k] * inv_n,
// to the same bits, with two kinds of exponential left out and an early stop
// for the decisions that only compare the distance with a limit.
#include <cfloat>
#include <cmath>

#include "core/maps/map_windows.h"

namespace planestat {

namespace {

// The smallest sum whose square root exceeds limit. sqrt is correctly rounded
// and so monotone: a sum at or above it has a root above the limit.
double smallest_sum_with_root_above(double limit) {
  double sum = limit * limit;
  while (sum > 0.0 && std::sqrt(sum) > limit)
    sum = std::nextafter(sum, 0.0);
  while (!(std::sqrt(sum) > limit))
    sum = std::nextafter(sum, HUGE_VAL);
  return sum;
}

// HUGE_VAL (no early stop) for a limit that is negative, infinite or NaN.
double sum_threshold_for(double limit) {
  if (!(limit >= 0.0 && limit < HUGE_VAL))
    return HUGE_VAL;
  if (limit == kFitLimit) {
    static const double fit_limit_sum = smallest_sum_with_root_above(kFitLimit);
    return fit_limit_sum;
  }
  return smallest_sum_with_root_above(limit);
}

// The sum E of gaussian_fit_distance, term by term in ascending k. Returns as
// soon as E reaches stop_at, where that is sound (see below); else the whole sum.
template <typename Count>
double fit_sum(const Count *counts, double inv_n, double mean, double dev, double stop_at) {
  const double two_var = dev * dev + dev * dev;
  const double coef = 1.0 / (std::sqrt(6.28318) * dev);

  // (1) exp of anything below about -745.13 is exactly 0, so where
  // d*d > 747*two_var (the quotient then rounds to at least 746) the density
  // is 0 * coef without calling exp.
  const double vanishing = 747.0 * two_var;
  const double zero_density = 0.0 * coef;
  const bool zero_density_is_zero = zero_density == 0.0 && !std::signbit(zero_density);

  // With two_var a positive normal number and coef finite, every density is
  // finite (exp of a value in [-inf, 0] times coef), so no term is NaN and
  // every term is >= 0: E never falls, and neither does sqrt(E). Both skips
  // below need that.
  const bool finite_terms = two_var >= DBL_MIN && std::isfinite(coef);

  // (2) A far, empty bin: d*d > 41*two_var makes the exponent at most
  // -40.9999, where exp is below 1.59e-18 (1.6e-18 allows for the library's
  // error of a few units in the last place), so p <= 1.61e-18 * coef and the
  // term p*p (h is 0) is below tail_term = 4e-36 * coef^2. A term below
  // E * 2^-54 is less than half a unit in the last place of E, so E + term
  // rounds to E: once E >= tail_term * 2^54 the bin changes nothing.
  const double far = 41.0 * two_var;
  const double tail_term = 4e-36 * coef * coef;
  const bool absorbs = finite_terms && tail_term >= DBL_MIN;
  const double absorbing_sum = absorbs ? tail_term * 0x1p54 : HUGE_VAL;

  double e = 0.0;
  for (int k = 0; k < kHistogramBins; ++k) {
    const double d = static_cast<double>(k) - mean;
    const double dd = d * d;
    if (counts[k] == 0 && (dd > far ? e >= absorbing_sum : false))
      continue;
    // An empty bin whose density is exactly +0 adds (0 - 0)^2 = +0, which
    // leaves a sum of terms >= +0 as it is.
    if (counts[k] == 0 && dd > vanishing && zero_density_is_zero)
      continue;
    const double p = dd > vanishing ? zero_density : std::exp(-(dd / two_var)) * coef;
    const double h = static_cast<double>(counts[k]) * inv_n;
    e = e + (p - h) * (p - h);
    // (3) E never falls (see above): once it reaches stop_at, so does the
    // whole sum.
    if (e >= stop_at && finite_terms)
      return e;
  }
  return e;
}

template <typename Count>
double distance(const Count *counts, double inv_n, double mean, double dev) {
  return std::sqrt(fit_sum(counts, inv_n, mean, dev, HUGE_VAL));
}

template <typename Count>
bool distance_above(const Count *counts, double inv_n, double mean, double dev, double limit) {
  return std::sqrt(fit_sum(counts, inv_n, mean, dev, sum_threshold_for(limit))) > limit;
}

} // namespace

double fit_distance_from_counts(const int32_t *counts, double inv_n, double mean, double dev) {
  return distance(counts, inv_n, mean, dev);
}
double fit_distance_from_counts(const uint8_t *counts, double inv_n, double mean, double dev) {
  return distance(counts, inv_n, mean, dev);
}

bool fit_distance_from_counts_above(const int32_t *counts, double inv_n, double mean, double dev,
                                    double limit) {
  return distance_above(counts, inv_n, mean, dev, limit);
}
bool fit_distance_from_counts_above(const uint8_t *counts, double inv_n, double mean, double dev,
                                    double limit) {
  return distance_above(counts, inv_n, mean, dev, limit);
}

} // namespace planestat
