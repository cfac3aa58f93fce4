// planestat._planestat: the functions of the core's table of calls
// (core/planestat.h), for NumPy arrays. Each is registered from its row and run
// by one entry that reads the row: the inputs it takes, the planes it reads,
// its output's shape, its worker and its scaled-value scan. Each function
// checks its arguments in call order (classes first, then shapes and counts,
// as the Octave gateway does), reads them into the core's types without
// copying where the layout already fits, and runs the worker with the GIL
// released. The window functions take their planes one by one or as the
// channels of one image. Bad input raises TypeError or ValueError with the
// gateway's message text (a pixel named by its zero-based NumPy index) and an
// `identifier` attribute "planestat:<function>:<reason>"; an error about one
// input also carries its number and name (`input`, `input_name`). check()
// runs a call's reading and checking alone, on the form of its planes.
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
#include <vector>

#include "core/planestat.h"
#include "python/src/config_binding.h"

namespace py = pybind11;
using namespace planestat;

namespace {

using FortranDoubles = py::array_t<double, py::array::f_style | py::array::forcecast>;
using FortranBytes = py::array_t<uint8_t, py::array::f_style | py::array::forcecast>;

// `array` with the dtype and layout of ArrayType: itself when it has them, else
// a converted copy. A conversion that fails raises its own error (MemoryError
// for a copy too large), where pybind11's ensure() would clear it.
template <typename ArrayType> ArrayType converted(py::handle array) {
  return ArrayType(py::reinterpret_borrow<py::object>(array));
}

// The function being called and the names of its arguments, numbered from 1
// in call order as every message names them; check() may number them
// otherwise (`numbers`), as a front end whose call orders them differently
// does. A call that only checks its arguments (`reads_pixels` false) reads
// the form of its planes, their dtype and shape, and never their pixels.
struct Call {
  const char *function;
  const char *names[kMaxCallInputs] = {};
  int numbers[kMaxCallInputs] = {}; // 0: the input's place in the call
  bool reads_pixels = true;

