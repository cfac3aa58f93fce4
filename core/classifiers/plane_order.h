#pragma once
// An order of windows that keeps neighbours together, so that a moving
// window (moving_counts.h) steps only a little from one to the next and the
// pixels one window reads are still in the cache for the next: strips of 16
// lines, each walked along one way and the next the other way. The fast
// paths judge the windows of the whole point list in this order, whatever
// the order of the list (judged in list order, scattered points over a large
// plane miss the cache on nearly every column of every window).
#include <algorithm>
#include <cstdint>
#include <vector>

#include "core/classifiers/point_windows.h"

namespace planestat {

// A window waiting for its turn: the caller's point index and its top-left.
struct QueuedWindow {
  uint64_t key;
  int64_t index;
  int32_t r0, c0;
};

// The sort key of a window at (strip_line, along): strips of 16 values of
// strip_line in ascending order, within each strip `along` ascending in even
// strips and descending in odd ones.
inline uint64_t serpentine_key(int32_t strip_line, int32_t along) {
  const uint32_t strip = static_cast<uint32_t>(strip_line) >> 4;
  const uint32_t walk =
      (strip & 1u) == 0 ? static_cast<uint32_t>(along) : ~static_cast<uint32_t>(along);
  return (static_cast<uint64_t>(strip) << 32) | walk;
}

// Sorts the windows by key: distributed into their strips first (one pass),
// then each strip sorted on its own. Windows with equal keys are the same
// window, so their order among themselves changes no flag.
inline void sort_into_plane_order(std::vector<QueuedWindow> &windows) {
  uint64_t strips = 0;
  for (const QueuedWindow &w : windows)
    strips = std::max(strips, (w.key >> 32) + 1);
  std::vector<int64_t> start(strips + 1, 0);
  for (const QueuedWindow &w : windows)
    ++start[(w.key >> 32) + 1];
  for (uint64_t s = 0; s < strips; ++s)
    start[s + 1] += start[s];
  std::vector<int64_t> next(start.begin(), start.end() - 1);
  std::vector<QueuedWindow> sorted(windows.size());
  for (const QueuedWindow &w : windows)
    sorted[next[w.key >> 32]++] = w;
  for (uint64_t s = 0; s < strips; ++s)
    std::sort(sorted.begin() + start[s], sorted.begin() + start[s + 1],
              [](const QueuedWindow &a, const QueuedWindow &b) { return a.key < b.key; });
  windows.swap(sorted);
}

// The windows of the given radius about the listed points that fit the
// plane, in plane order: strips of 16 columns walked along the rows
// (strips_of_columns), or strips of 16 rows walked along the columns. Sets
// flags[i] = 2.0 for each point whose window leaves the plane.
inline std::vector<QueuedWindow> windows_in_plane_order(const Points &points, int32_t radius,
                                                        int64_t rows, int64_t cols,
                                                        bool strips_of_columns, double *flags) {
  std::vector<QueuedWindow> windows;
  windows.reserve(static_cast<size_t>(points.count));
  for (int64_t i = 0; i < points.count; ++i) {
    const PointWindow w = point_window(points, i, radius, rows, cols);
    if (!w.fits) {
      flags[i] = 2.0;
      continue;
    }
    const uint64_t key =
        strips_of_columns ? serpentine_key(w.c0, w.r0) : serpentine_key(w.r0, w.c0);
    windows.push_back({key, i, w.r0, w.c0});
  }
  sort_into_plane_order(windows);
  return windows;
}

// The window of a given side whose top-left is the queued one's.
inline PointWindow queued_window(const QueuedWindow &w, int32_t side) {
  return {true, w.r0, w.r0 + side - 1, w.c0, w.c0 + side - 1};
}

// The earlier, in list order, of two bad points (either may be none).
inline void keep_earlier(BadPoint *earliest, int64_t point, const BadPixel &pixel) {
  if (earliest->point < 0 || point < earliest->point)
    *earliest = {point, pixel};
}

} // namespace planestat
