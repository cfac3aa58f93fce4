#pragma once
// The entry-point frame shared by the eight functions. Each function's adapter
// (gateway/<name>.cpp) declares one Function: its frame row (name, input
// kinds, output shape, the two count messages), its added input checks and the
// adapter that reads the inputs into the core's types and calls its worker.
// gateway/mex_entry.cpp exports that one declaration as mexFunction.
#include <cstdint>

#include "core/planestat.h"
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

// One dimension of the output: to_index of a scalar input (numbered from 1),
// or a fixed size.
struct OutputDimension {
  int from_input; // 0: `fixed`
  int fixed;
};

// A function's frame row. Each row is written through the builder below, so
// that it reads by name:
//   FunctionFrame::named("rimvane")
//       .inputs("DSS", "edge-element vectors|n|threshold")
//       .rows_fixed(360).cols_fixed(2)
//       .count_messages("func: rimvane() requires 3 ...", "func: ... 1 output arguments.")
struct FunctionFrame {
  const char *name = nullptr;
  int input_count = 0;
  const char *input_kinds = "";  // one InputKind letter per input, in call order
  const char *input_names = "";  // what each input is, '|'-separated, for error messages
  OutputDimension rows = {0, 0}; // the output is rows x cols
  OutputDimension cols = {0, 0};
  const char *input_count_message = nullptr;
  const char *output_count_message = nullptr;

  static constexpr FunctionFrame named(const char *name) {
    FunctionFrame frame;
    frame.name = name;
    return frame;
  }
  constexpr FunctionFrame inputs(const char *kinds, const char *names) const {
    FunctionFrame frame = *this;
    frame.input_kinds = kinds;
    frame.input_names = names;
    frame.input_count = 0;
    while (kinds[frame.input_count] != '\0')
      ++frame.input_count;
    return frame;
  }
  constexpr FunctionFrame rows_from(int input) const { return with_rows({input, 0}); }
  constexpr FunctionFrame rows_fixed(int size) const { return with_rows({0, size}); }
  constexpr FunctionFrame cols_from(int input) const { return with_cols({input, 0}); }
  constexpr FunctionFrame cols_fixed(int size) const { return with_cols({0, size}); }
  // The two count messages of check_arity, exactly as reported.
  constexpr FunctionFrame count_messages(const char *wrong_inputs,
                                         const char *wrong_outputs) const {
    FunctionFrame frame = *this;
    frame.input_count_message = wrong_inputs;
    frame.output_count_message = wrong_outputs;
    return frame;
  }

private:
  constexpr FunctionFrame with_rows(OutputDimension dimension) const {
    FunctionFrame frame = *this;
    frame.rows = dimension;
    return frame;
  }
  constexpr FunctionFrame with_cols(OutputDimension dimension) const {
    FunctionFrame frame = *this;
    frame.cols = dimension;
    return frame;
  }
};

// The inputs of one call, after the count and class checks. Inputs are numbered
// from 1 in call order, as every message names them.
struct CallInputs {
  const FunctionFrame *frame;
  const mxArray *const *handles;
  double scalar[kMaxInputs]; // the value of every scalar input

  const mxArray *handle(int input) const { return handles[input - 1]; }
  double value(int input) const { return scalar[input - 1]; }
  // The scalar truncated by to_index: toward zero into int32, saturated, NaN
  // giving 0. A size or count as the workers read it, not checked for range.
  int32_t truncated(int input) const { return to_index(scalar[input - 1]); }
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
//   PLANESTAT_FUNCTION(fn) = {FunctionFrame::named("fn")...frame row..., check, adapter};
#define PLANESTAT_FUNCTION(fn)                                                                     \
  extern const planestat::gateway::Function fn##_function;                                         \
  const planestat::gateway::Function fn##_function
