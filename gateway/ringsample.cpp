// ringsample(P, n): the 360x2 table of the contour points nearest to each whole
// degree, seen from the origin.
#include "core/planestat.h"
#include "gateway/frame.h"
#include "gateway/input_checks.h"

using namespace planestat;
using namespace planestat::gateway;

namespace {

enum Argument { kContour = 1, kCount };

void check(const CallInputs &inputs) {
  require_point_list(inputs, kContour, kCount);
  warn_about_point_shape(inputs, kContour, kCount);
}

void run(const CallInputs &inputs, double *table) {
  const Points contour = read_points(inputs, kContour, kCount);
  run_core(inputs, [&] { resample_by_direction(contour, table, host_execution()); });
}

} // namespace

PLANESTAT_FUNCTION(ringsample) = {
    FunctionFrame::named("ringsample")
        .inputs("DS", "contour points|n")
        .rows_fixed(360)
        .cols_fixed(2)
        .count_messages("func: ringsample() requires 2 input arguments.",
                        "func: ringsample() requires 1 output arguments."),
    check,
    run,
};
