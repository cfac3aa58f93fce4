#pragma once
#include "core/types.h"

namespace planestat {

// driftgauge: a quarter of the mean distance between two contours' points of
// equal whole degree, after resampling each by direction: 0.25 * (sum / 360).
double contour_gap(const Points &first, const Points &second, const Execution &execution = {});

} // namespace planestat
