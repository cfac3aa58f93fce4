// The fast path of flag_points_by_fit (see stillcull.h).
#include "core/classifiers/stillcull.h"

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
#include "core/planes_check.h"
#include "core/planestat.h"
#include "core/window_stats/fit_from_counts.h"
#include "core/window_stats/moving_counts.h"
#include "core/window_stats/window_stats.h"

namespace planestat {

namespace {

// --- The fast path ------------------------------------------------------------------
// With many points, plane 2 is binned once (PlaneBins, also row by row), and a
// window of whole values is counted and summed from its bins (see
// judge_byte_batch below); a binned window with fractions is counted from its
// bins and summed from a row-by-row copy of the values (judge_value_batch).
// Any other window: one pass checks and counts its pixels (integer counts) and
// copies the window in window order. Either way
// the window sums stay in window order for each point, but a batch of points'
// windows is summed side by side, so the additions of different points do not
// wait on each other; the fit decision comes from the counts (see
// fit_distance_exceeds).

constexpr int kBatch = 4;
constexpr int kFitPixels = kFitSide * kFitSide;

struct JudgedPoint {
  int64_t index;
  WindowCounts counts;
  double values[kFitPixels]; // the window in window order
};

// The window-order sums of kBatch windows at once, each from 0.0.
void window_sums(const double *const *values, double *sums) {
  double s[kBatch] = {};
  for (int t = 0; t < kFitPixels; ++t)
    for (int j = 0; j < kBatch; ++j)
      s[j] = s[j] + values[j][t];
  for (int j = 0; j < kBatch; ++j)
    sums[j] = s[j];
}

// The window-order sums of squared deviations from each window's mean.
void window_squares(const double *const *values, const double *means, double *squares) {
  double q[kBatch] = {};
  for (int t = 0; t < kFitPixels; ++t)
    for (int j = 0; j < kBatch; ++j) {
      const double d = values[j][t] - means[j];
      q[j] = q[j] + d * d;
    }
  for (int j = 0; j < kBatch; ++j)
    squares[j] = q[j];
}

// Flags the `filled` points of a batch. Unfilled lanes repeat the last point
// and their results are dropped.
void judge_batch(const JudgedPoint *batch, int filled, double threshold, double *flags) {
  const double *values[kBatch];
  bool integral = true;
  for (int j = 0; j < kBatch; ++j) {
    const JudgedPoint &point = batch[std::min(j, filled - 1)];
    values[j] = point.values;
    integral = integral && point.counts.integral;
  }
  double sums[kBatch];
  if (integral) {
    for (int j = 0; j < kBatch; ++j)
      sums[j] = integral_window_sum(batch[std::min(j, filled - 1)].counts);
  } else {
    window_sums(values, sums);
  }
  double means[kBatch], squares[kBatch];
  for (int j = 0; j < kBatch; ++j)
    means[j] = sums[j] * kFitInvN;
  window_squares(values, means, squares);
  for (int j = 0; j < filled; ++j) {
    const double dev = std::sqrt(squares[j] * kFitInvN1);
    flags[batch[j].index] =
        fit_distance_exceeds(batch[j].counts.count, kFitInvN, means[j], dev, threshold) ? 1.0 : 2.0;
  }
}

// --- Windows of whole values from a row-by-row byte plane ----------------------
// Each value is its bin (a whole number 0..255, or -0.0 in bin 0, which adds
// and subtracts as +0.0 does here), so the sum comes from the counts and each
// squared deviation (v - mean)^2 depends on the bin only: one table of 256 per
// window, and the window-order sum adds the table's entries as the rows of
// bins, runs of adjacent bytes, give them.

struct BytePoint {
  int64_t index;
  WindowCounts counts;
  int32_t sum;             // the sum of the bins, which is the window sum (see below)
  const uint8_t *top_left; // (r0, c0) in the row-major bins
};

constexpr int kByteBatch = 8;

void judge_byte_batch(const BytePoint *batch, int filled, int64_t stride, double threshold,
                      double *flags) {
  double means[kByteBatch];
  const uint8_t *top_left[kByteBatch];
  alignas(64) double table[kByteBatch][kHistogramBins];
  for (int j = 0; j < kByteBatch; ++j) {
    const BytePoint &point = batch[std::min(j, filled - 1)];
    // The integer sum of whole values 0..255 is the window-order double sum
    // (as integral_window_sum says); the moving counts carry it along.
    means[j] = static_cast<double>(point.sum) * kFitInvN;
    top_left[j] = point.top_left;
    for (int v = 0; v < kHistogramBins; ++v) {
      const double d = static_cast<double>(v) - means[j];
      table[j][v] = d * d;
    }
  }
  // Each row's first 40 bins read 8 at a time, in order from the lowest byte
  // of each 8-byte word (the first bin), then the 41st.
  static_assert(kFitSide == 41, "five words and a byte per row");
  double q[kByteBatch] = {};
  for (int i = 0; i < kFitSide; ++i) {
    for (int64_t word = 0; word < 5; ++word) {
      uint64_t bins[kByteBatch];
      for (int j = 0; j < kByteBatch; ++j)
        std::memcpy(&bins[j], top_left[j] + i * stride + 8 * word, 8);
      for (int b = 0; b < 8; ++b)
        for (int j = 0; j < kByteBatch; ++j)
          q[j] = q[j] + table[j][(bins[j] >> (8 * b)) & 0xff];
    }
    for (int j = 0; j < kByteBatch; ++j)
      q[j] = q[j] + table[j][top_left[j][i * stride + 40]];
  }
  for (int j = 0; j < filled; ++j) {
    const double dev = std::sqrt(q[j] * kFitInvN1);
    flags[batch[j].index] =
        fit_distance_exceeds(batch[j].counts.count, kFitInvN, means[j], dev, threshold) ? 1.0 : 2.0;
  }
}

// The fit of a window of whole values without its window-order sum of
// squared deviations Q, where the counts settle it. With n = 1681, S1 and S2
// the integer sums of the values and of their squares, mu = S1 / n and m the
// literal mean (S1 * kFitInvN, rounded twice from mu: |m - mu| < 2^-50 mu),
//   sum (v - m)^2 = (n S2 - S1^2) / n + n (mu - m)^2,
// where n S2 - S1^2 is an exact integer below 2^38 and n (mu - m)^2 < 2^-53.
// The literal Q adds the 1681 rounded terms (v - m)^2 (each within 3 ulps of
// its real value, >= 0) in some order, within a relative 1681 * 2^-53 <
// 2^-42 of their sum: so Q lies within a relative 2^-40 of the real sum,
// inside [q_low, q_high] below (formed with 2^-39 to spare for their own
// rounding). Rounded products and square roots are monotone, so the literal
// dev = sqrt(Q * kFitInvN1) lies between those of q_low and q_high, and
// fit_distance_exceeds_for_devs settles the flag for every deviation there,
// or returns -1: then Q is summed. A constant window (n S2 = S1^2) always
// takes the sum (its deviation may be exactly 0).
int verdict_from_counts(const WindowCounts &counts, int32_t sum, int32_t sum_squares,
                        double threshold) {
  constexpr int64_t n = kFitPixels;
  const int64_t spread = n * sum_squares - int64_t{sum} * sum;
  if (spread <= 0)
    return -1;
  const double mean = static_cast<double>(sum) * kFitInvN; // as judge_byte_batch forms it
  const double centred = static_cast<double>(spread) / static_cast<double>(n);
  const double q_low = centred * (1 - 0x1p-39);
  const double q_high = (centred + 0x1p-52) * (1 + 0x1p-39);
  return fit_distance_exceeds_for_devs(counts.count, kFitInvN, mean, std::sqrt(q_low * kFitInvN1),
                                       std::sqrt(q_high * kFitInvN1), threshold);
}

// One row of the row-by-row bins of a plane as runs of a moving window,
// counted into four sub-histograms that the pixels of a run take in turn, so
// that a run of equal bins (a flat region) does not make each increment wait
// for the last one's store. A pixel may leave from another sub-histogram than
// it entered: only their sum, modulo 2^16, is a count, and as a window's
// count lies in 0..1681 it is exact.
// The counts carry the sums of the window's bins and of their squares too
// (at most 1681 * 255 and 1681 * 255^2).
struct RowRuns {
  struct Counts {
    alignas(32) uint16_t sub[4][kHistogramBins];
    int32_t sum, sum_squares;
  };
  const uint8_t *bins;
  int64_t cols;

