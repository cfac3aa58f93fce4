// A module that misbehaves on request (see host_probe.h): the host must notice.
#include <utility>

#include "mex.h"
#include "tests/host/modules/host_probe.h"

namespace {

unsigned char *real_bytes(const mxArray *array) {
  return static_cast<unsigned char *>(mxGetData(array));
}

mxArray *element_count(const mxArray *array) {
  mxArray *out = mxCreateDoubleMatrix(1, 1, mxREAL);
  mxGetPr(out)[0] = static_cast<double>(mxGetNumberOfElements(array));
  return out;
}

} // namespace

// The first input picks a probe mode and the last input is the target; the modes that break out of
// the switch return the target's element count, ReturnInput hands back the target itself and
// ReadNonDoubleAsPr returns its first element read as a double.
extern "C" __attribute__((visibility("default"))) void mexFunction(int, mxArray *plhs[], int nrhs,
                                                                   const mxArray *prhs[]) {
  // Both a mode and a target are needed, so fewer than two inputs is a usage error.
  if (nrhs < 2)
    mexErrMsgIdAndTxt("probe:usage", "host_probe(mode, ..., target)");
  const mxArray *target = prhs[nrhs - 1];
  // Size of the target's real data in bytes, from element count times element size.
  const size_t bytes = mxGetNumberOfElements(target) * mxGetElementSize(target);
  switch (static_cast<ProbeMode>(static_cast<int>(mxGetScalar(prhs[0])))) {
  case ProbeMode::Echo:
    break;
  case ProbeMode::WriteLastByte:
    real_bytes(target)[bytes - 1] += 1;
    break;
  case ProbeMode::WriteImaginary:
    mxGetPi(target)[0] = -mxGetPi(target)[0];
    break;
  case ProbeMode::WriteDimensions: {
    // Casting away const swaps the first two dimensions in the host's own array header.
    mwSize *dims = const_cast<mwSize *>(mxGetDimensions(target));
    std::swap(dims[0], dims[1]);
    break;
  }
  case ProbeMode::WriteThenFail:
    real_bytes(target)[0] ^= 1;
    // mexErrMsgIdAndTxt does not return, so the break below is never reached.
    mexErrMsgIdAndTxt("probe:failed", "failed after writing");
    break;
  case ProbeMode::Warn:
    mexWarnMsgIdAndTxt("probe:first", "value %d", 7);
    mexWarnMsgIdAndTxt("probe:second", "%s", "two");
    break;
  case ProbeMode::WarnThenFail:
    mexWarnMsgIdAndTxt("probe:before", "about to fail");
    mexErrMsgIdAndTxt("probe:failed", "failed after a warning");
    break;
  case ProbeMode::ReturnInput:
    plhs[0] = const_cast<mxArray *>(target);
    return;
  case ProbeMode::ReadNonDoubleAsPr:
    plhs[0] = mxCreateDoubleMatrix(1, 1, mxREAL);
    mxGetPr(plhs[0])[0] = mxGetPr(target)[0];
    return;
  }
  plhs[0] = element_count(target);
}
