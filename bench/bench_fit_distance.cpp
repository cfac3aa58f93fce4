// The normal-fit distance of 11 x 11 windows of uniform noise (every density
// needs its exponential), and the exponential itself:
//   fitdistance/noise121/literal  gaussian_fit_distance, window after window
//   fitdistance/noise121/fast     fit_distances, sixteen windows side by side
//   exp/256perwindow/literal      the C library's exp on 256 arguments of a window
//   exp/256perwindow/fast         exp_array (the form chosen at first use) on them
// Items are windows, so that the fast distance can be set against the cost of
// its 256 exponentials. Same bits on both paths (tests/unit).
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

// Below the public header (core/planestat.h): this benchmark times one kernel
// of the core and the exponential itself.
#include "core/exponential/exp_lanes.h"
#include "core/window_stats/fit_distance_lanes.h"
#include "core/window_stats/window_stats.h"

using namespace planestat;

namespace {

constexpr double kInvN = 0.008264462809917356; // 1/121
constexpr int kWindows = FitBatch::kCapacity * 16;

struct NoiseWindows {
  std::vector<FitBatch> batches;
  std::vector<std::vector<double>> normalized;
  std::vector<double> mean, dev, exponents;
};

const NoiseWindows &noise_windows() {
  static const NoiseWindows windows = [] {
    NoiseWindows made;
    std::mt19937 random(121);
    made.batches.resize(kWindows / FitBatch::kCapacity);
    for (int w = 0; w < kWindows; ++w) {
      uint8_t counts[kHistogramBins] = {};
      double sum = 0.0, squares = 0.0;
      int pixels[121];
      for (int &v : pixels) {
        v = static_cast<int>(random() % 256);
        ++counts[v];
        sum = sum + v;
      }
      const double mean = sum * kInvN;
      for (const int v : pixels)
        squares = squares + (v - mean) * (v - mean);
      const double dev = std::sqrt(squares * 0.008333333333333333);
      made.batches[w / FitBatch::kCapacity].add(counts, mean, dev);
      std::vector<double> h(kHistogramBins);
      for (int k = 0; k < kHistogramBins; ++k) {
        h[k] = counts[k] * kInvN;
        const double d = k - mean;
        made.exponents.push_back(-((d * d) / (dev * dev + dev * dev)));
      }
      made.normalized.push_back(h);
      made.mean.push_back(mean);
      made.dev.push_back(dev);
    }
    return made;
  }();
  return windows;
}

void fit_literal(benchmark::State &state) {
  const NoiseWindows &windows = noise_windows();
  for (auto _ : state)
    for (int w = 0; w < kWindows; ++w)
      benchmark::DoNotOptimize(
          gaussian_fit_distance(windows.normalized[w].data(), windows.mean[w], windows.dev[w]));
  state.SetItemsProcessed(state.iterations() * kWindows);
}

void fit_fast(benchmark::State &state) {
  const NoiseWindows &windows = noise_windows();
  double distance[FitBatch::kCapacity];
  for (auto _ : state)
    for (const FitBatch &batch : windows.batches) {
      fit_distances(batch, kInvN, distance);
      benchmark::DoNotOptimize(distance);
    }
  state.SetItemsProcessed(state.iterations() * kWindows);
}

void exp_literal(benchmark::State &state) {
  const std::vector<double> &x = noise_windows().exponents;
  std::vector<double> y(x.size());
  for (auto _ : state) {
    for (size_t i = 0; i < x.size(); ++i)
      y[i] = std::exp(x[i]);
    benchmark::DoNotOptimize(y.data());
  }
  state.SetItemsProcessed(state.iterations() * kWindows);
}

void exp_fast(benchmark::State &state) {
  const std::vector<double> &x = noise_windows().exponents;
  std::vector<double> y(x.size());
  for (auto _ : state) {
    exp_array(x.data(), y.data(), x.size());
    benchmark::DoNotOptimize(y.data());
  }
  state.SetItemsProcessed(state.iterations() * kWindows);
}

BENCHMARK(fit_literal)->Name("fitdistance/noise121/literal")->Unit(benchmark::kMicrosecond);
BENCHMARK(fit_fast)->Name("fitdistance/noise121/fast")->Unit(benchmark::kMicrosecond);
BENCHMARK(exp_literal)->Name("exp/256perwindow/literal")->Unit(benchmark::kMicrosecond);
BENCHMARK(exp_fast)->Name("exp/256perwindow/fast")->Unit(benchmark::kMicrosecond);

} // namespace
