// vigorfield(P0, P1, P2, M, N, weights, threshold): the map of 7 x 7 windows.
#include "gateway/map_call.h"

using namespace planestat;
using namespace planestat::gateway;

PLANESTAT_FUNCTION(vigorfield) = {
    FunctionFrame::named("vigorfield")
        .inputs(kMapInputKinds, kMapInputNames)
        .rows_from(kMapRows)
        .cols_from(kMapCols)
        .count_messages("func: vigorfield() requires 7 input arguments.",
                        "func: vigorfield() requires 1 output argument."),
    check_map_call<kVigorFieldShape>,
    run_map_call<build_vigor_map>,
};
