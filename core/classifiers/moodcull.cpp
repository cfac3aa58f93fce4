// moodcull: one flag per listed point, 2.0 where the weighted cosine similarity
// of the three planes' 21 x 21 window histograms about the point reaches the
// threshold (or where the window leaves the planes), and 1.0 where it falls
// below.
#include "core/classifiers/moodcull.h"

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

double similarity_flag(const double *const planes[3], int64_t rows, const PointWindow &w,
                       const Weights &weights, double threshold) {
  Histogram256 histograms[3];
  accumulate_histograms(planes, 3, rows, w.r0, w.r1, w.c0, w.c1, histograms);
  const SimilarityTriple t = similarity_triple(histograms[0], histograms[1], histograms[2]);
  const double score = weighted_similarity(weights, t);
  // A NaN score or threshold makes the comparison false: 1.0.
  return score >= threshold ? 2.0 : 1.0;
}

} // namespace

BadPixel flag_points_by_similarity_literal(const CallArguments &input, double *flags,
                                           const Execution &execution) {
  const BadPixel bad =
      find_unbinnable_point_pixel(input, kSimilarityWindowRadius, kSimilarityPlanes,
                                  static_cast<int>(std::size(kSimilarityPlanes)));
  if (bad.found())
    return bad;
  const bool reads_planes = plane_admits_window(input.rows, input.cols, kSimilarityWindowRadius);
  const DoublePlanes planes(input.planes, reads_planes ? 3 : 0, input.rows, input.cols);
  for (int64_t i = 0; i < input.points[0].count; ++i) {
    if (i % kPointsBetweenPolls == 0)
      stop_if_interrupted(execution);
    const PointWindow w =
        point_window(input.points[0], i, kSimilarityWindowRadius, input.rows, input.cols);
    flags[i] = w.fits
                   ? similarity_flag(planes.data(), input.rows, w, input.weights, input.threshold)
                   : 2.0;
  }
  return {};
}

} // namespace planestat
