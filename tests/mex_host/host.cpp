// planestat's own host: the MEX operations the deliverables call, with every
// allocation of a call tracked so that a failed call frees all of it.
#include "tests/mex_host/host.h"

#include <dlfcn.h>

#include <algorithm>
#include <atomic>
#include <cfloat>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <set>

struct mxArray_tag {
  host::ArrayClass array_class = host::ArrayClass::Double;
  bool complex = false;
  bool sparse = false;
  std::vector<mwSize> dims{0, 0}; // at least two
  int64_t count = 0;              // the product of dims
  // The elements in column-major order, stored_size(array_class) bytes each;
  // imag is the same size when complex and empty otherwise.
  std::vector<unsigned char> real;
  std::vector<unsigned char> imag;
};

namespace {

using host::ArrayClass;

// What the call in progress has taken from the host and not yet given back.
std::set<void *> live_blocks;
std::set<mxArray *> live_arrays;
std::vector<host::Warning> warnings;
// The interrupt test hook: utIsInterruptPending answers true from poll number
// interrupt_after + 1 of the call on; -1: never.
std::atomic<int64_t> interrupt_after{-1};
std::atomic<int64_t> polls_asked{0};

// Like a real host, refuse an array that cannot be had instead of failing
// later; this test host stops at 2 GiB of doubles.
constexpr int64_t kMaxElements = int64_t{1} << 28;

// Thrown by the error calls and caught by Deliverable::call, which knows the name.
struct ErrorCall {
  std::string id;
  std::string message;
};

// Bytes each element occupies here: none for the opaque cell and struct.
size_t stored_size(ArrayClass array_class) {
  switch (array_class) {
  case ArrayClass::Double:
    return sizeof(double);
  case ArrayClass::Single:
    return sizeof(float);
  case ArrayClass::Int32:
    return sizeof(int32_t);
  case ArrayClass::Uint8:
  case ArrayClass::Logical:
  case ArrayClass::Char:
    return 1;
  case ArrayClass::Cell:
  case ArrayClass::Struct:
    return 0;
  }
  return 0;
}

bool is_numeric(ArrayClass array_class) {
  switch (array_class) {
  case ArrayClass::Double:
  case ArrayClass::Single:
  case ArrayClass::Int32:
  case ArrayClass::Uint8:
    return true;
  default:
    return false;
  }
}

const char *class_name(ArrayClass array_class) {
  switch (array_class) {
  case ArrayClass::Double:
    return "double";
  case ArrayClass::Single:
    return "single";
  case ArrayClass::Int32:
    return "int32";
  case ArrayClass::Uint8:
    return "uint8";
  case ArrayClass::Logical:
    return "logical";
  case ArrayClass::Char:
    return "char";
  case ArrayClass::Cell:
    return "cell";
  case ArrayClass::Struct:
    return "struct";
  }
  return "unknown";
}

// The element count of dims, or -1 when a dimension is negative or the
// product of the nonzero ones (what mxGetN may have to return) overflows.
int64_t element_count(const std::vector<mwSize> &dims) {
  int64_t nonzero_product = 1;
  bool any_zero = false;
  for (mwSize d : dims) {
    if (d < 0)
      return -1;
    if (d == 0) {
      any_zero = true;
      continue;
    }
    if (nonzero_product > INT64_MAX / d)
      return -1;
    nonzero_product *= d;
  }
  return any_zero ? 0 : nonzero_product;
}

// Real hosts keep two dimensions at least and drop trailing ones beyond two.
std::vector<mwSize> normalized(std::vector<mwSize> dims) {
  while (dims.size() < 2)
    dims.push_back(dims.empty() ? 0 : 1);
  while (dims.size() > 2 && dims.back() == 1)
    dims.pop_back();
  return dims;
}

// An array of a valid shape (count = element_count(dims) >= 0), all zeros.
mxArray *new_array(ArrayClass array_class, std::vector<mwSize> dims, int64_t count, bool complex) {
  auto *array = new mxArray_tag;
  array->array_class = array_class;
  array->complex = complex;
  array->dims = normalized(std::move(dims));
  array->count = count;
  const size_t bytes = static_cast<size_t>(count) * stored_size(array_class);
  array->real.assign(bytes, 0);
  if (complex)
    array->imag.assign(bytes, 0);
  return array;
}

template <typename T> T saturated(double value) {
  if (std::isnan(value))
    return 0;
  const double rounded = std::round(value); // half away from zero
  if (rounded <= static_cast<double>(std::numeric_limits<T>::min()))
    return std::numeric_limits<T>::min();
  if (rounded >= static_cast<double>(std::numeric_limits<T>::max()))
    return std::numeric_limits<T>::max();
  return static_cast<T>(rounded);
}

// double to float rounding to nearest, without the undefined cast of a value
// beyond float's range: past FLT_MAX plus half its spacing (2^103) is infinity.
float to_single(double value) {
  const double overflow = static_cast<double>(FLT_MAX) + 0x1p103;
  if (std::fabs(value) >= overflow)
    return value < 0 ? -HUGE_VALF : HUGE_VALF;
  if (std::fabs(value) > static_cast<double>(FLT_MAX))
    return value < 0 ? -FLT_MAX : FLT_MAX;
  return static_cast<float>(value);
}

void store(ArrayClass array_class, double value, unsigned char *at) {
  switch (array_class) {
  case ArrayClass::Double:
    std::memcpy(at, &value, sizeof value);
    return;
  case ArrayClass::Single: {
    const float single = to_single(value);
    std::memcpy(at, &single, sizeof single);
    return;
  }
  case ArrayClass::Int32: {
    const int32_t integer = saturated<int32_t>(value);
    std::memcpy(at, &integer, sizeof integer);
    return;
  }
  case ArrayClass::Uint8:
  case ArrayClass::Char:
    *at = saturated<uint8_t>(value);
    return;
  case ArrayClass::Logical:
    if (std::isnan(value))
      throw std::invalid_argument("NaN cannot be converted to logical");
    *at = value != 0.0;
    return;
  case ArrayClass::Cell:
  case ArrayClass::Struct:
    return;
  }
}

double load(ArrayClass array_class, const unsigned char *at) {
  switch (array_class) {
  case ArrayClass::Double: {
    double value;
    std::memcpy(&value, at, sizeof value);
    return value;
  }
  case ArrayClass::Single: {
    float value;
    std::memcpy(&value, at, sizeof value);
    return value;
  }
  case ArrayClass::Int32: {
    int32_t value;
    std::memcpy(&value, at, sizeof value);
    return value;
  }
  case ArrayClass::Uint8:
  case ArrayClass::Logical:
  case ArrayClass::Char:
    return *at;
  case ArrayClass::Cell:
  case ArrayClass::Struct:
    return 0.0;
  }
  return 0.0;
}

// Element i of a real part, as a double.
double element(const mxArray *array, int64_t i) {
  return load(array->array_class, array->real.data() + i * stored_size(array->array_class));
}

// A 64-bit digest of everything a deliverable could write in an array. Each
// step is a bijection of the running state for a fixed word, so a change
// confined to one word always changes the result.
class Digest {
public:
  void add(uint64_t word) {
    state_ = (state_ ^ word) * 0x9E3779B97F4A7C15ull;
    state_ ^= state_ >> 29;
  }
  void add_bytes(const std::vector<unsigned char> &bytes) {
    add(bytes.size());
    size_t i = 0;
    for (; i + 8 <= bytes.size(); i += 8) {
      uint64_t word;
      std::memcpy(&word, bytes.data() + i, 8);
      add(word);
    }
    uint64_t tail = 0;
    if (i < bytes.size())
      std::memcpy(&tail, bytes.data() + i, bytes.size() - i);
    add(tail);
  }
  uint64_t value() const { return state_; }

private:
  uint64_t state_ = 0xCBF29CE484222325ull;
};

uint64_t digest(const mxArray *array) {
  Digest d;
  d.add(static_cast<uint64_t>(array->array_class));
  d.add(array->complex);
  d.add(array->sparse);
  d.add(static_cast<uint64_t>(array->count));
  d.add(array->dims.size());
  for (mwSize dim : array->dims)
    d.add(static_cast<uint64_t>(dim));
  d.add_bytes(array->real);
  d.add_bytes(array->imag);
  return d.value();
}

// A call may pass null handles (an argument count test does); they have no bytes.
std::vector<uint64_t> digests(const std::vector<const mxArray *> &inputs) {
  std::vector<uint64_t> result;
  result.reserve(inputs.size());
  for (const mxArray *input : inputs)
    result.push_back(input == nullptr ? 0 : digest(input));
  return result;
}

// Throws std::logic_error naming the first input whose bytes changed.
void check_inputs_unchanged(const std::string &function, const std::vector<uint64_t> &before,
                            const std::vector<const mxArray *> &inputs) {
  for (size_t i = 0; i < inputs.size(); ++i)
    if (inputs[i] != nullptr && digest(inputs[i]) != before[i])
      throw std::logic_error(function + ": input " + std::to_string(i + 1) + " was written");
}

// Only a double array has a double data pointer: reading another class
// through one is a fault this host reports instead of handing out bytes.
void require_double(const mxArray *array, const char *operation) {
  if (array->array_class != ArrayClass::Double)
    throw std::logic_error(std::string(operation) + " of a " + class_name(array->array_class) +
                           " array");
}

void *data_or_null(const std::vector<unsigned char> &bytes) {
  return bytes.empty() ? nullptr : const_cast<unsigned char *>(bytes.data());
}

std::string formatted(const char *format, va_list arguments) {
  char message[1024];
  std::vsnprintf(message, sizeof message, format, arguments);
  return message;
}

void free_everything_live() {
  for (void *block : live_blocks)
    std::free(block);
  live_blocks.clear();
  for (mxArray *array : live_arrays)
    delete array;
  live_arrays.clear();
}

std::string base_name(const std::string &path) {
  const size_t slash = path.find_last_of('/');
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  return name.substr(0, name.find('.'));
}

} // namespace

