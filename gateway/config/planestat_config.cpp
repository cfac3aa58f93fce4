// planestat_config: what this Octave (or MATLAB) process runs, from the same
// report as Python's planestat.config(). With no output it prints the facts;
// with one it returns them as a struct. Not one of the eight functions: it
// takes no image, so it builds its struct with the mx* calls directly.
#include <mex.h>

#include <string>
#include <vector>

#include "core/runtime_config.h"

// The version comes as a bare token (-DPLANESTAT_VERSION=0.1.0): mkoctfile
// drops the quotes of a string definition, so it is made a string here.
#define PLANESTAT_TEXT_(token) #token
#define PLANESTAT_TEXT(token) PLANESTAT_TEXT_(token)
#ifdef PLANESTAT_VERSION
#define PLANESTAT_VERSION_TEXT PLANESTAT_TEXT(PLANESTAT_VERSION)
#else
#define PLANESTAT_VERSION_TEXT "unknown"
#endif

namespace {

std::string joined(const std::vector<std::string> &names) {
  std::string text;
  for (const std::string &name : names)
    text += (text.empty() ? "" : ", ") + name;
  return text;
}

mxArray *string_cells(const std::vector<std::string> &names) {
  const auto count = static_cast<mwSize>(names.size());
  mxArray *cells = mxCreateCellMatrix(1, count);
  for (mwIndex i = 0; i < count; ++i)
    mxSetCell(cells, i, mxCreateString(names[static_cast<size_t>(i)].c_str()));
  return cells;
}

mxArray *config_struct(const planestat::RuntimeConfig &config) {
  const char *fields[] = {"version",        "simd_target", "simd_compiled",
                          "simd_supported", "exp_form",    "exp_reason",
                          "c_library",      "threads",     "threads_source"};
  mxArray *facts = mxCreateStructMatrix(1, 1, sizeof fields / sizeof fields[0], fields);
  mxSetField(facts, 0, "version", mxCreateString(PLANESTAT_VERSION_TEXT));
  mxSetField(facts, 0, "simd_target", mxCreateString(config.simd_target.c_str()));
  mxSetField(facts, 0, "simd_compiled", string_cells(config.simd_compiled));
  mxSetField(facts, 0, "simd_supported", string_cells(config.simd_supported));
  mxSetField(facts, 0, "exp_form", mxCreateString(config.exp_form.c_str()));
  mxSetField(facts, 0, "exp_reason", mxCreateString(config.exp_reason.c_str()));
  mxSetField(facts, 0, "c_library", mxCreateString(config.c_library.c_str()));
  mxSetField(facts, 0, "threads", mxCreateDoubleScalar(config.threads));
  mxSetField(facts, 0, "threads_source", mxCreateString(config.threads_source.c_str()));
  return facts;
}

void print_config(const planestat::RuntimeConfig &config) {
  mexPrintf("planestat %s\n", PLANESTAT_VERSION_TEXT);
  mexPrintf("SIMD target:        %s\n", config.simd_target.c_str());
  mexPrintf("  compiled:         %s\n", joined(config.simd_compiled).c_str());
  mexPrintf("  this CPU runs:    %s\n", joined(config.simd_supported).c_str());
  mexPrintf("exp form:           %s\n", config.exp_form.c_str());
  mexPrintf("  why:              %s\n", config.exp_reason.c_str());
  mexPrintf("C library:          %s\n", config.c_library.c_str());
  mexPrintf("default threads:    %d\n", config.threads);
  mexPrintf("  from:             %s\n", config.threads_source.c_str());
}

} // namespace

extern "C" __attribute__((visibility("default"))) void
mexFunction(int nlhs, mxArray *plhs[], int nrhs, const mxArray * /*prhs*/[]) {
  if (nrhs != 0)
    mexErrMsgIdAndTxt("planestat:planestat_config:tooManyInputs",
                      "planestat_config: takes no input arguments");
  if (nlhs > 1)
    mexErrMsgIdAndTxt("planestat:planestat_config:tooManyOutputs",
                      "planestat_config: returns at most one output");
  const planestat::RuntimeConfig config = planestat::runtime_config();
  if (nlhs == 0)
    print_config(config);
  else
    plhs[0] = config_struct(config);
}
