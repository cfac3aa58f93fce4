// driftgauge(A, na, B, nb): how far apart two contours lie, as one number.
#include "core/planestat.h"
#include "gateway/frame.h"
#include "gateway/input_checks.h"

using namespace planestat;
using namespace planestat::gateway;

namespace {

// Input numbers are 1-based, as require_point_list and read_points take them: the first list is
// input 1 and its count input 2, the second list input 3 and its count input 4.
enum Argument { kFirst = 1, kFirstCount, kSecond, kSecondCount };

// Both lists are checked before either one warns, so a second list that is too short ends the call
// before any shape warning about the first is printed.
void check(const CallInputs &inputs) {
  require_point_list(inputs, kFirst, kFirstCount);
  require_point_list(inputs, kSecond, kSecondCount);
  warn_about_point_shape(inputs, kFirst, kFirstCount);
  warn_about_point_shape(inputs, kSecond, kSecondCount);
}

void run(const CallInputs &inputs, double *gap) {
  const Points first = read_points(inputs, kFirst, kFirstCount);
  const Points second = read_points(inputs, kSecond, kSecondCount);
  // Only contour_gap runs inside run_core; the lists are read before it, and the one result goes
  // through gap into the 1 x 1 output.
  run_core(inputs, [&] { *gap = contour_gap(first, second, host_execution()); });
}

} // namespace

PLANESTAT_FUNCTION(driftgauge) = {
    FunctionFrame::named("driftgauge")
        .inputs("DSDS", "first contour|its n|second contour|its n")
        .rows_fixed(1)
        .cols_fixed(1)
        .count_messages("func: driftgauge() requires 4 input arguments.",
                        "func: driftgauge() requires 1 output arguments."),
    check,
    run,
};
