#include "core/classifiers/point_windows.h"

#include <mutex>

#include "core/parallel.h"
#include "core/planes_check.h"

namespace planestat {

BadPixel find_unbinnable_point_pixel(const CallArguments &input, int32_t radius,
                                     const int *plane_numbers, int plane_count) {
  if (!plane_admits_window(input.rows, input.cols, radius))
    return {};
  for (int64_t i = 0; i < input.points[0].count; ++i) {
    const PointWindow w = point_window(input.points[0], i, radius, input.rows, input.cols);
    if (!w.fits)
      continue;
    for (int k = 0; k < plane_count; ++k) {
      const int p = plane_numbers[k];
      const BadPixel bad =
          find_unbinnable_pixel(input.planes[p], p, input.rows, w.r0, w.r1, w.c0, w.c1);
      if (bad.found())
        return bad;
    }
  }
  return {};
}

BadPixel run_point_blocks(int64_t count, const Execution &execution,
                          const std::function<BadPoint(int64_t, int64_t)> &block) {
  // A point's window costs a few microseconds at most. The fast paths visit a
  // chunk's points in plane order, which smaller chunks would make slower
  // (1024 points: a quarter slower on scattered points); chunks shrink below
  // this only to give every thread its share.
  constexpr int64_t kPointsPerChunk = 8192;
  std::mutex earliest_lock;
  BadPoint earliest;
  parallel_for_blocks(count, execution, balanced_chunk(count, kPointsPerChunk, execution.threads),
                      [&](int64_t begin, int64_t end) {
                        const BadPoint bad = block(begin, end);
                        if (bad.point < 0)
                          return;
                        std::lock_guard<std::mutex> hold(earliest_lock);
                        if (earliest.point < 0 || bad.point < earliest.point)
                          earliest = bad;
                      });
  return earliest.pixel;
}

} // namespace planestat
