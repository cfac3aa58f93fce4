// resample_by_direction (ringsample) and contour_gap (driftgauge), literal
// against fast, on wobbly closed contours of 1 to 20,000 points.
// PLANESTAT_BENCH_SMOKE=1 shrinks the contours for a quick run.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/planestat.h"

using namespace planestat;

namespace {

bool smoke_run() {
  const char *value = std::getenv("PLANESTAT_BENCH_SMOKE");
  return value != nullptr && std::string(value) == "1";
}

// An n-point wobbly closed contour about a point near the origin, in the
// n x 2 layout.
std::vector<double> contour(int64_t n, double radius) {
  std::vector<double> points(2 * static_cast<size_t>(n));
  for (int64_t i = 0; i < n; ++i) {
    const double t = 2.0 * M_PI * static_cast<double>(i) / static_cast<double>(n);
    const double r = radius * (1.0 + 0.2 * std::sin(7.0 * t));
    points[i] = 0.1 * radius + r * std::cos(t);
    points[n + i] = -0.05 * radius + r * std::sin(t);
  }
  return points;
}

const char *path_name(Path path) {
  return path == Path::Literal ? "literal" : "fast";
}

void resample(benchmark::State &state, int64_t n, Path path) {
  const std::vector<double> points = contour(n, 50.0);
  std::vector<double> table(720);
  for (auto _ : state) {
    resample_by_direction({points.data(), n}, table.data(), path);
    benchmark::DoNotOptimize(table.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * n);
}

void gap(benchmark::State &state, int64_t n, Path path) {
  const std::vector<double> a = contour(n, 50.0), b = contour(n + n / 3, 60.0);
  double result = 0.0;
  for (auto _ : state) {
    result = contour_gap({a.data(), n}, {b.data(), n + n / 3}, path);
    benchmark::DoNotOptimize(result);
  }
}

// ringsample/n<points>/<path> and driftgauge/n<points>/<path>: the second
// contour of driftgauge has a third more points than the first.
const bool registered = [] {
  const bool smoke = smoke_run();
  for (int64_t n : {1, 3, 8, 9, 30, 100, 2000, 20000}) {
    const int64_t points = smoke && n > 100 ? n / 20 : n;
    for (Path path : {Path::Literal, Path::Fast}) {
      const std::string size = "/n" + std::to_string(n) + "/" + path_name(path);
      benchmark::RegisterBenchmark(("ringsample" + size).c_str(), resample, points, path)
          ->Unit(benchmark::kMicrosecond);
      benchmark::RegisterBenchmark(("driftgauge" + size).c_str(), gap, points, path)
          ->Unit(benchmark::kMicrosecond);
    }
  }
  return true;
}();

} // namespace
