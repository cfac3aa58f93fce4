#pragma once
// The entry-point frame of the eight functions. Each function's frame row
// comes from the core's table of calls (core/planestat.h): its name, the
// classes its inputs must have, its output's shape and its two count
// messages. gateway/mex_entry.cpp, compiled once per function, runs the frame
// of the function it names; gateway/call.cpp checks and runs any call from its
// row.
#include <cstdint>

#include "core/planestat.h"
#include "mex.h"

namespace planestat::gateway {

// The class an input must have.
enum InputClass : char {
  kData = 'D',       // an array of doubles; checked to be real, full and double
  kPlane = 'P',      // an image plane: a real, full numeric or logical array
  kScalar = 'S',     // one real number, read as a double (mxGetScalar)
  kUnreadData = 'U', // an array the function never reads, accepted unchecked
};

constexpr int kMaxInputs = kMaxCallInputs;

// One dimension of the output: to_index of a scalar input (numbered from 1),
// or a fixed size.
struct OutputDimension {
  int from_input; // 0: `fixed`
  int fixed;
};

// A function's frame row, read from its row of the core's table.
struct FunctionFrame {
  const CallDescription *call = nullptr;
  const char *name = nullptr;
  int input_count = 0;
  char input_classes[kMaxInputs + 1] = {}; // one InputClass letter per input, in call order
  OutputDimension rows = {0, 0};           // the output is rows x cols
  OutputDimension cols = {0, 0};
  const char *input_count_message = nullptr;
  const char *output_count_message = nullptr;
};

// The frame row of a call of the core's table.
FunctionFrame frame_of(const CallDescription &call);
// The frame row of the function of that name; nullptr for none.
const FunctionFrame *find_frame(const char *name);

// The inputs of one call, after the count and class checks. Inputs are numbered
// from 1 in call order, as every message names them.
struct CallInputs {
  const FunctionFrame *frame;
  const mxArray *const *handles;
  double scalar[kMaxInputs]; // the value of every scalar input
  Plane plane[kMaxInputs];   // every plane input, as the core reads it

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

// Reports an input error of the call through the host, with the identifier
// planestat:<function>:<reason>; does not return.
[[noreturn]] void report_input_error(const FunctionFrame &frame, const char *reason,
                                     const char *format, ...) __attribute__((format(printf, 3, 4)));

// The name of input `input` (1-based) as the table of calls gives it, e.g. "plane 2".
const char *input_name(const FunctionFrame &frame, int input, char (&buffer)[64]);

// The two argument-count tests of every entry point. Returns the message to
// report, or nullptr when the counts are right. The output count is looked at
// only when the input count is right.
const char *check_arity(const FunctionFrame &frame, int output_count, int input_count);
// The reason of check_arity's message: "nargin" or "nargout" (identifiers
// planestat:<fn>:nargin and planestat:<fn>:nargout).
const char *arity_reason(const FunctionFrame &frame, int input_count);

// Output rows and columns of a call: to_index of the named inputs or the fixed
// numbers; a negative or NaN size gives an empty dimension.
void output_shape(const FunctionFrame &frame, const CallInputs &inputs, int64_t *rows,
                  int64_t *cols);

// The whole entry point: counts, input classes, the call's checks, output
// creation, the worker. Every error goes through the host's error call, which
// does not return.
void run_entry_point(const FunctionFrame &frame, int nlhs, mxArray *plhs[], int nrhs,
                     const mxArray *prhs[]);

// The checks after the count and class tests (gateway/call.cpp): sizes against
// the arrays really passed, point counts, warnings about likely mistakes.
void check_inputs(const CallInputs &inputs);
// Reads the inputs into the core's types, calls the worker, writes the output
// (already created with the frame's shape).
void run_worker(const CallInputs &inputs, double *output);

} // namespace planestat::gateway
