/*
 * Tests an entry point's argument counts, the input count before the output count, and passes
 * everything else to check_and_run_call; a wrong count ends in report_input_error with the reason
 * nargin or nargout.
 */
#include "gateway/frame.h"

#include "core/planestat.h"
#include "gateway/call.h"
#include "gateway/input_checks.h"

namespace planestat::gateway {

const char *check_arity(const CallDescription &call, int output_count, int input_count) {
  if (input_count != call.input_count)
    return call.input_count_message;
  // Exactly one output is required, so a call with nargout 0 fails here too.
  if (output_count != 1)
    return call.output_count_message;
  return nullptr;
}

const char *arity_reason(const CallDescription &call, int input_count) {
  return input_count != call.input_count ? "nargin" : "nargout";
}

void run_entry_point(const CallDescription &call, int nlhs, mxArray *plhs[], int nrhs,
                     const mxArray *prhs[]) {
  if (const char *message = check_arity(call, nlhs, nrhs))
    report_input_error(call, arity_reason(call, nrhs), "%s", message);
  check_and_run_call(call, plhs, prhs);
}

} // namespace planestat::gateway
