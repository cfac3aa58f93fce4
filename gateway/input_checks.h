#pragma once
// The lowest layer of the gateway: one call's inputs as the host passed them,
// the error every check reports through, and the checks of single inputs (their
// classes, their sizes, the warnings about likely mistakes). Each check reports
// through the host's error call with an identifier "planestat:<function>:<reason>"
// and does not return when it reports. Nothing here calls into gateway/call.cpp
// or gateway/frame.cpp.
#include <cstdint>
#include <new>

#include "core/planestat.h"
#include "mex.h"

namespace planestat::gateway {

// The inputs of one call, after the count and class checks. Inputs are numbered
// from 1 in call order, as every message names them.
struct CallInputs {
  const CallDescription *call;
  const mxArray *const *handles;
  double scalar[kMaxCallInputs]; // the value of every real-number input
  Plane plane[kMaxCallInputs];   // every plane input the class check admits, as the core reads it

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
[[noreturn]] void report_input_error(const CallDescription &call, const char *reason,
                                     const char *format, ...) __attribute__((format(printf, 3, 4)));

// The name of input `input` (1-based) as the table of calls gives it, e.g. "plane 2".
const char *input_name(const CallDescription &call, int input, char (&buffer)[64]);

// The host class an input of this kind must have (the letters name them in tests).
enum class RequiredClass : char {
  DoubleArray = 'D',  // real, full and double
  NumericArray = 'P', // an image plane: real, full, of any numeric class or logical
  RealNumber = 'S',   // one real number, read as a double (mxGetScalar)
  Unchecked = 'U',    // a plane the call never reads, accepted as it is
};
RequiredClass required_class(InputKind kind);

// Every input against the class its kind requires, in call order: done before
// anything is read through a data pointer.
void check_input_classes(const CallDescription &call, const mxArray *const prhs[]);

// Data input `input` must hold at least `needed` doubles; `why` says what needs them.
void require_values(const CallInputs &inputs, int input, int64_t needed, const char *why);

// The point count of scalar input `count_input` must be at least 1 and its point
// list (data input `points_input`) must hold 2 values per point.
void require_point_list(const CallInputs &inputs, int points_input, int count_input);

// Reports a pixel the worker found without a histogram bin; plane p is input
// first_plane_input + p.
void report_bad_pixel(const CallInputs &inputs, const BadPixel &bad, int first_plane_input);

// The image plane in input `input` as the core reads it: a double or uint8
// array as it is, any other class through its doubles (see PlaneCopies in
// gateway/call.cpp).
Plane read_plane(const CallInputs &inputs, int input);

// Warnings (never errors: these calls have defined results) about planes that
// look passed by mistake, each with an identifier the caller can switch off.
// Plane p is input first_plane_input + p; only the planes in `planes` are
// looked at. rows x cols is the plane size the call asks for (M and N, or M
// and K).
//  planestat:<fn>:planeShape    a plane of other rows or columns that holds
//                               rows*cols values or more (M and N swapped, say)
//  planestat:<fn>:planeNotMatrix a plane with a third dimension (a whole
//                               colour image passed as each plane)
void warn_about_plane_shapes(const CallInputs &inputs, const int *planes, int plane_count,
                             int first_plane_input, int64_t rows, int64_t cols);

// planestat:<fn>:pointsShape, for a point list of 2 rows and n columns with
// n > 2 (n from scalar input `count_input`): n points passed as a 2 x n array
// instead of n x 2. Its values are still read as an n x 2 list.
void warn_about_point_shape(const CallInputs &inputs, int points_input, int count_input);

// planestat:<fn>:valuesScaled, for planes whose pixels the call reads look
// scaled to 0..1 (see values_look_scaled): planes[k] are the plane numbers,
// input first_plane_input + planes[k] each.
void report_scaled_values(const CallInputs &inputs, const int *planes, int plane_count,
                          int first_plane_input);

// The first three values of data input `input` (zeros when it holds fewer).
Weights read_weights(const CallInputs &inputs, int input);

// The number of points scalar input `count_input` gives a list: to_index of
// it, or 0 when that is below 1.
int64_t point_count(const CallInputs &inputs, int count_input);

// The point list in data input `points_input` with point_count(count_input)
// points (none, and no data pointer, when that is 0).
Points read_points(const CallInputs &inputs, int points_input, int count_input);

// How the core runs for a call from the host: the fast path, on the threads
// PLANESTAT_THREADS or the machine allows, stopping at the host's interrupt.
Execution host_execution();

// Runs a core call; memory it cannot have comes back as this function's
// "outOfMemory" error, never as a crash, and a call the user interrupted
// (Ctrl-C) as its "interrupted" error, once the core has freed what it took.
template <typename CoreCall> void run_core(const CallInputs &inputs, CoreCall &&call) {
  enum { kDone, kOutOfMemory, kInterrupted } outcome = kDone;
  try {
    call();
  } catch (const std::bad_alloc &) {
    outcome = kOutOfMemory;
  } catch (const Interrupted &) {
    outcome = kInterrupted;
  }
  if (outcome == kOutOfMemory)
    report_input_error(*inputs.call, "outOfMemory", "not enough memory for this call");
  if (outcome == kInterrupted)
    report_input_error(*inputs.call, "interrupted", "interrupted");
}

} // namespace planestat::gateway
