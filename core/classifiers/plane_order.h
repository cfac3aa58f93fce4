#pragma once
// An order of windows that keeps neighbours together, so that a moving
// window (moving_counts.h) steps only a little from one to the next and the
// pixels one window reads are still in the cache for the next: strips of 16
// lines, each walked along one way and the next the other way. The fast
// paths judge the windows of the whole point list in this order, whatever
// the order of the list (judged in list order, scattered points over a large
// plane miss the cache on nearly every column of every window).
#include <algorithm>
#include <cstddef>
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
// strip_line in ascending order; within each strip, the positions (along,
// then strip_line's place in the strip) ascending in even strips and
// descending in odd ones. Equal keys are the same window.
constexpr int kWalkBits = 36; // a position: 32 bits of along, 4 of the place
constexpr uint64_t kWalkMask = (uint64_t{1} << kWalkBits) - 1;

inline uint64_t serpentine_key(int32_t strip_line, int32_t along) {
  const uint64_t strip = static_cast<uint32_t>(strip_line) >> 4;
  const uint64_t position =
      (uint64_t{static_cast<uint32_t>(along)} << 4) | (static_cast<uint32_t>(strip_line) & 15u);
  const uint64_t walk = (strip & 1u) == 0 ? position : kWalkMask - position;
  return (strip << kWalkBits) | walk;
}

// The strip of a window of the given key, and its position along the strip.
inline uint64_t strip_of(uint64_t key) {
  return key >> kWalkBits;
}
inline uint64_t along_of(uint64_t key) {
  const uint64_t walk = key & kWalkMask;
  return (strip_of(key) & 1u) == 0 ? walk : kWalkMask - walk;
}

// Stable counting sort of the windows by bucket(w) < buckets into *out.
template <typename Bucket>
void counting_sort(const std::vector<QueuedWindow> &in, uint64_t buckets, Bucket bucket,
                   std::vector<QueuedWindow> *out) {
  std::vector<int64_t> next(buckets + 1, 0);
  for (const QueuedWindow &w : in)
    ++next[bucket(w) + 1];
  for (uint64_t b = 0; b < buckets; ++b)
    next[b + 1] += next[b];
  out->resize(in.size());
  for (const QueuedWindow &w : in)
    (*out)[next[bucket(w)]++] = w;
}

// Sorts the windows by key. With positions along the strips below `limit`:
// two stable counting sorts, by position and then by strip, and each odd
// strip reversed (so walked the other way); otherwise a comparison sort.
// Windows with equal keys are the same window, so their order among
// themselves changes no flag (set_aside_repeats keeps the earliest point).
inline void sort_into_plane_order(std::vector<QueuedWindow> &windows, int64_t limit) {
  uint64_t strips = 0, positions = 0;
  for (const QueuedWindow &w : windows) {
    strips = std::max(strips, strip_of(w.key) + 1);
    positions = std::max(positions, along_of(w.key) + 1);
  }
  if (positions > static_cast<uint64_t>(limit) || strips > static_cast<uint64_t>(limit)) {
    std::sort(windows.begin(), windows.end(),
              [](const QueuedWindow &a, const QueuedWindow &b) { return a.key < b.key; });
    return;
  }
  std::vector<QueuedWindow> by_position, by_strip;
  counting_sort(
      windows, positions, [](const QueuedWindow &w) { return along_of(w.key); }, &by_position);
  counting_sort(
      by_position, strips, [](const QueuedWindow &w) { return strip_of(w.key); }, &by_strip);
  for (size_t begin = 0; begin < by_strip.size();) {
    size_t end = begin;
    while (end < by_strip.size() && strip_of(by_strip[end].key) == strip_of(by_strip[begin].key))
      ++end;
    if ((strip_of(by_strip[begin].key) & 1u) != 0)
      std::reverse(by_strip.begin() + static_cast<std::ptrdiff_t>(begin),
                   by_strip.begin() + static_cast<std::ptrdiff_t>(end));
    begin = end;
  }
  windows.swap(by_strip);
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
  // Counting sorts over a few times as many buckets as windows cost far less
  // than judging the windows; with fewer windows a comparison sort is cheaper.
  sort_into_plane_order(windows, 4 * static_cast<int64_t>(windows.size()) + 4096);
  return windows;
}

// The window of a given side whose top-left is the queued one's.
inline PointWindow queued_window(const QueuedWindow &w, int32_t side) {
  return {true, w.r0, w.r0 + side - 1, w.c0, w.c0 + side - 1};
}

// A point whose window is the same as an earlier listed point's: it takes
// that point's flag (a flag depends on the window alone).
struct RepeatedWindow {
  int64_t index, first;
};

// Takes out of windows in plane order every window equal to a neighbour,
// keeping of each run of equal windows the point first in list order, and
// returns the points taken out with the one kept. The kept point's window
// holds the same pixels, so whatever bad pixel the others' would report it
// reports first in list order.
inline std::vector<RepeatedWindow> set_aside_repeats(std::vector<QueuedWindow> *windows) {
  std::vector<RepeatedWindow> repeats;
  std::vector<QueuedWindow> &all = *windows;
  size_t kept = 0;
  for (size_t begin = 0; begin < all.size();) {
    size_t end = begin + 1;
    size_t first = begin;
    for (; end < all.size() && all[end].key == all[begin].key; ++end)
      if (all[end].index < all[first].index)
        first = end;
    for (size_t k = begin; k < end; ++k)
      if (k != first)
        repeats.push_back({all[k].index, all[first].index});
    all[kept++] = all[first];
    begin = end;
  }
  all.resize(kept);
  return repeats;
}

// The earlier, in list order, of two bad points (either may be none).
inline void keep_earlier(BadPoint *earliest, int64_t point, const BadPixel &pixel) {
  if (earliest->point < 0 || point < earliest->point)
    *earliest = {point, pixel};
}

} // namespace planestat
