#pragma once
// rimvane's edgel binning: vectors sorted by direction into 360 one-degree bins.
//
// Directions are measured from the +y axis toward the +x axis (a vector along
// +y has direction 0, along +x 90), so a vector of magnitude m and direction
// theta is (m sin theta, m cos theta), and the output rows follow suit.
#include <cstdint>

#include "core/planestat.h"

namespace planestat {

// The bin of a vector that has no direction: zero length once rounded to
// single precision, or a component or magnitude that is not finite in single
// precision.
constexpr int32_t kNoDirection = -1;

// The bin (0..359) of the vector (x, y) and its single-precision magnitude,
// through its fixed mix of single and double steps; kNoDirection for a
// vector without a direction (its magnitude then means nothing).
int32_t bin_of_vector(float x, float y, float *magnitude);

// bin_edgel_directions, rimvane's worker, is public (core/planestat.h).

} // namespace planestat
