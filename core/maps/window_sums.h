#pragma once
// Plane 2's window mean and deviation for a whole column of window centres,
// several windows at a time.
#include <cstdint>

#include "core/planestat.h"

namespace planestat {

// For w = 0 .. count - 1, the mean and deviation of the side x side window of
// rows top + w .. top + w + side - 1 and columns c0 .. c0 + side - 1 of a plane
// with `rows` rows, into mean[w] and dev[w]. Each is exactly what
// window_mean_deviation gives for that window: its own sums in window order,
// from 0.0. Neighbouring windows' sums are independent, so they run side by
// side in SIMD lanes (with the widest instructions the CPU has).
void column_mean_deviation(const Plane &plane, int64_t rows, int64_t top, int64_t count, int64_t c0,
                           int side, double inv_n, double inv_n1, double *mean, double *dev);

} // namespace planestat
