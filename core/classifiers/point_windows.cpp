#include "core/classifiers/point_windows.h"

#include "core/planes_check.h"

namespace planestat {

BadPixel find_unbinnable_point_pixel(const PointInput &input, int32_t radius,
                                     const int *plane_numbers, int plane_count) {
  if (!plane_admits_window(input.rows, input.cols, radius))
    return {};
  for (int64_t i = 0; i < input.points.count; ++i) {
    const PointWindow w = point_window(input.points, i, radius, input.rows, input.cols);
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

} // namespace planestat
