#include "core/classifiers/plane_bins.h"

#include "core/parallel.h"
#include "core/to_index.h"

namespace planestat {

PlaneBins::PlaneBins(const double *values, int64_t rows, int64_t cols, int threads)
    : bins_(static_cast<size_t>(rows * cols)), odd_bin_(static_cast<size_t>(cols)),
      odd_fraction_(static_cast<size_t>(cols)), marked_before_bin_(static_cast<size_t>(cols + 1)),
      marked_before_fraction_(static_cast<size_t>(cols + 1)), rows_(rows) {
  parallel_for_blocks(cols, threads, 16, [&](int64_t begin, int64_t end) {
    for (int64_t c = begin; c < end; ++c) {
      const double *column = values + c * rows;
      uint8_t *bins = bins_.data() + c * rows;
      bool all_binned = true, all_whole = true;
      // No early exit, so that the loop vectorizes; a column with an odd value
      // is read again to find where.
      for (int64_t r = 0; r < rows; ++r) {
        const double v = column[r];
        const bool binned = has_histogram_bin(v);
        // In (-1, 256) the conversion truncates toward zero, as to_index does.
        const int32_t bin = static_cast<int32_t>(binned ? v : 0.0);
        all_binned &= binned;
        all_whole &= static_cast<double>(bin) == v;
        bins[r] = static_cast<uint8_t>(bin);
      }
      Rows &bad = odd_bin_[c], &fraction = odd_fraction_[c];
      if (!all_binned || !all_whole)
        for (int64_t r = 0; r < rows; ++r) {
          const double v = column[r];
          Rows *mark = !has_histogram_bin(v)                               ? &bad
                       : static_cast<double>(static_cast<int32_t>(v)) != v ? &fraction
                                                                           : nullptr;
          if (mark == nullptr)
            continue;
          if (mark->first < 0)
            mark->first = r;
          mark->last = r;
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
