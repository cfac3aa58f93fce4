#pragma once
// Checks added after the two argument-count tests, so that a bad call ends in a
// clear error instead of a read outside an array. Each reports through the
// host's error call with an identifier "planestat:<function>:<reason>" and does
// not return when it reports.
#include <cstdint>
#include <new>

#include "core/planestat.h"
#include "gateway/frame.h"

namespace planestat::gateway {

// Data input `input` must hold at least `needed` doubles; `why` says what needs them.
void require_values(const CallInputs &inputs, int input, int64_t needed, const char *why);

// The point count of scalar input `count_input` must be at least 1 and its point
// list (data input `points_input`) must hold 2 values per point.
void require_point_list(const CallInputs &inputs, int points_input, int count_input);

// Reports a pixel the worker found without a histogram bin; plane p is input
// first_plane_input + p.
void report_bad_pixel(const CallInputs &inputs, const BadPixel &bad, int first_plane_input);

// The image plane in input `input` as the core reads it: a double or uint8
// array as it is, any other class through its doubles (see run_entry_point).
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

// The point list in data input `points_input` with to_index(count_input) points
// (none when that is below 1).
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
    report_input_error(*inputs.frame, "outOfMemory", "not enough memory for this call");
  if (outcome == kInterrupted)
    report_input_error(*inputs.frame, "interrupted", "interrupted");
}

} // namespace planestat::gateway
