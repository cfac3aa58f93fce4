#pragma once
// Any call, once its argument counts are right, checked and run from its row
// of the core's table: the input classes, the inputs read into the core's
// types, the added checks, the output of the shape the core gives, the worker.
// Called by gateway/frame.cpp; calls only gateway/input_checks.h and the core.
#include "core/planestat.h"
#include "gateway/input_checks.h"
#include "mex.h"

namespace planestat::gateway {

// The sizes the call's real-number inputs give, as the core reads them: the
// planes' rows and columns (to_index of M and N, or M and K) and each point
// list's count (point_count of its n). Nothing else is read; the output's
// shape is the core's output_shape of these.
CallArguments read_sizes(const CallInputs &inputs);

// Everything after the argument counts: input classes, the call's checks,
// output creation (plhs[0]), the worker. Every error goes through the host's
// error call, which does not return.
void check_and_run_call(const CallDescription &call, mxArray *plhs[], const mxArray *const prhs[]);

} // namespace planestat::gateway
