#pragma once
// What stillcull and moodcull share: the call's inputs and where a listed
// point's square window lies.
//
// Point i of an n-point list has its x (a zero-based column) at index i and its
// y (a zero-based row) at index n + i; both are truncated toward zero.
#include <cstdint>
#include <functional>

#include "core/planes_check.h"
#include "core/planestat.h"
#include "core/window_stats/window_stats.h"

namespace planestat {

// CallArguments (a classifier judges its points[0]), the workers
// flag_points_by_fit and flag_points_by_similarity, plane_admits_window and
// point_values_look_scaled are public (core/planestat.h).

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

// The first unbinnable pixel that judging the listed points reads, in the
// workers' order; plane_numbers lists the planes a classifier bins.
BadPixel find_unbinnable_point_pixel(const CallArguments &input, int32_t radius,
                                     const int *plane_numbers, int plane_count);

// The literal paths ask the interrupt poll before every this many points (a
// few milliseconds of work).
constexpr int64_t kPointsBetweenPolls = 256;

// The first point of a block whose judged window holds a pixel without a bin.
struct BadPoint {
  int64_t point = -1;
  BadPixel pixel;
};

// Runs block(begin, end) over chunks of [0, count) on execution.threads
// threads, each block returning its earliest bad point in list order (or
// none), and returns the bad pixel of the earliest of them all: the first in
// list order, as long as the chunks between them judge every listed point
// whose window holds a bad pixel.
BadPixel run_point_blocks(int64_t count, const Execution &execution,
                          const std::function<BadPoint(int64_t begin, int64_t end)> &block);

} // namespace planestat
