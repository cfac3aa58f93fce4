#pragma once
// What the three dense maps (anchorfield, vigorfield, vigorsheet) share: the
// scan over the window centres of an M x N plane and the statistics of one
// three-plane window. Each map adds only its window size, its fill value and its
// decision for one centre.
//
// A map first fills every element with its fill value. Then, centre columns
// outer and centre rows inner, it evaluates the square window about every
// centre at least `border` rows and columns from each edge, and lets the map's
// decision overwrite that centre's element. A window whose plane 2 has a
// deviation of exactly 0 keeps the fill value: the normal fit has no density
// there.
#include <cstdint>

#include "core/types.h"
#include "core/window_stats/window_stats.h"

namespace planestat {

// A map call: three planes of rows x cols pixels, the similarity weights and the
// map's threshold. rows and cols are the caller's M and N already truncated; a
// size of 0 or less gives an empty map.
struct MapInput {
  Plane planes[3];
  int64_t rows = 0;
  int64_t cols = 0;
  Weights weights;
  double threshold = 0.0;
};

struct MapShape {
  int32_t radius; // the window reaches this far from its centre: side 2*radius + 1
  int32_t border; // centres lie at least this many rows and columns from every edge
  double inv_n;   // stored 1/(side*side): fit histogram and mean
  double inv_n1;  // stored 1/(side*side - 1): sample deviation
  double fill;    // every element before any window is evaluated
};

// Everything one window yields before the map's decision.
struct MapWindow {
  double score; // weighted cosine similarity of the three planes' histograms
  double mean;  // plane 2's window mean
  double dev;   // plane 2's window sample deviation
  // Plane 2's histogram for the normal fit, in one of two forms: the literal
  // path's normalized copy (counts times inv_n, taken before the similarity
  // rescales the counts), or the fast path's raw counts with inv_n.
  const double *fit;
  const int32_t *counts2;
  double inv_n;
};

// The distance of the window's fit histogram from the normal density of its
// mean and deviation. Decisions call it only when they need it; dev must not be 0.
double map_window_fit_distance(const MapWindow &window);

// gaussian_fit_distance of the histogram counts * inv_n, to the same bits, with
// the exponential skipped where it is exactly 0 (see the definition).
double fit_distance_from_counts(const int32_t *counts, double inv_n, double mean, double dev);

// A map's rule for one evaluated centre (dev above 0): may overwrite *element.
using MapDecision = void (*)(const MapWindow &window, double threshold, double *element);

// The whole map into output (rows * cols elements). Every pixel an evaluated
// window reads must have a histogram bin: when one does not, the first such
// pixel (plane 0, 1, 2 in turn, each column by column) is returned and the
// output is not written. Planes are read only when some window is evaluated.
BadPixel build_window_map(const MapShape &shape, MapDecision decide, const MapInput &input,
                          double *output, const Execution &execution);

// Evaluates the window about (row, col) in the literal order: fresh histograms,
// the normalized fit copy, the similarity triple and weighted score, then plane
// 2's mean and deviation.
void evaluate_map_window(const MapShape &shape, const double *const planes[3], int64_t rows,
                         int64_t row, int64_t col, const Weights &weights, Histogram256 fit,
                         MapWindow *window);

// True when a rows x cols call evaluates at least one window (and so reads its
// planes and weights).
inline bool map_has_windows(const MapShape &shape, int64_t rows, int64_t cols) {
  return rows > 2 * static_cast<int64_t>(shape.border) &&
         cols > 2 * static_cast<int64_t>(shape.border);
}

// The rows and columns evaluated windows read, from `first` to rows - 1 - first
// (and likewise for columns): they reach `radius` beyond the outermost centres.
inline int64_t first_read_line(const MapShape &shape) {
  return shape.border - shape.radius;
}

} // namespace planestat
