// vigorfield(P0, P1, P2, M, N, weights, threshold): 1.0 everywhere except 0.5 at
// each centre at least 10 pixels from every edge whose 7x7 window has a
// similarity below the threshold, a plane-2 histogram farther than 0.15 from
// its fitted normal density, and a plane-2 deviation above 2.0.
#include "core/maps/map_windows.h"

namespace planestat {

// The border of 10 is wider than the window's reach of 3: rows and columns 0-6
// and the last 7 are never read.
const MapShape kVigorFieldShape = {
    3,                    // radius: 7 x 7 windows
    10,                   // border
    0.02040816326530612,  // 1/49
    0.020833333333333332, // 1/48
    1.0,                  // fill
};

namespace {

// The three conditions are independent; the cheapest is tested first.
void decide(const MapWindow &window, double threshold, double *element) {
  if (!(window.dev > 2.0))
    return;
  // A NaN score or threshold passes the "below the threshold" test.
  if (window.score_at_least(threshold))
    return;
  if (window.fit_distance_above_limit())
    *element = 0.5;
}

} // namespace

BadPixel build_vigor_map(const CallArguments &input, double *output, const Execution &execution) {
  return build_window_map(kVigorFieldShape, decide, input, output, execution);
}

} // namespace planestat
