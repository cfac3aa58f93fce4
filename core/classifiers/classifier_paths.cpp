// The classifiers' dispatchers (the literal or the fast path, as the
// execution asks) and the scaled-value scan over their windows.
#include "core/classifiers/moodcull.h"
#include "core/classifiers/point_windows.h"
#include "core/classifiers/stillcull.h"
#include "core/planes_check.h"

namespace planestat {

// The paths read explicit steps (CallArguments::resolved).
BadPixel flag_points_by_fit(const CallArguments &input, double *flags, const Execution &execution) {
  // Both paths get this one resolved copy, so they read the same explicit steps.
  const CallArguments resolved = input.resolved();
  // Any path other than Literal goes to the fast worker.
  if (execution.path == Path::Literal)
    return flag_points_by_fit_literal(resolved, flags, execution);
  return flag_points_by_fit_fast(resolved, flags, execution);
}

BadPixel flag_points_by_similarity(const CallArguments &input, double *flags,
                                   const Execution &execution) {
  const CallArguments resolved = input.resolved();
  if (execution.path == Path::Literal)
    return flag_points_by_similarity_literal(resolved, flags, execution);
  return flag_points_by_similarity_fast(resolved, flags, execution);
}

bool point_values_look_scaled(const Plane *planes, int count, int64_t rows, int64_t cols,
                              const Points &points, int32_t radius) {
  // Kept outside the lambda so that each call resumes after the last point handed out: the lambda
  // yields one window area per call.
  int64_t next = 0;
  return values_look_scaled(planes, count, rows, [&](PixelArea *area) {
    for (; next < points.count; ++next) {
      const PointWindow w = point_window(points, next, radius, rows, cols);
      // A point whose window leaves the plane is passed over and its pixels are not scanned.
      if (w.fits) {
        *area = {w.r0, w.r1, w.c0, w.c1};
        // Returning skips the loop's increment, so step here, or the next call would yield the
        // same window again.
        ++next;
        return true;
      }
    }
    // No points are left, and next stays at count, so any later call also returns false.
    return false;
  });
}

} // namespace planestat
