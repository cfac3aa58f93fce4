#include "gateway/frame.h"

#include "core/planestat.h"
#include "gateway/input_checks.h"

namespace planestat::gateway {

namespace {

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
    const char kind = frame.input_kinds[i];
    const bool accepted =
        is_real_full(array) && (mxIsDouble(array) || (kind == kPlane && mxIsUint8(array)));
    // Planes may also be uint8 (the reason keeps its name, which callers match on).
    if ((kind == kData || kind == kPlane) && !accepted)
      report_input_error(
          frame, "notRealDouble", "input %d (%s) must be a real, full %s array, not %s%s%s", i + 1,
          input_name(frame, i + 1, name), kind == kPlane ? "double or uint8" : "double",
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

CallInputs read_scalars(const FunctionFrame &frame, const mxArray *prhs[]) {
  CallInputs inputs = {};
  inputs.frame = &frame;
  inputs.handles = prhs;
  for (int i = 0; i < frame.input_count; ++i)
    if (frame.input_kinds[i] == kScalar)
      inputs.scalar[i] = mxGetScalar(prhs[i]);
  return inputs;
}

int64_t dimension(const OutputDimension &dimension, const CallInputs &inputs) {
  if (dimension.from_input == 0)
    return dimension.fixed;
  const int32_t size = inputs.truncated(dimension.from_input);
  return size < 0 ? 0 : size;
}

} // namespace

const char *check_arity(const FunctionFrame &frame, int output_count, int input_count) {
  if (input_count != frame.input_count)
    return frame.input_count_message;
  if (output_count != 1)
    return frame.output_count_message;
  return nullptr;
}

void output_shape(const FunctionFrame &frame, const CallInputs &inputs, int64_t *rows,
                  int64_t *cols) {
  *rows = dimension(frame.rows, inputs);
  *cols = dimension(frame.cols, inputs);
}

void run_entry_point(const Function &function, int nlhs, mxArray *plhs[], int nrhs,
                     const mxArray *prhs[]) {
  const FunctionFrame &frame = function.frame;
  if (const char *message = check_arity(frame, nlhs, nrhs)) {
    mexErrMsgTxt(message);
    return;
  }
  check_input_classes(frame, prhs);
  const CallInputs inputs = read_scalars(frame, prhs);
  if (function.check != nullptr)
    function.check(inputs);

  int64_t rows = 0;
  int64_t cols = 0;
  output_shape(frame, inputs, &rows, &cols);
  plhs[0] = mxCreateDoubleMatrix(rows, cols, mxREAL);
  function.run(inputs, mxGetPr(plhs[0]));
}

} // namespace planestat::gateway
