// What the exponential's load-time check costs, once per process and SIMD
// target at the first exponential:
//   exp/loadcheck/fused    the comparison of the fused form with the C
//                          library on every check input (the check's work
//                          when the library runs that form)
//   exp/loadcheck/library  the library's exp alone on the same inputs, for scale
// Items are check inputs.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "core/exponential/exp_lanes.h"

using namespace planestat;

namespace {

void fused_on_best_target(const double *x, double *y, size_t n) {
  exp_array_by(ExpBuild::Fused, x, y, n);
}

void BM_CheckFusedForm(benchmark::State &state) {
  const size_t n = exp_check_inputs().size();
  for (auto _ : state)
    benchmark::DoNotOptimize(matches_library_on_checks(&fused_on_best_target));
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * n));
  state.counters["inputs"] = static_cast<double>(n);
}
BENCHMARK(BM_CheckFusedForm)->Name("exp/loadcheck/fused");

void BM_LibraryOnCheckInputs(benchmark::State &state) {
  const std::vector<double> &x = exp_check_inputs();
  std::vector<double> y(x.size());
  for (auto _ : state) {
    for (size_t i = 0; i < x.size(); ++i)
      y[i] = std::exp(x[i]);
    benchmark::DoNotOptimize(y.data());
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * x.size()));
}
BENCHMARK(BM_LibraryOnCheckInputs)->Name("exp/loadcheck/library");

} // namespace
