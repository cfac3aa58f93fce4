#include "gateway/frame.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/planestat.h"

namespace planestat::gateway {

void report_input_error(const FunctionFrame &frame, const char *reason, const char *format, ...) {
  char message[512];
  va_list arguments;
  va_start(arguments, format);
  std::vsnprintf(message, sizeof message, format, arguments);
  va_end(arguments);
  char id[96];
  std::snprintf(id, sizeof id, "planestat:%s:%s", frame.name, reason);
  mexErrMsgIdAndTxt(id, "%s", message);
  std::abort(); // the host's error call never returns
}

const char *input_name(const FunctionFrame &frame, int input, char (&buffer)[64]) {
  const char *name =
      input >= 1 && input <= frame.input_count ? frame.call->inputs[input - 1].name : "";
  std::snprintf(buffer, sizeof buffer, "%s", name);
  return buffer;
}

namespace {

InputClass input_class(InputKind kind) {
  switch (kind) {
  case InputKind::Plane:
    return kPlane;
  case InputKind::UnreadPlane:
    return kUnreadData;
  case InputKind::Points:
  case InputKind::Weights:
    return kData;
  case InputKind::Count:
  case InputKind::Rows:
  case InputKind::Cols:
  case InputKind::Threshold:
    break;
  }
  return kScalar;
}

OutputDimension dimension_of(const CallDescription &call, const OutputExtent &extent) {
  switch (extent.from) {
  case Extent::Rows:
    return {call.input_number(InputKind::Rows), 0};
  case Extent::Cols:
    return {call.input_number(InputKind::Cols), 0};
  case Extent::Points:
    return {call.input_number(InputKind::Count), 0};
  case Extent::Fixed:
    break;
  }
  return {0, extent.fixed};
}

bool is_real_full(const mxArray *array) {
  return !mxIsComplex(array) && !mxIsSparse(array);
}

bool is_real_number(const mxArray *array) {
  return (mxIsNumeric(array) || mxIsLogical(array)) && !mxIsComplex(array) &&
         mxGetNumberOfElements(array) == 1;
}

// Class tests come before anything is read through a data pointer.
void check_input_classes(const FunctionFrame &frame, const mxArray *prhs[]) {
  char name[64];
  for (int i = 0; i < frame.input_count; ++i) {
    const mxArray *array = prhs[i];
    const char kind = frame.input_classes[i];
    const bool accepted =
        is_real_full(array) &&
        (mxIsDouble(array) || (kind == kPlane && (mxIsNumeric(array) || mxIsLogical(array))));
    // Planes may be of any numeric class or logical (the reason keeps its
    // name, which callers match on).
    if ((kind == kData || kind == kPlane) && !accepted)
      report_input_error(
          frame, "notRealDouble", "input %d (%s) must be a real, full %s array, not %s%s%s", i + 1,
          input_name(frame, i + 1, name), kind == kPlane ? "numeric or logical" : "double",
          mxIsComplex(array) ? "complex " : "", mxIsSparse(array) ? "sparse " : "",
          mxGetClassName(array));
    if (kind == kScalar && !is_real_number(array))
      report_input_error(frame, "notRealScalar", "%s",
                         not_real_scalar_message(i + 1, input_name(frame, i + 1, name),
                                                 mxGetClassName(array),
                                                 static_cast<int64_t>(mxGetNumberOfElements(array)))
                             .c_str());
  }
}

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
  void *blocks_[kMaxInputs] = {};
  int used_ = 0;
};

CallInputs read_inputs(const FunctionFrame &frame, const mxArray *prhs[], PlaneCopies *copies) {
  CallInputs inputs = {};
  inputs.frame = &frame;
  inputs.handles = prhs;
  for (int i = 0; i < frame.input_count; ++i) {
    if (frame.input_classes[i] == kScalar)
      inputs.scalar[i] = mxGetScalar(prhs[i]);
    if (frame.input_classes[i] == kPlane)
      inputs.plane[i] = copies->read(prhs[i]);
  }
  return inputs;
}

int64_t dimension(const OutputDimension &dimension, const CallInputs &inputs) {
  if (dimension.from_input == 0)
    return dimension.fixed;
  const int32_t size = inputs.truncated(dimension.from_input);
  return size < 0 ? 0 : size;
}

} // namespace

FunctionFrame frame_of(const CallDescription &call) {
  FunctionFrame frame;
  frame.call = &call;
  frame.name = call.name;
  frame.input_count = call.input_count;
  for (int i = 0; i < call.input_count && i < kMaxInputs; ++i)
    frame.input_classes[i] = input_class(call.inputs[i].kind);
  frame.rows = dimension_of(call, call.output_rows);
  frame.cols = dimension_of(call, call.output_cols);
  frame.input_count_message = call.input_count_message;
  frame.output_count_message = call.output_count_message;
  return frame;
}

const FunctionFrame *find_frame(const char *name) {
  static const struct Frames {
    FunctionFrame rows[16];
    int count = 0;
    Frames() {
      for (const CallDescription &call : call_table())
        if (count < 16)
          rows[count++] = frame_of(call);
    }
  } frames;
  for (int i = 0; i < frames.count; ++i)
    if (name != nullptr && std::strcmp(frames.rows[i].name, name) == 0)
      return &frames.rows[i];
  return nullptr;
}

const char *check_arity(const FunctionFrame &frame, int output_count, int input_count) {
  if (input_count != frame.input_count)
    return frame.input_count_message;
  if (output_count != 1)
    return frame.output_count_message;
  return nullptr;
}

const char *arity_reason(const FunctionFrame &frame, int input_count) {
  return input_count != frame.input_count ? "nargin" : "nargout";
}

void output_shape(const FunctionFrame &frame, const CallInputs &inputs, int64_t *rows,
                  int64_t *cols) {
  *rows = dimension(frame.rows, inputs);
  *cols = dimension(frame.cols, inputs);
}

void run_entry_point(const FunctionFrame &frame, int nlhs, mxArray *plhs[], int nrhs,
                     const mxArray *prhs[]) {
  if (const char *message = check_arity(frame, nlhs, nrhs))
    report_input_error(frame, arity_reason(frame, nrhs), "%s", message);
  check_input_classes(frame, prhs);
  PlaneCopies copies;
  const CallInputs inputs = read_inputs(frame, prhs, &copies);
  check_inputs(inputs);

  int64_t rows = 0;
  int64_t cols = 0;
  output_shape(frame, inputs, &rows, &cols);
  plhs[0] = mxCreateDoubleMatrix(rows, cols, mxREAL);
  run_worker(inputs, mxGetPr(plhs[0]));
}

} // namespace planestat::gateway
