/*
 * Builds, once on first call, a shared table of the cosine and sine of every whole-degree
 * direction, which later calls return.
 */
#include "core/contours/directions.h"

#include <cmath>

namespace planestat {

const DirectionTable &direction_table() {
  static const DirectionTable table = [] {
    DirectionTable t;
    for (int j = 0; j < kDirections; ++j) {
      const double theta = direction_angle(j);
      t.cos[j] = std::cos(theta);
      t.sin[j] = std::sin(theta);
    }
    return t;
  }();
  return table;
}

} // namespace planestat
