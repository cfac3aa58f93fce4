// moodcull(P, n, plane0, plane1, plane2, M, K, w, threshold): similarity flags
// of 21 x 21 windows of the three planes.
#include "gateway/point_call.h"

using namespace planestat;
using namespace planestat::gateway;

namespace {

enum Argument { kWeights = kPointCols + 1, kThreshold };

const int kPlanesRead[] = {kPointPlane0, kPointPlane1, kPointPlane2};
const ClassifierReads kReads = {kSimilarityWindowRadius, kPlanesRead, 3, kWeights};

void check(const CallInputs &inputs) {
  check_point_call(inputs, kReads);
}

void run(const CallInputs &inputs, double *flags) {
  run_point_call(inputs, kReads, kThreshold, flag_points_by_similarity, flags);
}

} // namespace

PLANESTAT_FUNCTION(moodcull) = {
    FunctionFrame::named("moodcull")
        .inputs("DSPPPSSDS", "points|n|plane 0|plane 1|plane 2|M|K|weights|threshold")
        .rows_from(kPointCount)
        .cols_fixed(1)
        .count_messages("func: moodcull() requires 9 input arguments.",
                        "func: moodcull() requires 1 output argument."),
    check,
    run,
};
