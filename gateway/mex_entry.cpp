// The exported entry point of one function. This file is compiled once per
// function with PLANESTAT_FUNCTION_NAME naming it (e.g. anchorfield); the
// function's row of the core's table of calls says the rest.
#include "core/planestat.h"
#include "gateway/frame.h"

#ifndef PLANESTAT_FUNCTION_NAME
#error "compile with -DPLANESTAT_FUNCTION_NAME=<name>"
#endif

#define PLANESTAT_NAME_TEXT(fn) PLANESTAT_NAME_TEXT_(fn)
#define PLANESTAT_NAME_TEXT_(fn) #fn

extern "C" __attribute__((visibility("default"))) void
mexFunction(int nlhs, mxArray *plhs[], int nrhs, const mxArray *prhs[]) {
  static const planestat::CallDescription *const call =
      planestat::find_call(PLANESTAT_NAME_TEXT(PLANESTAT_FUNCTION_NAME));
  if (call == nullptr) // a build that names a function the core does not have
    mexErrMsgIdAndTxt("planestat:noSuchFunction", "planestat has no function %s",
                      PLANESTAT_NAME_TEXT(PLANESTAT_FUNCTION_NAME));
  planestat::gateway::run_entry_point(*call, nlhs, plhs, nrhs, prhs);
}
