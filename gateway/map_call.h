#pragma once
// What the adapters of the three dense maps share: their inputs, in call
// order (planes 0-2, M, N, weights, threshold), the checks and the call of the
// core worker.
#include <cstdio>

#include "core/planestat.h"
#include "gateway/frame.h"
#include "gateway/input_checks.h"

namespace planestat::gateway {

enum MapArgument {
  kMapPlane0 = 1,
  kMapPlane1,
  kMapPlane2,
  kMapRows,
  kMapCols,
  kMapWeights,
  kMapThreshold
};

constexpr const char *kMapInputKinds = "PPPSSDS";
constexpr const char *kMapInputNames = "plane 0|plane 1|plane 2|M|N|weights|threshold";

// When windows are evaluated: the planes hold M*N values and the weights 3.
template <const MapShape &Shape> void check_map_call(const CallInputs &inputs) {
  const int64_t m = inputs.truncated(kMapRows);
  const int64_t n = inputs.truncated(kMapCols);
  if (!map_has_windows(Shape, m, n))
    return; // no window is evaluated, so neither the planes nor the weights are read
  char map_size[80];
  std::snprintf(map_size, sizeof map_size, "a map of %lld rows and %lld columns",
                static_cast<long long>(m), static_cast<long long>(n));
  for (int input = kMapPlane0; input <= kMapPlane2; ++input)
    require_values(inputs, input, m * n, map_size);
  require_values(inputs, kMapWeights, 3, "the similarity weighting");

  static const int kAllPlanes[] = {0, 1, 2};
  warn_about_plane_shapes(inputs, kAllPlanes, 3, kMapPlane0, m, n);
  const Plane planes[3] = {read_plane(inputs, kMapPlane0), read_plane(inputs, kMapPlane1),
                           read_plane(inputs, kMapPlane2)};
  if (map_values_look_scaled(Shape, planes, m, n))
    report_scaled_values(inputs, kAllPlanes, 3, kMapPlane0);
}

using MapWorker = BadPixel (*)(const MapInput &, double *, const Execution &);

template <MapWorker Worker> void run_map_call(const CallInputs &inputs, double *output) {
  MapInput input;
  input.rows = inputs.truncated(kMapRows);
  input.cols = inputs.truncated(kMapCols);
  if (input.rows <= 0 || input.cols <= 0)
    return; // an empty map: nothing to read or write
  for (int p = 0; p < 3; ++p)
    input.planes[p] = read_plane(inputs, kMapPlane0 + p);
  input.weights = read_weights(inputs, kMapWeights);
  input.threshold = inputs.value(kMapThreshold);
  BadPixel bad;
  run_core(inputs, [&] { bad = Worker(input, output, host_execution()); });
  if (bad.found())
    report_bad_pixel(inputs, bad, kMapPlane0);
}

} // namespace planestat::gateway
