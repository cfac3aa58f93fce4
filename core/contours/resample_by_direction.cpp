#include "core/contours/resample_by_direction.h"

#include "core/parallel.h"

#include <cmath>
#include <cstdint>
#include <vector>

#include "core/contours/directions.h"

namespace planestat {

namespace {

// Unit vector of every point: x component of point i at i, y component at n + i.
// True divisions by the length, not a multiplication by its reciprocal.
void unit_vectors(const double *points, int64_t n, double *units) {
  for (int64_t i = 0; i < n; ++i) {
    const double x = points[i];
    const double y = points[n + i];
    const double r = std::sqrt(y * y + x * x);
    units[i] = x / r;
    units[n + i] = y / r;
  }
}

int64_t nearest_point(const double *units, int64_t n, double cos_theta, double sin_theta) {
  int64_t best = 0;
  double best_distance = std::sqrt((cos_theta - units[0]) * (cos_theta - units[0]) +
                                   (sin_theta - units[n]) * (sin_theta - units[n]));
  for (int64_t i = 1; i < n; ++i) {
    const double dx = cos_theta - units[i];
    const double dy = sin_theta - units[n + i];
    const double distance = std::sqrt(dx * dx + dy * dy);
    if (best_distance > distance) { // strict: ties keep the earlier point; NaN never wins
      best = i;
      best_distance = distance;
    }
  }
  return best;
}

} // namespace

void resample_by_direction_literal(const Points &contour, double *table,
                                   const Execution &execution) {
  const int64_t n = contour.count;
  std::vector<double> units(static_cast<size_t>(n) * 2);
  unit_vectors(contour.values, n, units.data());
  for (int j = 0; j < kDirections; ++j) {
    stop_if_interrupted(execution); // each direction reads every point
    const double theta = direction_angle(j);
    const int64_t best = nearest_point(units.data(), n, std::cos(theta), std::sin(theta));
    table[j] = contour.x(best);
    table[kDirections + j] = contour.y(best);
  }
}

} // namespace planestat
