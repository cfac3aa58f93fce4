// The maps' dispatcher: an empty map, a map of fill values only, or the
// literal or the fast path as the execution asks.
#include "core/maps/map_windows.h"
#include "core/planes_check.h"

namespace planestat {

BadPixel build_window_map(const MapShape &shape, MapDecision decide, const CallArguments &input,
                          double *output, const Execution &execution) {
  const CallArguments resolved = input.resolved(); // the paths read explicit steps
  const int64_t m = input.rows;
  const int64_t n = input.cols;
  if (m <= 0 || n <= 0)
    return {};
  if (!map_has_windows(shape, m, n)) {
    fill_map(output, m, n, shape.fill, execution);
    return {};
  }
  return execution.path == Path::Literal
             ? build_window_map_literal(shape, decide, resolved, output, execution)
             : build_window_map_fast(shape, decide, resolved, output, execution);
}

bool map_values_look_scaled(const MapShape &shape, const Plane *planes, int64_t rows,
                            int64_t cols) {
  if (!map_has_windows(shape, rows, cols))
    return false;
  const int64_t first = first_read_line(shape);
  bool given = false;
  return values_look_scaled(planes, 3, rows, [&](PixelArea *area) {
    *area = {first, rows - 1 - first, first, cols - 1 - first};
    return !given && (given = true);
  });
}

} // namespace planestat
