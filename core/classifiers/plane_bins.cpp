#include "core/classifiers/plane_bins.h"

#include <algorithm>
#include <cstring>
#include <type_traits>
#include <utility>

#include "core/window_stats/bin_runs.h"

#include "core/parallel.h"
#include "core/plane_pixels.h"
#include "core/planestat.h"

namespace planestat {

namespace {

// The rows read in any of tiles t0..t1 of ReadRows, as disjoint spans in
// ascending order.
std::vector<RowSpan> rows_read_in_tiles(const ReadRows &read, int64_t t0, int64_t t1) {
  std::vector<RowSpan> spans;
  for (int64_t t = t0; t <= t1; ++t)
    spans.insert(spans.end(), read[t].begin(), read[t].end());
  std::sort(spans.begin(), spans.end(),
            [](const RowSpan &a, const RowSpan &b) { return a.first < b.first; });
  size_t kept = 0;
  for (const RowSpan &span : spans)
    if (kept > 0 && span.first <= spans[kept - 1].last + 1)
      spans[kept - 1].last = std::max(spans[kept - 1].last, span.last);
    else
      spans[kept++] = span;
  spans.resize(kept);
  return spans;
}

// Transposes an 8 x 8 block of bytes held as eight words, word k holding
// element (k, i) in its byte i (the lowest first, as a little-endian load
// gives them): afterwards word i holds element (k, i) in its byte k. Three
// rounds swap ever larger squares across the diagonal.
inline void transpose_byte_block(uint64_t m[8]) {
  constexpr uint64_t kMasks[3] = {0x00FF00FF00FF00FFull, 0x0000FFFF0000FFFFull,
                                  0x00000000FFFFFFFFull};
  for (int round = 0; round < 3; ++round) {
    const int step = 1 << round, shift = 8 << round;
    for (int k = 0; k < 8; ++k) {
      if ((k & step) != 0)
        continue;
      const uint64_t t = ((m[k] >> shift) ^ m[k + step]) & kMasks[round];
      m[k + step] ^= t;
      m[k] ^= t << shift;
    }
  }
}

// Rows first..last of columns c0..c1 - 1 of a column-major byte plane
// (pixel (r, c) at pixels[r + c * rows]) written row by row to out (pixel
// (r, c) at out[r * cols + c]), 8 x 8 blocks at a time where they fit.
void transpose_byte_rows(const uint8_t *pixels, int64_t rows, int64_t cols, int64_t first,
                         int64_t last, int64_t c0, int64_t c1, uint8_t *out) {
  int64_t r = first;
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
  for (; r + 8 <= last + 1; r += 8) {
    int64_t c = c0;
    for (; c + 8 <= c1; c += 8) {
      uint64_t block[8];
      for (int k = 0; k < 8; ++k)
        std::memcpy(&block[k], pixels + r + (c + k) * rows, 8);
      transpose_byte_block(block);
      for (int i = 0; i < 8; ++i)
        std::memcpy(out + (r + i) * cols + c, &block[i], 8);
    }
    for (; c < c1; ++c)
      for (int i = 0; i < 8; ++i)
        out[(r + i) * cols + c] = pixels[r + i + c * rows];
  }
#endif
  for (; r <= last; ++r)
    for (int64_t c = c0; c < c1; ++c)
      out[r * cols + c] = pixels[r + c * rows];
}

// The transpose of the read rows of a plane whose pixel (r, c) lies at
// pixels[r * row_step + c * col_step], in tiles of 64 columns: the 64
// columns' current lines stay in the cache while their rows are written out,
// a whole cache line of bins a row.
template <typename Out, typename In>
void transpose_read_rows(const In *pixels, int64_t row_step, int64_t col_step, int64_t rows,
                         int64_t cols, const ReadRows &read, const Execution &execution,
                         PooledBuffer<Out> *out) {
  out->resize(static_cast<size_t>(rows * cols));
  constexpr int64_t kTile = 64;
  constexpr int64_t kReadTiles = kTile / PlaneBins::kReadTile;
  static_assert(kTile % PlaneBins::kReadTile == 0, "a tile holds whole tiles of ReadRows");
  const int64_t chunk = indices_per_chunk(kTile * rows, kPixelsPerChunk);
  const int64_t tiles = (cols + kTile - 1) / kTile;
  parallel_for_blocks(tiles, execution, chunk, [&](int64_t begin, int64_t end) {
    for (int64_t t = begin; t < end; ++t) {
      const int64_t c0 = t * kTile, c1 = std::min(cols, c0 + kTile);
      const int64_t last_read_tile =
          std::min<int64_t>(static_cast<int64_t>(read.size()) - 1, (t + 1) * kReadTiles - 1);
      for (const RowSpan &span : rows_read_in_tiles(read, t * kReadTiles, last_read_tile)) {
        if constexpr (std::is_same_v<In, uint8_t> && std::is_same_v<Out, uint8_t>)
          if (row_step == 1 && col_step == rows) {
            transpose_byte_rows(pixels, rows, cols, span.first, span.last, c0, c1, out->data());
            continue;
          }
        for (int64_t r = span.first; r <= span.last; ++r) {
          Out *row = out->data() + r * cols;
          for (int64_t c = c0; c < c1; ++c)
            row[c] = static_cast<Out>(pixels[r * row_step + c * col_step]);
        }
      }
    }
  });
}

// Columns binned together from a plane gathered as doubles: a row-major
// plane's rows give this many pixels each. A multiple of it starts every
// 16-column tile of ReadRows, so the columns of a group share their rows.
constexpr int64_t kGatheredColumns = 8;
static_assert(PlaneBins::kReadTile % kGatheredColumns == 0, "a group of columns shares its rows");

} // namespace

PlaneBins::PlaneBins(const Plane &plane, int64_t rows, int64_t cols, const ReadRows &read,
                     const Execution &execution, bool by_rows)
    : odd_bin_(static_cast<size_t>(cols)), odd_fraction_(static_cast<size_t>(cols)),
      marked_before_bin_(static_cast<size_t>(cols + 1)),
      marked_before_fraction_(static_cast<size_t>(cols + 1)), rows_(rows) {
  if (plane.pixel_class == PixelClass::Uint8) {
    // A byte is its own bin, whole: only the rows are kept.
    const uint8_t *bytes = static_cast<const uint8_t *>(plane.data);
    transpose_read_rows(bytes, plane.row_step, plane.col_step, rows, cols, read, execution,
                        &row_bins_);
    return;
  }
  bins_.resize(static_cast<size_t>(rows * cols));
  bin_plane(plane, cols, read, execution, bins_.data(), 1, true);
  if (by_rows) {
    transpose_read_rows(bins_.data(), 1, rows, rows, cols, read, execution, &row_bins_);
    if (marked_before_fraction_[cols] > 0) // some values are not whole
      with_pixels(plane, [&](auto pixels) {
        transpose_read_rows(pixels, plane.row_step, plane.col_step, rows, cols, read, execution,
                            &row_values_);
      });
  }
}

PlaneBins::PlaneBins(const Plane &plane, int64_t rows, int64_t cols, const ReadRows &read,
                     const Execution &execution, uint8_t *interleaved, int stride)
    : odd_bin_(static_cast<size_t>(cols)), odd_fraction_(static_cast<size_t>(cols)),
      marked_before_bin_(static_cast<size_t>(cols + 1)),
      marked_before_fraction_(static_cast<size_t>(cols + 1)), rows_(rows) {
  bin_plane(plane, cols, read, execution, interleaved, stride, false);
}

ReadRows PlaneBins::rows_read(const Points &points, int32_t radius, int64_t rows, int64_t cols) {
  const int64_t tiles = (cols + kReadTile - 1) / kReadTile;
  const int64_t blocks = (rows + kReadBlock - 1) / kReadBlock;
  std::vector<uint8_t> read_block(static_cast<size_t>(tiles * blocks), 0); // tile-major
  for (int64_t i = 0; i < points.count; ++i) {
    const PointWindow w = point_window(points, i, radius, rows, cols);
    if (!w.fits)
      continue;
    for (int64_t t = w.c0 / kReadTile; t <= w.c1 / kReadTile; ++t)
      for (int64_t b = w.r0 / kReadBlock; b <= w.r1 / kReadBlock; ++b)
        read_block[t * blocks + b] = 1;
  }
  ReadRows read(static_cast<size_t>(tiles));
  for (int64_t t = 0; t < tiles; ++t) {
    const uint8_t *block = read_block.data() + t * blocks;
    for (int64_t b = 0; b < blocks;) {
      if (block[b] == 0) {
        ++b;
        continue;
      }
      const int64_t first = b;
      while (b < blocks && block[b] != 0)
        ++b;
      read[t].push_back({first * kReadBlock, std::min(rows, b * kReadBlock) - 1});
    }
  }
  return read;
}

void PlaneBins::bin_column(const double *column, int64_t first, int64_t rows, uint8_t *bins,
                           int stride, bool fractions, Rows *bad, Rows *fraction) {
  // A value without a bin gets a meaningless bin that no window reads: its
  // column notes the row below.
  const RunBins run = bin_run(column, rows, bins, stride);
  if (run.binned && (!fractions || run.whole))
    return;
  for (int64_t r = 0; r < rows; ++r) {
    const double v = column[r];
    Rows *mark = !has_histogram_bin(v)                                            ? bad
                 : fractions && static_cast<double>(static_cast<int32_t>(v)) != v ? fraction
                                                                                  : nullptr;
    if (mark == nullptr)
      continue;
    if (mark->first < 0)
      mark->first = first + r;
    mark->last = first + r;
  }
}

void PlaneBins::bin_plane(const Plane &plane, int64_t cols, const ReadRows &read,
                          const Execution &execution, uint8_t *out, int stride, bool fractions) {
  const int64_t plane_rows = rows_;
  const bool in_place = read_as_columns(plane, plane_rows);
  const int64_t chunk = indices_per_chunk(plane_rows, kPixelsPerChunk);
  parallel_for_blocks(cols, execution, chunk, [&](int64_t begin, int64_t end) {
    PooledBuffer<double> gathered; // a group's span, when the plane is read elsewhere
    for (int64_t c0 = begin, c1 = 0; c0 < end; c0 = c1 + 1) {
      // A group of columns, all of one tile of ReadRows.
      c1 = std::min(end, c0 - c0 % kGatheredColumns + kGatheredColumns) - 1;
      for (const RowSpan &span : read[c0 / kReadTile]) {
        // Rows first..last of each column, numbered from 0 below.
        const int64_t first = span.first, rows = span.last - first + 1;
        if (!in_place) {
          gathered.resize(static_cast<size_t>(rows * (c1 - c0 + 1)));
          gather_columns(plane, first, span.last, c0, c1, gathered.data(), rows);
        }
        for (int64_t c = c0; c <= c1; ++c) {
          const double *column =
              in_place ? static_cast<const double *>(plane.data) + c * plane_rows + first
                       : gathered.data() + (c - c0) * rows;
          bin_column(column, first, rows, out + (c * plane_rows + first) * stride, stride,
                     fractions, &odd_bin_[c], &odd_fraction_[c]);
        }
      }
    }
  });
  marked_before_bin_[0] = marked_before_fraction_[0] = 0;
  for (int64_t c = 0; c < cols; ++c) {
    marked_before_bin_[c + 1] = marked_before_bin_[c] + (odd_bin_[c].first >= 0);
    marked_before_fraction_[c + 1] = marked_before_fraction_[c] + (odd_fraction_[c].first >= 0);
  }
}

bool PlaneBins::clear_of(const std::vector<Rows> &marks, const PointWindow &w) const {
  const std::vector<int32_t> &before =
      &marks == &odd_bin_ ? marked_before_bin_ : marked_before_fraction_;
  if (before[w.c1 + 1] == before[w.c0])
    return true; // no column of the window has a mark
  for (int32_t c = w.c0; c <= w.c1; ++c) {
    const Rows &m = marks[c];
    if (m.first >= 0 && m.first <= w.r1 && m.last >= w.r0)
      return false; // a marked row may lie inside the window: read the plane
  }
  return true;
}

bool PlaneBins::worthwhile(int64_t points, int32_t radius, int64_t rows, int64_t cols) {
  const int64_t side = 2 * static_cast<int64_t>(radius) + 1;
  return plane_admits_window(rows, cols, radius) && points * side * side >= 2 * rows * cols;
}

} // namespace planestat
