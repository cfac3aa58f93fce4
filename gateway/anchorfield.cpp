// anchorfield(P0, P1, P2, M, N, weights, threshold): the three-level map of 11 x 11 windows.
#include "gateway/map_call.h"

using namespace planestat;
using namespace planestat::gateway;

PLANESTAT_FUNCTION(anchorfield) = {
    FunctionFrame::named("anchorfield")
        .inputs(kMapInputKinds, kMapInputNames)
        .rows_from(kMapRows)
        .cols_from(kMapCols)
        .count_messages("func: anchorfield() requires 7 input arguments.",
                        "func: anchorfield() requires 1 output argument."),
    check_map_call<kAnchorFieldShape>,
    run_map_call<build_anchor_map>,
};
