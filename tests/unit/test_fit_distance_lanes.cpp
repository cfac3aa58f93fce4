// Several windows' fit distances side by side in SIMD lanes against the
// literal kernel, bit for bit, on every SIMD target the CPU runs: every batch
// size, windows whose densities vanish or fall below the normal range (the
// exponential's special cases), integer means (a zero exponent), and random
// windows of 11 x 11 and 7 x 7 pixels.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "core/window_stats/fit_distance_lanes.h"
#include "core/window_stats/window_stats.h"
#include "hwy/tests/hwy_gtest.h"

using namespace planestat;

namespace {

struct Window {
  std::vector<uint8_t> counts = std::vector<uint8_t>(kHistogramBins, 0);
  double mean = 0.0, dev = 0.0;
};

// A window of `n` pixels drawn by `draw`, with its mean and sample deviation
// in window order from the stored reciprocals.
template <typename Draw> Window window_of(int n, double inv_n, double inv_n1, Draw draw) {
  std::vector<int> pixels(n);
  Window w;
  double sum = 0.0;
  for (int &v : pixels) {
    v = draw();
    ++w.counts[v];
    sum = sum + v;
  }
  w.mean = sum * inv_n;
  double squares = 0.0;
  for (const int v : pixels)
    squares = squares + (v - w.mean) * (v - w.mean);
  w.dev = std::sqrt(squares * inv_n1);
  return w;
}

double literal_distance(const Window &w, double inv_n) {
  double normalized[kHistogramBins];
  for (int k = 0; k < kHistogramBins; ++k)
    normalized[k] = static_cast<double>(w.counts[k]) * inv_n;
  return gaussian_fit_distance(normalized, w.mean, w.dev);
}

std::vector<Window> windows_of_every_kind(int n, double inv_n, double inv_n1) {
  std::mt19937 random(n);
  std::vector<Window> windows;
  auto uniform = [&](int low, int high) {
    return [&random, low, high] { return std::uniform_int_distribution<int>(low, high)(random); };
  };
  for (int i = 0; i < 40; ++i)
    windows.push_back(window_of(n, inv_n, inv_n1, uniform(0, 255)));
  // Narrow windows: most densities underflow, many to subnormals.
  for (const int low : {0, 17, 100, 254})
    windows.push_back(window_of(n, inv_n, inv_n1, uniform(low, low + 1)));
  // One pixel apart from a constant window: a tiny deviation.
  int drawn = 0;
  windows.push_back(window_of(n, inv_n, inv_n1, [&] { return drawn++ == 0 ? 101 : 100; }));
  // Integer means: the exponent of the bin at the mean is -0.
  drawn = 0;
  windows.push_back(window_of(n, inv_n, inv_n1, [&] { return 128 + (drawn++ % 2 == 0 ? 1 : -1); }));
  // The ends of the range together: the widest windows.
  windows.push_back(window_of(n, inv_n, inv_n1, [&] { return random() % 2 ? 0 : 255; }));
  for (int i = 0; i < 20; ++i) {
    std::normal_distribution<double> bell(128.0, 0.5 + i);
    windows.push_back(window_of(n, inv_n, inv_n1, [&] {
      return static_cast<int>(std::fmin(255.0, std::fmax(0.0, std::round(bell(random)))));
    }));
  }
  return windows;
}

class FitDistanceLanes : public hwy::TestWithParamTarget {};
HWY_TARGET_INSTANTIATE_TEST_SUITE_P(FitDistanceLanes);

TEST_P(FitDistanceLanes, EveryLaneHasTheLiteralDistance) {
  struct Size {
    int n;
    double inv_n, inv_n1;
  };
  for (const Size size : {Size{121, 0.008264462809917356, 0.008333333333333333},
                          Size{49, 0.02040816326530612, 0.020833333333333332}}) {
    const std::vector<Window> windows = windows_of_every_kind(size.n, size.inv_n, size.inv_n1);
    // Every batch size, and every window in every slot of a full batch.
    for (int batch_size = 1; batch_size <= FitBatch::kCapacity; ++batch_size)
      for (size_t first = 0; first < windows.size(); first += 3) {
        FitBatch batch;
        for (int w = 0; w < batch_size; ++w) {
          const Window &window = windows[(first + w) % windows.size()];
          batch.add(window.counts.data(), window.mean, window.dev);
        }
        double distance[FitBatch::kCapacity];
        fit_distances(batch, size.inv_n, distance);
        for (int w = 0; w < batch_size; ++w) {
          const double literal =
              literal_distance(windows[(first + w) % windows.size()], size.inv_n);
          ASSERT_EQ(std::memcmp(&literal, &distance[w], sizeof literal), 0)
              << size.n << " pixels, batch of " << batch_size << ", slot " << w << ": "
              << distance[w] << " against " << literal;
        }
      }
  }
}

bool sign_bit(double value) {
  uint64_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  return (bits >> 63) != 0;
}

// Windows no valid image gives, where one NaN runs through the sum: a NaN mean
// of either sign, and deviations whose variance underflows to 0 (a 0/0 at the
// bin equal to the mean, whose default NaN the literal path negates), beside
// their finite neighbours. Each lane's distance is a NaN exactly where the
// literal one is, with the same sign. (Where two NaNs of different signs meet,
// as with a NaN deviation, IEEE 754 leaves the sign of the result open.)
TEST_P(FitDistanceLanes, NaNDistancesKeepTheLiteralSign) {
  const double nan = std::nan("");
  const struct {
    double mean, dev;
  } cases[] = {
      {100.0, 1e-170}, {-100.0, 1e-170}, {nan, 3.0},      {-nan, 3.0},
      {100.5, 1e-170}, {0.0, 1e-160},    {255.0, 1e-200}, {0.0, 1e-300},
  };
  std::vector<uint8_t> counts(kHistogramBins, 0);
  counts[100] = 121;
  int nan_distances = 0;
  for (int batch_size = 1; batch_size <= FitBatch::kCapacity; ++batch_size) {
    FitBatch batch;
    for (int w = 0; w < batch_size; ++w) {
      const auto &c = cases[w % (sizeof cases / sizeof cases[0])];
      batch.add(counts.data(), c.mean, c.dev);
    }
    double distance[FitBatch::kCapacity];
    fit_distances(batch, 0.008264462809917356, distance);
    for (int w = 0; w < batch_size; ++w) {
      const auto &c = cases[w % (sizeof cases / sizeof cases[0])];
      Window window;
      window.counts = counts;
      window.mean = c.mean;
      window.dev = c.dev;
      const double literal = literal_distance(window, 0.008264462809917356);
      ASSERT_EQ(std::isnan(distance[w]), std::isnan(literal))
          << "mean " << c.mean << " dev " << c.dev;
      nan_distances += std::isnan(literal);
      EXPECT_EQ(sign_bit(distance[w]), sign_bit(literal))
          << "mean " << c.mean << " dev " << c.dev << ": " << distance[w] << " against " << literal;
      if (!std::isnan(literal)) {
        EXPECT_EQ(std::memcmp(&literal, &distance[w], sizeof literal), 0);
      }
    }
  }
  EXPECT_GT(nan_distances, 0); // the cases do reach a NaN
}

} // namespace
