#pragma once
// The entry point of the eight functions. Each function is its row of the
// core's table of calls (core/planestat.h), which gives its name, its inputs,
// its output's shape and its two count messages. gateway/mex_entry.cpp,
// compiled once per function, runs the entry point of the row it names; the
// argument counts are tested here, and the rest of the call in gateway/call.cpp.
#include "core/planestat.h"
#include "mex.h"

namespace planestat::gateway {

// The two argument-count tests of every entry point. Returns the message to
// report, or nullptr when the counts are right. The output count is looked at
// only when the input count is right.
const char *check_arity(const CallDescription &call, int output_count, int input_count);
// The reason of check_arity's message: "nargin" or "nargout" (identifiers
// planestat:<fn>:nargin and planestat:<fn>:nargout).
const char *arity_reason(const CallDescription &call, int input_count);

// The whole entry point: counts first, then the call (check_and_run_call).
// Every error goes through the host's error call, which does not return.
void run_entry_point(const CallDescription &call, int nlhs, mxArray *plhs[], int nrhs,
                     const mxArray *prhs[]);

} // namespace planestat::gateway