  void clear(Counts *counts) const {
    std::memset(counts->sub, 0, sizeof counts->sub);
    counts->sum = counts->sum_squares = 0;
  }
  void add(int64_t r, int64_t first, int64_t last, int delta, Counts *counts) const {
    const uint16_t step = static_cast<uint16_t>(delta);
    const uint8_t *row = bins + r * cols;
    auto &sub = counts->sub;
    int32_t sum = 0, sum_squares = 0;
    for (int64_t c = first; c <= last; ++c) {
      sum += row[c];
      sum_squares += row[c] * row[c];
    }
    counts->sum += delta * sum;
    counts->sum_squares += delta * sum_squares;
    int64_t c = first;
    for (; c + 3 <= last; c += 4) {
      sub[0][row[c]] = static_cast<uint16_t>(sub[0][row[c]] + step);
      sub[1][row[c + 1]] = static_cast<uint16_t>(sub[1][row[c + 1]] + step);
      sub[2][row[c + 2]] = static_cast<uint16_t>(sub[2][row[c + 2]] + step);
      sub[3][row[c + 3]] = static_cast<uint16_t>(sub[3][row[c + 3]] + step);
    }
    for (int k = 0; c <= last; ++c, ++k)
      sub[k][row[c]] = static_cast<uint16_t>(sub[k][row[c]] + step);
  }
  // The window's counts: the sums of the sub-histograms.
  static void merge(const Counts &moving, WindowCounts *out, bool integral) {
    for (int b = 0; b < kHistogramBins; ++b)
      out->count[b] = static_cast<uint16_t>(moving.sub[0][b] + moving.sub[1][b] + moving.sub[2][b] +
                                            moving.sub[3][b]);
    out->integral = integral;
  }
};

// --- Windows with fractions, from the row-by-row values ---------------------------
// Their counts come from the bins as above; their sums, which need the values,
// read the rows of a row-by-row copy of the plane, eight windows side by side,
// each in window order from 0.0.

struct ValuePoint {
  int64_t index;
  WindowCounts counts;
  const double *top_left; // (r0, c0) in the row-major values
};

void judge_value_batch(const ValuePoint *batch, int filled, int64_t stride, double threshold,
                       double *flags) {
  const double *top_left[kByteBatch];
  for (int j = 0; j < kByteBatch; ++j)
    top_left[j] = batch[std::min(j, filled - 1)].top_left;
  double s[kByteBatch] = {};
  for (int i = 0; i < kFitSide; ++i)
    for (int c = 0; c < kFitSide; ++c)
      for (int j = 0; j < kByteBatch; ++j)
        s[j] = s[j] + top_left[j][i * stride + c];
  double means[kByteBatch];
  for (int j = 0; j < kByteBatch; ++j)
    means[j] = s[j] * kFitInvN;
  double q[kByteBatch] = {};
  for (int i = 0; i < kFitSide; ++i)
    for (int c = 0; c < kFitSide; ++c)
      for (int j = 0; j < kByteBatch; ++j) {
        const double d = top_left[j][i * stride + c] - means[j];
        q[j] = q[j] + d * d;
      }
  for (int j = 0; j < filled; ++j) {
    const double dev = std::sqrt(q[j] * kFitInvN1);
    flags[batch[j].index] =
        fit_distance_exceeds(batch[j].counts.count, kFitInvN, means[j], dev, threshold) ? 1.0 : 2.0;
  }
}

// A batch of points waiting for their sums, judged when full.
template <typename Point, int kSize> struct Batch {
  Point points[kSize];
  int filled = 0;
};

// Judges count windows of the plane order (strips of 16 columns, each walked
// down and the next up; see plane_order.h) and returns the earliest in list
// order whose window holds a pixel without a bin. Windows of binned values
// have their counts carried from the previous such window's, and are summed
// kByteBatch at a time: those of whole values from their bins alone, the
// others with the values row by row (kept whenever some value of the plane
// is not whole). Any other window is counted from the plane, which finds its
// first bad pixel, and copied for its sums. Once a bad point is known, the
// windows of later points are skipped: their flags are never read, as the
// call reports the bad pixel.
BadPoint judge_windows(const CallArguments &input, const PlaneBins *bins,
                       const QueuedWindow *windows, int64_t count, double *flags) {
  const int64_t cols = input.cols;
  const double threshold = input.threshold;
  const uint8_t *row_bins = bins != nullptr ? bins->row_bins() : nullptr;
  const double *row_values = bins != nullptr ? bins->row_values() : nullptr;
  MovingCounts<RowRuns> moving(RowRuns{row_bins, cols}, kFitSide);
  Batch<BytePoint, kByteBatch> whole;
  Batch<ValuePoint, kByteBatch> fractional;
  Batch<JudgedPoint, kBatch> read;
  BadPoint earliest;
  for (int64_t k = 0; k < count; ++k) {
    if (k + kPrefetchAhead < count) {
      const PointWindow ahead = queued_window(windows[k + kPrefetchAhead], kFitSide);
      if (row_bins == nullptr || !bins->binned(ahead))
        prefetch_window(input.planes[2], ahead);
    }
    const QueuedWindow &q = windows[k];
    if (earliest.point >= 0 && q.index > earliest.point)
      continue;
    const PointWindow w = queued_window(q, kFitSide);
    if (row_bins != nullptr && bins->whole(w)) {
      BytePoint &point = whole.points[whole.filled];
      point.index = q.index;
      point.top_left = row_bins + q.r0 * cols + q.c0;
      const RowRuns::Counts &counts = moving.move_to(q.r0, q.c0);
      RowRuns::merge(counts, &point.counts, true);
      const int verdict =
          verdict_from_counts(point.counts, counts.sum, counts.sum_squares, threshold);
      if (verdict >= 0) {
        flags[q.index] = verdict == 1 ? 1.0 : 2.0;
        continue;
      }
      point.sum = counts.sum;
      if (++whole.filled == kByteBatch) {
        judge_byte_batch(whole.points, whole.filled, cols, threshold, flags);
        whole.filled = 0;
      }
      continue;
    }
    if (row_values != nullptr && bins->binned(w)) {
      ValuePoint &point = fractional.points[fractional.filled];
      point.index = q.index;
      point.top_left = row_values + q.r0 * cols + q.c0;
      RowRuns::merge(moving.move_to(q.r0, q.c0), &point.counts, false);
      if (++fractional.filled == kByteBatch) {
        judge_value_batch(fractional.points, fractional.filled, cols, threshold, flags);
        fractional.filled = 0;
      }
      continue;
    }
    JudgedPoint &point = read.points[read.filled];
    BadPixel bad;
    if (!count_plane_window(input.planes[2], input.rows, w, 2, &point.counts, &bad, point.values)) {
      keep_earlier(&earliest, q.index, bad);
      continue;
    }
    point.index = q.index;
    if (++read.filled == kBatch) {
      judge_batch(read.points, read.filled, threshold, flags);
      read.filled = 0;
    }
  }
  if (whole.filled > 0)
    judge_byte_batch(whole.points, whole.filled, cols, threshold, flags);
  if (fractional.filled > 0)
    judge_value_batch(fractional.points, fractional.filled, cols, threshold, flags);
  if (read.filled > 0)
    judge_batch(read.points, read.filled, threshold, flags);
  return earliest;
}

// stillcull as a kernel of the classifiers' point loop: plane 2's bins, row
// by row, once a call for many points (the lines of the moving window are the
// rows of the bins).
struct FitKernel {
  static constexpr int32_t kRadius = kFitWindowRadius;
  using Bins = PlaneBins;

  static std::unique_ptr<PlaneBins> bins(const CallArguments &input, const Execution &execution) {
    if (!PlaneBins::worthwhile(input.points[0].count, kRadius, input.rows, input.cols))
      return nullptr;
    const ReadRows read = PlaneBins::rows_read(input.points[0], kRadius, input.rows, input.cols);
    return std::make_unique<PlaneBins>(input.planes[2], input.rows, input.cols, read, execution,
                                       true);
  }
  static BadPoint judge(const CallArguments &input, const PlaneBins *bins,
                        const QueuedWindow *windows, int64_t count, double *flags) {
    return judge_windows(input, bins, windows, count, flags);
  }
};

} // namespace

BadPixel flag_points_by_fit_fast(const CallArguments &input, double *flags,
                                 const Execution &execution) {
  return judge_points_in_plane_order<FitKernel>(input, flags, execution);
}

} // namespace planestat
