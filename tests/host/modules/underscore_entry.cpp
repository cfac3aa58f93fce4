// A ringsample module that exports its entry point only as _mexFunction, the
// other name a host may look up: the loader must find it too.
#include "gateway/frame.h"

extern "C" __attribute__((visibility("default"))) void
_mexFunction(int nlhs, mxArray *plhs[], int nrhs, const mxArray *prhs[]) {
  planestat::gateway::run_entry_point(*planestat::find_call("ringsample"), nlhs, plhs, nrhs, prhs);
}
