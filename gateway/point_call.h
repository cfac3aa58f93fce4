#pragma once
// What the adapters of stillcull and moodcull share: the first seven inputs
// (points, n, plane 0, plane 1, plane 2, M, K), the checks that keep every read
// inside the arrays passed, and the call of the core worker.
#include <cstdio>

#include "core/planestat.h"
#include "gateway/frame.h"
#include "gateway/input_checks.h"

namespace planestat::gateway {

enum PointArgument {
  kPoints = 1,
  kPointCount,
  kPointPlane0,
  kPointPlane1,
  kPointPlane2,
  kPointRows,
  kPointCols
};

// What a classifier reads beyond the point list: its window radius, the
// planes it bins and its weights input (0 for none).
struct ClassifierReads {
  int32_t radius;
  const int *plane_inputs;
  int plane_count;
  int weights_input;
};

// The added checks of both classifiers, in the order of the arrays they guard:
//  - n < 1 (NaN included): nothing is read, nothing is checked; the output is empty.
//  - the point list must hold 2n values; a 2 x n list warns (pointsShape).
//  - when M and K admit a window of this radius (so some point may be judged),
//    each plane read must hold M*K values and the weights input 3 values. When
//    no window fits, planes and weights are never read and may be anything.
// The worker reports a judged window's pixel without a histogram bin.
inline void check_point_call(const CallInputs &inputs, const ClassifierReads &reads) {
  const int32_t count = inputs.truncated(kPointCount);
  if (count < 1)
    return;
  char why[96];
  std::snprintf(why, sizeof why, "a point list of n = %d", count);
  require_values(inputs, kPoints, 2 * static_cast<int64_t>(count), why);
  warn_about_point_shape(inputs, kPoints, kPointCount);

  const int32_t rows = inputs.truncated(kPointRows);
  const int32_t cols = inputs.truncated(kPointCols);
  if (!plane_admits_window(rows, cols, reads.radius))
    return;
  std::snprintf(why, sizeof why, "an M x K plane of %d x %d", rows, cols);
  for (int p = 0; p < reads.plane_count; ++p)
    require_values(inputs, reads.plane_inputs[p],
                   static_cast<int64_t>(rows) * static_cast<int64_t>(cols), why);
  if (reads.weights_input != 0)
    require_values(inputs, reads.weights_input, 3, "the weighted similarity");

  int planes[3];
  for (int p = 0; p < reads.plane_count; ++p)
    planes[p] = reads.plane_inputs[p] - kPointPlane0;
  warn_about_plane_shapes(inputs, planes, reads.plane_count, kPointPlane0, rows, cols);
  Plane read[3];
  for (int p = 0; p < reads.plane_count; ++p)
    read[p] = read_plane(inputs, reads.plane_inputs[p]);
  if (point_values_look_scaled(read, reads.plane_count, rows, cols,
                               read_points(inputs, kPoints, kPointCount), reads.radius))
    report_scaled_values(inputs, planes, reads.plane_count, kPointPlane0);
}

// The worker's input: planes not in `reads` stay unread (null).
inline PointInput read_point_call(const CallInputs &inputs, const ClassifierReads &reads) {
  PointInput input;
  input.points = read_points(inputs, kPoints, kPointCount);
  input.rows = inputs.truncated(kPointRows);
  input.cols = inputs.truncated(kPointCols);
  for (int p = 0; p < reads.plane_count; ++p)
    input.planes[reads.plane_inputs[p] - kPointPlane0] = read_plane(inputs, reads.plane_inputs[p]);
  if (reads.weights_input != 0)
    input.weights = read_weights(inputs, reads.weights_input);
  return input;
}

using PointWorker = BadPixel (*)(const PointInput &, double *, const Execution &);

inline void run_point_call(const CallInputs &inputs, const ClassifierReads &reads,
                           int threshold_input, PointWorker worker, double *flags) {
  PointInput input = read_point_call(inputs, reads);
  input.threshold = inputs.value(threshold_input);
  BadPixel bad;
  run_core(inputs, [&] { bad = worker(input, flags, host_execution()); });
  if (bad.found())
    report_bad_pixel(inputs, bad, kPointPlane0);
}

} // namespace planestat::gateway
