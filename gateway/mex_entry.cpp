// The exported entry point of one function. This file is compiled once per
// function with PLANESTAT_FUNCTION_NAME naming it (e.g. anchorfield, whose
// declaration is in gateway/anchorfield.cpp).
#include "gateway/frame.h"

#ifndef PLANESTAT_FUNCTION_NAME
#error "compile with -DPLANESTAT_FUNCTION_NAME=<name>"
#endif

#define PLANESTAT_DECLARATION_OF(fn) PLANESTAT_DECLARATION_OF_(fn)
#define PLANESTAT_DECLARATION_OF_(fn) fn##_function

extern const planestat::gateway::Function PLANESTAT_DECLARATION_OF(PLANESTAT_FUNCTION_NAME);

extern "C" __attribute__((visibility("default"))) void
mexFunction(int nlhs, mxArray *plhs[], int nrhs, const mxArray *prhs[]) {
  planestat::gateway::run_entry_point(PLANESTAT_DECLARATION_OF(PLANESTAT_FUNCTION_NAME), nlhs, plhs,
                                      nrhs, prhs);
}
