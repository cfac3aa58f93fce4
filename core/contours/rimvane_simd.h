#pragma once
// The arithmetic of rimvane's pre-binning for a block of vectors at once, in
// SIMD lanes (runtime dispatch to the best instruction set of the machine).
#include <cstdint>

namespace planestat::rimvane_bins {

// Cells of equal width over rho in [0, 1]; cell kRatioCells holds rho = 1.
constexpr int kRatioCells = 4096;
// Vectors measured per call; a multiple of every SIMD width.
constexpr int kBlock = 256;

// For vectors k < count (count <= kBlock) with single components x[k], y[k]:
// rho[k] = min(|x|, |y|) / max(|x|, |y|) in double, or 0 when a component is
// not finite or both are zero; and cell[k] = (|x| > |y| ? kRatioCells + 1 : 0)
// + trunc(rho * kRatioCells). The output arrays hold kBlock values; lanes
// past count are written with unspecified values.
void measure_vectors(const float *x, const float *y, int count, double *rho, int32_t *cell);

} // namespace planestat::rimvane_bins
