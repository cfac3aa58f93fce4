// A ringsample module that exports its entry point only as _mexFunction, the
// other name a host may look up: the loader must find it too.
#include "gateway/frame.h"

extern const planestat::gateway::Function ringsample_function;

extern "C" __attribute__((visibility("default"))) void
_mexFunction(int nlhs, mxArray *plhs[], int nrhs, const mxArray *prhs[]) {
  planestat::gateway::run_entry_point(ringsample_function, nlhs, plhs, nrhs, prhs);
}
