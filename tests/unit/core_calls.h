#pragma once
// The core workers called the way the tests state their cases: counts and
// sizes as a caller's doubles, truncated with to_index as the bindings do.
#include <cstdint>

#include "core/classifiers/point_windows.h"
#include "core/planestat.h"

namespace planestat::test_calls {

// A list of to_index(count) points (none when that is below 1).
inline Points points_of(const double *list, double count) {
  const int32_t n = to_index(count);
  return {list, n < 1 ? 0 : n};
}

inline CallArguments map_arguments(const double *p0, const double *p1, const double *p2, double M,
                                   double N, const double *weights, double threshold) {
  CallArguments input;
  input.planes[0] = double_plane(p0);
  input.planes[1] = double_plane(p1);
  input.planes[2] = double_plane(p2);
  input.rows = to_index(M);
  input.cols = to_index(N);
  if (weights != nullptr)
    input.weights = {weights[0], weights[1], weights[2]};
  input.threshold = threshold;
  return input;
}

// One map on the given path and thread count.
template <CallWorker Worker>
BadPixel map_on(Path path, const double *p0, const double *p1, const double *p2, double M, double N,
                const double *weights, double threshold, double *output, int threads = 1) {
  return Worker(map_arguments(p0, p1, p2, M, N, weights, threshold), output, {path, threads});
}

template <CallWorker Worker>
BadPixel map_fast(const double *p0, const double *p1, const double *p2, double M, double N,
                  const double *weights, double threshold, double *output) {
  return map_on<Worker>(Path::Fast, p0, p1, p2, M, N, weights, threshold, output);
}

inline CallArguments point_arguments(const double *list, double n, const double *p0,
                                     const double *p1, const double *p2, double m, double k,
                                     const double *weights, double threshold) {
  CallArguments input;
  input.points[0] = points_of(list, n);
  input.planes[0] = double_plane(p0);
  input.planes[1] = double_plane(p1);
  input.planes[2] = double_plane(p2);
  input.rows = to_index(m);
  input.cols = to_index(k);
  if (weights != nullptr)
    input.weights = {weights[0], weights[1], weights[2]};
  input.threshold = threshold;
  return input;
}

} // namespace planestat::test_calls
