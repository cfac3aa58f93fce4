// vigorsheet(P0, P1, P2, M, N, weights, threshold): the score map of 11 x 11 windows.
#include "gateway/map_call.h"

using namespace planestat;
using namespace planestat::gateway;

PLANESTAT_FUNCTION(vigorsheet) = {
    FunctionFrame::named("vigorsheet")
        .inputs(kMapInputKinds, kMapInputNames)
        .rows_from(kMapRows)
        .cols_from(kMapCols)
        .count_messages("func: vigorsheet() requires 7 input arguments.",
                        "func: vigorsheet() requires 1 output argument."),
    check_map_call<kVigorSheetShape>,
    run_map_call<build_vigor_score_map>,
};
