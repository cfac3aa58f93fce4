// rimvane(E, n, threshold): edge-element vectors sorted by direction into 360
// one-degree bins, one vector returned per bin.
#include <cstdio>

#include "core/planestat.h"
#include "gateway/frame.h"
#include "gateway/input_checks.h"

using namespace planestat;
using namespace planestat::gateway;

namespace {

enum Argument { kEdgels = 1, kCount, kThreshold };

// Input 1 must hold the 2n values the worker reads. A non-positive (or NaN)
// count reads nothing and needs nothing.
void check(const CallInputs &inputs) {
  const int32_t n = inputs.truncated(kCount);
  if (n < 1)
    return;
  char why[64];
  std::snprintf(why, sizeof why, "the count %d in input 2", n);
  require_values(inputs, kEdgels, 2 * static_cast<int64_t>(n), why);
  warn_about_point_shape(inputs, kEdgels, kCount);
}

void run(const CallInputs &inputs, double *table) {
  const Points edgels = read_points(inputs, kEdgels, kCount);
  run_core(inputs, [&] {
    bin_edgel_directions(edgels, inputs.value(kThreshold), table, host_execution());
  });
}

} // namespace

PLANESTAT_FUNCTION(rimvane) = {
    FunctionFrame::named("rimvane")
        .inputs("DSS", "edge-element vectors|n|threshold")
        .rows_fixed(360)
        .cols_fixed(2)
        .count_messages("func: rimvane() requires 3 input arguments.",
                        "func: rimvane() requires 1 output arguments."),
    check,
    run,
};
