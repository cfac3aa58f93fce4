#pragma once
// Byte bins of a double plane, for classifier calls with many points: the
// rows the judged windows read binned once, a window's counts read 1 byte per
// pixel instead of 8, and the windows of many points over a large plane stay
// in the cache.
//
// Each column keeps the first and last row of a pixel without a bin and of a
// value that is not a whole number. A window that meets none of the first
// reads its bins here: its counts are exact, as counts formed in any way are.
// A window that meets none of the second either holds only whole values
// 0..255 (or -0.0), each equal to its bin as a double, so its sums may read
// the bins too. Any other window is counted from the plane itself, which
// finds and reports its first pixel without a bin as before.
#include <cstdint>
#include <vector>

#include "core/classifiers/point_windows.h"
#include "core/planestat.h"
#include "core/pooled_buffer.h"

namespace planestat {

// The rows that some judged window reads, for each tile of kReadTile
// columns: disjoint spans in ascending order, in blocks of kReadBlock rows
// (points clustered on a few features read a few blocks of a column, not all
// the rows between them). Only those are binned; the bytes elsewhere hold no
// bins, and no window reads them.
struct RowSpan {
  int64_t first, last;
};
using ReadRows = std::vector<std::vector<RowSpan>>;

class PlaneBins {
public:
  // Bins the read rows of a rows x cols plane (any class and layout, its
  // steps explicit) on execution.threads threads; by_rows also keeps the bins
  // row by row (see row_bins). A byte plane is its own bins: its rows are
  // kept (by_rows must be true) and it has no marks.
  PlaneBins(const Plane &plane, int64_t rows, int64_t cols, const ReadRows &read,
            const Execution &execution, bool by_rows);
  // Writes the bins of pixel (r, c) of a plane that is not of bytes to
  // interleaved[(r + c * rows) * stride] instead (bins() is then empty):
  // several planes' bins side by side. Notes only the pixels without a bin
  // (whole() is not to be asked).
  PlaneBins(const Plane &plane, int64_t rows, int64_t cols, const ReadRows &read,
            const Execution &execution, uint8_t *interleaved, int stride);

  // The rows the windows of the listed points read, by tiles of kReadTile
  // columns (read[c / kReadTile] for column c).
  static ReadRows rows_read(const Points &points, int32_t radius, int64_t rows, int64_t cols);
  static constexpr int64_t kReadTile = 16, kReadBlock = 16;

  // Column by column, as the plane: (r, c) at r + c * rows.
  const uint8_t *bins() const { return bins_.data(); }
  // Row by row, when kept: (r, c) at r * cols + c, so that a window's rows,
  // read in window order, are runs of adjacent bytes.
  const uint8_t *row_bins() const { return row_bins_.data(); }
  // The values themselves row by row, kept with the bins when some are not
  // whole numbers; else null.
  const double *row_values() const { return row_values_.empty() ? nullptr : row_values_.data(); }
  // Every pixel of the window has a bin.
  bool binned(const PointWindow &w) const { return clear_of(odd_bin_, w); }
  // Every pixel of the window is a whole number with a bin (its bin's value).
  bool whole(const PointWindow &w) const { return binned(w) && clear_of(odd_fraction_, w); }

  // Whether binning the planes first pays for a call: the judged windows'
  // pixels outnumber the plane's by far enough.
  static bool worthwhile(int64_t points, int32_t radius, int64_t rows, int64_t cols);

private:
  struct Rows {
    int64_t first = -1, last = -1; // -1: none in this column
  };
  // Columns c0..c1 hold no marked row within r0..r1.
  bool clear_of(const std::vector<Rows> &marks, const PointWindow &w) const;

  // Bins rows first..first + rows - 1 of a column (column[0] is row first)
  // into bins[r * stride] and notes the rows of its pixels without a bin in
  // *bad, and with `fractions` of its values that are not whole in *fraction.
  static void bin_column(const double *column, int64_t first, int64_t rows, uint8_t *bins,
                         int stride, bool fractions, Rows *bad, Rows *fraction);
  // fractions: also note the rows of values that are not whole numbers.
  void bin_plane(const Plane &plane, int64_t cols, const ReadRows &read, const Execution &execution,
                 uint8_t *out, int stride, bool fractions);

  PooledBuffer<uint8_t> bins_, row_bins_;
  PooledBuffer<double> row_values_;
  std::vector<Rows> odd_bin_, odd_fraction_;
  std::vector<int32_t> marked_before_bin_, marked_before_fraction_; // prefix counts of columns
  int64_t rows_;
};

} // namespace planestat
