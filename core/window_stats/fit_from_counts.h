#pragma once
// The normal-fit distance of a window from its integer bin counts, for the
// fast paths of the maps and the classifiers: gaussian_fit_distance(h, mean,
// dev) with h[k] = counts[k] * inv_n, to the same bits, without the normalized
// copy and without the exponentials that cannot change a bit of the result.
// Counts as int32 (any window) or as bytes (windows of at most 255 pixels).
#include <cstdint>

namespace planestat {

// The distance itself, bit for bit.
double fit_distance_from_counts(const int32_t *counts, double inv_n, double mean, double dev);
double fit_distance_from_counts(const uint8_t *counts, double inv_n, double mean, double dev);

// Exactly fit_distance_from_counts(counts, inv_n, mean, dev) > limit, settled
// as soon as sound bounds on the sum decide it either way (see the
// definition). False when dev is 0 (the distance is then NaN) and when limit
// is NaN.
bool fit_distance_exceeds(const int32_t *counts, double inv_n, double mean, double dev,
                          double limit);
bool fit_distance_exceeds(const uint8_t *counts, double inv_n, double mean, double dev,
                          double limit);

// fit_distance_exceeds(counts, inv_n, mean, dev, limit) for every double dev
// in [dev_low, dev_high] at once, from bounds alone (no exponential): 1 when
// it holds for every such dev, 0 when for none, -1 when the bounds do not
// settle it (or some dev there is not regular; see the definition).
int fit_distance_exceeds_for_devs(const int32_t *counts, double inv_n, double mean, double dev_low,
                                  double dev_high, double limit);

// The least double E with sqrt(E) > limit, for a finite limit >= 0: since the
// square root is correctly rounded and so monotone, sqrt(E) > limit exactly
// when E >= this.
double least_sum_with_root_above(double limit);

} // namespace planestat
