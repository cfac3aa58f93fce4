#pragma once
// The entry-point frame shared by the eight functions. Each function's adapter
// (gateway/<name>.cpp) declares one Function: its frame row (name, input
// kinds, output shape, the two count messages), its added input checks and the
// adapter that reads the inputs into the core's types and calls its worker.
// gateway/mex_entry.cpp exports that one declaration as mexFunction.
#include <cstdint>

#include "core/to_index.h"
#include "mex.h"

namespace planestat::gateway {

// How the frame reads an input.
enum InputKind : char {
  kData = 'D',       // an array of doubles; checked to be real, full and double
  kPlane = 'P',      // an image plane: a real, full double or uint8 array
  kScalar = 'S',     // one real number, read as a double (mxGetScalar)
  kUnreadData = 'U', // an array the function never reads, accepted unchecked
};

constexpr int kMaxInputs = 9;

struct FunctionFrame {
  const char *name;
  int input_count;
  const char *input_kinds; // one InputKind letter per input, in call order
  const char *input_names; // what each input is, '|'-separated, for error messages
  int rows_from_input;     // 1-based scalar input whose to_index gives the rows; 0: fixed_rows
  int fixed_rows;
  int cols_from_input; // likewise for the columns; 0: fixed_cols
  int fixed_cols;
  const char *input_count_message;
  const char *output_count_message;
};

// The inputs of one call, after the count and class checks. Inputs are numbered
// from 1 in call order, as every message names them.
struct CallInputs {
  const FunctionFrame *frame;
  const mxArray *const *handles;
  double scalar[kMaxInputs]; // the value of every scalar input

  const mxArray *handle(int input) const { return handles[input - 1]; }
  double value(int input) const { return scalar[input - 1]; }
  int32_t index(int input) const { return to_index(scalar[input - 1]); }
  const double *doubles(int input) const { return mxGetPr(handle(input)); }
  int64_t element_count(int input) const {
    return static_cast<int64_t>(mxGetNumberOfElements(handle(input)));
  }
};

// Checks a function adds after the count and class tests: sizes against the
// arrays really passed, point counts. Reports through report_input_error.
using InputCheck = void (*)(const CallInputs &inputs);
// Reads the inputs into the core's types, calls the worker, writes the output
// (already created with the frame's shape).
using Adapter = void (*)(const CallInputs &inputs, double *output);

struct Function {
  FunctionFrame frame;
  InputCheck check; // may be nullptr
  Adapter run;
};

// The two argument-count tests of every entry point. Returns the message to
// report, or nullptr when the counts are right. The output count is looked at
// only when the input count is right.
const char *check_arity(const FunctionFrame &frame, int output_count, int input_count);

// Output rows and columns of a call: to_index of the named inputs or the fixed
// numbers; a negative or NaN size gives an empty dimension.
void output_shape(const FunctionFrame &frame, const CallInputs &inputs, int64_t *rows,
                  int64_t *cols);

// The whole entry point: counts, input classes, added checks, output creation,
// adapter. Every error goes through the host's error call, which does not return.
void run_entry_point(const Function &function, int nlhs, mxArray *plhs[], int nrhs,
                     const mxArray *prhs[]);

} // namespace planestat::gateway

// Declares the function `fn` for the entry point: gateway/<fn>.cpp holds
//   PLANESTAT_FUNCTION(fn) = {{"fn", ...frame row...}, check, adapter};
#define PLANESTAT_FUNCTION(fn)                                                                     \
  extern const planestat::gateway::Function fn##_function;                                         \
  const planestat::gateway::Function fn##_function
