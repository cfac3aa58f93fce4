// The C++ front end (core/api.h): views read into the core's arguments, the
// call run from its row of the table, errors thrown with the identifiers and
// texts of the other front ends.
#include "core/api.h"

#include <cstdio>
#include <new>

#include "core/planestat.h"

namespace planestat {

namespace {

// One call: its row and the names of its inputs in this front end's order.
struct ApiCall {
  const CallDescription *call;
  std::vector<const char *> names; // input k + 1 is names[k]

  explicit ApiCall(const char *name, std::vector<const char *> input_names)
      : call(find_call(name)), names(std::move(input_names)) {}

  [[noreturn]] void fail(const char *reason, const std::string &message) const {
    throw Error(std::string("planestat:") + call->name + ":" + reason, message);
  }
};

// Every plane in `inputs` has the shape of the first.
void require_same_shape(const ApiCall &api, const PlaneView *planes, const int *inputs, int count) {
  for (int k = 1; k < count; ++k) {
    const PlaneView &plane = planes[k], &first = planes[0];
    if (plane.rows == first.rows && plane.cols == first.cols)
      continue;
    char text[256];
    std::snprintf(text, sizeof text,
                  "input %d (%s) is %lld x %lld, not the %lld x %lld of input %d (%s)", inputs[k],
                  api.names[inputs[k] - 1], static_cast<long long>(plane.rows),
                  static_cast<long long>(plane.cols), static_cast<long long>(first.rows),
                  static_cast<long long>(first.cols), inputs[0], api.names[inputs[0] - 1]);
    api.fail("shapeMismatch", text);
  }
}

// An n x 2 list (an empty view is no point).
Points read_points(const ApiCall &api, const View<double> &view, int input) {
  if (view.rows == 0 || view.cols == 0)
    return {};
  if (view.cols != 2 || view.rows < 0) {
    char text[256];
    std::snprintf(text, sizeof text,
                  "input %d (%s) must be an n x 2 array of [x, y] rows, not %lld x %lld", input,
                  api.names[input - 1], static_cast<long long>(view.rows),
                  static_cast<long long>(view.cols));
    api.fail("badShape", text);
  }
  return {view.data, view.rows};
}

Execution execution_of(const Options &options) {
  return {options.path, options.threads > 0 ? options.threads : default_thread_count(),
          options.interrupt};
}

// Runs the row's worker into a result of its shape. first_plane_input: the
// input number of plane 0 in this front end's order, for the badPixel message.
Matrix run(const ApiCall &api, const CallArguments &arguments, int first_plane_input,
           const Options &options) {
  Matrix result;
  output_shape(*api.call, arguments, &result.rows, &result.cols);
  result.values.assign(static_cast<size_t>(result.rows * result.cols), 0.0);
  if (result.values.empty())
    return result;
  BadPixel bad;
  try {
    bad = run_call(*api.call, arguments, result.values.data(), execution_of(options));
  } catch (const std::bad_alloc &) {
    api.fail("outOfMemory", "not enough memory for this call");
  } catch (const Interrupted &) {
    api.fail("interrupted", "interrupted");
  }
  if (bad.found())
    api.fail("badPixel",
             bad_pixel_message(bad.plane, first_plane_input, bad.row, bad.col, bad.value).c_str());
  return result;
}

// Three planes of one shape (inputs first_input to first_input + 2), with the
// weights and threshold: what the maps and moodcull take alike.
CallArguments three_plane_arguments(const ApiCall &api, const PlaneView (&planes)[3],
                                    int first_input, const Weights &weights, double threshold) {
  const int inputs[3] = {first_input, first_input + 1, first_input + 2};
  require_same_shape(api, planes, inputs, 3);
  CallArguments arguments;
  for (int p = 0; p < 3; ++p)
    arguments.planes[p] = planes[p].plane;
  arguments.rows = planes[0].rows;
  arguments.cols = planes[0].cols;
  arguments.weights = weights;
  arguments.threshold = threshold;
  return arguments;
}

Matrix run_map(const char *name, PlaneView p0, PlaneView p1, PlaneView p2, const Weights &weights,
               double threshold, const Options &options) {
  const ApiCall api(name, {"plane 0", "plane 1", "plane 2", "weights", "threshold"});
  const PlaneView planes[3] = {p0, p1, p2};
  CallArguments arguments = three_plane_arguments(api, planes, 1, weights, threshold);
  return run(api, arguments, 1, options);
}

// A contour's point list must hold a point.
Points contour_points(const ApiCall &api, const View<double> &view, int input) {
  const Points points = read_points(api, view, input);
  if (points.count < 1) {
    char text[256];
    std::snprintf(text, sizeof text,
                  "input %d (%s) holds 0 points; the point count must be at least 1", input,
                  api.names[input - 1]);
    api.fail("badCount", text);
  }
  return points;
}

} // namespace

Matrix anchorfield(PlaneView plane0, PlaneView plane1, PlaneView plane2, const Weights &weights,
                   double threshold, const Options &options) {
  return run_map("anchorfield", plane0, plane1, plane2, weights, threshold, options);
}

Matrix vigorfield(PlaneView plane0, PlaneView plane1, PlaneView plane2, const Weights &weights,
                  double threshold, const Options &options) {
  return run_map("vigorfield", plane0, plane1, plane2, weights, threshold, options);
}

Matrix vigorsheet(PlaneView plane0, PlaneView plane1, PlaneView plane2, const Weights &weights,
                  double threshold, const Options &options) {
  return run_map("vigorsheet", plane0, plane1, plane2, weights, threshold, options);
}

Matrix stillcull(View<double> points, PlaneView plane2, double threshold, const Options &options) {
  const ApiCall api("stillcull", {"points", "plane 2", "threshold"});
  CallArguments arguments;
  arguments.points[0] = read_points(api, points, 1);
  arguments.planes[2] = plane2.plane;
  arguments.rows = plane2.rows;
  arguments.cols = plane2.cols;
  arguments.threshold = threshold;
  return run(api, arguments, 0, options); // plane 2 is input 2
}

Matrix moodcull(View<double> points, PlaneView plane0, PlaneView plane1, PlaneView plane2,
                const Weights &weights, double threshold, const Options &options) {
  const ApiCall api("moodcull",
                    {"points", "plane 0", "plane 1", "plane 2", "weights", "threshold"});
  const PlaneView planes[3] = {plane0, plane1, plane2};
  CallArguments arguments = three_plane_arguments(api, planes, 2, weights, threshold);
  arguments.points[0] = read_points(api, points, 1);
  return run(api, arguments, 2, options);
}

Matrix ringsample(View<double> contour, const Options &options) {
  const ApiCall api("ringsample", {"contour points"});
  CallArguments arguments;
  arguments.points[0] = contour_points(api, contour, 1);
  return run(api, arguments, 0, options);
}

double driftgauge(View<double> first, View<double> second, const Options &options) {
  const ApiCall api("driftgauge", {"first contour", "second contour"});
  CallArguments arguments;
  arguments.points[0] = contour_points(api, first, 1);
  arguments.points[1] = contour_points(api, second, 2);
  return run(api, arguments, 0, options).values[0];
}

Matrix rimvane(View<double> edgels, double threshold, const Options &options) {
  const ApiCall api("rimvane", {"edge-element vectors", "threshold"});
  CallArguments arguments;
  arguments.points[0] = read_points(api, edgels, 1);
  arguments.threshold = threshold;
  return run(api, arguments, 0, options);
}

} // namespace planestat
