#pragma once
// The C++ side of planestat's own host, for tests, sanitizers and fuzzing:
// arrays a test builds, a loader that opens a built deliverable and calls its
// entry point, and the host's error call turned into a C++ exception.
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "mex.h"

namespace host {

// Cell and Struct are opaque stand-ins: a shape and a class, no elements to read.
enum class ArrayClass { Double, Single, Int32, Uint8, Logical, Char, Cell, Struct };

struct ArrayDeleter {
  void operator()(mxArray *array) const;
};
using Array = std::unique_ptr<mxArray, ArrayDeleter>;

// The builders throw std::invalid_argument for a negative dimension, a shape
// whose element count overflows or passes 2^28, values for a cell or struct,
// or a value the class cannot hold (NaN as logical). Values are column-major,
// padded with zeros when fewer than the elements and cut when more. A shape
// keeps at least two dimensions and drops trailing ones beyond two, as the
// real hosts do.

// A rows x cols real double array.
Array make_matrix(int64_t rows, int64_t cols, const std::vector<double> &values);
Array make_scalar(double value);
// An array of any class and any number of dimensions, each value converted as
// Octave's class functions do: single rounds to nearest; the integer classes
// and char round half away from zero and saturate, NaN becoming 0; logical is
// true for any nonzero value. A cell or struct takes no values.
Array make_typed(ArrayClass array_class, const std::vector<int64_t> &dims,
                 const std::vector<double> &values = {});
// As make_typed, with an imaginary part (the numeric classes only).
Array make_complex(ArrayClass array_class, const std::vector<int64_t> &dims,
                   const std::vector<double> &real, const std::vector<double> &imag);
// A sparse double or logical array, held full: the host marks it, nothing more.
Array make_sparse(ArrayClass array_class, int64_t rows, int64_t cols,
                  const std::vector<double> &values = {});
Array make_uint8(int64_t rows, int64_t cols, const std::vector<uint8_t> &values);
Array make_string(const std::string &text); // a 1 x n char array
// Any array with all-zero values, for the class checks.
Array make_array(ArrayClass array_class, int64_t rows, int64_t cols, bool complex = false,
                 bool sparse = false);

// A plain copy of an output array.
struct Matrix {
  int64_t rows = 0;
  int64_t cols = 0;
  std::vector<double> values;
  double at(int64_t r, int64_t c) const { return values.at(r + c * rows); }
};

// The host's error call, as a C++ exception. message is the text exactly as
// the deliverable passed it; what() puts the function's name in front, as
// Octave does.
struct MexError : std::runtime_error {
  MexError(const std::string &function, std::string id, std::string message);
  std::string id;
  std::string message;
};

// A built deliverable (one function's MEX file), opened for calls.
class Deliverable {
public:
  explicit Deliverable(const std::string &path); // throws std::runtime_error if it cannot be opened
  ~Deliverable();
  Deliverable(const Deliverable &) = delete;
  Deliverable &operator=(const Deliverable &) = delete;

  const std::string &name() const { return name_; }

  // Calls the entry point with nlhs outputs requested. Returns the outputs the
  // deliverable set (values as doubles, real part), or throws MexError with
  // everything the failed call allocated already freed. Faults of the
  // deliverable are reported as std::logic_error instead: any byte of an input
  // changed, whether the call succeeded or failed ("input N was written", N
  // counted from 1); scratch blocks a successful call left behind; an output
  // the call did not create; mxGetPr or mxGetPi of an array that is not double.
  // Null input handles are passed through as they are.
  std::vector<Matrix> call(int nlhs, const std::vector<const mxArray *> &inputs) const;

private:
  using EntryPoint = void (*)(int, mxArray *[], int, const mxArray *[]);
  std::string name_;
  void *library_ = nullptr;
  EntryPoint entry_ = nullptr;
};

// A warning the deliverable raised.
struct Warning {
  std::string id;
  std::string message;
};
// The warnings of the last call, in order, whether it succeeded or failed.
const std::vector<Warning> &last_warnings();

// The interrupt test hook: in the next call, the host's interrupt flag
// (utIsInterruptPending) rises at poll number `polls` + 1 and stays up until the
// call ends; a negative count never raises it. Each call ends the request.
void request_interrupt_after(int64_t polls);
// How often the last call asked whether an interrupt is pending.
int64_t interrupt_polls();

// Blocks from mxMalloc and arrays from mxCreateDoubleMatrix not yet freed or
// handed to the caller: 0 between calls.
int64_t live_allocations();

} // namespace host
