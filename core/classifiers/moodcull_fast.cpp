// The fast path of flag_points_by_similarity (see moodcull.h).
#include "core/classifiers/moodcull.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "core/classifiers/judge_points.h"
#include "core/classifiers/plane_bins.h"
#include "core/classifiers/plane_order.h"
#include "core/classifiers/point_windows.h"
#include "core/classifiers/window_counts.h"
#include "core/parallel.h"
#include "core/plane_pixels.h"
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
// plane's PlaneBins keeps the rows of its pixels without a bin. The buffer is
// the calling thread's from call to call (PooledBuffer).
class TripleBins {
public:
  TripleBins(const CallArguments &input, const Execution &execution)
      : bins_(static_cast<size_t>(3 * input.rows * input.cols)) {
    const int64_t rows = input.rows;
    const ReadRows read =
        PlaneBins::rows_read(input.points[0], kSimilarityWindowRadius, rows, input.cols);
    Plane byte_planes[3];
    uint8_t *byte_bins[3] = {};
    int byte_count = 0;
    for (int p = 0; p < 3; ++p) {
      const Plane &plane = input.planes[p];
      if (plane.pixel_class != PixelClass::Uint8) {
        marks_[p] = std::make_unique<PlaneBins>(plane, rows, input.cols, read, execution,
                                                bins_.data() + p, 3);
      } else {
        byte_planes[byte_count] = plane;
        byte_bins[byte_count++] = bins_.data() + p;
      }
    }
    if (byte_count == 0)
      return;
    // A byte is its bin: the read rows moved, all byte planes together, a
    // tile of ReadRows (whose columns share their rows) at a time.
    constexpr int64_t kTile = PlaneBins::kReadTile;
    const auto tiles = static_cast<int64_t>(read.size());
    parallel_for_blocks(tiles, execution, indices_per_chunk(kTile * rows, kPixelsPerChunk),
                        [&](int64_t begin, int64_t end) {
                          for (int64_t t = begin; t < end; ++t) {
                            const int64_t c0 = t * kTile;
                            const int64_t c1 = std::min(input.cols, c0 + kTile) - 1;
                            for (const RowSpan &span : read[t])
                              copy_byte_planes(byte_planes, byte_count, span.first, span.last, c0,
                                               c1, byte_bins, 3, 3 * rows);
                          }
                        });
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
  PooledBuffer<uint8_t> bins_;
  std::unique_ptr<PlaneBins> marks_[3];
};

// The three planes are the channels of one interleaved byte image, in order:
// plane p at the first plane's data + p, all with the same row step and a
// column step of 3 (an (M, N, 3) array as image readers give it).
bool channels_of_one_image(const CallArguments &input) {
  const Plane *planes = input.planes;
  const uint8_t *base = static_cast<const uint8_t *>(planes[0].data);
  for (int p = 0; p < 3; ++p)
    if (planes[p].pixel_class != PixelClass::Uint8 || planes[p].col_step != 3 ||
        planes[p].row_step != planes[0].row_step ||
        static_cast<const uint8_t *>(planes[p].data) != base + p)
      return false;
  return true;
}

// Counts a window of an interleaved image (channels_of_one_image) in all
// three planes at once: each of the window's rows is one run of 3 * side
// bytes, read 24 bytes (8 pixels) at a time as three 8-byte words whose bytes
// belong to channels 0, 1, 2 in turn. Pixels of even and odd position count
// into separate sub-histograms, so that a flat region's equal bins do not
// make each increment wait for the last one's store.
void count_interleaved_window(const uint8_t *channel0, int64_t row_step, const PointWindow &w,
                              TripleCounts *out) {
  uint16_t sub[2][3][kHistogramBins];
  std::memset(sub, 0, sizeof sub);
  const int side = w.c1 - w.c0 + 1;
  const uint8_t *top_left = channel0 + w.r0 * row_step + 3 * static_cast<int64_t>(w.c0);
  for (int i = 0; i <= w.r1 - w.r0; ++i) {
    const uint8_t *row = top_left + i * row_step;
    int j = 0;
    for (; j + 8 <= side; j += 8) {
      uint64_t words[3];
      std::memcpy(words, row + 3 * static_cast<ptrdiff_t>(j), sizeof words);
#pragma GCC unroll 24
      for (int k = 0; k < 24; ++k) {
        const unsigned bin = (words[k / 8] >> (8 * (k % 8))) & 0xffu;
        ++sub[(k / 3) & 1][k % 3][bin];
      }
    }
    for (; j < side; ++j)
      for (int p = 0; p < 3; ++p)
        ++sub[j & 1][p][row[3 * static_cast<ptrdiff_t>(j) + p]];
  }
  for (int p = 0; p < 3; ++p)
    for (int b = 0; b < kHistogramBins; ++b)
      out->count[p][b] = static_cast<uint16_t>(sub[0][p][b] + sub[1][p][b]);
}

// Counts a window plane by plane from the planes themselves (a byte plane as
// it is), checking a double plane's pixels; false with *bad on the first
// pixel without a bin.
bool count_from_planes(const CallArguments &input, bool one_image, const PointWindow &w,
                       TripleCounts *out, BadPixel *bad) {
  if (one_image) {
    count_interleaved_window(static_cast<const uint8_t *>(input.planes[0].data),
                             input.planes[0].row_step, w, out);
    return true;
  }
  for (int p = 0; p < 3; ++p) {
    WindowCounts counts;
    const Plane &plane = input.planes[p];
    if (plane.pixel_class == PixelClass::Uint8 && plane.column_major(input.rows))
      count_byte_rows(static_cast<const uint8_t *>(plane.data) + w.c0 * input.rows + w.r0,
                      input.rows, kSimilaritySide, &counts); // the columns, as runs of bytes
    else if (plane.pixel_class == PixelClass::Uint8)
      count_strided_bytes(plane, w, &counts);
    else if (!count_plane_window(plane, input.rows, w, p, &counts, bad))
      return false;
    for (int b = 0; b < kHistogramBins; ++b)
      out->count[p][b] = static_cast<uint16_t>(counts.count[b]);
  }
  return true;
}

// One column of the side-by-side bins, in all three planes, as runs of a
// moving window. Each plane counts into two sub-histograms, pixels of even and
// odd position in the run taking turns, so that a run of equal bins (a flat
// region) does not make each increment wait for the last one's store. A pixel
// may leave from the other sub-histogram than it entered: only their sum,
// modulo 2^16, is a count, and as a window's count lies in 0..441 it is exact.
struct TripleColumnRuns {
  struct Counts {
    alignas(32) uint16_t sub[2][3][kHistogramBins];
  };
  const uint8_t *bins;
  int64_t rows;

