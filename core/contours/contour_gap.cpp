/*
 * Resamples both contours by direction, sums the distances between their same-direction points and
 * returns a quarter of the mean.
 */
#include "core/planestat.h"

#include <cmath>

#include "core/contours/directions.h"
#include "core/contours/resample_by_direction.h"

namespace planestat {

double contour_gap(const Points &first, const Points &second, const Execution &execution) {
  double a[2 * kDirections];
  double b[2 * kDirections];
  resample_by_direction(first, a, execution);
  resample_by_direction(second, b, execution);
  double sum = 0.0;
  for (int j = 0; j < kDirections; ++j) {
    const double dx = b[j] - a[j];
    const double dy = b[kDirections + j] - a[kDirections + j];
    sum = sum + std::sqrt(dy * dy + dx * dx);
  }
  // A sum of 720 over the 360 directions gives 0.25 * 2 = 0.5.
  return 0.25 * (sum / 360.0);
}

} // namespace planestat