  const char *name(int input) const { return names[input - 1]; }
  int number(int input) const { return numbers[input - 1] != 0 ? numbers[input - 1] : input; }
};

std::string format_text(const char *format, va_list arguments) {
  char message[512];
  std::vsnprintf(message, sizeof message, format, arguments);
  return message;
}

// An exception of `type` (TypeError or ValueError) with the message and the
// identifier planestat:<function>:<reason>.
py::object new_error(PyObject *type, const Call &call, const char *reason,
                     const std::string &message) {
  py::object error =
      py::reinterpret_steal<py::object>(PyObject_CallFunction(type, "s", message.c_str()));
  if (!error)
    throw py::error_already_set();
  error.attr("identifier") = std::string("planestat:") + call.function + ":" + reason;
  return error;
}

// Raises new_error(type, call, reason, message); `extra` may add attributes to
// the exception, and `cause`, when given, becomes its __cause__ (raise ...
// from cause).
template <typename AddAttributes>
[[noreturn]] void raise_with(PyObject *type, const Call &call, const char *reason,
                             const std::string &message, AddAttributes &&extra,
                             py::handle cause = py::handle()) {
  py::object error = new_error(type, call, reason, message);
  extra(error);
  if (cause)
    PyException_SetCause(error.ptr(), cause.inc_ref().ptr()); // steals the reference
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

// Sets the attributes of an error about input `input`: `input`, its number as
// the message names it, and `input_name`, so that a front end can name the
// input in its own terms without reading the message.
void add_input(py::object &error, const Call &call, int input) {
  error.attr("input") = call.number(input);
  error.attr("input_name") = call.name(input);
}

// Raises an error about input `input` (add_input); `extra` may add more
// attributes, and `cause` becomes its __cause__.
template <typename AddAttributes>
[[noreturn]] void raise_input_with(PyObject *type, const Call &call, const char *reason, int input,
                                   const std::string &message, AddAttributes &&extra,
                                   py::handle cause = py::handle()) {
  raise_with(
      type, call, reason, message,
      [&](py::object &error) {
        add_input(error, call, input);
        extra(error);
      },
      cause);
}

[[noreturn]] void raise_input_error(PyObject *type, const Call &call, const char *reason, int input,
                                    const std::string &message) {
  raise_input_with(type, call, reason, input, message, [](py::object &) {});
}

// "input 3 (plane 2)": how a message names an input.
std::string input_text(const Call &call, int input) {
  return "input " + std::to_string(call.number(input)) + " (" + call.name(input) + ")";
}

// Where a call's planes come from, for messages: three (or one) plane
// arguments, plane p being input first_plane_input + p, or the channels of one
// image argument, channel p at index p of axis channel_axis (0, 1 or 2).
struct PlaneSource {
  int first_plane_input = 0;
  int image_input = 0; // 0: planes given one by one
  int channel_axis = 2;

  bool is_image() const { return image_input > 0; }
};

// The badPixel message for Python: the pixel's place as the zero-based NumPy
// index of the argument that holds it, "plane 2 (input 3) holds NaN at
// [20, 345]; ..." or "image (input 1) holds NaN at [20, 345, 2]; ...". (The
// Octave functions count from 1: core/planestat.h.)
std::string python_bad_pixel_text(const PlaneSource &source, int plane, int64_t row, int64_t col,
                                  double value) {
  const long long r = static_cast<long long>(row), c = static_cast<long long>(col);
  char where[160];
  if (!source.is_image())
    std::snprintf(where, sizeof where, "plane %d (input %d) holds %s at [%lld, %lld]", plane,
                  source.first_plane_input + plane, value_text(value).c_str(), r, c);
  else if (source.channel_axis == 0)
    std::snprintf(where, sizeof where, "image (input %d) holds %s at [%d, %lld, %lld]",
                  source.image_input, value_text(value).c_str(), plane, r, c);
  else if (source.channel_axis == 1)
    std::snprintf(where, sizeof where, "image (input %d) holds %s at [%lld, %d, %lld]",
                  source.image_input, value_text(value).c_str(), r, plane, c);
  else
    std::snprintf(where, sizeof where, "image (input %d) holds %s at [%lld, %lld, %d]",
                  source.image_input, value_text(value).c_str(), r, c, plane);
  return unbinnable_pixel_message(where).c_str();
}

// planestat._planestat.bad_pixel_message: the same text for a caller (such as
// planestat.dask) that reports a pixel of a larger image. Without
// channel_axis, plane `plane` is input first_plane_input + plane; with it, the
// planes are the channels of the image at input first_plane_input.
std::string bad_pixel_message_for(int plane, int first_plane_input, int64_t row, int64_t col,
                                  double value, const py::object &channel_axis) {
  PlaneSource source;
  if (channel_axis.is_none()) {
    source.first_plane_input = first_plane_input;
  } else {
    const int axis = channel_axis.cast<int>();
    if (axis < -3 || axis > 2)
      throw py::value_error("channel_axis must lie in -3..2");
    source.image_input = first_plane_input;
    source.channel_axis = (axis + 3) % 3;
  }
  return python_bad_pixel_text(source, plane, row, col, value);
}

// The worker found a pixel without a histogram bin. The exception also carries
// the pixel's plane, zero-based row and column and value, so that a caller
// working on a piece of a larger image can report it in the image's terms.
[[noreturn]] void raise_bad_pixel(const Call &call, const BadPixel &bad,
                                  const PlaneSource &source) {
  const int input = source.is_image() ? source.image_input : source.first_plane_input + bad.plane;
  raise_input_with(PyExc_ValueError, call, "badPixel", input,
                   python_bad_pixel_text(source, bad.plane, bad.row, bad.col, bad.value),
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

std::string index_text(const std::vector<py::ssize_t> &index);

// numpy.asarray(object). A TypeError or ValueError from NumPy (a ragged list,
// an __array__ that refuses; an OverflowError counts as a ValueError) is
// raised again as the same kind of error, with the argument's place before
// NumPy's words and NumPy's error as its cause; any other error
// (KeyboardInterrupt during an __array__, MemoryError) is not the argument's
// shape or kind and goes up unchanged.
py::array converted_by_numpy(const Call &call, py::handle object, int input) {
  static const py::handle asarray =
      py::object(py::module_::import("numpy").attr("asarray")).release(); // kept for the process
  try {
    return py::reinterpret_borrow<py::array>(asarray(object));
  } catch (py::error_already_set &error) {
    PyObject *kind = error.matches(PyExc_TypeError) ? PyExc_TypeError
                     : error.matches(PyExc_ValueError) || error.matches(PyExc_OverflowError)
                         ? PyExc_ValueError
                         : nullptr;
    if (!kind)
      throw;
    const std::string numpy_words = py::str(error.value()).cast<std::string>();
    raise_input_with(
        kind, call, "notConvertible", input,
        input_text(call, input) + " of " + call.function +
            " cannot be read as a NumPy array: " + numpy_words,
        [](py::object &) {}, error.value());
  }
}

// The maskedArray message, for input `input` named `name` of `function`.
std::string masked_array_message(const char *function, int input, const std::string &name) {
  char message[512];
  std::snprintf(message, sizeof message,
                "input %d (%s) of %s is a masked array (numpy.ma.MaskedArray), whose mask %s "
                "cannot honour; pass a.filled(value) to choose what the masked values read as, "
                "or a.data to read them as they are",
                input, name.c_str(), function, function);
  return message;
}

// A masked array (numpy.ma) is refused: the core would read every value,
// the masked ones included, and the mask would be lost without a word.
void refuse_masked(const Call &call, py::handle object, int input) {
  static const py::handle masked_array =
      py::object(py::module_::import("numpy.ma").attr("MaskedArray")).release(); // kept
  if (py::isinstance(object, masked_array))
    raise_input_error(PyExc_TypeError, call, "maskedArray", input,
                      masked_array_message(call.function, call.number(input), call.name(input)));
}

// An argument as a NumPy array: an ndarray as it is, anything else (a list, a
// tuple) as numpy.asarray makes it (a list of bools as float64, so that bools
// in a list read as the numbers 0 and 1 everywhere). None and text are no
// arrays: `not_array` refuses them; nor are masked arrays.
template <typename Refuse>
py::array as_array(const Call &call, py::handle object, int input, Refuse &&not_array) {
  if (py::isinstance<py::array>(object)) {
    refuse_masked(call, object, input);
    return py::reinterpret_borrow<py::array>(object);
  }
  if (object.is_none() || PyUnicode_Check(object.ptr()) || PyBytes_Check(object.ptr()))
    not_array(type_name(object));
  py::array array = converted_by_numpy(call, object, input);
  if (array.dtype().kind() == 'b')
    return converted<FortranDoubles>(array);
  return array;
}

[[noreturn]] void raise_wrong_dtype(const Call &call, int input, const char *wanted,
                                    const std::string &what) {
  raise_input_error(PyExc_TypeError, call, "notRealDouble", input,
                    input_text(call, input) + " must be a real, full " + wanted + ", not " + what);
}

// A zero-based NumPy index, "[2, 3, 1]".
std::string index_text(const std::vector<py::ssize_t> &index) {
  std::string text = "[";
  for (size_t d = 0; d < index.size(); ++d)
    text += (d > 0 ? ", " : "") + std::to_string(index[d]);
  return text + "]";
}

template <typename Integer> bool is_exact_double(Integer value) {
  // 2^63 and 2^64: the first doubles that no int64 (uint64) reaches.
  const double limit =
      std::is_signed<Integer>::value ? 9223372036854775808.0 : 18446744073709551616.0;
  const double converted = static_cast<double>(value);
  return converted < limit && static_cast<Integer>(converted) == value;
}

// The first element of `values`, in NumPy's C order, that no double holds
// exactly: true with its index and value, or false. The walk follows the
// strides, so a view is read as the caller sees it.
template <typename Integer>
bool find_inexact(const py::array_t<Integer, py::array::forcecast> &values,
                  std::vector<py::ssize_t> &index, Integer &found) {
  if (values.size() == 0)
    return false;
  const py::ssize_t last = values.ndim() - 1; // -1 for a 0-D array
  const py::ssize_t length = last >= 0 ? values.shape(last) : 1;
  const py::ssize_t step = last >= 0 ? values.strides(last) : 0;
  const char *data = reinterpret_cast<const char *>(values.data());
  index.assign(static_cast<size_t>(values.ndim()), 0);
  for (;;) { // one row along the last axis at a time
    py::ssize_t offset = 0;
    for (py::ssize_t d = 0; d < last; ++d)
      offset += index[d] * values.strides(d);
    for (py::ssize_t i = 0; i < length; ++i) {
      Integer value;
      std::memcpy(&value, data + offset + i * step, sizeof value); // may be unaligned
      if (!is_exact_double(value)) {
        if (last >= 0)
          index[last] = i;
        found = value;
        return true;
      }
    }
    py::ssize_t d = last - 1;
    while (d >= 0 && ++index[d] == values.shape(d))
      index[d--] = 0;
    if (d < 0)
      return false;
  }
}

// The values of an integer array as doubles, each checked to convert exactly
// (an int64 beyond 2^53 may not). The first that does not is named by its
// NumPy index in the argument, as a bad pixel is, and the exception's `index`
// and `value` attributes say the same.
// The inexactValue message: input `input` named `name` holds `value` (its
// digits) at the NumPy index `index` (none for a 0-D array).
std::string inexact_value_message(int input, const std::string &name, const std::string &value,
                                  const std::vector<py::ssize_t> &index) {
  const std::string where = index.empty() ? "" : " at " + index_text(index);
  return "input " + std::to_string(input) + " (" + name + ") holds " + value + where +
         ", which no double holds exactly; pass float64 values";
}

template <typename Integer>
void require_exact_doubles(const Call &call, int input, const py::array &given) {
  const auto values = converted<py::array_t<Integer, py::array::forcecast>>(given);
  std::vector<py::ssize_t> index;
  Integer value = 0;
  if (!find_inexact(values, index, value))
    return;
  const std::string message =
      inexact_value_message(call.number(input), call.name(input), std::to_string(value), index);
  raise_input_with(PyExc_ValueError, call, "inexactValue", input, message, [&](py::object &error) {
    py::tuple at(index.size());
    for (size_t d = 0; d < index.size(); ++d)
      at[d] = index[d];
    error.attr("index") = at;
    error.attr("value") = py::int_(value);
  });
}

// True for the dtypes whose every value is a double: bool, integers of up to
// 32 bits, float16, float32, float64. int64 and uint64 values are checked one
// by one (require_exact_doubles).
bool always_exact(const py::dtype &dtype) {
  const char kind = dtype.kind();
  const py::ssize_t size = dtype.itemsize();
  return kind == 'b' || ((kind == 'i' || kind == 'u') && size <= 4) || (kind == 'f' && size <= 8);
}

bool is_wide_integer(const py::dtype &dtype) {
  return (dtype.kind() == 'i' || dtype.kind() == 'u') && dtype.itemsize() == 8;
}

void check_wide_integers(const Call &call, int input, const py::array &given) {
  if (given.dtype().kind() == 'i')
    require_exact_doubles<int64_t>(call, input, given);
  else
    require_exact_doubles<uint64_t>(call, input, given);
}

// Points and weights: float64, float32 or integer values, each the double it
// equals; bool, complex, float128 and objects are refused.
py::array as_exact_doubles(const Call &call, int input, const py::array &given) {
  static const char *const kWanted = "double, integer or float32 array";
  const py::dtype dtype = given.dtype();
  if (is_wide_integer(dtype))
    check_wide_integers(call, input, given);
  else if (dtype.kind() == 'b' || !always_exact(dtype))
    raise_wrong_dtype(call, input, kWanted, dtype_name(given));
  return given;
}

// Points or weights as an array (None and text refused).
py::array as_real_array(const Call &call, py::handle object, int input) {
  return as_array(call, object, input, [&](const std::string &what) {
    raise_wrong_dtype(call, input, "double array", what);
  });
}

// --- Planes and images ---------------------------------------------------------------

// How to turn a refused plane dtype into one we read, in NumPy's terms.
const char *dtype_advice(char kind) {
  if (kind == 'c')
    return "; pass np.real(a) or a.astype(np.float64)";
  return "; pass a.astype(np.float64)";
}

[[noreturn]] void raise_not_real_plane(const Call &call, int input, const std::string &what,
                                       const char *advice) {
  raise_input_error(PyExc_TypeError, call, "notRealDouble", input,
                    input_text(call, input) +
                        " must be an array of real numbers (float64, float32, an integer or "
                        "bool dtype), not " +
                        what + advice);
}

// A plane or an image argument: its dtype and shape, and the array, unless
// only its form was read (check()).
struct Pixels {
  py::object array; // a py::array, or None
  py::dtype dtype;
  std::vector<py::ssize_t> shape;

  int ndim() const { return static_cast<int>(shape.size()); }
  bool has_array() const { return !array.is_none(); }
  py::array values() const { return py::reinterpret_borrow<py::array>(array); }
};

Pixels pixels_of(const py::array &array) {
  Pixels pixels;
  pixels.array = array;
  pixels.dtype = array.dtype();
  pixels.shape.assign(array.shape(), array.shape() + array.ndim());
  return pixels;
}

// The form of an object that is not a NumPy array but says its shape (a
// sequence of integers) and dtype, as Dask and zarr arrays do: true with
// `pixels` holding them (and no array), else false.
bool form_of(py::handle object, Pixels &pixels) {
  if (!py::hasattr(object, "shape") || !py::hasattr(object, "dtype"))
    return false;
  try {
    std::vector<py::ssize_t> shape;
    for (const py::handle size : py::iter(object.attr("shape")))
      shape.push_back(py::cast<py::ssize_t>(py::reinterpret_steal<py::object>(
          PyNumber_Index(size.ptr())))); // an integer, or an error
    pixels.dtype = py::dtype::from_args(object.attr("dtype"));
    pixels.shape = std::move(shape);
    pixels.array = py::none();
    return true;
  } catch (py::error_already_set &error) {
    // No form (a shape of NaN, say): read as the call reads it. An error of
    // another kind (KeyboardInterrupt, MemoryError) goes up.
    if (!error.matches(PyExc_TypeError) && !error.matches(PyExc_ValueError) &&
        !error.matches(PyExc_AttributeError) && !error.matches(PyExc_OverflowError))
      throw;
    return false;
  } catch (py::cast_error &) {
    return false;
  }
}

std::string dtype_text(const py::dtype &dtype) {
  return py::str(static_cast<const py::object &>(dtype)).cast<std::string>();
}

// A shape as Python shows the tuple: "(40, 40)", "(5,)".
std::string shape_text(const std::vector<py::ssize_t> &shape) {
  std::string text = "(";
  for (size_t d = 0; d < shape.size(); ++d)
    text += (d > 0 ? ", " : "") + std::to_string(shape[d]);
  return text + (shape.size() == 1 ? ",)" : ")");
}

// A plane or an image argument whose every value reads exactly as a double:
// any real dtype but float128, an int64 or uint64 one value by value. A call
// that only checks reads the form of an object that says it (form_of), and
// no value.
Pixels read_pixels(const Call &call, py::handle object, int input) {
  Pixels pixels;
  if (call.reads_pixels || py::isinstance<py::array>(object) || !form_of(object, pixels))
    pixels = pixels_of(as_array(call, object, input, [&](const std::string &what) {
      raise_not_real_plane(call, input, what, "");
    }));
  const py::dtype &dtype = pixels.dtype;
  if (is_wide_integer(dtype)) {
    if (call.reads_pixels)
      check_wide_integers(call, input, pixels.values());
  } else if (!always_exact(dtype)) {
    raise_not_real_plane(call, input, dtype_text(dtype), dtype_advice(dtype.kind()));
  }
  if (!call.reads_pixels)
    pixels.array = py::none(); // the form alone from here: not even a view is taken
  return pixels;
}

void require_2d(const Call &call, int input, const Pixels &pixels, const char *what) {
  if (pixels.ndim() != 2)
    raise_input_error(PyExc_ValueError, call, "badShape", input,
                      input_text(call, input) + " must be " + what + ", not a " +
                          std::to_string(pixels.ndim()) + "-D array of shape " +
                          shape_text(pixels.shape));
}

// A plane as the core reads it: float64, float32, uint8, uint16 and int16
// arrays where they lie, whatever their strides (a channel of an interleaved
// image, a transposed or reversed view, a broadcast); any other dtype as the
// doubles it holds, in a Fortran-ordered copy. A call that only checks keeps
// the plane's size alone.
struct PlaneArgument {
  py::object array; // keeps the data alive
  Plane plane;
  int64_t rows = 0, cols = 0;
};

// The pixel class of a dtype the core reads in place; false for the others.
bool in_place_class(const py::dtype &dtype, PixelClass *pixel_class) {
  const char byte_order = dtype.byteorder(); // '|' for single bytes, '=' native
  if (byte_order != '=' && byte_order != '|' && !(byte_order == (PY_BIG_ENDIAN ? '>' : '<')))
    return false;
  const char kind = dtype.kind();
  const py::ssize_t size = dtype.itemsize();
  if (kind == 'f' && size == 8)
    *pixel_class = PixelClass::Double;
  else if (kind == 'f' && size == 4)
    *pixel_class = PixelClass::Single;
  else if (kind == 'u' && size == 1)
    *pixel_class = PixelClass::Uint8;
  else if (kind == 'u' && size == 2)
    *pixel_class = PixelClass::Uint16;
  else if (kind == 'i' && size == 2)
    *pixel_class = PixelClass::Int16;
  else
    return false;
  return true;
}

// A view the core can step through: aligned, each stride a whole number of
// pixels. (NumPy allows others, e.g. a field of a packed record.)
bool steps_in_pixels(const py::array &pixels) {
  constexpr int kAligned = py::detail::npy_api::NPY_ARRAY_ALIGNED_;
  const py::ssize_t size = pixels.itemsize();
  return (pixels.flags() & kAligned) != 0 && pixels.strides(0) % size == 0 &&
         pixels.strides(1) % size == 0;
}

PlaneArgument plane_of(const Call &call, int input, const Pixels &given) {
  PlaneArgument result;
  result.rows = given.shape[0];
  result.cols = given.shape[1];
  constexpr int64_t kMaxSide = std::numeric_limits<int32_t>::max();
  if (result.rows > kMaxSide || result.cols > kMaxSide)
    raise_input_error(PyExc_ValueError, call, "tooLarge", input,
                      input_text(call, input) + " has " + std::to_string(result.rows) +
                          " rows and " + std::to_string(result.cols) +
                          " columns; each must be below 2^31");
  if (!call.reads_pixels)
    return result;
  const py::array pixels = given.values();
  PixelClass pixel_class = PixelClass::Double;
  if (in_place_class(pixels.dtype(), &pixel_class) && steps_in_pixels(pixels)) {
    const py::ssize_t size = pixels.itemsize();
    result.plane = {pixels.data(), pixel_class, pixels.strides(0) / size, pixels.strides(1) / size};
    result.array = pixels;
    return result;
  }
  FortranDoubles fortran = converted<FortranDoubles>(pixels); // exact: read_pixels checked
  result.plane = double_plane(fortran.data());
  result.array = std::move(fortran);
  return result;
}

PlaneArgument read_plane(const Call &call, py::handle object, int input) {
  const Pixels pixels = read_pixels(call, object, input);
  require_2d(call, input, pixels, "a 2-D array (rows x columns)");
  return plane_of(call, input, pixels);
}

// Planes after the first must have its shape.
void require_same_shape(const Call &call, const PlaneArgument &plane, int input,
                        const PlaneArgument &first, int first_input) {
  if (plane.rows != first.rows || plane.cols != first.cols)
    raise_input_error(PyExc_ValueError, call, "shapeMismatch", input,
                      shape_mismatch_message(call.number(input), call.name(input), plane.rows,
                                             plane.cols, first.rows, first.cols,
                                             call.number(first_input), call.name(first_input))
                          .c_str());
}

// An integer keyword (channel_axis, threads): a Python int or any object with
// __index__, bools refused with TypeError "<refusal>, not <type>". `overflow`
// is -1 or 1 when the value lies beyond a long long, else 0.
struct IntegerKeyword {
  py::int_ index;
  long long value = 0;
  int overflow = 0;
};

IntegerKeyword read_integer_keyword(const Call &call, py::handle object, const char *reason,
                                    const char *refusal) {
  if (PyBool_Check(object.ptr()) || !PyIndex_Check(object.ptr()))
    raise_error(PyExc_TypeError, call, reason, "%s, not %s", refusal, type_name(object).c_str());
  IntegerKeyword result;
  result.index = py::reinterpret_steal<py::int_>(PyNumber_Index(object.ptr()));
  if (!result.index)
    throw py::error_already_set();
  result.value = PyLong_AsLongLongAndOverflow(result.index.ptr(), &result.overflow);
  return result;
}

// channel_axis, as scikit-image takes it: an integer from -3 to 2, the axis of
// an image's three channels; returned as 0, 1 or 2.
int read_channel_axis(const Call &call, py::handle axis) {
  const IntegerKeyword given = read_integer_keyword(call, axis, "badChannelAxis",
                                                    "channel_axis must be an integer (-1 or 0)");
  if (given.overflow != 0 || given.value < -3 || given.value > 2)
    raise_error(PyExc_ValueError, call, "badChannelAxis",
                "channel_axis %s is out of bounds for an image of 3 dimensions (-1 for (M, N, "
                "3), 0 for (3, M, N))",
                py::repr(given.index).cast<std::string>().c_str());
  return static_cast<int>((given.value + 3) % 3);
}

const char *image_shape_text(int channel_axis) {
  static const char *const kShapes[] = {"(3, M, N)", "(M, 3, N)", "(M, N, 3)"};
  return kShapes[channel_axis];
}

// Channel k of an image: a view (image[..., k] for the last axis), no copy;
// of an image read as a form, the channel's form.
Pixels channel_of(const Pixels &image, int channel_axis, int channel) {
  if (!image.has_array()) {
    Pixels plane = image;
    plane.shape.erase(plane.shape.begin() + channel_axis);
    return plane;
  }
  py::tuple index(3);
  for (int axis = 0; axis < 3; ++axis)
    index[static_cast<size_t>(axis)] =
        axis == channel_axis ? py::object(py::int_(channel)) : py::object(py::slice(0, {}, 1));
  return pixels_of(image.values()[index]);
}

// An image: a 3-D array of three channels along channel_axis, each read as a
// plane. Only the channels in `wanted` are read.
void read_image_pixels(const Call &call, const Pixels &image, int input, int channel_axis,
                       PlaneArgument *planes, const int *wanted, int wanted_count) {
  if (image.ndim() != 3 || image.shape[channel_axis] != 3) {
    char message[512];
    std::snprintf(message, sizeof message,
                  "%s of %s must be an image of shape %s for channel_axis=%d (%s for "
                  "channel_axis=%s), not a %d-D array of shape %s",
                  input_text(call, input).c_str(), call.function, image_shape_text(channel_axis),
                  channel_axis == 2 ? -1 : channel_axis,
                  channel_axis == 0 ? "(M, N, 3)" : "(3, M, N)", channel_axis == 0 ? "-1" : "0",
                  image.ndim(), shape_text(image.shape).c_str());
    raise_input_error(PyExc_ValueError, call, "badShape", input, message);
  }
  for (int k = 0; k < wanted_count; ++k)
    planes[wanted[k]] = plane_of(call, input, channel_of(image, channel_axis, wanted[k]));
}

// A point list: n x 2 rows of [x, y] (an empty 1-D array is no point), float64
// or any dtype whose values convert exactly. The core reads x of point i at i
// and y at n + i: the Fortran layout.
struct PointsArgument {
  py::object array;
  Points points;
};

PointsArgument read_points(const Call &call, py::handle object, int input) {
  const py::array given = as_exact_doubles(call, input, as_real_array(call, object, input));
  const bool no_points = given.ndim() == 1 && given.shape(0) == 0;
  if (!no_points && !(given.ndim() == 2 && given.shape(1) == 2))
    raise_input_error(PyExc_ValueError, call, "badShape", input,
                      points_shape_message(call.number(input), call.name(input),
                                           ("an array of shape " + shape_text(given)).c_str())
                          .c_str());
  PointsArgument result;
  if (no_points)
    return result;
  FortranDoubles fortran = converted<FortranDoubles>(given);
  result.points = {fortran.data(), static_cast<int64_t>(given.shape(0))};
  result.array = std::move(fortran);
  return result;
}

// The three similarity weights: an array (or a sequence) of exactly 3 values,
// float64 or any dtype whose values convert exactly.
Weights read_weights(const Call &call, py::handle object, int input) {
  const py::array given = as_exact_doubles(call, input, as_real_array(call, object, input));
  const long long held = static_cast<long long>(given.size());
  if (held < 3)
    raise_input_error(PyExc_ValueError, call, "tooFewValues", input,
                      too_few_values_message(call.number(input), call.name(input), held, 3,
                                             "the similarity weighting")
                          .c_str());
  if (held > 3)
    raise_input_error(PyExc_ValueError, call, "tooManyValues", input,
                      too_many_values_message(call.number(input), call.name(input), held, 3,
                                              "the similarity weighting")
                          .c_str());
  const auto values =
      converted<py::array_t<double, py::array::c_style | py::array::forcecast>>(given);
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
    refuse_masked(call, object, input);
    const py::array array = py::isinstance<py::array>(object)
                                ? py::reinterpret_borrow<py::array>(object)
                                : converted_by_numpy(call, object, input);
    const char kind = array.dtype().kind();
    const bool real = kind == 'b' || kind == 'i' || kind == 'u' || kind == 'f';
    if (real && array.size() == 1)
      return py::float_(array.attr("item")()).cast<double>();
    raise_input_error(PyExc_TypeError, call, "notRealScalar", input,
                      not_real_scalar_message(call.number(input), call.name(input),
                                              dtype_name(array).c_str(),
                                              static_cast<int64_t>(array.size()))
                          .c_str());
  }
  raise_input_error(
      PyExc_TypeError, call, "notRealScalar", input,
      not_one_number_message(call.number(input), call.name(input), type_name(object).c_str())
          .c_str());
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

// How the core runs for a Python call: the fast path, on the threads of the
// `threads` keyword, a positive integer (at most 1024 are used), or None for
// PLANESTAT_THREADS, else every core.
Execution python_execution(const Call &call, py::handle threads) {
  if (threads.is_none())
    return {Path::Fast, default_thread_count(), kSignalPoll};
  static const char *const kRefusal = "threads must be a positive integer or None";
  const IntegerKeyword count = read_integer_keyword(call, threads, "badThreads", kRefusal);
  if (count.overflow < 0 || (count.overflow == 0 && count.value < 1))
    raise_error(PyExc_ValueError, call, "badThreads", "%s, not %s", kRefusal,
                py::repr(count.index).cast<std::string>().c_str());
  const int used =
      count.overflow > 0 ? 1024 : static_cast<int>(std::min<long long>(count.value, 1024));
  return {Path::Fast, used, kSignalPoll};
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

// The planes a call reads, as a warning names them: "input 3 (plane 2)",
// "inputs 1 to 3", "input 1 (image)".
std::string planes_read_text(const Call &call, const PlaneSource &source, const int *plane_numbers,
                             int count) {
  if (source.is_image())
    return "input " + std::to_string(source.image_input) + " (" + call.name(source.image_input) +
           ")";
  const int first = source.first_plane_input + plane_numbers[0];
  if (count == 1)
    return "input " + std::to_string(first) + " (" + call.name(first) + ")";
  return "inputs " + std::to_string(first) + " to " + std::to_string(first + count - 1);
}

// Warns with ValuesScaledWarning that the planes read look scaled to 0..1 (as
// the Octave functions warn with planestat:<function>:valuesScaled).
void warn_values_scaled(const Call &call, const std::string &which) {
  const std::string message =
      std::string(call.function) + ": " + values_scaled_message(which.c_str()).c_str();
  const py::object category =
      py::module_::import("planestat._planestat").attr("ValuesScaledWarning");
  if (PyErr_WarnEx(category.ptr(), message.c_str(), 2) != 0)
    throw py::error_already_set(); // the warning filter made it an error
}

// --- A call's Python forms, from its row of the core's table --------------------------
// Python takes a row's inputs without the counts and sizes, which its arrays'
// shapes give. The plane form takes every plane as an argument (a plane the
// call never reads is taken and ignored); a call that reads planes also has the
// image form, its run of planes one argument: an image of three channels, or,
// for a call that reads one plane, that plane itself or an image. The count of
// positional arguments tells the forms apart.

enum class Role : uint8_t { Points, Plane, UnreadPlane, Image, Weights, Threshold };

struct PythonInput {
  Role role;
  int plane;           // Plane and UnreadPlane: which plane
  const char *name;    // as messages name it: "plane 2"
  const char *keyword; // as Python spells the parameter: "plane2"
};

struct Form {
  PythonInput inputs[kMaxCallInputs];
  int count = 0;

  void add(const PythonInput &input) { inputs[count++] = input; }
};

Form plane_form(const CallDescription &call) {
  Form form;
  int plane = 0;
  for (int i = 0; i < call.input_count; ++i) {
    const CallInput &input = call.inputs[i];
    switch (input.kind) {
    case InputKind::Plane:
    case InputKind::UnreadPlane: {
      const bool read = input.kind == InputKind::Plane && call.reads_plane(plane);
      form.add({read ? Role::Plane : Role::UnreadPlane, plane++, input.name, input.keyword});
      break;
    }
    case InputKind::Points:
      form.add({Role::Points, 0, input.name, input.keyword});
      break;
    case InputKind::Weights:
      form.add({Role::Weights, 0, input.name, input.keyword});
      break;
    case InputKind::Threshold:
      form.add({Role::Threshold, 0, input.name, input.keyword});
      break;
    case InputKind::Count:
    case InputKind::Rows:
    case InputKind::Cols:
      break;
    }
  }
  return form;
}

// The image form: the planes as one argument, named "image" (or, for a call
// that reads one plane, by that plane until it proves to be an image).
Form image_form(const CallDescription &call) {
  const Form planes = plane_form(call);
  int read[3];
  const char *name = "image", *keyword = "image";
  if (call.read_planes(read) == 1)
    for (int i = 0; i < planes.count; ++i)
      if (planes.inputs[i].role == Role::Plane) {
        name = planes.inputs[i].name;
        keyword = planes.inputs[i].keyword;
      }
  Form form;
  bool image_taken = false;
  for (int i = 0; i < planes.count; ++i) {
    const PythonInput &input = planes.inputs[i];
    if (input.role != Role::Plane && input.role != Role::UnreadPlane) {
      form.add(input);
    } else if (!image_taken) {
      form.add({Role::Image, 0, name, keyword});
      image_taken = true;
    }
  }
  return form;
}

std::string parameter_list(const Form &form) {
  std::string text;
  for (int i = 0; i < form.count; ++i)
    text += std::string(i > 0 ? ", " : "") + form.inputs[i].keyword;
  return text;
}

// The error of a call with neither of a function's positional argument counts.
py::object argument_count_error(const CallDescription &description, size_t given) {
  const Call call{description.name};
  const Form planes = plane_form(description);
  const std::string plane_names = parameter_list(planes);
  char message[512];
  if (description.planes_read == 0) {
    std::snprintf(message, sizeof message,
                  "%s() takes %d positional argument%s (%s) but %zu %s given", description.name,
                  planes.count, planes.count == 1 ? "" : "s", plane_names.c_str(), given,
                  given == 1 ? "was" : "were");
  } else {
    const Form image = image_form(description);
    std::snprintf(message, sizeof message,
                  "%s() takes %d positional arguments (%s) or %d (%s) but %zu %s given",
                  description.name, image.count, parameter_list(image).c_str(), planes.count,
                  plane_names.c_str(), given, given == 1 ? "was" : "were");
  }
  return new_error(PyExc_TypeError, call, "nargin", message);
}

[[noreturn]] void raise_argument_count(const CallDescription &description, size_t given) {
  const py::object error = argument_count_error(description, given);
  PyErr_SetObject(PyExc_TypeError, error.ptr());
  throw py::error_already_set();
}

const CallDescription &row_named(const std::string &name) {
  for (const CallDescription &call : call_table())
    if (name == call.name)
      return call;
  throw py::value_error("no planestat function is named " + name);
}

// planestat._planestat.argument_count_error: the same error for a call the
// package's Python signature refused, before the compiled function ran.
py::object argument_count_error_for(const std::string &name, size_t given) {
  return argument_count_error(row_named(name), given);
}

// --- Reading a call's arguments ----------------------------------------------------

// Every argument of one call, read: the arrays that hold the data, and the
// core's view of them.
struct ReadArguments {
  Call call;
  PlaneArgument planes[3];
  PointsArgument points[2];
  int points_inputs[2] = {0, 0};
  int point_lists = 0;
  PlaneSource source;
  CallArguments arguments;
};

// The image form's planes argument: an image of three channels (the planes
// read taken from it), or, for a call that reads one plane, also that plane.
void read_image_argument(const CallDescription &description, py::handle object, int input,
                         py::handle channel_axis, ReadArguments &read) {
  int wanted[3];
  const int count = description.read_planes(wanted);
  Call &call = read.call;
  if (count > 1) {
    read.source.image_input = input;
    read.source.channel_axis = read_channel_axis(call, channel_axis);
    read_image_pixels(call, read_pixels(call, object, input), input, read.source.channel_axis,
                      read.planes, wanted, count);
    return;
  }
  const Pixels pixels = read_pixels(call, object, input);
  if (pixels.ndim() == 3) {
    call.names[input - 1] = "image";
    read.source.image_input = input;
    read.source.channel_axis = read_channel_axis(call, channel_axis);
    read_image_pixels(call, pixels, input, read.source.channel_axis, read.planes, wanted, 1);
    return;
  }
  require_2d(call, input, pixels, "a 2-D array (rows x columns) or an image of 3 channels");
  read.source.first_plane_input = input - wanted[0];
  read.planes[wanted[0]] = plane_of(call, input, pixels);
}

// The arguments of `form`, in call order, each checked as it is read.
void read_form(const CallDescription &description, const Form &form, const py::args &args,
               py::handle channel_axis, ReadArguments &read) {
  for (int i = 0; i < form.count; ++i)
    read.call.names[i] = form.inputs[i].name;
  for (int i = 0; i < form.count; ++i) {
    const PythonInput &given = form.inputs[i];
    const int input = i + 1;
    const py::handle object = args[static_cast<size_t>(i)];
    switch (given.role) {
    case Role::Points:
      if (read.point_lists < 2) {
        read.points[read.point_lists] = read_points(read.call, object, input);
        read.points_inputs[read.point_lists++] = input;
      }
      break;
    case Role::Plane:
      read.source.first_plane_input = input - given.plane;
      read.planes[given.plane] = read_plane(read.call, object, input);
      break;
    case Role::UnreadPlane:
      read.source.first_plane_input = input - given.plane;
      break;
    case Role::Image:
      read_image_argument(description, object, input, channel_axis, read);
      break;
    case Role::Weights:
      read.arguments.weights = read_weights(read.call, object, input);
      break;
    case Role::Threshold:
      read.arguments.threshold = read_scalar(read.call, object, input);
      break;
    }
  }
}

// Planes given one by one must share the first read plane's shape.
void require_same_shapes(const ReadArguments &read, const int *planes, int count) {
  if (read.source.is_image())
    return;
  const int first = read.source.first_plane_input;
  for (int k = 1; k < count; ++k)
    require_same_shape(read.call, read.planes[planes[k]], first + planes[k], read.planes[planes[0]],
                       first + planes[0]);
}

// A point list that must hold a point.
void require_points(const Call &call, const PointsArgument &points, int input) {
  if (points.points.count < 1)
    raise_input_error(PyExc_ValueError, call, "badCount", input,
                      no_points_message(call.number(input), call.name(input)).c_str());
}

// --- Running a call -------------------------------------------------------------------

// The output as the call returns it: one flag a point as a vector, one number
// as a float, any other shape as a Fortran-ordered rows x cols array.
struct Output {
  py::object value;
  double *data = nullptr;
  int64_t elements = 0;
  double scalar = 0.0;
};

bool is_one(const OutputExtent &extent) {
  return extent.from == Extent::Fixed && extent.fixed == 1;
}

void make_output(const CallDescription &description, const CallArguments &arguments,
                 Output &output) {
  int64_t rows = 0, cols = 0;
  output_shape(description, arguments, &rows, &cols);
  output.elements = rows * cols;
  if (is_one(description.output_rows) && is_one(description.output_cols)) {
    output.data = &output.scalar;
    return;
  }
  py::array_t<double> array =
      description.output_rows.from == Extent::Points && is_one(description.output_cols)
          ? py::array_t<double>(static_cast<py::ssize_t>(rows))
          : new_fortran_array(rows, cols);
  output.data = array.mutable_data();
  output.value = std::move(array);
}

// Every argument of a call, in either of its forms, read and checked in call
// order: the count, each argument, the shapes of planes given one by one,
// threads, then the point counts. read.call says whether pixels are read and
// how the messages number the inputs.
Execution read_call(const CallDescription &description, const py::args &args,
                    py::handle channel_axis, py::handle threads, ReadArguments &read) {
  const bool reads_planes = description.planes_read != 0;
  const Form planes_form = plane_form(description);
  const Form image = reads_planes ? image_form(description) : Form();
  const bool image_given = reads_planes && args.size() == static_cast<size_t>(image.count);
  if (!image_given && args.size() != static_cast<size_t>(planes_form.count))
    raise_argument_count(description, args.size());

  read.call.function = description.name;
  read_form(description, image_given ? image : planes_form, args, channel_axis, read);
  int planes[3];
  const int plane_count = description.read_planes(planes);
  require_same_shapes(read, planes, plane_count);
  const Execution execution =
      reads_planes ? python_execution(read.call, threads) : Execution(Path::Fast, 1, kSignalPoll);
  for (int k = 0; k < read.point_lists; ++k)
    if (read.points[k].points.count < description.min_points)
      require_points(read.call, read.points[k], read.points_inputs[k]);
  return execution;
}

// Any call of the table, in either of its forms: the arguments read and
// checked (read_call), values that look scaled warned about, the worker run
// without the GIL, a pixel without a bin reported.
py::object run_python_call(const CallDescription &description, const py::args &args,
                           py::handle channel_axis, py::handle threads) {
  ReadArguments read;
  const Execution execution = read_call(description, args, channel_axis, threads, read);
  int planes[3];
  const int plane_count = description.read_planes(planes);
  CallArguments &arguments = read.arguments;
  for (int k = 0; k < plane_count; ++k)
    arguments.planes[planes[k]] = read.planes[planes[k]].plane;
  if (plane_count > 0) {
    arguments.rows = read.planes[planes[0]].rows;
    arguments.cols = read.planes[planes[0]].cols;
  }
  for (int k = 0; k < read.point_lists; ++k)
    arguments.points[k] = read.points[k].points;

  Output output;
  make_output(description, arguments, output);
  if (output.elements == 0)
    return output.value;
  if (description.values_look_scaled != nullptr && description.values_look_scaled(arguments))
    warn_values_scaled(read.call, planes_read_text(read.call, read.source, planes, plane_count));
  BadPixel bad;
  run_released([&] { bad = run_call(description, arguments, output.data, execution); });
  if (bad.found())
    raise_bad_pixel(read.call, bad, read.source);
  return output.value ? output.value : py::float_(output.scalar);
}

// --- Checking a call without running it -----------------------------------------------

// input_numbers: one number per positional argument, the number its messages
// give it (0 for an argument no message names, such as a plane never read).
void read_input_numbers(Call &call, py::handle numbers, size_t count) {
  const std::string refusal = "input_numbers must be a sequence of one integer of at least 0 per "
                              "positional argument (" +
                              std::to_string(count) + ")";
  if (!py::isinstance<py::sequence>(numbers) || py::len(numbers) != count)
    throw py::value_error(refusal);
  const py::sequence given = py::reinterpret_borrow<py::sequence>(numbers);
  for (size_t i = 0; i < count && i < static_cast<size_t>(kMaxCallInputs); ++i) {
    const py::handle number = given[i];
    if (PyBool_Check(number.ptr()) || !PyLong_Check(number.ptr()) || number.cast<long>() < 0 ||
        number.cast<long>() > std::numeric_limits<int>::max())
      throw py::value_error(refusal);
    call.numbers[i] = static_cast<int>(number.cast<long>());
  }
}

// planestat._planestat.check(name, *args, channel_axis=-1, threads=None,
// input_numbers=None): the argument reading and checking of the call
// `name`(*args) (read_call), and nothing more: no output made, no worker run,
// no pixel read. A plane or image may be any object that says its shape and
// dtype (a Dask or zarr array, a broadcast array: form_of); its values are
// never read, so the errors of values (inexactValue, badPixel) and the
// scaled-value warning are the call's alone. Every other error is the call's:
// same type, identifier, message and attributes.
void check_call(const std::string &name, const py::args &args, const py::kwargs &keywords) {
  const CallDescription &description = row_named(name);
  ReadArguments read;
  read.call.reads_pixels = false;
  py::object channel_axis = py::int_(-1), threads = py::none(), numbers = py::none();
  for (const auto item : keywords) {
    const std::string keyword = py::str(item.first);
    if (keyword == "input_numbers")
      numbers = py::reinterpret_borrow<py::object>(item.second);
    else if (description.planes_read != 0 && keyword == "channel_axis")
      channel_axis = py::reinterpret_borrow<py::object>(item.second);
    else if (description.planes_read != 0 && keyword == "threads")
      threads = py::reinterpret_borrow<py::object>(item.second);
    else {
      std::string message = name;
      message += "() got an unexpected keyword argument '";
      message += keyword;
      message += "'";
      throw py::type_error(message);
    }
  }
  if (!numbers.is_none())
    read_input_numbers(read.call, numbers, args.size());
  read_call(description, args, channel_axis, threads, read);
}

// --- The table, for Python ------------------------------------------------------------

const char *family_name(CallFamily family) {
  switch (family) {
  case CallFamily::Map:
    return "map";
  case CallFamily::Classifier:
    return "classifier";
  case CallFamily::Contour:
    break;
  }
  return "contour";
}

const char *role_name(Role role) {
  static const char *const kNames[] = {"points", "plane",   "unread plane",
                                       "image",  "weights", "threshold"};
  return kNames[static_cast<int>(role)];
}

py::tuple names_of(const Form &form) {
  py::tuple names(static_cast<size_t>(form.count));
  for (int i = 0; i < form.count; ++i)
    names[static_cast<size_t>(i)] = form.inputs[i].name;
  return names;
}

py::tuple keywords_of(const Form &form) {
  py::tuple keywords(static_cast<size_t>(form.count));
  for (int i = 0; i < form.count; ++i)
    keywords[static_cast<size_t>(i)] = form.inputs[i].keyword;
  return keywords;
}

// An output dimension: "rows", "cols" or "points" (the planes' or the first
// point list's size), else its fixed length.
py::object extent_of(const OutputExtent &extent) {
  switch (extent.from) {
  case Extent::Rows:
    return py::str("rows");
  case Extent::Cols:
    return py::str("cols");
  case Extent::Points:
    return py::str("points");
  case Extent::Fixed:
    break;
  }
  return py::int_(extent.fixed);
}

// One row as a dict: its family, window, the planes it reads, its Python
// inputs (the plane form's names, keywords and kinds, and the image form's),
// its output's shape and the dtypes that hold its values exactly.
py::dict call_dict(const CallDescription &call) {
  const Form planes_form = plane_form(call);
  py::tuple kinds(static_cast<size_t>(planes_form.count));
  for (int i = 0; i < planes_form.count; ++i)
    kinds[static_cast<size_t>(i)] = role_name(planes_form.inputs[i].role);
  int planes[3];
  const int count = call.read_planes(planes);
  py::tuple read(static_cast<size_t>(count));
  for (int k = 0; k < count; ++k)
    read[static_cast<size_t>(k)] = planes[k];
  py::dict row(py::arg("family") = family_name(call.family), py::arg("radius") = call.radius,
               py::arg("border") = call.border, py::arg("planes_read") = read,
               py::arg("inputs") = names_of(planes_form), py::arg("kinds") = kinds,
               py::arg("min_points") = call.min_points);
  row["image_inputs"] = count > 0 ? py::object(names_of(image_form(call))) : py::none();
  row["parameters"] = keywords_of(planes_form);
  row["image_parameters"] = count > 0 ? py::object(keywords_of(image_form(call))) : py::none();
  row["output_shape"] = py::make_tuple(extent_of(call.output_rows), extent_of(call.output_cols));
  row["output_dtypes"] =
      call.half_steps ? py::make_tuple("float64", "float32", "int8") : py::make_tuple("float64");
  return row;
}

} // namespace

PYBIND11_MODULE(_planestat, module) {
  module.doc() = "planestat's compiled core; use the functions of the planestat package.";
  register_config(module); // runtime_config(), for planestat.config()
  // Warned where every pixel a call reads lies within [0, 1] and some are fractions.
  module.attr("ValuesScaledWarning") = py::reinterpret_steal<py::object>(PyErr_NewExceptionWithDoc(
      "planestat.ValuesScaledWarning",
      "The planes look scaled to 0..1 (every pixel read lies within [0, 1] and some are "
      "fractions), while the functions expect grey levels 0..255.",
      PyExc_UserWarning, nullptr));
  // Every call of the core's table. A call that reads planes takes the image
  // form or its planes one by one (the count of positional arguments tells),
  // and channel_axis and threads by keyword only (threads None: the default
  // count); the others take their inputs only.
  py::dict calls, map_borders;
  for (const CallDescription &call : call_table()) {
    const CallDescription *row = &call;
    if (row->planes_read != 0)
      module.def(
          row->name,
          [row](const py::args &args, py::handle channel_axis, py::handle threads) {
            return run_python_call(*row, args, channel_axis, threads);
          },
          py::arg("channel_axis") = -1, py::arg("threads") = py::none());
    else
      module.def(row->name, [row](const py::args &args) {
        return run_python_call(*row, args, py::none(), py::none());
      });
    calls[row->name] = call_dict(*row);
    if (row->family == CallFamily::Map)
      map_borders[row->name] = row->border;
  }
  // Each call's row of the table: family, radius, border, planes_read, inputs,
  // kinds, parameters, image_inputs, image_parameters, min_points,
  // output_shape, output_dtypes.
  module.attr("calls") = calls;
  // The borders of the maps: a centre nearer an edge keeps the fill value.
  module.attr("map_borders") = map_borders;
  module.def("bad_pixel_message", &bad_pixel_message_for, py::arg("plane"),
             py::arg("first_plane_input"), py::arg("row"), py::arg("col"), py::arg("value"),
             py::kw_only(), py::arg("channel_axis") = py::none(),
             "The badPixel message of a pixel at zero-based [row, col]: of plane `plane`, "
             "input first_plane_input + plane; with channel_axis, of channel `plane` of the "
             "image at input first_plane_input.");
  module.def("check", &check_call, py::arg("name"),
             "check(name, *args, channel_axis=-1, threads=None, input_numbers=None): raises "
             "the error that function `name` raises for these arguments, reading only the form "
             "(shape and dtype) of its planes, never their pixels; input_numbers gives the "
             "number each positional argument has in the messages.");
  module.def("masked_array_message", &masked_array_message, py::arg("function"), py::arg("input"),
             py::arg("input_name"),
             "The maskedArray message of input `input` (input_name) of `function`.");
  module.def(
      "inexact_value_message",
      [](int input, const std::string &input_name, const py::int_ &value,
         const py::sequence &index) {
        std::vector<py::ssize_t> at;
        for (const py::handle i : index)
          at.push_back(i.cast<py::ssize_t>());
        return inexact_value_message(
            input, input_name, py::str(static_cast<const py::object &>(value)).cast<std::string>(),
            at);
      },
      py::arg("input"), py::arg("input_name"), py::arg("value"), py::arg("index"),
      "The inexactValue message of input `input` (input_name) holding the integer `value` at "
      "the zero-based NumPy `index`.");
  module.def("argument_count_error", &argument_count_error_for, py::arg("name"), py::arg("given"),
             "The nargin TypeError of function `name` called with `given` positional "
             "arguments, for the package's Python signatures to raise.");
  module.def(
      "values_scaled_message",
      [](const std::string &which) {
        return std::string(values_scaled_message(which.c_str()).c_str());
      },
      py::arg("which"),
      "The valuesScaled warning's text for the planes `which` names (\"planes 0 to 2 (inputs 1 "
      "to 3)\"), for the package's own warnings.");
  module.def("default_thread_count", &default_thread_count,
             "Threads a call uses: PLANESTAT_THREADS, else every core the process may use.");
}
