// Any of the calls, checked and run from its row of the core's table: the
// input classes, the inputs read into the core's types, the added checks
// (sizes against the arrays really passed, point counts, warnings about likely
// mistakes), the output of the core's shape, the worker, its bad pixel reported.
#include "gateway/call.h"

#include <cstdio>

#include "core/planestat.h"
#include "gateway/input_checks.h"

namespace planestat::gateway {

namespace {

template <typename Value> void widen(const void *data, int64_t count, double *doubles) {
  const Value *values = static_cast<const Value *>(data);
  for (int64_t i = 0; i < count; ++i)
    doubles[i] = static_cast<double>(values[i]);
}

// Planes of the numeric classes other than double and uint8, and logical
// planes, as the doubles double(I) gives (every value of these classes but
// the largest 64-bit integers is a double exactly; those round to nearest, as
// double() does). The copies are mxMalloc blocks, freed when the call ends,
// by the host should it end in an error.
class PlaneCopies {
public:
  PlaneCopies() = default;
  PlaneCopies(const PlaneCopies &) = delete;
  PlaneCopies &operator=(const PlaneCopies &) = delete;
  ~PlaneCopies() {
    for (int i = 0; i < used_; ++i)
      mxFree(blocks_[i]);
  }

  Plane read(const mxArray *array) {
    if (mxIsDouble(array))
      return double_plane(mxGetPr(array));
    if (mxIsUint8(array)) // bytes keep their own, faster path
      return uint8_plane(static_cast<const uint8_t *>(mxGetData(array)));
    const int64_t count = static_cast<int64_t>(mxGetNumberOfElements(array));
    if (count == 0)
      return double_plane(nullptr);
    double *doubles = static_cast<double *>(mxMalloc(static_cast<size_t>(count) * sizeof(double)));
    blocks_[used_++] = doubles;
    const void *data = mxGetData(array);
    switch (mxGetClassID(array)) {
    case mxSINGLE_CLASS:
      widen<float>(data, count, doubles);
      break;
    case mxINT8_CLASS:
      widen<int8_t>(data, count, doubles);
      break;
    case mxINT16_CLASS:
      widen<int16_t>(data, count, doubles);
      break;
    case mxUINT16_CLASS:
      widen<uint16_t>(data, count, doubles);
      break;
    case mxINT32_CLASS:
      widen<int32_t>(data, count, doubles);
      break;
    case mxUINT32_CLASS:
      widen<uint32_t>(data, count, doubles);
      break;
    case mxINT64_CLASS:
      widen<int64_t>(data, count, doubles);
      break;
    case mxUINT64_CLASS:
      widen<uint64_t>(data, count, doubles);
      break;
    default: { // logical: true is 1
      const mxLogical *flags = mxGetLogicals(array);
      for (int64_t i = 0; i < count; ++i)
        doubles[i] = flags[i] ? 1.0 : 0.0;
    }
    }
    return double_plane(doubles);
  }

private:
  void *blocks_[kMaxCallInputs] = {};
  int used_ = 0;
};

CallInputs read_inputs(const CallDescription &call, const mxArray *const prhs[],
                       PlaneCopies *copies) {
  CallInputs inputs = {};
  inputs.call = &call;
  inputs.handles = prhs;
  for (int i = 0; i < call.input_count; ++i) {
    const RequiredClass required = required_class(call.inputs[i].kind);
    if (required == RequiredClass::RealNumber)
      inputs.scalar[i] = mxGetScalar(prhs[i]);
    if (required == RequiredClass::NumericArray)
      inputs.plane[i] = copies->read(prhs[i]);
  }
  return inputs;
}

// The input number of the first plane (plane 0); 0 for a call without planes.
int first_plane_input(const CallDescription &call) {
  for (int i = 0; i < call.input_count; ++i)
    if (call.inputs[i].kind == InputKind::Plane || call.inputs[i].kind == InputKind::UnreadPlane)
      return i + 1;
  return 0;
}

// The count input that follows points input `points_input`.
int count_input_of(const CallDescription &call, int points_input) {
  for (int i = points_input; i < call.input_count; ++i)
    if (call.inputs[i].kind == InputKind::Count)
      return i + 1;
  return 0;
}

// Every input in the core's types: the sizes (read_sizes), then the data.
// Planes the call does not read stay empty.
CallArguments read_arguments(const CallInputs &inputs) {
  const CallDescription &call = *inputs.call;
  CallArguments arguments = read_sizes(inputs);
  int plane = 0, list = 0;
  for (int input = 1; input <= call.input_count; ++input) {
    switch (call.inputs[input - 1].kind) {
    case InputKind::Plane:
      if (call.reads_plane(plane) && plane < 3)
        arguments.planes[plane] = read_plane(inputs, input);
      ++plane;
      break;
    case InputKind::UnreadPlane:
      ++plane;
      break;
    case InputKind::Points:
      if (list < 2)
        arguments.points[list++] = read_points(inputs, input, count_input_of(call, input));
      break;
    case InputKind::Weights:
      arguments.weights = read_weights(inputs, input);
      break;
    case InputKind::Threshold:
      arguments.threshold = inputs.value(input);
      break;
    case InputKind::Rows:
    case InputKind::Cols:
    case InputKind::Count:
      break;
    }
  }
  return arguments;
}

// The classifiers' point list: n < 1 (NaN included) reads nothing and checks
// nothing; else it must hold 2n values, and a 2 x n list warns (pointsShape).
bool check_classifier_points(const CallInputs &inputs) {
  const CallDescription &call = *inputs.call;
  const int points = call.input_number(InputKind::Points);
  const int count_input = count_input_of(call, points);
  const int32_t count = inputs.truncated(count_input);
  if (count < 1)
    return false;
  char why[96];
  std::snprintf(why, sizeof why, "a point list of n = %d", count);
  require_values(inputs, points, 2 * static_cast<int64_t>(count), why);
  warn_about_point_shape(inputs, points, count_input);
  return true;
}

// Where some window fits the M x N (or M x K) planes, each plane read must
// hold M*N values and the weights 3; the shapes warn, and so do values that
// look scaled to 0..1. Where none fits, planes and weights are never read and
// may be anything.
void check_planes(const CallInputs &inputs) {
  const CallDescription &call = *inputs.call;
  const CallArguments sizes = read_sizes(inputs);
  const int64_t rows = sizes.rows;
  const int64_t cols = sizes.cols;
  if (!call.windows_fit(rows, cols))
    return;
  const bool map = call.family == CallFamily::Map;
  char why[96];
  if (map)
    std::snprintf(why, sizeof why, "a map of %lld rows and %lld columns",
                  static_cast<long long>(rows), static_cast<long long>(cols));
  else
    std::snprintf(why, sizeof why, "an M x K plane of %lld x %lld", static_cast<long long>(rows),
                  static_cast<long long>(cols));
  const int first = first_plane_input(call);
  int planes[3];
  const int count = call.read_planes(planes);
  for (int k = 0; k < count; ++k)
    require_values(inputs, first + planes[k], rows * cols, why);
  if (const int weights = call.input_number(InputKind::Weights))
    require_values(inputs, weights, 3,
                   map ? "the similarity weighting" : "the weighted similarity");

  warn_about_plane_shapes(inputs, planes, count, first, rows, cols);
  if (call.values_look_scaled != nullptr && call.values_look_scaled(read_arguments(inputs)))
    report_scaled_values(inputs, planes, count, first);
}

// The direction functions' point lists: where a list must hold a point, its
// count must be at least 1 and the list 2 values a point; else a count below 1
// reads nothing and a higher one needs 2n values. Then 2 x n lists warn.
void check_contour_points(const CallInputs &inputs) {
  const CallDescription &call = *inputs.call;
  const int lists[2] = {call.input_number(InputKind::Points, 0),
                        call.input_number(InputKind::Points, 1)};
  for (const int points : lists) {
    if (points == 0)
      continue;
    const int count_input = count_input_of(call, points);
    if (call.min_points > 0) {
      require_point_list(inputs, points, count_input);
      continue;
    }
    const int32_t n = inputs.truncated(count_input);
    if (n < 1)
      continue;
    char why[64];
    std::snprintf(why, sizeof why, "the count %d in input %d", n, count_input);
    require_values(inputs, points, 2 * static_cast<int64_t>(n), why);
  }
  for (const int points : lists)
    if (points != 0)
      warn_about_point_shape(inputs, points, count_input_of(call, points));
}

void check_inputs(const CallInputs &inputs) {
  switch (inputs.call->family) {
  case CallFamily::Classifier:
    if (check_classifier_points(inputs))
      check_planes(inputs);
    return;
  case CallFamily::Map:
    check_planes(inputs);
    return;
  case CallFamily::Contour:
    check_contour_points(inputs);
    return;
  }
}

} // namespace

CallArguments read_sizes(const CallInputs &inputs) {
  const CallDescription &call = *inputs.call;
  CallArguments sizes;
  int list = 0;
  for (int input = 1; input <= call.input_count; ++input) {
    switch (call.inputs[input - 1].kind) {
    case InputKind::Rows:
      sizes.rows = inputs.truncated(input);
      break;
    case InputKind::Cols:
      sizes.cols = inputs.truncated(input);
      break;
    case InputKind::Points:
      if (list < 2)
        sizes.points[list++].count = point_count(inputs, count_input_of(call, input));
      break;
    case InputKind::Plane:
    case InputKind::UnreadPlane:
    case InputKind::Count:
    case InputKind::Weights:
    case InputKind::Threshold:
      break;
    }
  }
  return sizes;
}

void check_and_run_call(const CallDescription &call, mxArray *plhs[], const mxArray *const prhs[]) {
  check_input_classes(call, prhs);
  PlaneCopies copies;
  const CallInputs inputs = read_inputs(call, prhs, &copies);
  check_inputs(inputs);

  const CallArguments arguments = read_arguments(inputs);
  int64_t rows = 0;
  int64_t cols = 0;
  output_shape(call, arguments, &rows, &cols);
  plhs[0] = mxCreateDoubleMatrix(rows, cols, mxREAL);
  if (call.family == CallFamily::Map && (arguments.rows <= 0 || arguments.cols <= 0))
    return; // an empty map: nothing to read or write
  BadPixel bad;
  run_core(inputs, [&] { bad = run_call(call, arguments, mxGetPr(plhs[0]), host_execution()); });
  if (bad.found())
    report_bad_pixel(inputs, bad, first_plane_input(call));
}

} // namespace planestat::gateway
