#pragma once
#include <cstdint>

#include "core/planestat.h"

namespace planestat {

// resample_by_direction, ringsample's worker, is public (core/planestat.h).

// Its two paths for a contour of n >= 1 points, with the same rows bit for
// bit: the literal one, the readable definition (resample_by_direction.cpp),
// and the fast one (resample_by_direction_fast.cpp, for n <= INT32_MAX),
// which does not evaluate every point for every direction.
void resample_by_direction_literal(const Points &contour, double *table,
                                   const Execution &execution = {});
void resample_by_direction_fast(const Points &contour, double *table,
                                const Execution &execution = {});

// Contours with at most this many points are scanned whole for every
// direction on the fast path (with the directions' cosines and sines computed
// once per process); longer ones go through angle buckets.
constexpr int64_t kWholeScanMaxPoints = 8;

// The fast path asks the interrupt poll before every this many points of its
// passes over the contour, and before each direction.
constexpr int64_t kContourPointsBetweenPolls = 1 << 16;

} // namespace planestat
