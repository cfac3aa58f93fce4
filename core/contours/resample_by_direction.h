#pragma once
#include "core/types.h"

namespace planestat {

// For each whole degree j (0..359) picks the contour point whose direction,
// seen from the origin, lies nearest to j degrees, and copies its coordinates
// into row j of a 360x2 direction table (x at table[j], y at table[360 + j]).
// Ties keep the earlier point; a point at the origin is never chosen, unless it
// is point 0, in which case no comparison succeeds and every row holds it.
// With no points there is nothing to pick and every row is (0, 0).
// Scratch of 16 bytes a point: std::bad_alloc when it cannot be had.
void resample_by_direction(const Points &contour, double *table, Path path = Path::Fast);

} // namespace planestat
