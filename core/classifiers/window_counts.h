#pragma once
// One pass over a point's window of one plane that checks every pixel and
// counts it into its bin: the fast paths' replacement of the pixel check
// followed by accumulate_histograms. Counts are whole numbers, so integer
// counts formed in any order equal the literal double histogram exactly.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "core/window_stats/bin_runs.h"

#include "core/classifiers/point_windows.h"
#include "core/plane_pixels.h"
#include "core/planestat.h"
#include "core/window_stats/window_stats.h"

namespace planestat {

// A window's counts, and whether every value in it is a whole number (then
// its window-order sum is exact; see integral_window_sum).
struct WindowCounts {
  int32_t count[kHistogramBins];
  bool integral;
};

namespace window_counts_detail {

// A double pixel has a bin when -1 < v < 256; there the cast truncates toward
// zero like to_index. A byte is its own bin.
inline bool has_bin(double v) {
  return v > -1.0 && v < 256.0;
}
inline bool has_bin(uint8_t) {
  return true;
}

constexpr int kChunk = 64; // rows of a column binned at a time

// Bins column[0..length) into bins[], copies the values as doubles to
// copy[i * stride] when copy is not null, and sets *fraction when some value
// is not a whole number. Returns false when some value has no bin (bins[] and
// the copy are then meaningless); a byte always has one and is whole.
inline bool bin_chunk(const double *column, int length, int32_t *bins, double *copy, int64_t stride,
                      unsigned *fraction) {
  const RunBins run = bin_run(column, length, bins, copy, stride);
  *fraction |= run.binned && !run.whole;
  return run.binned;
}
inline bool bin_chunk(const uint8_t *column, int length, int32_t *bins, double *copy,
                      int64_t stride, unsigned *) {
  for (int i = 0; i < length; ++i)
    bins[i] = column[i];
  if (copy != nullptr)
    for (int i = 0; i < length; ++i)
      copy[i * stride] = column[i];
  return true;
}

} // namespace window_counts_detail

// Counts the window of a plane of pixel type T (double or uint8_t), column by
// column with rows inner: the order of the pixel check, so the first pixel
// without a bin that it meets is the one the literal check reports. On such a
// pixel it fills *bad and returns false (the counts are then incomplete).
//
// With `rows_copy`, it also copies the window's values as doubles into
// rows_copy in window order (rows outer, columns inner), so that the window
// sums read contiguous memory: read in window order straight from the plane,
// a window's rows step by the plane's column stride, and strides of a large
// power of two thrash the cache.
//
// Four interleaved sub-histograms keep runs of equal pixels (flat regions)
// from waiting on the previous increment of the same bin.
template <typename T, typename ColumnAt>
bool count_window_columns(ColumnAt &&column_at, const PointWindow &w, int plane_number,
                          WindowCounts *out, BadPixel *bad, double *rows_copy) {
  using namespace window_counts_detail;
  int32_t sub[4][kHistogramBins];
  for (auto &histogram : sub)
    for (int32_t &count : histogram)
      count = 0;
  int32_t bins[kChunk];
  unsigned fraction = 0;
  const int side_rows = w.r1 - w.r0 + 1;
  const int side_cols = w.c1 - w.c0 + 1;
  for (int j = 0; j < side_cols; ++j) {
    for (int i0 = 0; i0 < side_rows; i0 += kChunk) {
      const int length = std::min(kChunk, side_rows - i0);
      const T *column = column_at(w.c0 + j, w.r0 + i0, length);
      double *copy =
          rows_copy != nullptr ? rows_copy + static_cast<int64_t>(i0) * side_cols + j : nullptr;
      if (!bin_chunk(column, length, bins, copy, side_cols, &fraction)) {
        // Some pixel of this stretch has no bin: the first one is reported.
        int i = 0;
        while (has_bin(column[i]))
          ++i;
        *bad = {plane_number, w.r0 + i0 + i, w.c0 + j, static_cast<double>(column[i])};
        return false;
      }
      int i = 0;
      for (; i + 4 <= length; i += 4) {
        ++sub[0][bins[i]];
        ++sub[1][bins[i + 1]];
        ++sub[2][bins[i + 2]];
        ++sub[3][bins[i + 3]];
      }
      for (; i < length; ++i)
        ++sub[0][bins[i]];
    }
  }
  for (int b = 0; b < kHistogramBins; ++b)
    out->count[b] = sub[0][b] + sub[1][b] + sub[2][b] + sub[3][b];
  out->integral = fraction == 0;
  return true;
}

template <typename T>
bool count_window(const T *plane, int64_t rows, const PointWindow &w, int plane_number,
                  WindowCounts *out, BadPixel *bad, double *rows_copy = nullptr) {
  return count_window_columns<T>([&](int64_t c, int64_t r, int) { return plane + c * rows + r; }, w,
                                 plane_number, out, bad, rows_copy);
}

// As count_window, for a plane of any class and layout: each stretch of a
// column is gathered as doubles first (exact for every class).
inline bool count_gathered_window(const Plane &plane, const PointWindow &w, int plane_number,
                                  WindowCounts *out, BadPixel *bad, double *rows_copy) {
  return with_pixels(plane, [&](auto pixels) {
    double stretch[window_counts_detail::kChunk];
    return count_window_columns<double>(
        [&](int64_t c, int64_t r, int length) {
          for (int i = 0; i < length; ++i)
            stretch[i] = static_cast<double>(pixels[plane.offset(r + i, c)]);
          return static_cast<const double *>(stretch);
        },
        w, plane_number, out, bad, rows_copy);
  });
}

// The counts of a window of a byte plane of any layout, walked along its
// shorter step. Every byte is a bin, and whole.
inline void count_strided_bytes(const Plane &plane, const PointWindow &w, WindowCounts *out) {
  const uint8_t *pixels = static_cast<const uint8_t *>(plane.data);
  const bool rows_inner = std::llabs(plane.row_step) <= std::llabs(plane.col_step);
  const int64_t inner = rows_inner ? plane.row_step : plane.col_step;
  const int64_t outer = rows_inner ? plane.col_step : plane.row_step;
  const int lines = rows_inner ? w.c1 - w.c0 + 1 : w.r1 - w.r0 + 1;
  const int length = rows_inner ? w.r1 - w.r0 + 1 : w.c1 - w.c0 + 1;
  int32_t sub[4][kHistogramBins];
  std::memset(sub, 0, sizeof sub);
  const uint8_t *top_left = pixels + plane.offset(w.r0, w.c0);
  for (int k = 0; k < lines; ++k) {
    const uint8_t *line = top_left + k * outer;
    int i = 0;
    for (; i + 4 <= length; i += 4) {
      ++sub[0][line[i * inner]];
      ++sub[1][line[(i + 1) * inner]];
      ++sub[2][line[(i + 2) * inner]];
      ++sub[3][line[(i + 3) * inner]];
    }
    for (; i < length; ++i)
      ++sub[0][line[i * inner]];
  }
  for (int b = 0; b < kHistogramBins; ++b)
    out->count[b] = sub[0][b] + sub[1][b] + sub[2][b] + sub[3][b];
  out->integral = true;
}

// The counts of a side x side window of bytes whose rows lie `stride` apart
// from top_left on (a row-major byte plane). Every byte is a bin, and whole.
inline void count_byte_rows(const uint8_t *top_left, int64_t stride, int side, WindowCounts *out) {
  uint16_t sub[4][kHistogramBins];
  std::memset(sub, 0, sizeof sub);
  for (int i = 0; i < side; ++i) {
    const uint8_t *row = top_left + i * stride;
    int j = 0;
    for (; j + 8 <= side; j += 8) { // eight bins from one load
      uint64_t bins;
      std::memcpy(&bins, row + j, 8);
      ++sub[0][bins & 0xff];
      ++sub[1][(bins >> 8) & 0xff];
      ++sub[2][(bins >> 16) & 0xff];
      ++sub[3][(bins >> 24) & 0xff];
      ++sub[0][(bins >> 32) & 0xff];
      ++sub[1][(bins >> 40) & 0xff];
      ++sub[2][(bins >> 48) & 0xff];
      ++sub[3][bins >> 56];
    }
    for (; j < side; ++j)
      ++sub[0][row[j]];
  }
  for (int b = 0; b < kHistogramBins; ++b)
    out->count[b] = static_cast<int32_t>(sub[0][b]) + sub[1][b] + sub[2][b] + sub[3][b];
  out->integral = true;
}

// The window-order sum of a window whose values are all whole numbers 0..255:
// every partial sum is an integer far below 2^53, so each addition is exact and
// the double sum equals this integer sum, order regardless. (A value -0.0
// counts in bin 0; adding it to a sum that starts from +0.0 changes nothing.)
inline double integral_window_sum(const WindowCounts &counts) {
  int64_t sum = 0;
  for (int b = 0; b < kHistogramBins; ++b)
    sum += static_cast<int64_t>(b) * counts.count[b];
  return static_cast<double>(sum);
}

// Asks the cache for a window's pixels ahead of counting them: windows of
// scattered points over a large plane miss the cache column after column.
// Each line of the window along the plane's shorter step is one stretch of
// memory (or, when that step spans a cache line, one line a pixel).
inline void prefetch_window(const Plane &plane, const PointWindow &w) {
  if (!w.fits)
    return;
  const int64_t size = pixel_bytes(plane.pixel_class);
  const char *base = static_cast<const char *>(plane.data);
  const bool rows_inner = std::llabs(plane.row_step) <= std::llabs(plane.col_step);
  const int64_t inner = (rows_inner ? plane.row_step : plane.col_step) * size;
  const int64_t outer = (rows_inner ? plane.col_step : plane.row_step) * size;
  const int64_t lines = rows_inner ? w.c1 - w.c0 + 1 : w.r1 - w.r0 + 1;
  const int64_t length = rows_inner ? w.r1 - w.r0 + 1 : w.c1 - w.c0 + 1;
  const char *top_left = base + plane.offset(w.r0, w.c0) * size;
  for (int64_t k = 0; k < lines; ++k) {
    const char *line = top_left + k * outer;
    if (std::llabs(inner) >= 64) {
      for (int64_t i = 0; i < length; ++i)
        __builtin_prefetch(line + i * inner, 0, 2);
      continue;
    }
    const char *low = inner >= 0 ? line : line + (length - 1) * inner;
    const int64_t bytes = (length - 1) * std::llabs(inner) + size;
    for (int64_t offset = 0; offset < bytes + 63; offset += 64)
      __builtin_prefetch(low + std::min(offset, bytes - 1), 0, 2);
  }
}

// How many points ahead of the one being judged the windows are prefetched.
constexpr int64_t kPrefetchAhead = 4;

// Dispatch on a plane's class and layout: column runs of doubles or bytes
// where they lie, any other plane gathered a stretch at a time.
inline bool count_plane_window(const Plane &plane, int64_t rows, const PointWindow &w,
                               int plane_number, WindowCounts *out, BadPixel *bad,
                               double *rows_copy = nullptr) {
  if (plane.column_major(rows) && plane.pixel_class == PixelClass::Uint8)
    return count_window(static_cast<const uint8_t *>(plane.data), rows, w, plane_number, out, bad,
                        rows_copy);
  if (plane.column_major(rows) && plane.pixel_class == PixelClass::Double)
    return count_window(static_cast<const double *>(plane.data), rows, w, plane_number, out, bad,
                        rows_copy);
  return count_gathered_window(plane, w, plane_number, out, bad, rows_copy);
}

} // namespace planestat
