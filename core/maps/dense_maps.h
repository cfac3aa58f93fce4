#pragma once
// The workers of the three dense maps. Each writes all rows * cols elements of
// the output, or returns the first pixel without a histogram bin and writes
// nothing (see build_window_map).
#include "core/maps/map_windows.h"
#include "core/types.h"

namespace planestat {

// The window, border, reciprocals and fill value of each map.
extern const MapShape kAnchorFieldShape;
extern const MapShape kVigorFieldShape;
extern const MapShape kVigorSheetShape;

// anchorfield: 11 x 11 windows; 1.0 flat, -1.0 textured and unlike or not
// normal, 0.5 elsewhere.
BadPixel build_anchor_map(const MapInput &input, double *output, const Execution &execution = {});
// vigorfield: 7 x 7 windows, border 10; 0.5 where unlike, not normal and
// deviation above 2, else 1.0.
BadPixel build_vigor_map(const MapInput &input, double *output, const Execution &execution = {});
// vigorsheet: 11 x 11 windows; 1 - distance where unlike, else 1.0.
BadPixel build_vigor_score_map(const MapInput &input, double *output,
                               const Execution &execution = {});

} // namespace planestat
