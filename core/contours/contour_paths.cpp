// The direction functions' dispatchers: the literal or the fast path, as the
// execution asks.
#include <cstdint>

#include "core/contours/resample_by_direction.h"
#include "core/contours/rimvane.h"
#include "core/contours/rimvane_bins.h"

namespace planestat {

using namespace rimvane_bins;

void resample_by_direction(const Points &contour, double *table, const Execution &execution) {
  const int64_t n = contour.count;
  // An empty contour gets an all-zero table of 2 * kDirections entries, since both direction paths
  // need at least one point.
  if (n < 1) {
    for (int k = 0; k < 2 * kDirections; ++k)
      table[k] = 0.0;
    return;
  }
  if (execution.path == Path::Fast && n <= INT32_MAX) // the fast path numbers points in int32
    resample_by_direction_fast(contour, table, execution);
  else
    resample_by_direction_literal(contour, table, execution);
}

void bin_edgel_directions(const Points &edgels, double threshold, double *table,
                          const Execution &execution) {
  Bin bins[kBins]; // 42 KiB
  for (int b = 0; b < kBins; ++b)
    bins[b][0] = 0.0f;
  // Either path fills all kBins bins first, then writes one table row per bin with the given
  // threshold.
  if (execution.path == Path::Fast) {
    fill_bins_fast(edgels, bins, execution);
    for (int j = 0; j < kBins; ++j)
      write_bin_row(bins[j], threshold, table, j, direction_sines(), direction_cosines());
    return;
  }
  fill_bins_literal(edgels, bins, execution);
  for (int j = 0; j < kBins; ++j)
    write_bin_row(bins[j], threshold, table, j, nullptr, nullptr);
}

} // namespace planestat
