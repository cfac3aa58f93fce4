// One built deliverable (PLANESTAT_FUZZ_FUNCTION names it at build time),
// opened in our own host and called as Octave would, with calls decoded from
// the fuzzer's bytes: the argument counts, each argument's class (double,
// uint8, single, int32, logical, char, complex, sparse, cell, struct), its
// dimensions (matching, short, long, N-D, empty with a huge dimension, M and N
// swapped) and its values (grey levels, sizes, coordinates, NaN, +-Inf, -0,
// fractions, values about -1, 256 and 2^31).
//
// Every call must end in one of two ways:
//   - an error through the host with the exact argument-count message and the
//     identifier planestat:<function>:nargin or :nargout when a count is
//     wrong, else with an identifier planestat:<function>:<reason> and a
//     message;
//   - an output of the frame's shape holding only values the function can
//     produce (flags 1 or 2, the maps' labels, their fill value on the
//     border, input points in ringsample's rows, magnitudes of input vectors
//     along each bin's direction in rimvane's, a distance in driftgauge's).
// In both cases no input may have changed (the host compares digests), every
// warning is the function's own, and nothing is left allocated.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "core/planestat.h"
#include "fuzz_input.h"
#include "tests/mex_host/host.h"

#ifndef PLANESTAT_FUZZ_FUNCTION
#error "compile with -DPLANESTAT_FUZZ_FUNCTION=<name>"
#endif
#define PLANESTAT_STRING(x) PLANESTAT_STRING_(x)
#define PLANESTAT_STRING_(x) #x

using planestat::to_index;