extern "C" {

double *mxGetPr(const mxArray *array) {
  require_double(array, "mxGetPr");
  return static_cast<double *>(data_or_null(array->real));
}

double *mxGetPi(const mxArray *array) {
  if (!array->complex)
    return nullptr;
  require_double(array, "mxGetPi");
  return static_cast<double *>(data_or_null(array->imag));
}

void *mxGetData(const mxArray *array) {
  return data_or_null(array->real);
}

mxChar *mxGetChars(const mxArray *array) {
  return array->array_class == ArrayClass::Char ? static_cast<mxChar *>(data_or_null(array->real))
                                                : nullptr;
}

mxLogical *mxGetLogicals(const mxArray *array) {
  return array->array_class == ArrayClass::Logical
             ? static_cast<mxLogical *>(data_or_null(array->real))
             : nullptr;
}

// The first element's real part as a double, for every class with elements.
double mxGetScalar(const mxArray *array) {
  return array->count == 0 || array->real.empty() ? 0.0 : element(array, 0);
}

mxArray *mxCreateDoubleMatrix(mwSize rows, mwSize cols, mxComplexity complexity) {
  if (rows < 0 || cols < 0)
    mexErrMsgIdAndTxt("host:negativeSize", "mxCreateDoubleMatrix: negative size %lld x %lld",
                      static_cast<long long>(rows), static_cast<long long>(cols));
  if ((cols > 0 && rows > kMaxElements / cols) || rows * cols > kMaxElements)
    mexErrMsgIdAndTxt("host:outOfMemory", "out of memory or dimension too large: %lld x %lld",
                      static_cast<long long>(rows), static_cast<long long>(cols));
  mxArray *array =
      new_array(ArrayClass::Double, {rows, cols}, rows * cols, complexity == mxCOMPLEX);
  live_arrays.insert(array);
  return array;
}

void *mxMalloc(size_t bytes) {
  void *block = std::malloc(bytes == 0 ? 1 : bytes);
  if (block == nullptr)
    mexErrMsgIdAndTxt("host:outOfMemory", "mxMalloc: out of memory for %zu bytes", bytes);
  live_blocks.insert(block);
  return block;
}

void mxFree(void *block) {
  if (block == nullptr)
    return;
  if (live_blocks.erase(block) == 0)
    std::abort(); // freeing what mxMalloc did not hand out: a bug worth a crash in tests
  std::free(block);
}

void mexErrMsgTxt(const char *message) {
  throw ErrorCall{"", message};
}

void mexErrMsgIdAndTxt(const char *id, const char *format, ...) {
  va_list arguments;
  va_start(arguments, format);
  std::string message = formatted(format, arguments);
  va_end(arguments);
  throw ErrorCall{id, std::move(message)};
}

bool utIsInterruptPending(void) {
  const int64_t poll = polls_asked.fetch_add(1, std::memory_order_relaxed);
  const int64_t after = interrupt_after.load(std::memory_order_relaxed);
  return after >= 0 && poll >= after;
}

void mexWarnMsgTxt(const char *message) {
  warnings.push_back({"", message});
}

void mexWarnMsgIdAndTxt(const char *id, const char *format, ...) {
  va_list arguments;
  va_start(arguments, format);
  std::string message = formatted(format, arguments);
  va_end(arguments);
  warnings.push_back({id, std::move(message)});
}

mxClassID mxGetClassID(const mxArray *array) {
  switch (array->array_class) {
  case ArrayClass::Double:
    return mxDOUBLE_CLASS;
  case ArrayClass::Single:
    return mxSINGLE_CLASS;
  case ArrayClass::Int32:
    return mxINT32_CLASS;
  case ArrayClass::Uint8:
    return mxUINT8_CLASS;
  case ArrayClass::Logical:
    return mxLOGICAL_CLASS;
  case ArrayClass::Char:
    return mxCHAR_CLASS;
  case ArrayClass::Cell:
    return mxCELL_CLASS;
  case ArrayClass::Struct:
    return mxSTRUCT_CLASS;
  }
  return mxUNKNOWN_CLASS;
}

bool mxIsDouble(const mxArray *array) {
  return array->array_class == ArrayClass::Double;
}
bool mxIsSingle(const mxArray *array) {
  return array->array_class == ArrayClass::Single;
}
bool mxIsUint8(const mxArray *array) {
  return array->array_class == ArrayClass::Uint8;
}
bool mxIsInt32(const mxArray *array) {
  return array->array_class == ArrayClass::Int32;
}
bool mxIsLogical(const mxArray *array) {
  return array->array_class == ArrayClass::Logical;
}
bool mxIsChar(const mxArray *array) {
  return array->array_class == ArrayClass::Char;
}
bool mxIsCell(const mxArray *array) {
  return array->array_class == ArrayClass::Cell;
}
bool mxIsStruct(const mxArray *array) {
  return array->array_class == ArrayClass::Struct;
}
bool mxIsComplex(const mxArray *array) {
  return array->complex;
}
bool mxIsSparse(const mxArray *array) {
  return array->sparse;
}
bool mxIsNumeric(const mxArray *array) {
  return is_numeric(array->array_class);
}

size_t mxGetNumberOfElements(const mxArray *array) {
  return static_cast<size_t>(array->count);
}

size_t mxGetM(const mxArray *array) {
  return static_cast<size_t>(array->dims[0]);
}

size_t mxGetN(const mxArray *array) {
  size_t n = 1;
  for (size_t i = 1; i < array->dims.size(); ++i)
    n *= static_cast<size_t>(array->dims[i]);
  return n;
}

mwSize mxGetNumberOfDimensions(const mxArray *array) {
  return static_cast<mwSize>(array->dims.size());
}

const mwSize *mxGetDimensions(const mxArray *array) {
  return array->dims.data();
}

// A cell or struct element is a handle to another array, as in the real hosts.
size_t mxGetElementSize(const mxArray *array) {
  const size_t size = stored_size(array->array_class);
  return size == 0 ? sizeof(mxArray *) : size;
}

const char *mxGetClassName(const mxArray *array) {
  return class_name(array->array_class);
}

} // extern "C"

