#pragma once
// The dense maps' fast path: every pixel binned once, integer counts that slide
// down each column of centres, the similarity from those counts, plane 2's
// sums for many windows at once, and the normal fit only when the decision
// asks for it. Every result has the literal path's bits.
#include <cstdint>
#include <vector>

#include "core/maps/map_windows.h"

namespace planestat {

// Each plane's histogram bin of every pixel the evaluated windows read, found
// in one pass that also checks the pixels: a byte is its own bin, a double
// plane gets a byte image of bins. When a pixel has no bin, bad() is the first
// (plane 0, 1, 2 in turn, each column by column, as find_unbinnable_pixel
// visits them) and the bins are not to be used.
class MapBins {
public:
  MapBins(const MapShape &shape, const MapInput &input, const Execution &execution);
  const uint8_t *plane(int p) const { return bins_[p]; }
  const BadPixel &bad() const { return bad_; }

private:
  std::vector<uint8_t> storage_[3];
  const uint8_t *bins_[3] = {nullptr, nullptr, nullptr};
  BadPixel bad_;
};

// Evaluates every centre and lets `decide` write its element: the columns of
// centres dealt out in chunks over execution.threads threads, each chunk
// writing only its own columns.
void scan_fast(const MapShape &shape, MapDecision decide, const MapInput &input,
               const MapBins &bins, double *output, const Execution &execution);

} // namespace planestat
