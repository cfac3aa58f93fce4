/*
 * Checks the inputs of a gateway call and reads them: class tests, value counts, point lists,
 * warnings about plane and point shapes and scaled values, and the readers of weights, points and
 * counts. Errors go through report_input_error and warnings through warn, and both build the
 * identifier planestat:<name>:<reason>. Input numbers are 1-based; a plane's input number is
 * first_plane_input plus its plane index.
 */
#include "gateway/input_checks.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/planestat.h"
#include "gateway/interrupt.h"

namespace planestat::gateway {

// vsnprintf cuts the message to 511 characters and snprintf cuts the identifier to 95, so a very
// long function name shortens the reason part of the identifier.
void report_input_error(const CallDescription &call, const char *reason, const char *format, ...) {
  char message[512];
  va_list arguments;
  va_start(arguments, format);
  std::vsnprintf(message, sizeof message, format, arguments);
  va_end(arguments);
  char id[96];
  std::snprintf(id, sizeof id, "planestat:%s:%s", call.name, reason);
  // The text goes in through "%s", so a percent sign in a value or a name is not read as a format
  // directive.
  mexErrMsgIdAndTxt(id, "%s", message);
  std::abort(); // the host's error call never returns
}

// An input number outside 1..input_count gives an empty name rather than reading past the table;
// the copy is cut to 63 characters.
const char *input_name(const CallDescription &call, int input, char (&buffer)[64]) {
  const char *name = input >= 1 && input <= call.input_count ? call.inputs[input - 1].name : "";
  std::snprintf(buffer, sizeof buffer, "%s", name);
  return buffer;
}

// Plane accepts any numeric or logical class, UnreadPlane is not checked, and Points and Weights
// must be double. The four scalar kinds, and any value the switch does not name, fall through to
// RealNumber.
RequiredClass required_class(InputKind kind) {
  switch (kind) {
  case InputKind::Plane:
    return RequiredClass::NumericArray;
  case InputKind::UnreadPlane:
    return RequiredClass::Unchecked;
  case InputKind::Points:
  case InputKind::Weights:
    return RequiredClass::DoubleArray;
  case InputKind::Count:
  case InputKind::Rows:
  case InputKind::Cols:
  case InputKind::Threshold:
    break;
  }
  return RequiredClass::RealNumber;
}

namespace {

bool is_real_full(const mxArray *array) {
  return !mxIsComplex(array) && !mxIsSparse(array);
}

// This test does not require double and does not look at sparsity, so an int8 5 or a logical true
// passes as a number.
bool is_real_number(const mxArray *array) {
  return (mxIsNumeric(array) || mxIsLogical(array)) && !mxIsComplex(array) &&
         mxGetNumberOfElements(array) == 1;
}

} // namespace

// Inputs are tested in order, and the first failure ends the call. For example, a single-precision
// point list is rejected with "must be a real, full double array, not single", while a
// single-precision plane is accepted. UnreadPlane inputs are never tested.
void check_input_classes(const CallDescription &call, const mxArray *const prhs[]) {
  char name[64];
  for (int i = 0; i < call.input_count; ++i) {
    const mxArray *array = prhs[i];
    const RequiredClass required = required_class(call.inputs[i].kind);
    const bool plane = required == RequiredClass::NumericArray;
    const bool accepted =
        is_real_full(array) &&
        (mxIsDouble(array) || (plane && (mxIsNumeric(array) || mxIsLogical(array))));
    // Planes may be of any numeric class or logical (the reason keeps its
    // name, which callers match on).
    if ((required == RequiredClass::DoubleArray || plane) && !accepted)
      report_input_error(call, "notRealDouble",
                         "input %d (%s) must be a real, full %s array, not %s%s%s", i + 1,
                         input_name(call, i + 1, name), plane ? "numeric or logical" : "double",
                         mxIsComplex(array) ? "complex " : "", mxIsSparse(array) ? "sparse " : "",
                         mxGetClassName(array));
    if (required == RequiredClass::RealNumber && !is_real_number(array))
      report_input_error(call, "notRealScalar", "%s",
                         not_real_scalar_message(i + 1, input_name(call, i + 1, name),
                                                 mxGetClassName(array),
                                                 static_cast<int64_t>(mxGetNumberOfElements(array)))
                             .c_str());
  }
}

// Only the element count is tested, not the shape, and extra values are allowed. For example, a 10
// x 20 map needs 200 values, so a plane holding 150 stops with tooFewValues, and one holding 300
// passes.
void require_values(const CallInputs &inputs, int input, int64_t needed, const char *why) {
  const CallDescription &call = *inputs.call;
  const int64_t held = inputs.element_count(input);
  if (held >= needed)
    return;
  char name[64];
  report_input_error(
      call, "tooFewValues", "%s",
      too_few_values_message(input, input_name(call, input, name), held, needed, why).c_str());
}

void require_point_list(const CallInputs &inputs, int points_input, int count_input) {
  const CallDescription &call = *inputs.call;
  const int32_t count = inputs.truncated(count_input);
  char name[64];
  // This comes first, and report_input_error does not return, so the points test below only ever
  // sees a count of at least 1.
  if (count < 1)
    report_input_error(call, "badCount", "input %d (%s) is %s; the point count must be at least 1",
                       count_input, input_name(call, count_input, name),
                       value_text(inputs.value(count_input)).c_str());
  const int64_t held = inputs.element_count(points_input);
  // Integer halving drops an odd last value: 7 values hold 3 points, so a count of 4 fails and a
  // count of 3 passes with one value spare.
  if (held / 2 < count)
    report_input_error(call, "tooFewValues",
                       "input %d (%s) holds %lld points (%lld values), fewer than the %d points "
                       "that input %d asks for",
                       points_input, input_name(call, points_input, name),
                       static_cast<long long>(held / 2), static_cast<long long>(held), count,
                       count_input);
}

// first_plane_input turns the bad pixel's plane index into the input number shown in the message.
void report_bad_pixel(const CallInputs &inputs, const BadPixel &bad, int first_plane_input) {
  report_input_error(
      *inputs.call, "badPixel", "%s",
      bad_pixel_message(bad.plane, first_plane_input, bad.row, bad.col, bad.value).c_str());
}

Plane read_plane(const CallInputs &inputs, int input) {
  // This returns the plane that read_inputs stored at slot input - 1; no conversion happens here.
  return inputs.plane[input - 1];
}

namespace {

// "400x600x3": every dimension of an array.
void format_dimensions(const mxArray *array, char (&buffer)[64]) {
  const mwSize count = mxGetNumberOfDimensions(array);
  const mwSize *dims = mxGetDimensions(array);
  int used = 0;
  buffer[0] = '\0';
  // snprintf returns the length it wanted, so once the text is cut, used reaches the buffer size
  // and the loop stops before the remaining size could go negative. For example, dimensions 400,
  // 600, 3 give "400", "x600", "x3".
  for (mwSize d = 0; d < count && used < static_cast<int>(sizeof buffer); ++d)
    used += std::snprintf(buffer + used, sizeof buffer - used, d == 0 ? "%lld" : "x%lld",
                          static_cast<long long>(dims[d]));
}

void warn(const CallInputs &inputs, const char *reason, const char *message) {
  char id[96];
  std::snprintf(id, sizeof id, "planestat:%s:%s", inputs.call->name, reason);
  // The silence hint repeats the same identifier, so the text shown is exactly what warning('off',
  // id) needs.
  mexWarnMsgIdAndTxt(id, "%s Silence with warning('off', '%s').", message, id);
}

} // namespace

namespace {

// What is wrong with the shape of one plane, if anything.
enum class PlaneMistake { kNone, kNotMatrix, kOtherShape };

// Any array with more than two dimensions is kNotMatrix whatever its size. A 2-D array is
// kOtherShape only when its M x N differs and it still holds at least rows*cols values. For
// example, with rows 10 and cols 20, a 20 x 10 or a 10 x 30 array is kOtherShape, and a 10 x 20
// array is kNone.
PlaneMistake plane_mistake(const CallInputs &inputs, int input, int64_t rows, int64_t cols) {
  const mxArray *array = inputs.handle(input);
  if (mxGetNumberOfDimensions(array) > 2)
    return PlaneMistake::kNotMatrix;
  const int64_t plane_rows = static_cast<int64_t>(mxGetM(array));
  const int64_t plane_cols = static_cast<int64_t>(mxGetN(array));
  if ((plane_rows != rows || plane_cols != cols) && inputs.element_count(input) >= rows * cols)
    return PlaneMistake::kOtherShape;
  return PlaneMistake::kNone;
}

// "M and N", or "M and K": the names of the call's size inputs.
void size_names(const CallInputs &inputs, char (&buffer)[64]) {
  const CallDescription &call = *inputs.call;
  // input_number gives 0 when the call has no such input, and the letters M and N then stand in.
  const int m = call.input_number(InputKind::Rows), n = call.input_number(InputKind::Cols);
  std::snprintf(buffer, sizeof buffer, "%s and %s", m ? call.inputs[m - 1].name : "M",
                n ? call.inputs[n - 1].name : "N");
}

// True when every plane looked at has the same mistake and the same
// dimensions: one warning then says it for all of them.
bool one_mistake_for_all(const CallInputs &inputs, const int *planes, int plane_count,
                         int first_plane_input, int64_t rows, int64_t cols) {
  // A single plane is always warned about on its own, in warn_about_plane_shapes' loop.
  if (plane_count < 2)
    return false;
  const mxArray *first = inputs.handle(first_plane_input + planes[0]);
  char first_dims[64];
  format_dimensions(first, first_dims);
  const PlaneMistake mistake = plane_mistake(inputs, first_plane_input + planes[0], rows, cols);
  if (mistake == PlaneMistake::kNone)
    return false;
  for (int k = 1; k < plane_count; ++k) {
    const int input = first_plane_input + planes[k];
    char dims[64];
    format_dimensions(inputs.handle(input), dims);
    // The planes must agree on both the mistake and the dimension text. Three 40x40x3 arrays share
    // one warning; a 40x40x3 array next to a 40x40x2 array warns once for each.
    if (plane_mistake(inputs, input, rows, cols) != mistake || std::strcmp(dims, first_dims) != 0)
      return false;
  }
  return true;
}

// The shared warning of planes first..last that all have the same mistake.
void warn_all_planes(const CallInputs &inputs, const int *planes, int plane_count,
                     int first_plane_input, int64_t rows, int64_t cols) {
  // The range in the message is named by the first and last entries of planes, using plane indices
  // and their input numbers.
  const int first = planes[0], last = planes[plane_count - 1];
  const mxArray *array = inputs.handle(first_plane_input + first);
  char dims[64];
  format_dimensions(array, dims);
  char which[96];
  std::snprintf(which, sizeof which, "planes %d to %d (inputs %d to %d)", first, last,
                first_plane_input + first, first_plane_input + last);
  char message[400];
  if (plane_mistake(inputs, first_plane_input + first, rows, cols) == PlaneMistake::kNotMatrix) {
    std::snprintf(message, sizeof message,
                  "%s are each a %s array: the first %lld values of each are read as a "
                  "%lld x %lld plane. Pass one plane each, e.g. I(:,:,1), I(:,:,2), I(:,:,3).",
                  which, dims, static_cast<long long>(rows) * cols, static_cast<long long>(rows),
                  static_cast<long long>(cols));
    warn(inputs, "planeNotMatrix", message);
    return;
  }
  char sizes[64];
  size_names(inputs, sizes);
  // The swap hint appears only for the exact transpose: with rows 10 and cols 20, a 20 x 10 array
  // adds "Are M and N swapped?".
  const bool swapped =
      static_cast<int64_t>(mxGetM(array)) == cols && static_cast<int64_t>(mxGetN(array)) == rows;
  std::snprintf(message, sizeof message,
                "%s are each %s, but %s ask for a %lld x %lld plane: their values are read as "
                "%lld rows of %lld columns.%s%s%s",
                which, dims, sizes, static_cast<long long>(rows), static_cast<long long>(cols),
                static_cast<long long>(rows), static_cast<long long>(cols), swapped ? " Are " : "",
                swapped ? sizes : "", swapped ? " swapped?" : "");
  warn(inputs, "planeShape", message);
}

} // namespace

void warn_about_plane_shapes(const CallInputs &inputs, const int *planes, int plane_count,
                             int first_plane_input, int64_t rows, int64_t cols) {
  if (one_mistake_for_all(inputs, planes, plane_count, first_plane_input, rows, cols)) {
    warn_all_planes(inputs, planes, plane_count, first_plane_input, rows, cols);
    return;
  }
  char sizes[64];
  size_names(inputs, sizes);
  // Planes whose mistake is kNone print nothing, so only the faulty planes of a mixed set warn.
  for (int k = 0; k < plane_count; ++k) {
    const int input = first_plane_input + planes[k];
    const mxArray *array = inputs.handle(input);
    char dims[64];
    format_dimensions(array, dims);
    char message[400];
    const PlaneMistake mistake = plane_mistake(inputs, input, rows, cols);
    if (mistake == PlaneMistake::kNotMatrix) {
      std::snprintf(message, sizeof message,
                    "plane %d (input %d) is a %s array: its first %lld values are read as a "
                    "%lld x %lld plane. Pass one plane, e.g. I(:,:,%d).",
                    planes[k], input, dims, static_cast<long long>(rows) * cols,
                    static_cast<long long>(rows), static_cast<long long>(cols), planes[k] + 1);
      warn(inputs, "planeNotMatrix", message);
    } else if (mistake == PlaneMistake::kOtherShape) {
      const bool swapped = static_cast<int64_t>(mxGetM(array)) == cols &&
                           static_cast<int64_t>(mxGetN(array)) == rows;
      std::snprintf(message, sizeof message,
                    "plane %d (input %d) is %s, but %s ask for a %lld x %lld plane: its values "
                    "are read as %lld rows of %lld columns.%s%s%s",
                    planes[k], input, dims, sizes, static_cast<long long>(rows),
                    static_cast<long long>(cols), static_cast<long long>(rows),
                    static_cast<long long>(cols), swapped ? " Are " : "", swapped ? sizes : "",
                    swapped ? " swapped?" : "");
      warn(inputs, "planeShape", message);
    }
  }
}

void warn_about_point_shape(const CallInputs &inputs, int points_input, int count_input) {
  const int32_t count = inputs.truncated(count_input);
  const mxArray *array = inputs.handle(points_input);
  // Which way round a 2 x 2 list was meant cannot be told; from 3 points on,
  // 2 x n is most likely n points passed as columns.
  if (count <= 2 || mxGetNumberOfDimensions(array) != 2 || mxGetM(array) != 2 ||
      static_cast<int64_t>(mxGetN(array)) != count)
    return;
  char name[64];
  char message[400];
  std::snprintf(message, sizeof message,
                "input %d (%s) is 2 x %d, but n = %d points are read as an n x 2 list "
                "[x y] in column order: its first %d values as the x. If each column is a "
                "point, pass the transpose (P.').",
                points_input, input_name(*inputs.call, points_input, name), count, count, count);
  warn(inputs, "pointsShape", message);
}

void report_scaled_values(const CallInputs &inputs, const int *planes, int plane_count,
                          int first_plane_input) {
  // planes must hold at least one entry, because planes[0] is read before plane_count is tested.
  const int first = planes[0], last = planes[plane_count - 1];
  char which[96];
  if (plane_count == 1)
    std::snprintf(which, sizeof which, "plane %d (input %d)", first, first_plane_input + first);
  else
    std::snprintf(which, sizeof which, "planes %d to %d (inputs %d to %d)", first, last,
                  first_plane_input + first, first_plane_input + last);
  warn(inputs, "valuesScaled", values_scaled_message(which).c_str());
}

Weights read_weights(const CallInputs &inputs, int input) {
  // Fewer than three values pass the checks only where no window is judged,
  // so the worker never looks at them.
  if (inputs.element_count(input) < 3)
    return {};
  // Only the first three values are read, and any further values are ignored.
  const double *w = inputs.doubles(input);
  return {w[0], w[1], w[2]};
}

int64_t point_count(const CallInputs &inputs, int count_input) {
  const int32_t count = inputs.truncated(count_input);
  // Counts below 1 become 0, so a zero or negative count reads no points.
  return count < 1 ? 0 : count;
}

Points read_points(const CallInputs &inputs, int points_input, int count_input) {
  const int64_t count = point_count(inputs, count_input);
  // A count of 0 gives a null list, so no data pointer is taken from the points input at all.
  if (count == 0)
    return {nullptr, 0};
  return {inputs.doubles(points_input), count};
}

Execution host_execution() {
  // Every gateway call runs on the fast path, with the default thread count, and polls the host
  // for interrupts.
  return {Path::Fast, default_thread_count(), host_interrupt_poll()};
}

} // namespace planestat::gateway
