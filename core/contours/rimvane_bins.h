#pragma once
// rimvane's per-direction store, shared by its literal and fast paths: 360
// bins of 30 single-precision slots, slot 0 the count (-1 once closed), slots
// 1..29 the magnitudes in arrival order.
#include <cstdint>

#include "core/contours/directions.h"
#include "core/planestat.h"

namespace planestat::rimvane_bins {

constexpr int kBins = kDirections;
constexpr int kBinSlots = 30;
constexpr int kMaxStored = kBinSlots - 1;
constexpr float kClosed = -1.0f;

using Bin = float[kBinSlots];

// A closed bin ignores the vector; the 30th vector of a bin closes it and is
// not stored. True when this vector closed the bin.
inline bool store_magnitude(float *bin, float magnitude) {
  if (bin[0] == kClosed)
    return false;
  bin[0] = bin[0] + 1.0f; // counted in single precision
  const int32_t p = to_index(bin[0]);
  if (p == kBinSlots) {
    bin[0] = kClosed;
    return true;
  }
  bin[p] = magnitude;
  return false;
}

// The literal filling of the bins (all counts 0 on entry): every vector's
// bin_of_vector, stored in turn.
void fill_bins_literal(const Points &edgels, Bin *bins, const Execution &execution = {});

// The fast path's filling of the bins (all counts 0 on entry): the same
// counts and magnitudes as storing every vector's bin_of_vector in turn.
void fill_bins_fast(const Points &edgels, Bin *bins, const Execution &execution = {});

// Both ask the execution's interrupt poll before every this many vectors (a
// few milliseconds of the literal path; far less of the fast one).
constexpr int64_t kEdgelsBetweenPolls = 1 << 16;

// Row j of the table from bin j: (0, 0) when the bin is empty or closed; its
// one vector; or, with 2 to 29 vectors, the longest when no gap between
// neighbouring magnitudes exceeds the threshold (a NaN threshold never passes).
// The direction's sine and cosine come from `sines` and `cosines` when given
// (the fast path's table of the same calls), else from std::sin and std::cos.
void write_bin_row(const float *bin, double threshold, double *table, int j, const double *sines,
                   const double *cosines);

// sin and cos of every bin's direction, computed once with the literal
// path's very calls.
const double *direction_sines();
const double *direction_cosines();

} // namespace planestat::rimvane_bins
