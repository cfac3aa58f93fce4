// anchorfield(P0, P1, P2, M, N, weights, threshold): a three-level map of 11x11
// windows. 1.0 where plane 2 varies little (deviation above 0 and below 2),
// -1.0 where it varies more and either the planes are not similar enough or
// plane 2's histogram lies far from its fitted normal density, 0.5 elsewhere
// (including the 5-pixel border).
#include "core/maps/map_windows.h"

namespace planestat {

const MapShape kAnchorFieldShape = {
    5,                    // radius: 11 x 11 windows
    5,                    // border
    0.008264462809917356, // 1/121
    0.008333333333333333, // 1/120
    0.5,                  // fill
};

namespace {

void decide(const MapWindow &window, double threshold, double *element) {
  if (window.dev < 2.0) {
    *element = 1.0;
    return;
  }
  // A NaN score or threshold fails the similarity test.
  if (!window.score_at_least(threshold)) {
    *element = -1.0;
    return;
  }
  if (window.fit_distance_above_limit())
    *element = -1.0;
}

} // namespace

BadPixel build_anchor_map(const CallArguments &input, double *output, const Execution &execution) {
  return build_window_map(kAnchorFieldShape, decide, input, output, execution);
}

} // namespace planestat