namespace {

enum class Family { Classifier, Map, Contour, Gap, Edgels };

struct Frame {
  const char *name;
  const char *kinds; // D data, P plane, S scalar, U accepted and never read
  Family family;
  double fill;    // maps: the fill value
  int border;     // maps: centres this far from every edge; classifiers: radius
  bool plural;    // "output arguments." rather than "output argument."
  int rows_input; // 1-based scalar input giving the output rows, 0: fixed
  int cols_input;
  int fixed_rows, fixed_cols;
};

const Frame kFrames[] = {
    {"stillcull", "DSUUPSSS", Family::Classifier, 0.0, 20, false, 2, 0, 0, 1},
    {"moodcull", "DSPPPSSDS", Family::Classifier, 0.0, 10, false, 2, 0, 0, 1},
    {"anchorfield", "PPPSSDS", Family::Map, 0.5, 5, false, 4, 5, 0, 0},
    {"vigorfield", "PPPSSDS", Family::Map, 1.0, 10, false, 4, 5, 0, 0},
    {"vigorsheet", "PPPSSDS", Family::Map, 1.0, 5, false, 4, 5, 0, 0},
    {"ringsample", "DS", Family::Contour, 0.0, 0, true, 0, 0, 360, 2},
    {"driftgauge", "DSDS", Family::Gap, 0.0, 0, true, 0, 0, 1, 1},
    {"rimvane", "DSS", Family::Edgels, 0.0, 0, true, 0, 0, 360, 2},
};

const Frame *frame = nullptr;
std::unique_ptr<host::Deliverable> function;

using host::ArrayClass;

// A scalar size or count: mostly what the function can work with.
double size_value(FuzzedDataProvider &in, int input) {
  int64_t limit = 40;
  switch (frame->family) {
  case Family::Classifier:
    limit = input == 2 ? 24 : 64;
    break;
  case Family::Map:
    limit = frame->border == 10 ? 34 : 24;
    break;
  case Family::Contour:
  case Family::Gap:
    limit = 300;
    break;
  case Family::Edgels:
    limit = 1500;
    break;
  }
  switch (in.ConsumeIntegralInRange<int>(0, 9)) {
  case 0:
    return fuzz::edge_value(in);
  case 1:
    return in.ConsumeIntegralInRange<int64_t>(-3, limit) + in.ConsumeIntegral<uint8_t>() / 256.0;
  case 2: {
    // Any double, but none between 4096 and 2^31: an output that large is
    // possible and only costs memory (the edge values give the huge sizes).
    const double v = fuzz::raw_double(in);
    return std::fabs(v) >= 4096.0 && std::fabs(v) < 2147483648.0 ? std::fmod(v, 4096.0) : v;
  }
  default:
    return static_cast<double>(in.ConsumeIntegralInRange<int64_t>(0, limit));
  }
}

// A value in a data input that is not a plane: coordinates near windows,
// vector components, weights.
double data_value(FuzzedDataProvider &in) {
  switch (in.ConsumeIntegralInRange<int>(0, 7)) {
  case 0:
    return fuzz::edge_value(in);
  case 1:
    return fuzz::raw_double(in);
  case 2:
    return fuzz::parameter(in);
  case 3:
    return in.ConsumeIntegralInRange<int>(-8, 8) + in.ConsumeIntegral<uint8_t>() / 64.0;
  default:
    return in.ConsumeIntegralInRange<int>(-2, 70);
  }
}

// The class of an input: mostly the one the frame accepts.
ArrayClass array_class(FuzzedDataProvider &in, char kind, bool *complex, bool *sparse) {
  *complex = false;
  *sparse = false;
  const int pick = in.ConsumeIntegralInRange<int>(0, 31);
  if (pick < 22)
    return ArrayClass::Double;
  if (pick < 26)
    return kind == 'P' ? ArrayClass::Uint8 : ArrayClass::Double;
  switch (pick) {
  case 26:
    *complex = true;
    return ArrayClass::Double;
  case 27:
    *sparse = true;
    return in.ConsumeBool() ? ArrayClass::Double : ArrayClass::Logical;
  case 28: {
    const ArrayClass numeric[] = {ArrayClass::Single, ArrayClass::Int32, ArrayClass::Uint8};
    return numeric[in.ConsumeIntegralInRange<int>(0, 2)];
  }
  case 29:
    return in.ConsumeBool() ? ArrayClass::Logical : ArrayClass::Char;
  default:
    return in.ConsumeBool() ? ArrayClass::Cell : ArrayClass::Struct;
  }
}

std::vector<double> values_for(ArrayClass c, std::vector<double> values) {
  if (c == ArrayClass::Logical)
    for (double &v : values)
      if (std::isnan(v))
        v = 1.0; // the host refuses NaN as logical, as Octave does
  return values;
}

host::Array build(ArrayClass c, bool complex, bool sparse, const std::vector<int64_t> &dims,
                  const std::vector<double> &values) {
  if (c == ArrayClass::Cell || c == ArrayClass::Struct)
    return host::make_typed(c, dims);
  if (sparse)
    return host::make_sparse(c, dims[0], dims.size() > 1 ? dims[1] : 1, values_for(c, values));
  if (complex)
    return host::make_complex(c, dims, values, std::vector<double>(values.size(), 1.0));
  return host::make_typed(c, dims, values_for(c, values));
}

constexpr int64_t kMostElements = 1 << 15;

// A data input meant to hold `rows` x `cols` values (a plane, a point list, the
// weights), in some shape and class.
host::Array data_input(FuzzedDataProvider &in, char kind, int64_t rows, int64_t cols) {
  bool complex, sparse;
  const ArrayClass c = array_class(in, kind, &complex, &sparse);
  rows = std::max<int64_t>(rows, 0);
  cols = std::max<int64_t>(cols, 0);
  std::vector<int64_t> dims{rows, cols};
  switch (in.ConsumeIntegralInRange<int>(0, 15)) {
  case 0: // a column of the same values
    dims = {rows * cols, 1};
    break;
  case 1: // short by one column or one value
    dims = in.ConsumeBool() ? std::vector<int64_t>{rows, cols > 0 ? cols - 1 : 0}
                            : std::vector<int64_t>{rows * cols > 0 ? rows * cols - 1 : 0, 1};
    break;
  case 2: // longer
    dims = {rows + in.ConsumeIntegralInRange<int64_t>(1, 3), cols};
    break;
  case 3: // N-D
    dims = {rows, cols, in.ConsumeIntegralInRange<int64_t>(1, 3)};
    break;
  case 4: // empty, with a dimension no array could have in full
    dims = in.ConsumeBool() ? std::vector<int64_t>{0, int64_t{1} << 40}
                            : std::vector<int64_t>{2147483648, 0, 3};
    break;
  case 5: // the sizes swapped
    dims = {cols, rows};
    break;
  default:
    break;
  }
  int64_t count = 1;
  for (int64_t d : dims)
    count = d == 0 ? 0 : (count > kMostElements ? count : count * d);
  if (count > kMostElements) {
    dims = {1, 1};
    count = 1;
  }
  std::vector<double> values;
  if (kind == 'P') {
    values = fuzz::plane_values(in, count);
  } else {
    values.resize(static_cast<size_t>(count));
    for (double &v : values)
      v = data_value(in);
  }
  return build(c, complex, sparse, dims, values);
}

host::Array scalar_input(FuzzedDataProvider &in, double value) {
  bool complex, sparse;
  const ArrayClass c = array_class(in, 'S', &complex, &sparse);
  std::vector<int64_t> dims{1, 1};
  switch (in.ConsumeIntegralInRange<int>(0, 19)) {
  case 0:
    dims = {0, 0};
    break;
  case 1:
    dims = {1, 2};
    break;
  case 2:
    dims = {1, 1, 1, 1}; // one element, trailing ones
    break;
  default:
    break;
  }
  return build(c, complex, sparse, dims, {value, value});
}

// The scalar value an array was given (0 for one with no elements).
double scalar_of(const mxArray *array) {
  return mxGetNumberOfElements(array) == 0 ? 0.0 : mxGetScalar(array);
}

std::string count_message(bool inputs) {
  const int expected = static_cast<int>(std::strlen(frame->kinds));
  if (inputs)
    return std::string("func: ") + frame->name + "() requires " + std::to_string(expected) +
           " input arguments.";
  return std::string("func: ") + frame->name + "() requires 1 output argument" +
         (frame->plural ? "s." : ".");
}

// The output's rows or columns: to_index of a scalar input, or a fixed number.
int64_t expected_size(const std::vector<const mxArray *> &inputs, int input, int fixed) {
  if (input == 0)
    return fixed;
  const int32_t size = to_index(scalar_of(inputs[input - 1]));
  return size < 0 ? 0 : size;
}

int64_t requested_elements(const std::vector<const mxArray *> &inputs) {
  return expected_size(inputs, frame->rows_input, frame->fixed_rows) *
         expected_size(inputs, frame->cols_input, frame->fixed_cols);
}

// A check that the deliverable's own input checks passed at least `needed`
// values before the output is read along them.
void require_held(const mxArray *array, int64_t needed, const char *what) {
  if (static_cast<int64_t>(mxGetNumberOfElements(array)) < needed)
    fuzz::fail("a call succeeded with %zu values in %s, which needs %lld",
               mxGetNumberOfElements(array), what, static_cast<long long>(needed));
}

void check_output(const host::Matrix &out, const std::vector<const mxArray *> &inputs) {
  const int64_t rows = expected_size(inputs, frame->rows_input, frame->fixed_rows);
  const int64_t cols = expected_size(inputs, frame->cols_input, frame->fixed_cols);
  if (out.rows != rows || out.cols != cols ||
      static_cast<int64_t>(out.values.size()) != rows * cols)
    fuzz::fail("output is %lld x %lld (%zu values), expected %lld x %lld",
               static_cast<long long>(out.rows), static_cast<long long>(out.cols),
               out.values.size(), static_cast<long long>(rows), static_cast<long long>(cols));

  switch (frame->family) {
  case Family::Classifier: {
    require_held(inputs[0], 2 * rows, "the point list");
    const double *points = mxGetPr(inputs[0]);
    const int64_t m = to_index(scalar_of(inputs[5]));
    const int64_t k = to_index(scalar_of(inputs[6]));
    const int64_t r = frame->border;
    for (int64_t i = 0; i < rows; ++i) {
      const double flag = out.values[i];
      if (flag != 1.0 && flag != 2.0)
        fuzz::fail("flag %lld is %.17g", static_cast<long long>(i), flag);
      const int64_t x = to_index(points[i]), y = to_index(points[rows + i]);
      const bool fits = y - r >= 0 && y + r < m && x - r >= 0 && x + r < k;
      if (!fits && flag != 2.0)
        fuzz::fail("point %lld (%lld, %lld) lies off the plane but is flagged %g",
                   static_cast<long long>(i), static_cast<long long>(x), static_cast<long long>(y),
                   flag);
    }
    break;
  }
  case Family::Map: {
    const int64_t b = frame->border;
    const bool evaluated = rows > 2 * b && cols > 2 * b;
    for (int64_t c = 0; c < cols && rows > 0; ++c)
      for (int64_t r = 0; r < rows; ++r) {
        const double v = out.at(r, c);
        const bool centre = evaluated && r >= b && r < rows - b && c >= b && c < cols - b;
        bool possible = v == frame->fill;
        if (centre) {
          if (std::strcmp(frame->name, "anchorfield") == 0)
            possible = v == 1.0 || v == -1.0 || v == 0.5;
          else if (std::strcmp(frame->name, "vigorfield") == 0)
            possible = v == 1.0 || v == 0.5;
          else
            possible = v <= 1.0; // 1 - a distance: never NaN for binnable pixels
        }
        if (!possible)
          fuzz::fail("element (%lld, %lld) is %.17g", static_cast<long long>(r),
                     static_cast<long long>(c), v);
      }
    break;
  }
  case Family::Contour: {
    const int64_t n = to_index(scalar_of(inputs[1]));
    if (n < 1)
      fuzz::fail("a call with %lld points succeeded", static_cast<long long>(n));
    require_held(inputs[0], 2 * n, "the contour");
    const double *points = mxGetPr(inputs[0]);
    for (int64_t j = 0; j < 360; ++j) {
      bool found = false;
      for (int64_t i = 0; i < n && !found; ++i)
        found = fuzz::same_bits(out.at(j, 0), points[i]) &&
                fuzz::same_bits(out.at(j, 1), points[n + i]);
      if (!found)
        fuzz::fail("row %lld (%.17g, %.17g) is none of the %lld points", static_cast<long long>(j),
                   out.at(j, 0), out.at(j, 1), static_cast<long long>(n));
    }
    break;
  }
  case Family::Gap: {
    const double v = out.values[0];
    if (v < 0.0 || (v == 0.0 && std::signbit(v)))
      fuzz::fail("driftgauge returned %.17g", v);
    break;
  }
  case Family::Edgels: {
    const double *edgels = mxGetPr(inputs[0]);
    const int64_t n = std::max<int32_t>(0, to_index(scalar_of(inputs[1])));
    require_held(inputs[0], 2 * n, "the vectors");
    std::vector<double> magnitudes;
    for (int64_t i = 0; i < n; ++i) {
      const double x = static_cast<float>(edgels[i]), y = static_cast<float>(edgels[n + i]);
      magnitudes.push_back(static_cast<float>(std::sqrt(x * x + y * y)));
    }
    for (int j = 0; j < 360; ++j) {
      const double x = out.at(j, 0), y = out.at(j, 1);
      if (x == 0.0 && y == 0.0)
        continue;
      const double theta = 3.14159265 * (2.0 * (j / 360.0));
      const double s = std::sin(theta), c = std::cos(theta);
      bool found = false;
      for (size_t i = 0; i < magnitudes.size() && !found; ++i)
        found = fuzz::same_bits(x, magnitudes[i] * s) && fuzz::same_bits(y, magnitudes[i] * c);
      if (!found)
        fuzz::fail("row %d (%.17g, %.17g) is no input vector's magnitude along %d degrees", j, x, y,
                   j);
    }
    break;
  }
  }
}

// With PLANESTAT_FUZZ_SHOW set, each call is printed before it is made: the
// way to see what a reproducer does.
void show_call(int nlhs, const std::vector<const mxArray *> &inputs) {
  std::fprintf(stderr, "%s: %d outputs, %zu inputs\n", frame->name, nlhs, inputs.size());
  for (size_t i = 0; i < inputs.size(); ++i) {
    const mxArray *a = inputs[i];
    std::fprintf(stderr, "  input %zu: %s%s%s ", i + 1, mxIsComplex(a) ? "complex " : "",
                 mxIsSparse(a) ? "sparse " : "", mxGetClassName(a));
    for (mwSize d = 0; d < mxGetNumberOfDimensions(a); ++d)
      std::fprintf(stderr, d == 0 ? "%lld" : "x%lld",
                   static_cast<long long>(mxGetDimensions(a)[d]));
    const size_t n = mxGetNumberOfElements(a);
    if (n > 0 && !mxIsCell(a) && !mxIsStruct(a))
      std::fprintf(stderr, ", first value %.17g", mxGetScalar(a));
    if (mxIsDouble(a) && !mxIsSparse(a))
      for (size_t k = 1; k < n && k < 8; ++k)
        std::fprintf(stderr, " %.17g", mxGetPr(a)[k]);
    std::fprintf(stderr, "\n");
  }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  const std::string name = PLANESTAT_STRING(PLANESTAT_FUZZ_FUNCTION);
  for (const Frame &f : kFrames)
    if (name == f.name)
      frame = &f;
  if (frame == nullptr)
    fuzz::fail("no frame for %s", name.c_str());
  function =
      std::make_unique<host::Deliverable>(std::string(PLANESTAT_HOST_MODULES) + "/" + name + ".so");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  FuzzedDataProvider in(data, size);
  const int expected = static_cast<int>(std::strlen(frame->kinds));
  int nlhs = 1, nrhs = expected;
  if (in.ConsumeIntegralInRange<int>(0, 15) == 0) {
    nlhs = in.ConsumeIntegralInRange<int>(0, 2);
    nrhs = in.ConsumeIntegralInRange<int>(0, expected + 1);
  }

  // Scalars first: the data inputs' sizes follow from them.
  std::vector<double> scalars(static_cast<size_t>(nrhs), 0.0);
  for (int i = 0; i < nrhs; ++i) {
    const char kind = i < expected ? frame->kinds[i] : 'D';
    if (kind != 'S')
      continue;
    const bool is_threshold =
        i == expected - 1 && frame->family != Family::Contour && frame->family != Family::Gap;
    scalars[i] = is_threshold ? fuzz::parameter(in) : size_value(in, i + 1);
  }
  auto count_of = [&](int input) -> int64_t { // a 1-based scalar input as a count
    if (input > nrhs)
      return 0;
    const int32_t n = to_index(scalars[input - 1]);
    return n < 0 ? 0 : n;
  };

  std::vector<host::Array> arrays;
  for (int i = 0; i < nrhs; ++i) {
    const char kind = i < expected ? frame->kinds[i] : 'D';
    if (kind == 'S') {
      arrays.push_back(scalar_input(in, scalars[i]));
      continue;
    }
    int64_t rows = 1, cols = 1;
    switch (frame->family) {
    case Family::Classifier:
      if (i == 0)
        rows = count_of(2), cols = 2;
      else if (i == 7)
        rows = 1, cols = 3;
      else
        rows = count_of(6), cols = count_of(7);
      break;
    case Family::Map:
      if (i == 5)
        rows = 1, cols = 3;
      else
        rows = count_of(4), cols = count_of(5);
      break;
    default:
      rows = count_of(i + 2), cols = 2;
      break;
    }
    arrays.push_back(data_input(in, kind, rows, cols));
  }
  std::vector<const mxArray *> inputs;
  for (const host::Array &a : arrays)
    inputs.push_back(a.get());

  if (std::getenv("PLANESTAT_FUZZ_SHOW") != nullptr)
    show_call(nlhs, inputs);

  const bool wrong_inputs = nrhs != expected;
  const bool wrong_outputs = !wrong_inputs && nlhs != 1;
  try {
    const std::vector<host::Matrix> outputs = function->call(nlhs, inputs);
    if (wrong_inputs || wrong_outputs)
      fuzz::fail("a call with %d inputs and %d outputs returned", nrhs, nlhs);
    if (outputs.size() != 1)
      fuzz::fail("%zu outputs", outputs.size());
    check_output(outputs[0], inputs);
  } catch (const host::MexError &error) {
    if (wrong_inputs || wrong_outputs) {
      const std::string count_id =
          std::string("planestat:") + frame->name + (wrong_inputs ? ":nargin" : ":nargout");
      if (error.id != count_id || error.message != count_message(wrong_inputs))
        fuzz::fail("count error '%s' '%s', expected '%s' '%s'", error.id.c_str(),
                   error.message.c_str(), count_id.c_str(), count_message(wrong_inputs).c_str());
    } else if (error.id == "host:outOfMemory" && requested_elements(inputs) > (int64_t{1} << 28)) {
      // An output larger than any host can hold (this one stops at 2^28
      // doubles) ends in the host's own allocation error, as in Octave.
    } else {
      const std::string own = std::string("planestat:") + frame->name + ":";
      if (error.id.compare(0, own.size(), own) != 0 || error.id.size() == own.size() ||
          error.message.empty())
        fuzz::fail("error '%s' '%s' is not the function's own", error.id.c_str(),
                   error.message.c_str());
    }
  } catch (const std::exception &fault) { // the host's report of a fault, or anything else
    fuzz::fail("%s", fault.what());
  }
  for (const host::Warning &warning : host::last_warnings()) {
    const std::string own = std::string("planestat:") + frame->name + ":";
    if (warning.id.compare(0, own.size(), own) != 0 || warning.message.empty())
      fuzz::fail("warning '%s' '%s' is not the function's own", warning.id.c_str(),
                 warning.message.c_str());
  }
  if (host::live_allocations() != 0)
    fuzz::fail("%lld allocations live after the call",
               static_cast<long long>(host::live_allocations()));
  return 0;
}
