#pragma once
// The 360 whole-degree directions of ringsample, driftgauge and rimvane.
#include "core/planestat.h"

namespace planestat {

// kDirections is public (core/planestat.h).

// Degree j in radians, with 3.14159265 standing for pi: every direction lies
// slightly below its whole degree (row 90 of a unit vector is (1, about 1.8e-9)
// in rimvane's table rather than (1, 0)).
inline double direction_angle(int j) {
  return 3.14159265 * (2.0 * (static_cast<double>(j) / 360.0));
}

// cos and sin of every direction_angle, computed once with the very calls the
// literal paths make (std::cos, std::sin), so the same bits.
struct DirectionTable {
  double cos[kDirections];
  double sin[kDirections];
};
const DirectionTable &direction_table();

} // namespace planestat
