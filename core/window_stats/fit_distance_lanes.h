#pragma once
// The normal-fit distance of several windows at once, one window per SIMD
// lane. Each lane performs gaussian_fit_distance's operations on its own
// window, in its own order (its sum over k = 0..255 ascending, from 0.0),
// with every exponential taken by the form exp_lanes.h chose (the library's
// bits): so each lane's distance has the literal bits, whatever its
// neighbours hold. No exponential is left out, so no bound is needed.
#include <cstdint>

#include "core/window_stats/window_stats.h"

namespace planestat {

// Windows of at most 255 pixels waiting for their distances.
struct FitBatch {
  static constexpr int kCapacity = 16;

  alignas(64) uint8_t counts[kHistogramBins][kCapacity] = {}; // bin k of window w at [k][w]
  double mean[kCapacity];
  double dev[kCapacity];
  int size = 0;

  bool full() const { return size == kCapacity; }
  // Takes a window's bin counts, mean and deviation into the next slot.
  void add(const uint8_t *window_counts, double window_mean, double window_dev) {
    for (int k = 0; k < kHistogramBins; ++k)
      counts[k][size] = window_counts[k];
    mean[size] = window_mean;
    dev[size] = window_dev;
    ++size;
  }
};

// distance[w] = fit_distance_from_counts(counts of window w, inv_n, mean[w],
// dev[w]) for every w < batch.size.
void fit_distances(const FitBatch &batch, double inv_n, double *distance);

} // namespace planestat
