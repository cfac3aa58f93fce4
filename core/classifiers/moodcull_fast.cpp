// The fast path of flag_points_by_similarity (see moodcull.h).
#include "core/classifiers/moodcull.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "core/classifiers/plane_bins.h"
#include "core/classifiers/plane_order.h"
#include "core/classifiers/point_windows.h"
#include "core/classifiers/window_counts.h"
#include "core/parallel.h"
#include "core/planes_check.h"
#include "core/planestat.h"
#include "core/window_stats/counts.h"
#include "core/window_stats/moving_counts.h"
#include "core/window_stats/window_stats.h"

namespace planestat {

namespace {

// --- The fast path ------------------------------------------------------------------
// With many points, the three planes are binned once, side by side
// (TripleBins); a window clear of pixels without a bin is counted from those
// bins, any other checked and counted from the planes (integer counts either
// way). The threshold test is then settled from exact integer dot products
// where it can be (score_verdict); otherwise the literal similarity comes from
// the counts too (similarity_from_counts in core/window_stats/counts.h says
// why each step keeps the literal bits).

// A window's counts in the three planes; a window of 441 pixels fits 16 bits.
struct TripleCounts {
  alignas(16) uint16_t count[3][kHistogramBins];
};

// score >= threshold for the point: from the exact dot products first (see
// score_verdict), the literal score only within a hair of the threshold. A
// NaN score or threshold makes the comparison false.
bool score_at_least(const TripleCounts &counts, const Weights &weights, double threshold) {
  const uint16_t *const planes[3] = {counts.count[0], counts.count[1], counts.count[2]};
  return similarity_at_least(planes, weights, threshold);
}

// The three planes' bins side by side, three bytes a pixel: pixel (r, c) of
// plane p at 3 * (r + c * rows) + p, so that a window's column in all three
// planes is one run of bytes. Built for calls with many points; a double
// plane's PlaneBins keeps the rows of its pixels without a bin.
class TripleBins {
public:
  TripleBins(const PointInput &input, const Execution &execution)
      : bins_(static_cast<size_t>(3 * input.rows * input.cols)) {
    const int64_t rows = input.rows;
    const ReadRows read = PlaneBins::rows_read(input.points, kSimilarityRadius, rows, input.cols);
    for (int p = 0; p < 3; ++p) {
      const Plane &plane = input.planes[p];
      if (plane.pixel_class == PixelClass::Double) {
        marks_[p] = std::make_unique<PlaneBins>(static_cast<const double *>(plane.data), rows,
                                                input.cols, read, execution, bins_.data() + p, 3);
      } else {
        const uint8_t *bytes = static_cast<const uint8_t *>(plane.data);
        uint8_t *out = bins_.data() + p;
        const int64_t chunk = indices_per_chunk(rows, kPixelsPerChunk);
        parallel_for_blocks(input.cols, execution, chunk, [&](int64_t begin, int64_t end) {
          for (int64_t c = begin; c < end; ++c)
            for (int64_t r = read[c].first; r <= read[c].last; ++r)
              out[3 * (r + c * rows)] = bytes[r + c * rows];
        });
      }
    }
  }
  const uint8_t *bins() const { return bins_.data(); }
  // Every pixel of the window has a bin in all three planes.
  bool binned(const PointWindow &w) const {
    for (const auto &marks : marks_)
      if (marks != nullptr && !marks->binned(w))
        return false;
    return true;
  }

private:
  std::vector<uint8_t> bins_;
  std::unique_ptr<PlaneBins> marks_[3];
};

// Counts a window plane by plane from the planes themselves (a byte plane as
// it is), checking a double plane's pixels; false with *bad on the first
// pixel without a bin.
bool count_from_planes(const PointInput &input, const PointWindow &w, TripleCounts *out,
                       BadPixel *bad) {
  for (int p = 0; p < 3; ++p) {
    WindowCounts counts;
    const Plane &plane = input.planes[p];
    if (plane.pixel_class == PixelClass::Uint8)
      count_byte_rows(static_cast<const uint8_t *>(plane.data) + w.c0 * input.rows + w.r0,
                      input.rows, kSimilaritySide, &counts); // the columns, as runs of bytes
    else if (!count_plane_window(plane, input.rows, w, p, &counts, bad))
      return false;
    for (int b = 0; b < kHistogramBins; ++b)
      out->count[p][b] = static_cast<uint16_t>(counts.count[b]);
  }
  return true;
}

// One column of the side-by-side bins, in all three planes, as runs of a
// moving window.
struct TripleColumnRuns {
  using Counts = TripleCounts;
  const uint8_t *bins;
  int64_t rows;

  void clear(Counts *counts) const { std::memset(counts->count, 0, sizeof counts->count); }
  void add(int64_t c, int64_t first, int64_t last, int delta, Counts *counts) const {
    const uint8_t *pixel = bins + 3 * (first + c * rows);
    for (int64_t r = first; r <= last; ++r, pixel += 3) {
      counts->count[0][pixel[0]] += delta;
      counts->count[1][pixel[1]] += delta;
      counts->count[2][pixel[2]] += delta;
    }
  }
};

BadPoint flag_block_fast(const PointInput &input, const TripleBins *triple, int64_t begin,
                         int64_t end, double *flags) {
  TripleCounts counts;
  // Windows clear of pixels without a bin are judged after the others, in
  // plane order (the first bad pixel of the block is still the one met in
  // list order below).
  std::vector<QueuedWindow> binned;
  for (int64_t i = begin; i < end; ++i) {
    if (i + kPrefetchAhead < end) {
      const PointWindow ahead =
          point_window(input.points, i + kPrefetchAhead, kSimilarityRadius, input.rows, input.cols);
      if (ahead.fits && (triple == nullptr || !triple->binned(ahead)))
        for (int p = 0; p < 3; ++p)
          prefetch_window(input.planes[p], input.rows, ahead);
    }
    const PointWindow w = point_window(input.points, i, kSimilarityRadius, input.rows, input.cols);
    if (!w.fits) {
      flags[i] = 2.0;
      continue;
    }
    if (triple != nullptr && triple->binned(w)) {
      binned.push_back({serpentine_key(w.r0, w.c0), i, w.r0, w.c0});
      continue;
    }
    BadPixel bad;
    if (!count_from_planes(input, w, &counts, &bad))
      return {i, bad};
    flags[i] = score_at_least(counts, input.weights, input.threshold) ? 2.0 : 1.0;
  }
  if (binned.empty())
    return {};
  std::sort(binned.begin(), binned.end(),
            [](const QueuedWindow &a, const QueuedWindow &b) { return a.key < b.key; });
  MovingCounts<TripleColumnRuns> moving(TripleColumnRuns{triple->bins(), input.rows},
                                        kSimilaritySide);
  for (const QueuedWindow &w : binned)
    flags[w.index] =
        score_at_least(moving.move_to(w.c0, w.r0), input.weights, input.threshold) ? 2.0 : 1.0;
  return {};
}

} // namespace

BadPixel flag_points_by_similarity_fast(const PointInput &input, double *flags,
                                        const Execution &execution) {
  std::unique_ptr<TripleBins> triple;
  if (PlaneBins::worthwhile(input.points.count, kSimilarityRadius, input.rows, input.cols))
    triple = std::make_unique<TripleBins>(input, execution);
  return run_point_blocks(input.points.count, execution, [&](int64_t begin, int64_t end) {
    return flag_block_fast(input, triple.get(), begin, end, flags);
  });
}

} // namespace planestat
