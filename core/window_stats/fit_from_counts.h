#pragma once
// The normal-fit decision of a window from its integer bin counts, without the
// normalized copy: whether gaussian_fit_distance(counts * inv_n, mean, dev)
// would exceed a limit, to the same bit, with fewer exponentials.
#include <cstdint>

namespace planestat {

// True exactly when
//   gaussian_fit_distance(h, mean, dev) > limit,  h[k] = counts[k] * inv_n,
// for the 256 counts of a window whose mean and deviation come from
// window_mean_deviation. False when dev is 0 (the distance is then NaN) and
// when limit is NaN. Skips every exponential that cannot change a bit of the
// running sum, and stops as soon as the sum (which never decreases) settles
// the answer.
bool fit_distance_exceeds(const int32_t *counts, double inv_n, double mean, double dev,
                          double limit);

} // namespace planestat
