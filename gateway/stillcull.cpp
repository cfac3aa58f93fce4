// stillcull(P, n, plane0, plane1, plane2, M, K, threshold): normal-fit flags of
// 41 x 41 windows of plane 2. Planes 0 and 1 are accepted for the common call
// form and never read.
#include "gateway/point_call.h"

using namespace planestat;
using namespace planestat::gateway;

namespace {

enum Argument { kThreshold = kPointCols + 1 };

const int kPlanesRead[] = {kPointPlane2};
const ClassifierReads kReads = {kFitWindowRadius, kPlanesRead, 1, 0};

void check(const CallInputs &inputs) {
  check_point_call(inputs, kReads);
}

void run(const CallInputs &inputs, double *flags) {
  run_point_call(inputs, kReads, kThreshold, flag_points_by_fit, flags);
}

} // namespace

PLANESTAT_FUNCTION(stillcull) = {
    FunctionFrame::named("stillcull")
        .inputs("DSUUPSSS", "points|n|plane 0|plane 1|plane 2|M|K|threshold")
        .rows_from(kPointCount)
        .cols_fixed(1)
        .count_messages("func: stillcull() requires 8 input arguments.",
                        "func: stillcull() requires 1 output argument."),
    check,
    run,
};