namespace host {

void ArrayDeleter::operator()(mxArray *array) const {
  delete array;
}

namespace {

// A builder's array: shape checked, values converted, zeros after them.
Array build(ArrayClass array_class, const std::vector<int64_t> &dims,
            const std::vector<double> &real, const std::vector<double> *imag) {
  const int64_t count = element_count(dims);
  if (count < 0)
    throw std::invalid_argument("host: a dimension is negative or the element count overflows");
  if (count > kMaxElements)
    throw std::invalid_argument("host: more elements than this test host holds");
  if (stored_size(array_class) == 0 && (!real.empty() || imag != nullptr))
    throw std::invalid_argument(std::string("host: a ") + class_name(array_class) +
                                " stand-in holds no values");
  if (imag != nullptr && !is_numeric(array_class))
    throw std::invalid_argument(std::string("host: a ") + class_name(array_class) +
                                " array cannot be complex");
  Array array(new_array(array_class, dims, count, imag != nullptr));
  const size_t size = stored_size(array_class);
  const size_t elements = static_cast<size_t>(count);
  for (size_t i = 0; i < std::min(real.size(), elements); ++i)
    store(array_class, real[i], array->real.data() + i * size);
  if (imag != nullptr)
    for (size_t i = 0; i < std::min(imag->size(), elements); ++i)
      store(array_class, (*imag)[i], array->imag.data() + i * size);
  return array;
}

} // namespace

Array make_matrix(int64_t rows, int64_t cols, const std::vector<double> &values) {
  return build(ArrayClass::Double, {rows, cols}, values, nullptr);
}

Array make_scalar(double value) {
  return make_matrix(1, 1, {value});
}

Array make_typed(ArrayClass array_class, const std::vector<int64_t> &dims,
                 const std::vector<double> &values) {
  return build(array_class, dims, values, nullptr);
}

Array make_complex(ArrayClass array_class, const std::vector<int64_t> &dims,
                   const std::vector<double> &real, const std::vector<double> &imag) {
  return build(array_class, dims, real, &imag);
}

Array make_sparse(ArrayClass array_class, int64_t rows, int64_t cols,
                  const std::vector<double> &values) {
  if (array_class != ArrayClass::Double && array_class != ArrayClass::Logical)
    throw std::invalid_argument("host: only a double or logical array can be sparse");
  Array array = build(array_class, {rows, cols}, values, nullptr);
  array->sparse = true;
  return array;
}

Array make_uint8(int64_t rows, int64_t cols, const std::vector<uint8_t> &values) {
  return build(ArrayClass::Uint8, {rows, cols}, std::vector<double>(values.begin(), values.end()),
               nullptr);
}

Array make_string(const std::string &text) {
  std::vector<double> codes;
  for (char c : text)
    codes.push_back(static_cast<unsigned char>(c));
  return build(ArrayClass::Char, {1, static_cast<int64_t>(text.size())}, codes, nullptr);
}

Array make_array(ArrayClass array_class, int64_t rows, int64_t cols, bool complex, bool sparse) {
  static const std::vector<double> no_values;
  Array array = build(array_class, {rows, cols}, no_values,
                      complex && is_numeric(array_class) ? &no_values : nullptr);
  array->complex = complex;
  array->sparse = sparse;
  return array;
}

MexError::MexError(const std::string &function, std::string id_, std::string message_)
    : std::runtime_error(function + ": " + message_), id(std::move(id_)),
      message(std::move(message_)) {}

Deliverable::Deliverable(const std::string &path) : name_(base_name(path)) {
  library_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (library_ == nullptr)
    throw std::runtime_error("cannot open " + path + ": " + dlerror());
  void *entry = dlsym(library_, "mexFunction");
  if (entry == nullptr)
    entry = dlsym(library_, "_mexFunction");
  if (entry == nullptr) {
    dlclose(library_);
    throw std::runtime_error(path + " exports neither mexFunction nor _mexFunction");
  }
  entry_ = reinterpret_cast<EntryPoint>(entry);
}

Deliverable::~Deliverable() {
  dlclose(library_);
}

namespace {

Matrix copy_of(const mxArray *array) {
  Matrix matrix{array->dims[0], static_cast<int64_t>(mxGetN(array)), {}};
  matrix.values.reserve(static_cast<size_t>(array->real.empty() ? 0 : array->count));
  for (int64_t i = 0; i < array->count && !array->real.empty(); ++i)
    matrix.values.push_back(element(array, i));
  return matrix;
}

} // namespace

std::vector<Matrix> Deliverable::call(int nlhs, const std::vector<const mxArray *> &inputs) const {
  warnings.clear();
  polls_asked = 0;
  // The interrupt request, if any, is for this call only.
  struct EndInterruptRequest {
    ~EndInterruptRequest() { interrupt_after = -1; }
  } end_request;
  const std::vector<uint64_t> before = digests(inputs);
  std::vector<mxArray *> outputs(static_cast<size_t>(std::max(nlhs, 1)), nullptr);
  std::vector<const mxArray *> arguments(inputs);
  try {
    entry_(nlhs, outputs.data(), static_cast<int>(arguments.size()), arguments.data());
  } catch (const ErrorCall &error) {
    free_everything_live();
    check_inputs_unchanged(name_, before, inputs);
    throw MexError(name_, error.id, error.message);
  } catch (...) {
    free_everything_live();
    throw;
  }
  const bool leaked = !live_blocks.empty();
  bool foreign_output = false;
  std::vector<Matrix> results;
  for (mxArray *output : outputs) {
    if (output == nullptr)
      continue;
    if (live_arrays.erase(output) == 0) { // not made by this call: not ours to free
      foreign_output = true;
      continue;
    }
    results.push_back(copy_of(output));
    delete output;
  }
  free_everything_live();
  check_inputs_unchanged(name_, before, inputs);
  if (foreign_output)
    throw std::logic_error(name_ + ": an output is not an array this call created");
  if (leaked)
    throw std::logic_error(name_ + ": a call returned without freeing its scratch blocks");
  return results;
}

const std::vector<Warning> &last_warnings() {
  return warnings;
}

void request_interrupt_after(int64_t polls) {
  interrupt_after = polls < 0 ? -1 : polls;
}

int64_t interrupt_polls() {
  return polls_asked;
}

int64_t live_allocations() {
  return static_cast<int64_t>(live_blocks.size() + live_arrays.size());
}

} // namespace host
