// vigorsheet(P0, P1, P2, M, N, weights, threshold): 1.0 everywhere except, at
// each 11x11 window centre whose planes are not similar enough (score below the
// threshold), 1 minus the distance of plane 2's histogram from its fitted normal
// density.
#include "core/maps/map_windows.h"

namespace planestat {

const MapShape kVigorSheetShape = {
    5,                    // radius: 11 x 11 windows
    5,                    // border
    0.008264462809917356, // 1/121
    0.008333333333333333, // 1/120
    1.0,                  // fill
};

namespace {

void decide(const MapWindow &window, double threshold, double *element) {
  // A NaN score or threshold passes the "below the threshold" test.
  if (window.score_at_least(threshold))
    return;
  window.write_one_minus_fit_distance(element);
}

} // namespace

BadPixel build_vigor_score_map(const CallArguments &input, double *output,
                               const Execution &execution) {
  return build_window_map(kVigorSheetShape, decide, input, output, execution);
}

} // namespace planestat
