#pragma once
// The fast path of resample_by_direction: the same rows, bit for bit, without
// evaluating every point for every direction.
#include <cstdint>

#include "core/types.h"

namespace planestat {

// Contours with at most this many points are scanned whole for every
// direction (with the directions' cosines and sines computed once per
// process); longer ones go through the angle buckets.
constexpr int64_t kWholeScanMaxPoints = 8;

// Rows of a contour of n >= 1 points, as resample_by_direction's literal path
// writes them. Throws std::bad_alloc when its scratch cannot be had.
void resample_by_direction_fast(const Points &contour, double *table);

} // namespace planestat
