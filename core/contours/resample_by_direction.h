#pragma once
#include <cstdint>

#include "core/types.h"

namespace planestat {

// For each whole degree j (0..359) picks the contour point whose direction,
// seen from the origin, lies nearest to j degrees, and copies its coordinates
// into row j of a 360x2 direction table (x at table[j], y at table[360 + j]).
// Ties keep the earlier point; a point at the origin is never chosen, unless it
// is point 0, in which case no comparison succeeds and every row holds it.
// With no points there is nothing to pick and every row is (0, 0).
// Scratch of 16 bytes a point: std::bad_alloc when it cannot be had.
// execution.path chooses the path; its interrupt poll is asked every so many
// points (the call then throws Interrupted).
void resample_by_direction(const Points &contour, double *table, const Execution &execution = {});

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
