#pragma once
// What stillcull and moodcull share: the call's inputs and where a listed
// point's square window lies.
//
// Point i of an n-point list has its x (a zero-based column) at index i and its
// y (a zero-based row) at index n + i; both are truncated toward zero.
#include <cstdint>
#include <functional>

#include "core/planes_check.h"
#include "core/to_index.h"
#include "core/types.h"
#include "core/window_stats/window_stats.h"

namespace planestat {

// A classifier call. rows and cols are to_index of the caller's M and K and may
// be 0 or negative (then no window fits). stillcull reads plane 2 only and no
// weights.
struct PointInput {
  Points points;
  Plane planes[3];
  int64_t rows = 0;
  int64_t cols = 0;
  Weights weights;
  double threshold = 0.0;
};

// The two workers. Each writes flags[i] = 1.0 or 2.0 for every listed point, or
// returns the first pixel without a histogram bin (points in order, planes in
// order, each window column by column) that a judged window reads; the flags
// are then incomplete. Both paths and every thread count give the same flags
// and the same pixel.
BadPixel flag_points_by_fit(const PointInput &input, double *flags,
                            const Execution &execution = {});
BadPixel flag_points_by_similarity(const PointInput &input, double *flags,
                                   const Execution &execution = {});

struct PointWindow {
  bool fits; // false: the window leaves the plane, and r0..c1 are meaningless
  int32_t r0, r1, c0, c1;
};

// The window of the given radius about point i. A coordinate that is NaN,
// infinite or beyond 32 bits saturates in to_index and fails the 64-bit window
// test, so it never yields an index.
inline PointWindow point_window(const Points &points, int64_t i, int32_t radius, int64_t rows,
                                int64_t cols) {
  const int32_t x = to_index(points.x(i));
  const int32_t y = to_index(points.y(i));
  if (!window_fits(x, y, radius, rows, cols))
    return {false, 0, 0, 0, 0};
  return {true, y - radius, y + radius, x - radius, x + radius};
}

// True when a rows x cols plane admits a window of this radius at all (so some
// point may be judged and the planes are read).
inline bool plane_admits_window(int64_t rows, int64_t cols, int32_t radius) {
  const int64_t side = 2 * static_cast<int64_t>(radius) + 1;
  return rows >= side && cols >= side;
}

// values_look_scaled over the windows of the judged points (those whose window
// of this radius fits the rows x cols planes), in `count` planes.
inline bool point_values_look_scaled(const Plane *planes, int count, int64_t rows, int64_t cols,
                                     const Points &points, int32_t radius) {
  int64_t next = 0;
  return values_look_scaled(planes, count, rows, [&](PixelArea *area) {
    for (; next < points.count; ++next) {
      const PointWindow w = point_window(points, next, radius, rows, cols);
      if (w.fits) {
        *area = {w.r0, w.r1, w.c0, w.c1};
        ++next;
        return true;
      }
    }
    return false;
  });
}

// The first unbinnable pixel that judging the listed points reads, in the
// workers' order; plane_numbers lists the planes a classifier bins.
BadPixel find_unbinnable_point_pixel(const PointInput &input, int32_t radius,
                                     const int *plane_numbers, int plane_count);

// The literal paths ask the interrupt poll before every this many points (a
// few milliseconds of work).
constexpr int64_t kPointsBetweenPolls = 256;

// The first point of a block whose judged window holds a pixel without a bin.
struct BadPoint {
  int64_t point = -1;
  BadPixel pixel;
};

// Runs block(begin, end) over chunks of the points on execution.threads threads
// (each chunk stops at its first bad point) and returns the bad pixel of the
// earliest bad point, which is the first in list order since the chunks cover
// the list without gaps.
BadPixel run_point_blocks(int64_t count, const Execution &execution,
                          const std::function<BadPoint(int64_t begin, int64_t end)> &block);

} // namespace planestat