  void clear(Counts *counts) const { std::memset(counts->sub, 0, sizeof counts->sub); }
  void add(int64_t c, int64_t first, int64_t last, int delta, Counts *counts) const {
    const uint16_t step = static_cast<uint16_t>(delta);
    const uint8_t *pixel = bins + 3 * (first + c * rows);
    const uint8_t *end = pixel + 3 * (last - first + 1);
    auto &even = counts->sub[0], &odd = counts->sub[1];
    for (; pixel + 6 <= end; pixel += 6) {
      even[0][pixel[0]] = static_cast<uint16_t>(even[0][pixel[0]] + step);
      even[1][pixel[1]] = static_cast<uint16_t>(even[1][pixel[1]] + step);
      even[2][pixel[2]] = static_cast<uint16_t>(even[2][pixel[2]] + step);
      odd[0][pixel[3]] = static_cast<uint16_t>(odd[0][pixel[3]] + step);
      odd[1][pixel[4]] = static_cast<uint16_t>(odd[1][pixel[4]] + step);
      odd[2][pixel[5]] = static_cast<uint16_t>(odd[2][pixel[5]] + step);
    }
    if (pixel < end) {
      even[0][pixel[0]] = static_cast<uint16_t>(even[0][pixel[0]] + step);
      even[1][pixel[1]] = static_cast<uint16_t>(even[1][pixel[1]] + step);
      even[2][pixel[2]] = static_cast<uint16_t>(even[2][pixel[2]] + step);
    }
  }
  // The window's counts: the sums of the sub-histograms.
  static void merge(const Counts &moving, TripleCounts *out) {
    for (int p = 0; p < 3; ++p)
      for (int b = 0; b < kHistogramBins; ++b)
        out->count[p][b] = static_cast<uint16_t>(moving.sub[0][p][b] + moving.sub[1][p][b]);
  }
};

// Judges count windows of the plane order (see plane_order.h) and returns the
// earliest in list order whose window holds a pixel without a bin. Windows
// clear of such pixels are counted from the bins, each carried from the last;
// any other from the planes, which finds its first bad pixel. Once a bad
// point is known, the windows of later points are skipped: their flags are
// never read, as the call reports the bad pixel.
BadPoint judge_windows(const CallArguments &input, const TripleBins *triple,
                       const QueuedWindow *windows, int64_t count, double *flags) {
  MovingCounts<TripleColumnRuns> moving(
      TripleColumnRuns{triple != nullptr ? triple->bins() : nullptr, input.rows}, kSimilaritySide);
  TripleCounts counts;
  BadPoint earliest;
  const bool one_image = channels_of_one_image(input);
  for (int64_t k = 0; k < count; ++k) {
    if (k + kPrefetchAhead < count) {
      const PointWindow ahead = queued_window(windows[k + kPrefetchAhead], kSimilaritySide);
      if (triple == nullptr || !triple->binned(ahead))
        for (int p = 0; p < 3; ++p)
          prefetch_window(input.planes[p], ahead);
    }
    const QueuedWindow &q = windows[k];
    if (earliest.point >= 0 && q.index > earliest.point)
      continue;
    const PointWindow w = queued_window(q, kSimilaritySide);
    if (triple != nullptr && triple->binned(w)) {
      TripleColumnRuns::merge(moving.move_to(q.c0, q.r0), &counts);
      flags[q.index] = score_at_least(counts, input.weights, input.threshold) ? 2.0 : 1.0;
      continue;
    }
    BadPixel bad;
    if (!count_from_planes(input, one_image, w, &counts, &bad)) {
      keep_earlier(&earliest, q.index, bad);
      continue;
    }
    flags[q.index] = score_at_least(counts, input.weights, input.threshold) ? 2.0 : 1.0;
  }
  return earliest;
}

// moodcull as a kernel of the classifiers' point loop: the three planes'
// bins side by side, column by column, once a call for many points (the
// windows of a strip read each column's stretch in turn, a stream the cache
// fetches ahead, and the moving window steps along its lines, the columns).
struct SimilarityKernel {
  static constexpr int32_t kRadius = kSimilarityWindowRadius;
  using Bins = TripleBins;

  static std::unique_ptr<TripleBins> bins(const CallArguments &input, const Execution &execution) {
    if (!PlaneBins::worthwhile(input.points[0].count, kRadius, input.rows, input.cols))
      return nullptr;
    return std::make_unique<TripleBins>(input, execution);
  }
  static BadPoint judge(const CallArguments &input, const TripleBins *triple,
                        const QueuedWindow *windows, int64_t count, double *flags) {
    return judge_windows(input, triple, windows, count, flags);
  }
};

} // namespace

BadPixel flag_points_by_similarity_fast(const CallArguments &input, double *flags,
                                        const Execution &execution) {
  return judge_points_in_plane_order<SimilarityKernel>(input, flags, execution);
}

} // namespace planestat
