// Every row of the call table on the row harness's own cases
// (tests/unit/row_inputs.h: every pixel class, the sizes about each window,
// the point lists), one iteration running all of them through run_call: the
// literal path, the fast path on one thread and on three, on each SIMD target
// the CPU runs. Registered from the table, so a new row is timed with no line
// here changed. Named <row>/harness_<target>/literal|fast|fast_threads:3 for
// scripts/bench.sh, which prints literal/fast per row and target.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "core/planestat.h"
#include "hwy/targets.h"
#include "tests/unit/row_inputs.h"

using namespace planestat;
using namespace planestat::row_inputs;

namespace {

void run_row(benchmark::State &state, const CallDescription *row, int64_t target,
             Execution execution) {
  std::vector<RowCall> calls;
  for (PixelClass pixel_class : pixel_classes(*row))
    for (RowCall &call : row_calls(*row, pixel_class))
      calls.push_back(std::move(call));
  int64_t largest = 0;
  for (const RowCall &call : calls)
    largest = std::max(largest, output_size(*row, call.arguments));
  std::vector<double> output(static_cast<size_t>(largest) + 1);
  hwy::SetSupportedTargetsForTest(target);
  for (auto _ : state)
    for (const RowCall &call : calls) {
      benchmark::DoNotOptimize(run_call(*row, call.arguments, output.data(), execution));
      benchmark::ClobberMemory();
    }
  hwy::SetSupportedTargetsForTest(0);
  state.counters["calls"] = static_cast<double>(calls.size());
}

const bool registered = [] {
  const struct {
    const char *name;
    Execution execution;
  } paths[] = {{"literal", {Path::Literal, 1}},
               {"fast", {Path::Fast, 1}},
               {"fast_threads:3", {Path::Fast, 3}}};
  for (const CallDescription &row : call_table())
    for (int64_t target : hwy::SupportedAndGeneratedTargets())
      for (const auto &path : paths) {
        const std::string name =
            std::string(row.name) + "/harness_" + hwy::TargetName(target) + "/" + path.name;
        benchmark::RegisterBenchmark(
            name.c_str(), [row = &row, target, execution = path.execution](
                              benchmark::State &state) { run_row(state, row, target, execution); })
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
      }
  return true;
}();

} // namespace
