#include "gateway/input_checks.h"

#include <charconv>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/parallel.h"

namespace planestat::gateway {

namespace {

// Shortest text that reads back as the same double, in Octave's spelling of
// the special values.
void format_value(double value, char (&buffer)[40]) {
  if (std::isnan(value)) {
    std::strcpy(buffer, "NaN");
    return;
  }
  if (std::isinf(value)) {
    std::strcpy(buffer, value > 0 ? "Inf" : "-Inf");
    return;
  }
  const std::to_chars_result end = std::to_chars(buffer, buffer + sizeof buffer - 1, value);
  *end.ptr = '\0';
}

} // namespace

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
  const char *name = frame.input_names;
  for (int i = 1; i < input && name != nullptr; ++i) {
    name = std::strchr(name, '|');
    if (name != nullptr)
      ++name;
  }
  if (name == nullptr)
    name = "";
  const size_t length = std::strcspn(name, "|");
  std::snprintf(buffer, sizeof buffer, "%.*s", static_cast<int>(length), name);
  return buffer;
}

void require_values(const CallInputs &inputs, int input, int64_t needed, const char *why) {
  const FunctionFrame &frame = *inputs.frame;
  const int64_t held = inputs.element_count(input);
  if (held >= needed)
    return;
  char name[64];
  report_input_error(frame, "tooFewValues",
                     "input %d (%s) holds %lld values, fewer than the %lld that %s needs", input,
                     input_name(frame, input, name), static_cast<long long>(held),
                     static_cast<long long>(needed), why);
}

void require_point_list(const CallInputs &inputs, int points_input, int count_input) {
  const FunctionFrame &frame = *inputs.frame;
  const int32_t count = inputs.index(count_input);
  char name[64];
  char value[40];
  if (count < 1) {
    format_value(inputs.scalar[count_input - 1], value);
    report_input_error(frame, "badCount", "input %d (%s) is %s; the point count must be at least 1",
                       count_input, input_name(frame, count_input, name), value);
  }
  const int64_t held = inputs.element_count(points_input);
  if (held / 2 < count)
    report_input_error(frame, "tooFewValues",
                       "input %d (%s) holds %lld points (%lld values), fewer than the %d points "
                       "that input %d asks for",
                       points_input, input_name(frame, points_input, name),
                       static_cast<long long>(held / 2), static_cast<long long>(held), count,
                       count_input);
}

void report_bad_pixel(const CallInputs &inputs, const BadPixel &bad, int first_plane_input) {
  char text[40];
  format_value(bad.value, text);
  report_input_error(*inputs.frame, "badPixel",
                     "plane %d (input %d) holds %s at row %lld, column %lld; pixel values "
                     "must lie above -1 and below 256",
                     bad.plane, first_plane_input + bad.plane, text,
                     static_cast<long long>(bad.row + 1), static_cast<long long>(bad.col + 1));
}

Plane read_plane(const CallInputs &inputs, int input) {
  return double_plane(inputs.doubles(input));
}

Weights read_weights(const CallInputs &inputs, int input) {
  // Fewer than three values pass the checks only where no window is judged,
  // so the worker never looks at them.
  if (inputs.element_count(input) < 3)
    return {};
  const double *w = inputs.doubles(input);
  return {w[0], w[1], w[2]};
}

Points read_points(const CallInputs &inputs, int points_input, int count_input) {
  const int32_t count = inputs.index(count_input);
  if (count < 1)
    return {nullptr, 0};
  return {inputs.doubles(points_input), count};
}

Execution host_execution() {
  return {Path::Fast, default_thread_count()};
}

} // namespace planestat::gateway
