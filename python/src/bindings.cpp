// planestat._planestat: the eight functions over the host-free core, for NumPy
// arrays. Each function checks its arguments in call order (classes first, then
// shapes and counts, as the Octave gateway does), reads them into the core's
// types without copying where the layout already fits, and runs the worker
// with the GIL released. Bad input raises TypeError or ValueError with the
// gateway's message text and an `identifier` attribute
// "planestat:<function>:<reason>".
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <chrono>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <type_traits>

#include "core/planestat.h"
#include "python/src/config_binding.h"

namespace py = pybind11;
using namespace planestat;

namespace {

using FortranDoubles = py::array_t<double, py::array::f_style | py::array::forcecast>;
using FortranBytes = py::array_t<uint8_t, py::array::f_style | py::array::forcecast>;

// The function being called and the names of its arguments, numbered from 1
// in call order as every message names them.
struct Call {
  const char *function;
  const char *const *argument_names;

  const char *name(int input) const { return argument_names[input - 1]; }
};

std::string format_text(const char *format, va_list arguments) {
  char message[512];
  std::vsnprintf(message, sizeof message, format, arguments);
  return message;
}

// Raises `type` (TypeError or ValueError) with the message and the identifier
// planestat:<function>:<reason>; `extra` may add attributes to the exception.
template <typename AddAttributes>
[[noreturn]] void raise_with(PyObject *type, const Call &call, const char *reason,
                             const std::string &message, AddAttributes &&extra) {
  py::object error =
      py::reinterpret_steal<py::object>(PyObject_CallFunction(type, "s", message.c_str()));
  if (!error)
    throw py::error_already_set();
  error.attr("identifier") = std::string("planestat:") + call.function + ":" + reason;
  extra(error);
  PyErr_SetObject(type, error.ptr());
  throw py::error_already_set();
}

[[noreturn]] void raise_error(PyObject *type, const Call &call, const char *reason,
                              const char *format, ...) __attribute__((format(printf, 4, 5)));
void raise_error(PyObject *type, const Call &call, const char *reason, const char *format, ...) {
  va_list arguments;
  va_start(arguments, format);
  const std::string message = format_text(format, arguments);
  va_end(arguments);
  raise_with(type, call, reason, message, [](py::object &) {});
}

// The badPixel message (core/messages.h, as the gateway writes it).
std::string bad_pixel_text(int plane, int first_plane_input, int64_t row, int64_t col,
                           double value) {
  return bad_pixel_message(plane, first_plane_input, row, col, value).c_str();
}

// The worker found a pixel without a histogram bin. The exception also carries
// the pixel's plane, zero-based row and column and value, so that a caller
// working on a piece of a larger image can report it in the image's terms.
[[noreturn]] void raise_bad_pixel(const Call &call, const BadPixel &bad, int first_plane_input) {
  raise_with(PyExc_ValueError, call, "badPixel",
             bad_pixel_text(bad.plane, first_plane_input, bad.row, bad.col, bad.value),
             [&](py::object &error) {
               error.attr("plane") = bad.plane;
               error.attr("row") = bad.row;
               error.attr("column") = bad.col;
               error.attr("value") = bad.value;
             });
}

std::string type_name(py::handle object) {
  return Py_TYPE(object.ptr())->tp_name;
}

std::string dtype_name(const py::array &array) {
  return py::str(array.dtype()).cast<std::string>();
}

std::string shape_text(const py::array &array) {
  return py::repr(array.attr("shape")).cast<std::string>();
}

// Clears the error of a conversion that failed, which then reports the argument
// as bad; an error that is no Exception (KeyboardInterrupt from Ctrl-C during
// the conversion) is the user's, not the argument's, and is raised as it is.
void clear_conversion_error() {
  if (!PyErr_ExceptionMatches(PyExc_Exception))
    throw py::error_already_set();
  PyErr_Clear();
}

// An argument as a NumPy array: an ndarray as it is, anything else (a list, a
// tuple) converted to float64. Never converts an ndarray's dtype.
py::array as_array(const Call &call, py::handle object, int input, const char *wanted) {
  if (py::isinstance<py::array>(object))
    return py::reinterpret_borrow<py::array>(object);
  // (py::array's default is an empty array, not a null handle: start from a null object.)
  py::object converted;
  if (!object.is_none() && !PyUnicode_Check(object.ptr()) && !PyBytes_Check(object.ptr())) {
    converted = py::array::ensure(object);
    if (!converted)
      clear_conversion_error();
  }
  if (!converted)
    raise_error(PyExc_TypeError, call, "notRealDouble",
                "input %d (%s) must be a real, full %s, not %s", input, call.name(input), wanted,
                type_name(object).c_str());
  const py::array array = py::reinterpret_borrow<py::array>(converted);
  const char kind = array.dtype().kind();
  if (kind != 'b' && kind != 'i' && kind != 'u' && kind != 'f')
    raise_error(PyExc_TypeError, call, "notRealDouble",
                "input %d (%s) must be a real, full %s, not %s", input, call.name(input), wanted,
                dtype_name(array).c_str());
  return FortranDoubles::ensure(array);
}

bool is_float64(const py::array &array) {
  return array.dtype().equal(py::dtype::of<double>());
}

bool is_uint8(const py::array &array) {
  return array.dtype().equal(py::dtype::of<uint8_t>());
}

[[noreturn]] void raise_wrong_dtype(const Call &call, int input, const char *wanted,
                                    const py::array &array) {
  raise_error(PyExc_TypeError, call, "notRealDouble",
              "input %d (%s) must be a real, full %s, not %s", input, call.name(input), wanted,
              dtype_name(array).c_str());
}

void require_2d(const Call &call, int input, const py::array &array, const char *what) {
  if (array.ndim() != 2)
    raise_error(PyExc_ValueError, call, "badShape",
                "input %d (%s) must be %s, not a %d-D array of shape %s", input, call.name(input),
                what, static_cast<int>(array.ndim()), shape_text(array).c_str());
}

// A plane: float64 or uint8, 2-D, read in place when Fortran-ordered and
// otherwise through a Fortran-ordered copy.
struct PlaneArgument {
  py::array array; // keeps the data alive
  Plane plane;
  int64_t rows = 0, cols = 0;
};

PlaneArgument read_plane(const Call &call, py::handle object, int input) {
  static const char *const kWanted = "double or uint8 array";
  const py::array given = as_array(call, object, input, kWanted);
  const bool bytes = is_uint8(given);
  if (!bytes && !is_float64(given))
    raise_wrong_dtype(call, input, kWanted, given);
  require_2d(call, input, given, "a 2-D array (rows x columns)");
  PlaneArgument result;
  result.rows = given.shape(0);
  result.cols = given.shape(1);
  constexpr int64_t kMaxSide = std::numeric_limits<int32_t>::max();
  if (result.rows > kMaxSide || result.cols > kMaxSide)
    raise_error(PyExc_ValueError, call, "tooLarge",
                "input %d (%s) has %lld rows and %lld columns; each must be below 2^31", input,
                call.name(input), static_cast<long long>(result.rows),
                static_cast<long long>(result.cols));
  if (bytes) {
    FortranBytes fortran = FortranBytes::ensure(given);
    if (!fortran)
      throw py::error_already_set();
    result.plane = uint8_plane(fortran.data());
    result.array = std::move(fortran);
  } else {
    FortranDoubles fortran = FortranDoubles::ensure(given);
    if (!fortran)
      throw py::error_already_set();
    result.plane = double_plane(fortran.data());
    result.array = std::move(fortran);
  }
  return result;
}

// Planes after the first must have its shape.
void require_same_shape(const Call &call, const PlaneArgument &plane, int input,
                        const PlaneArgument &first, int first_input) {
  if (plane.rows != first.rows || plane.cols != first.cols)
    raise_error(PyExc_ValueError, call, "shapeMismatch",
                "input %d (%s) is %lld x %lld, not the %lld x %lld of input %d (%s)", input,
                call.name(input), static_cast<long long>(plane.rows),
                static_cast<long long>(plane.cols), static_cast<long long>(first.rows),
                static_cast<long long>(first.cols), first_input, call.name(first_input));
}

// The values of an integer or float32 array as doubles, each checked to convert
// exactly (an int64 beyond 2^53 may not); float64 as it is. Other dtypes
// (bool, complex, float128, objects) are refused. Points and weights take
// these; planes stay float64 or uint8, so that their class says how they are read.
template <typename Integer>
void require_exact_doubles(const Call &call, int input, const py::array &given) {
  const auto values = py::array_t<Integer, py::array::forcecast>::ensure(given);
  if (!values)
    throw py::error_already_set();
  // 2^63 and 2^64: the first doubles that no int64 (uint64) reaches.
  const double limit =
      std::is_signed<Integer>::value ? 9223372036854775808.0 : 18446744073709551616.0;
  const Integer *data = values.data();
  for (py::ssize_t i = 0; i < values.size(); ++i) {
    const double converted = static_cast<double>(data[i]);
    if (converted < limit && static_cast<Integer>(converted) == data[i])
      continue;
    const std::string text = std::to_string(data[i]);
    raise_error(PyExc_ValueError, call, "inexactValue",
                "input %d (%s) holds %s, which no double holds exactly; pass float64 values", input,
                call.name(input), text.c_str());
  }
}

py::array as_exact_doubles(const Call &call, int input, const py::array &given) {
  static const char *const kWanted = "double, integer or float32 array";
  const char kind = given.dtype().kind();
  const py::ssize_t size = given.dtype().itemsize();
  if (kind == 'f' && size <= 8)
    return given; // float16, float32 and float64 widen exactly
  if (kind == 'i')
    require_exact_doubles<int64_t>(call, input, given);
  else if (kind == 'u')
    require_exact_doubles<uint64_t>(call, input, given);
  else
    raise_wrong_dtype(call, input, kWanted, given);
  return given;
}

// A point list: n x 2 rows of [x, y] (an empty 1-D array is no point), float64
// or any dtype whose values convert exactly. The core reads x of point i at i
// and y at n + i: the Fortran layout.
struct PointsArgument {
  py::array array;
  Points points;
};

PointsArgument read_points(const Call &call, py::handle object, int input) {
  const py::array given =
      as_exact_doubles(call, input, as_array(call, object, input, "double array"));
  const bool no_points = given.ndim() == 1 && given.shape(0) == 0;
  if (!no_points && !(given.ndim() == 2 && given.shape(1) == 2))
    raise_error(PyExc_ValueError, call, "badShape",
                "input %d (%s) must be an n x 2 array of [x, y] rows, not an array of shape %s",
                input, call.name(input), shape_text(given).c_str());
  PointsArgument result;
  if (no_points)
    return result;
  FortranDoubles fortran = FortranDoubles::ensure(given);
  if (!fortran)
    throw py::error_already_set();
  result.points = {fortran.data(), static_cast<int64_t>(given.shape(0))};
  result.array = std::move(fortran);
  return result;
}

// The three similarity weights: an array (or a sequence) of exactly 3 values,
// float64 or any dtype whose values convert exactly.
Weights read_weights(const Call &call, py::handle object, int input) {
  const py::array given =
      as_exact_doubles(call, input, as_array(call, object, input, "double array"));
  const long long held = static_cast<long long>(given.size());
  if (held < 3)
    raise_error(PyExc_ValueError, call, "tooFewValues", "%s",
                too_few_values_message(input, call.name(input), held, 3, "the similarity weighting")
                    .c_str());
  if (held > 3)
    raise_error(PyExc_ValueError, call, "tooManyValues",
                "input %d (%s) holds %lld values, more than the 3 of the similarity weighting",
                input, call.name(input), held);
  const auto values = py::array_t<double, py::array::c_style | py::array::forcecast>::ensure(given);
  if (!values)
    throw py::error_already_set();
  const double *w = values.data();
  return {w[0], w[1], w[2]};
}

// One real number: a Python int, float or bool, or a real NumPy scalar or
// one-element array.
double read_scalar(const Call &call, py::handle object, int input) {
  PyObject *raw = object.ptr();
  if (PyFloat_Check(raw))
    return PyFloat_AS_DOUBLE(raw);
  if (PyLong_Check(raw)) { // bool included
    const double value = PyLong_AsDouble(raw);
    if (value == -1.0 && PyErr_Occurred()) { // beyond the doubles: an infinity, as a float would be
      PyErr_Clear();
      return PyObject_RichCompareBool(raw, py::int_(0).ptr(), Py_LT) == 1 ? -HUGE_VAL : HUGE_VAL;
    }
    return value;
  }
  const bool numpy_value =
      py::isinstance<py::array>(object) || PyObject_HasAttrString(raw, "dtype");
  if (numpy_value && !PyUnicode_Check(raw) && !PyBytes_Check(raw)) {
    const py::array array = py::array::ensure(object);
    if (array) {
      const char kind = array.dtype().kind();
      const bool real = kind == 'b' || kind == 'i' || kind == 'u' || kind == 'f';
      if (real && array.size() == 1)
        return py::float_(array.attr("item")()).cast<double>();
      raise_error(PyExc_TypeError, call, "notRealScalar", "%s",
                  not_real_scalar_message(input, call.name(input), dtype_name(array).c_str(),
                                          static_cast<int64_t>(array.size()))
                      .c_str());
    }
    clear_conversion_error();
  }
  raise_error(PyExc_TypeError, call, "notRealScalar",
              "input %d (%s) must be one real number, not %s", input, call.name(input),
              type_name(object).c_str());
}

// --- Ctrl-C during a call ----------------------------------------------------------
// The core asks this on the calling thread, without the GIL, between chunks of
// work of a few milliseconds. About every 50 ms it takes the GIL for a moment
// and lets Python run the handlers of the signals that arrived; one that
// raises (KeyboardInterrupt for Ctrl-C) stops the call with its error set.
// Python runs handlers on the main thread only, so a call from another thread
// (a Dask worker's, say) is never stopped this way.
bool python_signal_raised(void *) {
  constexpr std::chrono::milliseconds kPeriod{50};
  thread_local std::chrono::steady_clock::time_point next_check;
  const std::chrono::steady_clock::time_point now = std::chrono::steady_clock::now();
  if (now < next_check)
    return false;
  next_check = now + kPeriod;
  py::gil_scoped_acquire hold;
  return PyErr_CheckSignals() != 0;
}

const InterruptPoll kSignalPoll = {python_signal_raised, nullptr};

// How the core runs for a Python call: the fast path on PLANESTAT_THREADS or
// every core the process may use.
// The threads of a call: the `threads` keyword, a positive integer (at most
// 1024 are used), or None for PLANESTAT_THREADS, else every core.
Execution python_execution(const Call &call, py::handle threads) {
  if (threads.is_none())
    return {Path::Fast, default_thread_count(), kSignalPoll};
  if (PyBool_Check(threads.ptr()) || !PyIndex_Check(threads.ptr()))
    raise_error(PyExc_TypeError, call, "badThreads",
                "threads must be a positive integer or None, not %s", type_name(threads).c_str());
  const py::int_ count = py::reinterpret_steal<py::int_>(PyNumber_Index(threads.ptr()));
  if (!count)
    throw py::error_already_set();
  int overflow = 0;
  const long long value = PyLong_AsLongLongAndOverflow(count.ptr(), &overflow);
  if (overflow < 0 || (overflow == 0 && value < 1))
    raise_error(PyExc_ValueError, call, "badThreads",
                "threads must be a positive integer or None, not %s",
                py::repr(count).cast<std::string>().c_str());
  return {Path::Fast, overflow > 0 ? 1024 : static_cast<int>(std::min<long long>(value, 1024)),
          kSignalPoll};
}

// Runs a core call without the GIL. A call that a signal handler stopped
// (kSignalPoll) raises that handler's error, KeyboardInterrupt for Ctrl-C.
template <typename CoreCall> void run_released(CoreCall &&call) {
  bool interrupted = false;
  {
    py::gil_scoped_release release;
    try {
      call();
    } catch (const Interrupted &) {
      interrupted = true;
    }
  }
  if (interrupted)
    throw py::error_already_set();
}

py::array_t<double> new_fortran_array(int64_t rows, int64_t cols) {
  return py::array_t<double, py::array::f_style>(
      {static_cast<py::ssize_t>(rows), static_cast<py::ssize_t>(cols)});
}

// --- Planes that look scaled to 0..1 -------------------------------------------------

// Warns with ValuesScaledWarning that the `count` planes from input
// `first_input` on look scaled to 0..1 (as the Octave functions warn with
// planestat:<function>:valuesScaled).
void warn_values_scaled(const Call &call, int count, int first_input) {
  const std::string which =
      count == 1 ? "input " + std::to_string(first_input) + " (" + call.name(first_input) + ")"
                 : "inputs " + std::to_string(first_input) + " to " +
                       std::to_string(first_input + count - 1);
  const std::string message =
      std::string(call.function) + ": " + values_scaled_message(which.c_str()).c_str();
  const py::object category =
      py::module_::import("planestat._planestat").attr("ValuesScaledWarning");
  if (PyErr_WarnEx(category.ptr(), message.c_str(), 2) != 0)
    throw py::error_already_set(); // the warning filter made it an error
}

// --- The dense maps: (plane0, plane1, plane2, weights, threshold) -------------------

const char *const kMapArguments[] = {"plane 0", "plane 1", "plane 2", "weights", "threshold"};

using MapWorker = BadPixel (*)(const MapInput &, double *, const Execution &);

template <MapWorker Worker, const MapShape &Shape>
py::array_t<double> dense_map(const Call &call, py::handle p0, py::handle p1, py::handle p2,
                              py::handle weights_object, py::handle threshold_object,
                              py::handle threads) {
  const PlaneArgument planes[3] = {read_plane(call, p0, 1), read_plane(call, p1, 2),
                                   read_plane(call, p2, 3)};
  const Weights weights = read_weights(call, weights_object, 4);
  const double threshold = read_scalar(call, threshold_object, 5);
  for (int p = 1; p < 3; ++p)
    require_same_shape(call, planes[p], p + 1, planes[0], 1);
  const Execution execution = python_execution(call, threads);

  MapInput input;
  input.rows = planes[0].rows;
  input.cols = planes[0].cols;
  for (int p = 0; p < 3; ++p)
    input.planes[p] = planes[p].plane;
  input.weights = weights;
  input.threshold = threshold;
  py::array_t<double> output = new_fortran_array(input.rows, input.cols);
  if (input.rows == 0 || input.cols == 0)
    return output;
  if (map_values_look_scaled(Shape, input.planes, input.rows, input.cols))
    warn_values_scaled(call, 3, 1);
  double *out = output.mutable_data();
  BadPixel bad;
  run_released([&] { bad = Worker(input, out, execution); });
  if (bad.found())
    raise_bad_pixel(call, bad, 1);
  return output;
}

// --- The point classifiers: (points, plane0, plane1, plane2, [weights,] threshold) ---

using PointWorker = BadPixel (*)(const PointInput &, double *, const Execution &);

py::array_t<double> classify(const Call &call, PointWorker worker, int32_t radius,
                             const PointsArgument &points, const PlaneArgument *planes,
                             const int *plane_numbers, int plane_count, const Weights &weights,
                             double threshold, const Execution &execution) {
  PointInput input;
  input.points = points.points;
  const PlaneArgument &shape = planes[plane_numbers[0]];
  input.rows = shape.rows;
  input.cols = shape.cols;
  for (int k = 0; k < plane_count; ++k)
    input.planes[plane_numbers[k]] = planes[plane_numbers[k]].plane;
  input.weights = weights;
  input.threshold = threshold;
  py::array_t<double> flags(static_cast<py::ssize_t>(input.points.count));
  if (input.points.count == 0)
    return flags;
  if (plane_admits_window(input.rows, input.cols, radius)) {
    Plane read[3];
    for (int k = 0; k < plane_count; ++k)
      read[k] = input.planes[plane_numbers[k]];
    if (point_values_look_scaled(read, plane_count, input.rows, input.cols, input.points, radius))
      warn_values_scaled(call, plane_count, plane_numbers[0] + 2);
  }
  double *out = flags.mutable_data();
  BadPixel bad;
  run_released([&] { bad = worker(input, out, execution); });
  if (bad.found())
    raise_bad_pixel(call, bad, 2);
  return flags;
}

const char *const kStillcullArguments[] = {"points", "plane 0", "plane 1", "plane 2", "threshold"};

py::array_t<double> stillcull(py::handle points_object, py::handle, py::handle, py::handle p2,
                              py::handle threshold_object, py::handle threads) {
  const Call call{"stillcull", kStillcullArguments};
  const PointsArgument points = read_points(call, points_object, 1);
  PlaneArgument planes[3];
  planes[2] = read_plane(call, p2, 4);
  const double threshold = read_scalar(call, threshold_object, 5);
  const int plane_numbers[] = {2};
  return classify(call, flag_points_by_fit, kFitWindowRadius, points, planes, plane_numbers, 1, {},
                  threshold, python_execution(call, threads));
}

const char *const kMoodcullArguments[] = {"points",  "plane 0", "plane 1",
                                          "plane 2", "weights", "threshold"};

py::array_t<double> moodcull(py::handle points_object, py::handle p0, py::handle p1, py::handle p2,
                             py::handle weights_object, py::handle threshold_object,
                             py::handle threads) {
  const Call call{"moodcull", kMoodcullArguments};
  const PointsArgument points = read_points(call, points_object, 1);
  const PlaneArgument planes[3] = {read_plane(call, p0, 2), read_plane(call, p1, 3),
                                   read_plane(call, p2, 4)};
  const Weights weights = read_weights(call, weights_object, 5);
  const double threshold = read_scalar(call, threshold_object, 6);
  for (int p = 1; p < 3; ++p)
    require_same_shape(call, planes[p], p + 2, planes[0], 2);
  const int plane_numbers[] = {0, 1, 2};
  return classify(call, flag_points_by_similarity, kSimilarityWindowRadius, points, planes,
                  plane_numbers, 3, weights, threshold, python_execution(call, threads));
}

// --- The direction functions ----------------------------------------------------------

// A contour needs at least one point.
void require_points(const Call &call, const PointsArgument &points, int input) {
  if (points.points.count < 1)
    raise_error(PyExc_ValueError, call, "badCount",
                "input %d (%s) holds 0 points; the point count must be at least 1", input,
                call.name(input));
}

const char *const kRingsampleArguments[] = {"contour points"};

py::array_t<double> ringsample(py::handle points_object) {
  const Call call{"ringsample", kRingsampleArguments};
  const PointsArgument contour = read_points(call, points_object, 1);
  require_points(call, contour, 1);
  py::array_t<double> table = new_fortran_array(kDirections, 2);
  double *out = table.mutable_data();
  const Execution execution(Path::Fast, 1, kSignalPoll);
  run_released([&] { resample_by_direction(contour.points, out, execution); });
  return table;
}

const char *const kDriftgaugeArguments[] = {"first contour", "second contour"};

double driftgauge(py::handle first_object, py::handle second_object) {
  const Call call{"driftgauge", kDriftgaugeArguments};
  const PointsArgument first = read_points(call, first_object, 1);
  const PointsArgument second = read_points(call, second_object, 2);
  require_points(call, first, 1);
  require_points(call, second, 2);
  double gap = 0.0;
  const Execution execution(Path::Fast, 1, kSignalPoll);
  run_released([&] { gap = contour_gap(first.points, second.points, execution); });
  return gap;
}

const char *const kRimvaneArguments[] = {"edge-element vectors", "threshold"};

py::array_t<double> rimvane(py::handle edgels_object, py::handle threshold_object) {
  const Call call{"rimvane", kRimvaneArguments};
  const PointsArgument edgels = read_points(call, edgels_object, 1);
  const double threshold = read_scalar(call, threshold_object, 2);
  py::array_t<double> table = new_fortran_array(kDirections, 2);
  double *out = table.mutable_data();
  const Execution execution(Path::Fast, 1, kSignalPoll);
  run_released([&] { bin_edgel_directions(edgels.points, threshold, out, execution); });
  return table;
}

#define PLANESTAT_MAP(fn, worker, shape)                                                           \
  [](py::handle p0, py::handle p1, py::handle p2, py::handle w, py::handle t, py::handle n) {      \
    static const Call call{#fn, kMapArguments};                                                    \
    return dense_map<worker, shape>(call, p0, p1, p2, w, t, n);                                    \
  }

} // namespace

PYBIND11_MODULE(_planestat, module) {
  module.doc() = "planestat's compiled core; use the functions of the planestat package.";
  register_config(module); // runtime_config(), for planestat.config()
  // The window functions take `threads` by keyword only (None: the default count).
  module.def("anchorfield", PLANESTAT_MAP(anchorfield, build_anchor_map, kAnchorFieldShape),
             py::arg("plane0"), py::arg("plane1"), py::arg("plane2"), py::arg("weights"),
             py::arg("threshold"), py::kw_only(), py::arg("threads") = py::none());
  module.def("vigorfield", PLANESTAT_MAP(vigorfield, build_vigor_map, kVigorFieldShape),
             py::arg("plane0"), py::arg("plane1"), py::arg("plane2"), py::arg("weights"),
             py::arg("threshold"), py::kw_only(), py::arg("threads") = py::none());
  module.def("vigorsheet", PLANESTAT_MAP(vigorsheet, build_vigor_score_map, kVigorSheetShape),
             py::arg("plane0"), py::arg("plane1"), py::arg("plane2"), py::arg("weights"),
             py::arg("threshold"), py::kw_only(), py::arg("threads") = py::none());
  // Warned where every pixel a call reads lies within [0, 1] and some are fractions.
  module.attr("ValuesScaledWarning") = py::reinterpret_steal<py::object>(PyErr_NewExceptionWithDoc(
      "planestat.ValuesScaledWarning",
      "The planes look scaled to 0..1 (every pixel read lies within [0, 1] and some are "
      "fractions), while the functions expect grey levels 0..255.",
      PyExc_UserWarning, nullptr));
  module.def("stillcull", &stillcull, py::arg("points"), py::arg("plane0"), py::arg("plane1"),
             py::arg("plane2"), py::arg("threshold"), py::kw_only(),
             py::arg("threads") = py::none());
  module.def("moodcull", &moodcull, py::arg("points"), py::arg("plane0"), py::arg("plane1"),
             py::arg("plane2"), py::arg("weights"), py::arg("threshold"), py::kw_only(),
             py::arg("threads") = py::none());
  module.def("ringsample", &ringsample);
  module.def("driftgauge", &driftgauge);
  module.def("rimvane", &rimvane);
  module.def("bad_pixel_message", &bad_pixel_text,
             "The badPixel message of a pixel (zero-based row and column).");
  module.def("default_thread_count", &default_thread_count,
             "Threads a call uses: PLANESTAT_THREADS, else every core the process may use.");
  // The borders of the three maps: a centre nearer an edge keeps the fill value.
  module.attr("map_borders") = py::dict(py::arg("anchorfield") = kAnchorFieldShape.border,
                                        py::arg("vigorfield") = kVigorFieldShape.border,
                                        py::arg("vigorsheet") = kVigorSheetShape.border);
}
