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

#include "core/planes_check.h"
#include "core/planestat.h" // CallArguments, MapShape
#include "core/window_stats/fit_from_counts.h"
#include "core/window_stats/window_stats.h"

namespace planestat {

// The fit-distance limit of anchorfield and vigorfield.
constexpr double kFitLimit = 0.15;

// One evaluated window (plane 2's deviation above 0) as a map's decision sees
// it: plane 2's mean and deviation, and the rest on demand, so that a decision
// settled early costs nothing more. Every answer is the literal one.
class MapWindow {
public:
  double mean = 0.0; // plane 2's window mean
  double dev = 0.0;  // plane 2's window sample deviation

  // Weighted cosine similarity of the three planes' histograms.
  virtual double score() const = 0;
  // score() >= threshold (false when either is NaN), settled as cheaply as the
  // window allows.
  virtual bool score_at_least(double threshold) const = 0;
  // Distance of plane 2's normalized histogram from the normal density of
  // mean and dev.
  virtual double fit_distance() const = 0;
  // fit_distance() > kFitLimit.
  virtual bool fit_distance_above_limit() const = 0;
  // Writes 1 - fit_distance() to *element: at once, or (on the fast path,
  // which takes several windows' distances side by side) before the scan
  // returns.
  virtual void write_one_minus_fit_distance(double *element) const = 0;

protected:
  ~MapWindow() = default;
};

// A map's rule for one evaluated centre: may overwrite *element.
using MapDecision = void (*)(const MapWindow &window, double threshold, double *element);

// The whole map into output (rows * cols elements). Every pixel an evaluated
// window reads must have a histogram bin: when one does not, the first such
// pixel (plane 0, 1, 2 in turn, each column by column) is returned and the
// output is not written. Planes are read only when some window is evaluated.
BadPixel build_window_map(const MapShape &shape, MapDecision decide, const CallArguments &input,
                          double *output, const Execution &execution);

// The two paths of build_window_map for a call that evaluates windows, with
// the same bits: the literal one, the readable definition (map_windows.cpp),
// and the fast one (map_windows_fast.cpp): every pixel binned once, integer
// counts that slide down each column of centres, the similarity from those
// counts, plane 2's sums and the fit distances of many windows at once, and
// the normal fit only when the decision asks for it.
BadPixel build_window_map_literal(const MapShape &shape, MapDecision decide,
                                  const CallArguments &input, double *output,
                                  const Execution &execution);
BadPixel build_window_map_fast(const MapShape &shape, MapDecision decide,
                               const CallArguments &input, double *output,
                               const Execution &execution);

// Sets every element of the rows x cols map to `value`, in chunks of columns on
// the call's threads (the first touch of a large output's pages is a good part
// of its cost), asking the interrupt poll between chunks.
void fill_map(double *output, int64_t rows, int64_t cols, double value, const Execution &execution);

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
