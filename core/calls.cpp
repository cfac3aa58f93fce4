// The table of the calls (core/planestat.h): each call's inputs, window,
// output and workers, in the order of functions.txt. A ninth function is one
// more row here, its worker and its help; the front ends read the rows.
#include <cstring>
#include <iterator>

#include "core/parallel.h"
#include "core/planestat.h"

namespace planestat {

namespace {

Execution on_path(const Execution &execution, Path path) {
  Execution chosen = execution;
  chosen.path = path;
  return chosen;
}

// --- Small classifier calls on the calling thread -----------------------------------
// A helper thread costs about 40 us of CPU and 60-70 us of wall time to start
// and join (bench/bench_threads.cpp). The classifiers deal even a handful of
// points out to every thread, so a small call paid that many times over: on a
// 64 x 64 plane, stillcull of 1000 points took 77 us on two threads against
// 6 us on one, moodcull 119 us against 48 us. As front ends make them, such
// calls run on the calling thread below about a millisecond of work: pixels
// read by the windows and the binning of the planes. (A map starts a helper
// only from two chunks of windows on, and gains from it: a 64 x 64 map runs
// 1.4 to 1.6 times faster on two threads.) The workers called directly take
// the threads they are given.
constexpr int64_t kPixelReadsForThreads = int64_t{1} << 21;

Execution point_threads(int32_t radius, int planes, const CallArguments &arguments,
                        const Execution &execution) {
  // Counted in doubles and capped: only whether the work reaches the limit
  // matters, and M * K * 3 of the largest sizes (2^31 - 1 each) has no int64.
  const double side = 2.0 * radius + 1.0;
  const double binned =
      plane_admits_window(arguments.rows, arguments.cols, radius)
          ? static_cast<double>(arguments.rows) * static_cast<double>(arguments.cols) * planes
          : 0.0;
  const double reads =
      static_cast<double>(arguments.points[0].count) * side * side * planes + binned;
  const int64_t work = reads < static_cast<double>(kPixelReadsForThreads)
                           ? static_cast<int64_t>(reads)
                           : kPixelReadsForThreads;
  return threads_for_work(execution, work, kPixelReadsForThreads);
}

// --- The workers as CallWorker, each on the path its row names ---------------------

// A map's and a classifier's workers take the call's arguments as they are
// and run on the path their row names; a classifier's also on the threads its
// work is worth.
template <CallWorker Worker, Path On>
BadPixel map_call(const CallArguments &arguments, double *output, const Execution &execution) {
  return Worker(arguments, output, on_path(execution, On));
}

template <CallWorker Worker, int32_t Radius, int Planes, Path On>
BadPixel point_call(const CallArguments &arguments, double *output, const Execution &execution) {
  return Worker(arguments, output,
                on_path(point_threads(Radius, Planes, arguments, execution), On));
}

template <Path On>
BadPixel ringsample_call(const CallArguments &arguments, double *output,
                         const Execution &execution) {
  resample_by_direction(arguments.points[0], output, on_path(execution, On));
  return {};
}

template <Path On>
BadPixel driftgauge_call(const CallArguments &arguments, double *output,
                         const Execution &execution) {
  *output = contour_gap(arguments.points[0], arguments.points[1], on_path(execution, On));
  return {};
}

template <Path On>
BadPixel rimvane_call(const CallArguments &arguments, double *output, const Execution &execution) {
  bin_edgel_directions(arguments.points[0], arguments.threshold, output, on_path(execution, On));
  return {};
}

// --- The scaled-value scans ---------------------------------------------------------

template <const MapShape &Shape> bool map_scan(const CallArguments &arguments) {
  return map_values_look_scaled(Shape, arguments.planes, arguments.rows, arguments.cols);
}

template <int32_t Radius, int FirstPlane, int PlaneCount>
bool point_scan(const CallArguments &arguments) {
  if (!plane_admits_window(arguments.rows, arguments.cols, Radius))
    return false;
  return point_values_look_scaled(arguments.planes + FirstPlane, PlaneCount, arguments.rows,
                                  arguments.cols, arguments.points[0], Radius);
}

// --- The rows -----------------------------------------------------------------------

using K = InputKind;

constexpr CallInput kStillcullInputs[] = {
    {K::Points, "points", "points"},
    {K::Count, "n", "n"},
    {K::UnreadPlane, "plane 0", "plane0"},
    {K::UnreadPlane, "plane 1", "plane1"},
    {K::Plane, "plane 2", "plane2"},
    {K::Rows, "M", "M"},
    {K::Cols, "K", "K"},
    {K::Threshold, "threshold", "threshold"},
};
constexpr CallInput kMoodcullInputs[] = {
    {K::Points, "points", "points"},
    {K::Count, "n", "n"},
    {K::Plane, "plane 0", "plane0"},
    {K::Plane, "plane 1", "plane1"},
    {K::Plane, "plane 2", "plane2"},
    {K::Rows, "M", "M"},
    {K::Cols, "K", "K"},
    {K::Weights, "weights", "weights"},
    {K::Threshold, "threshold", "threshold"},
};
constexpr CallInput kMapInputs[] = {
    {K::Plane, "plane 0", "plane0"},
    {K::Plane, "plane 1", "plane1"},
    {K::Plane, "plane 2", "plane2"},
    {K::Rows, "M", "M"},
    {K::Cols, "N", "N"},
    {K::Weights, "weights", "weights"},
    {K::Threshold, "threshold", "threshold"},
};
constexpr CallInput kRingsampleInputs[] = {{K::Points, "contour points", "points"},
                                           {K::Count, "n", "n"}};
constexpr CallInput kDriftgaugeInputs[] = {
    {K::Points, "first contour", "first"},
    {K::Count, "its n", "na"},
    {K::Points, "second contour", "second"},
    {K::Count, "its n", "nb"},
};
constexpr CallInput kRimvaneInputs[] = {
    {K::Points, "edge-element vectors", "edgels"},
    {K::Count, "n", "n"},
    {K::Threshold, "threshold", "threshold"},
};

template <size_t Count> constexpr int count_of(const CallInput (&)[Count]) {
  return static_cast<int>(Count);
}

constexpr OutputExtent kMapRows = {Extent::Rows, 0};
constexpr OutputExtent kMapCols = {Extent::Cols, 0};
constexpr OutputExtent kOneFlagAPoint = {Extent::Points, 0};
constexpr OutputExtent kDirectionRows = {Extent::Fixed, kDirections};
constexpr OutputExtent kOne = {Extent::Fixed, 1};
constexpr OutputExtent kTwo = {Extent::Fixed, 2};
constexpr uint8_t kAllPlanes = 0x7;

// A map's row: the maps differ in their window, their worker, their name and
// whether their values lie on half steps.
template <CallWorker Worker, const MapShape &Shape>
CallDescription map_row(const char *name, bool half_steps, const char *input_count_message,
                        const char *output_count_message) {
  return {name,
          CallFamily::Map,
          kMapInputs,
          count_of(kMapInputs),
          kAllPlanes,
          Shape.radius,
          Shape.border,
          0,
          half_steps,
          kMapRows,
          kMapCols,
          map_call<Worker, Path::Literal>,
          map_call<Worker, Path::Fast>,
          map_scan<Shape>,
          input_count_message,
          output_count_message};
}

// A classifier's row: it judges windows of `Radius` in planes FirstPlane to
// FirstPlane + PlaneCount - 1 (a worker's planes are a run: its constants in
// planestat.h), writing one flag a point.
template <CallWorker Worker, int32_t Radius, int FirstPlane, int PlaneCount, size_t InputCount>
CallDescription point_row(const char *name, const CallInput (&inputs)[InputCount],
                          const char *input_count_message, const char *output_count_message) {
  constexpr uint8_t kPlanesRead = ((1u << PlaneCount) - 1u) << FirstPlane;
  return {name,
          CallFamily::Classifier,
          inputs,
          count_of(inputs),
          kPlanesRead,
          Radius,
          Radius,
          0,
          false,
          kOneFlagAPoint,
          kOne,
          point_call<Worker, Radius, PlaneCount, Path::Literal>,
          point_call<Worker, Radius, PlaneCount, Path::Fast>,
          point_scan<Radius, FirstPlane, PlaneCount>,
          input_count_message,
          output_count_message};
}

// Built on first use: the maps' rows read their shapes, defined in other files.
CallTable rows() {
  static const CallDescription table[] = {
      point_row<flag_points_by_fit, kFitWindowRadius, kFitPlanes[0], std::size(kFitPlanes)>(
          "stillcull", kStillcullInputs, "func: stillcull() requires 8 input arguments.",
          "func: stillcull() requires 1 output argument."),
      point_row<flag_points_by_similarity, kSimilarityWindowRadius, kSimilarityPlanes[0],
                std::size(kSimilarityPlanes)>("moodcull", kMoodcullInputs,
                                              "func: moodcull() requires 9 input arguments.",
                                              "func: moodcull() requires 1 output argument."),
      map_row<build_anchor_map, kAnchorFieldShape>(
          "anchorfield", true, "func: anchorfield() requires 7 input arguments.",
          "func: anchorfield() requires 1 output argument."),
      map_row<build_vigor_map, kVigorFieldShape>("vigorfield", true,
                                                 "func: vigorfield() requires 7 input arguments.",
                                                 "func: vigorfield() requires 1 output argument."),
      map_row<build_vigor_score_map, kVigorSheetShape>(
          "vigorsheet", false, "func: vigorsheet() requires 7 input arguments.",
          "func: vigorsheet() requires 1 output argument."),
      {"ringsample", CallFamily::Contour, kRingsampleInputs, count_of(kRingsampleInputs), 0, 0, 0,
       1, false, kDirectionRows, kTwo, ringsample_call<Path::Literal>, ringsample_call<Path::Fast>,
       nullptr, "func: ringsample() requires 2 input arguments.",
       "func: ringsample() requires 1 output arguments."},
      {"driftgauge", CallFamily::Contour, kDriftgaugeInputs, count_of(kDriftgaugeInputs), 0, 0, 0,
       1, false, kOne, kOne, driftgauge_call<Path::Literal>, driftgauge_call<Path::Fast>, nullptr,
       "func: driftgauge() requires 4 input arguments.",
       "func: driftgauge() requires 1 output arguments."},
      {"rimvane", CallFamily::Contour, kRimvaneInputs, count_of(kRimvaneInputs), 0, 0, 0, 0, false,
       kDirectionRows, kTwo, rimvane_call<Path::Literal>, rimvane_call<Path::Fast>, nullptr,
       "func: rimvane() requires 3 input arguments.",
       "func: rimvane() requires 1 output arguments."},
  };
  return {table, static_cast<int>(sizeof table / sizeof table[0])};
}

int64_t extent(const OutputExtent &extent, const CallArguments &arguments) {
  switch (extent.from) {
  case Extent::Rows:
    return arguments.rows > 0 ? arguments.rows : 0;
  case Extent::Cols:
    return arguments.cols > 0 ? arguments.cols : 0;
  case Extent::Points:
    return arguments.points[0].count > 0 ? arguments.points[0].count : 0;
  case Extent::Fixed:
    break;
  }
  return extent.fixed;
}

} // namespace

CallTable call_table() {
  return rows();
}

const CallDescription *find_call(const char *name) {
  if (name == nullptr)
    return nullptr;
  for (const CallDescription &call : call_table())
    if (std::strcmp(call.name, name) == 0)
      return &call;
  return nullptr;
}

void output_shape(const CallDescription &call, const CallArguments &arguments, int64_t *rows,
                  int64_t *cols) {
  *rows = extent(call.output_rows, arguments);
  *cols = extent(call.output_cols, arguments);
}

BadPixel run_call(const CallDescription &call, const CallArguments &arguments, double *output,
                  const Execution &execution) {
  return execution.path == Path::Literal ? call.literal(arguments, output, execution)
                                         : call.fast(arguments, output, execution);
}

} // namespace planestat
