// stillcull: one flag per listed point, 1.0 where plane 2's 41 x 41 window
// about the point lies farther than the threshold from the normal density of
// its own mean and deviation, and 2.0 otherwise or where the window leaves the
// plane. Planes 0 and 1 are never read.
#include "core/classifiers/stillcull.h"

#include <cmath>
#include <iterator>

#include "core/classifiers/point_windows.h"
#include "core/parallel.h"
#include "core/planes_check.h"
#include "core/planestat.h"
#include "core/window_stats/window_stats.h"

namespace planestat {

namespace {

// --- The literal path: the readable definition ------------------------------------

double fit_flag(const double *plane2, int64_t rows, const PointWindow &w, double threshold) {
  Histogram256 histogram;
  accumulate_histograms(&plane2, 1, rows, w.r0, w.r1, w.c0, w.c1, &histogram);
  normalize_counts(histogram, kFitInvN, histogram);
  const MeanDeviation md =
      window_mean_deviation(plane2, rows, w.r0, w.r1, w.c0, w.c1, kFitInvN, kFitInvN1);
  // No test of dev: a constant window gives a NaN distance, and NaN > threshold is false.
  const double distance = gaussian_fit_distance(histogram, md.mean, md.dev);
  return distance > threshold ? 1.0 : 2.0;
}

} // namespace

BadPixel flag_points_by_fit_literal(const CallArguments &input, double *flags,
                                    const Execution &execution) {
  const BadPixel bad = find_unbinnable_point_pixel(input, kFitWindowRadius, kFitPlanes,
                                                   static_cast<int>(std::size(kFitPlanes)));
  if (bad.found())
    return bad;
  const bool reads_planes = plane_admits_window(input.rows, input.cols, kFitWindowRadius);
  const DoublePlanes planes(&input.planes[2], reads_planes ? 1 : 0, input.rows, input.cols);
  const double *plane2 = planes.data()[0];
  for (int64_t i = 0; i < input.points[0].count; ++i) {
    if (i % kPointsBetweenPolls == 0)
      stop_if_interrupted(execution);
    const PointWindow w =
        point_window(input.points[0], i, kFitWindowRadius, input.rows, input.cols);
    flags[i] = w.fits ? fit_flag(plane2, input.rows, w, input.threshold) : 2.0;
  }
  return {};
}

} // namespace planestat
