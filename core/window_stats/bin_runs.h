#pragma once
// Double pixel values to their histogram bins, a run of values at a time, in
// SIMD lanes (Highway). A value has a bin when -1 < v < 256, and its bin is v
// truncated toward zero (as to_index); a byte is its own bin and needs none
// of this.
#include <cstdint>

namespace planestat {

struct RunBins {
  bool binned; // every value of the run has a bin
  bool whole;  // every value is a whole number (meaningful when binned)
};

// bins[i * stride] = the bin of values[i] for i < n; the entry of a value
// without a bin is meaningless (such a run is not binned).
RunBins bin_run(const double *values, int64_t n, uint8_t *bins, int64_t stride);

// The same into 32-bit bins, one after another, with each value also copied
// to copy[i * copy_stride] when copy is not null.
RunBins bin_run(const double *values, int64_t n, int32_t *bins, double *copy, int64_t copy_stride);

} // namespace planestat
