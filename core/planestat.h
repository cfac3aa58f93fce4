#pragma once
// planestat's core as its bindings (the MEX gateway, the Python module) and
// its benchmarks see it: the typed arguments, the eight workers, the windows'
// radii and borders, the thread count and the interrupt poll, the scaled-value
// scans, and the texts both front ends write. Nothing else of core/ is theirs.
#include "core/messages.h" // message texts and value formatting
#include "core/parallel.h" // default_thread_count, Interrupted
#include "core/to_index.h" // how sizes and counts are truncated
#include "core/types.h"    // Plane, Points, Weights, Execution, BadPixel

#include "core/classifiers/point_windows.h" // stillcull, moodcull: flag_points_by_*, PointInput
#include "core/classifiers/window_radii.h"  // their window radii
#include "core/contours/contour_gap.h"      // driftgauge
#include "core/contours/directions.h"       // kDirections
#include "core/contours/resample_by_direction.h" // ringsample
#include "core/contours/rimvane.h"               // rimvane
#include "core/maps/dense_maps.h" // anchorfield, vigorfield, vigorsheet: MapInput, MapShape
