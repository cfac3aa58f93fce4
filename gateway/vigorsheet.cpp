// vigorsheet(P0, P1, P2, M, N, weights, threshold): the score map of 11 x 11 windows.
#include "gateway/map_call.h"

using namespace planestat;
using namespace planestat::gateway;

PLANESTAT_FUNCTION(vigorsheet) = {
    {"vigorsheet", 7, kMapInputKinds, kMapInputNames, kMapRows, 0, kMapCols, 0,
     "func: vigorsheet() requires 7 input arguments.",
     "func: vigorsheet() requires 1 output argument."},
    check_map_call<kVigorSheetShape>,
    run_map_call<build_vigor_score_map>,
};
