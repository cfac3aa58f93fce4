// The normal-fit decision from counts (fit_distance_exceeds) against the
// literal distance, where it matters most: windows whose distance lies within
// an ulp or a hair of the limit, on either side, so that a bound that decides
// the window before the sum, or an early stop, with the least error shows.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "core/window_stats/fit_from_counts.h"
#include "core/window_stats/window_stats.h"
#include "hwy/tests/hwy_gtest.h"

using namespace planestat;

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();

struct Window {
  int32_t counts[kHistogramBins] = {};
  uint8_t bytes[kHistogramBins] = {};
  bool bytes_fit = true;
  double inv_n = 0.0, mean = 0.0, dev = 0.0;
};

// A window of the given values (one column), with its own mean and deviation.
Window window_of(const std::vector<double> &values, double inv_n, double inv_n1) {
  Window w;
  const double *plane = values.data();
  const int n = static_cast<int>(values.size());
  Histogram256 counts;
  accumulate_histograms(&plane, 1, n, 0, n - 1, 0, 0, &counts);
  for (int b = 0; b < kHistogramBins; ++b) {
    w.counts[b] = static_cast<int32_t>(counts[b]);
    w.bytes_fit = w.bytes_fit && w.counts[b] < 256;
    w.bytes[b] = static_cast<uint8_t>(w.counts[b]);
  }
  w.inv_n = inv_n;
  const MeanDeviation md = window_mean_deviation(plane, n, 0, n - 1, 0, 0, inv_n, inv_n1);
  w.mean = md.mean;
  w.dev = md.dev;
  return w;
}

double literal_distance(const Window &w, double mean, double dev) {
  Histogram256 normalized;
  for (int k = 0; k < kHistogramBins; ++k)
    normalized[k] = w.counts[k] * w.inv_n;
  return gaussian_fit_distance(normalized, mean, dev);
}

// Both count types decide as the literal distance does.
void expect_decision(const Window &w, double mean, double dev, double limit,
                     const std::string &label) {
  const bool literal = literal_distance(w, mean, dev) > limit;
  EXPECT_EQ(fit_distance_exceeds(w.counts, w.inv_n, mean, dev, limit), literal)
      << label << " mean " << mean << " dev " << dev << " limit " << limit;
  if (w.bytes_fit) {
    EXPECT_EQ(fit_distance_exceeds(w.bytes, w.inv_n, mean, dev, limit), literal)
        << label << " (bytes) mean " << mean << " dev " << dev << " limit " << limit;
  }
}

struct Size {
  int pixels;
  double inv_n, inv_n1;
};
const Size kSizes[] = {{49, 0.02040816326530612, 0.020833333333333332},
                       {121, 0.008264462809917356, 0.008333333333333333},
                       {1681, 0.000594883997620464, 0.0005952380952380953}};

enum class Look { Noise, Bell, Edge };

std::vector<double> make_values(const Size &size, Look look, std::mt19937 &random) {
  std::vector<double> values(size.pixels);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  const double centre = 20.0 + 215.0 * unit(random);
  const double spread = 2.0 + 40.0 * unit(random);
  std::normal_distribution<double> bell(centre, spread);
  for (double &v : values) {
    switch (look) {
    case Look::Noise:
      v = std::floor(256.0 * unit(random));
      break;
    case Look::Bell:
      v = std::round(bell(random));
      break;
    case Look::Edge: // piled against 0 or 255, the tails of the density cut short
      v = unit(random) < 0.5 ? -0.9 + 8.0 * unit(random) : 255.9 - 30.0 * unit(random);
      break;
    }
    v = std::min(255.9, std::max(-0.9, v));
  }
  return values;
}

// Searches a deviation at which the window's literal distance crosses the
// limit: two neighbouring doubles dev_below < dev_above with the distance not
// above the limit at one and above it at the other. Returns false when the
// distance does not cross the limit for deviations from 1 to 120.
bool find_crossing(const Window &w, double limit, double *dev_a, double *dev_b) {
  double previous = 1.0;
  bool previous_above = literal_distance(w, w.mean, previous) > limit;
  for (double dev = 1.05; dev < 120.0; dev *= 1.05) {
    const bool above = literal_distance(w, w.mean, dev) > limit;
    if (above != previous_above) {
      double a = previous, b = dev; // the decision differs at a and b
      while (std::nextafter(a, kInf) < b) {
        const double middle = a + (b - a) / 2;
        if (middle <= a || middle >= b)
          break;
        if ((literal_distance(w, w.mean, middle) > limit) == previous_above)
          a = middle;
        else
          b = middle;
      }
      *dev_a = a;
      *dev_b = b;
      return true;
    }
    previous = dev;
    previous_above = above;
  }
  return false;
}

// Run once per SIMD target the CPU supports (the target in the test name).
class FitLimit : public hwy::TestWithParamTarget {};
HWY_TARGET_INSTANTIATE_TEST_SUITE_P(FitLimit);

// Windows whose distance is one ulp (or a few) either side of the limit, found
// by bisecting the deviation: 0.15, the maps' limit, and other limits as
// stillcull's threshold is. The bounds must leave these to the sum, and the
// sum's early stop must meet the exact boundary of the square root.
TEST_P(FitLimit, WindowsOneUlpEitherSideOfTheLimit) {
  std::mt19937 random(5);
  int edges = 0;
  for (const Size &size : kSizes)
    for (Look look : {Look::Noise, Look::Bell, Look::Edge})
      for (double limit : {0.15, 0.03, 0.3})
        for (int trial = 0; trial < 3; ++trial) {
          const Window w = window_of(make_values(size, look, random), size.inv_n, size.inv_n1);
          double dev_a, dev_b;
          if (!find_crossing(w, limit, &dev_a, &dev_b))
            continue;
          const double da = literal_distance(w, w.mean, dev_a);
          const double db = literal_distance(w, w.mean, dev_b);
          // The search found the edge: the decision flips between the two, and
          // both distances lie within a few ulps of the limit.
          ASSERT_NE(da > limit, db > limit);
          EXPECT_LE(std::fabs(da - limit), 8 * (std::nextafter(limit, kInf) - limit));
          EXPECT_LE(std::fabs(db - limit), 8 * (std::nextafter(limit, kInf) - limit));
          ++edges;
          const std::string label = "pixels " + std::to_string(size.pixels) + " look " +
                                    std::to_string(static_cast<int>(look));
          double below = dev_a, above = dev_b;
          for (int step = 0; step < 4; ++step) {
            expect_decision(w, w.mean, below, limit, label);
            expect_decision(w, w.mean, above, limit, label);
            below = std::nextafter(below, 0.0);
            above = std::nextafter(above, kInf);
          }
          // And the limit itself one ulp either side of each distance.
          for (double d : {da, db})
            for (double l : {d, std::nextafter(d, 0.0), std::nextafter(d, kInf)})
              expect_decision(w, w.mean, dev_a, l, label);
        }
  EXPECT_GE(edges, 40); // most windows cross every limit somewhere
}

// Limits a relative hair to a tenth away from the distance, on windows of every
// size and look, with their own mean and deviation and with others (deviations
// about 1, where the bound from the density's shape starts, and means near
// either end of the bins, where its tails are cut short): a bound that is off
// by more than the hair decides one of these wrongly.
TEST_P(FitLimit, LimitsAHairFromTheDistance) {
  std::mt19937 random(6);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  const double hairs[] = {1e-15, 1e-12, 1e-9, 1e-6, 1e-4, 1e-2, 1e-1};
  for (const Size &size : kSizes)
    for (Look look : {Look::Noise, Look::Bell, Look::Edge})
      for (int trial = 0; trial < 12; ++trial) {
        const Window w = window_of(make_values(size, look, random), size.inv_n, size.inv_n1);
        const double means[] = {w.mean, -0.99, 0.3, 255.7, 128.0 * unit(random)};
        const double devs[] = {
            w.dev, 0.999, 1.0, 1.001, 3.0 * unit(random) + 0.5, 200.0 * unit(random) + 1.0};
        for (double mean : means)
          for (double dev : devs) {
            const double d = literal_distance(w, mean, dev);
            for (double hair : hairs)
              for (double limit : {d * (1.0 - hair), d * (1.0 + hair)})
                expect_decision(w, mean, dev, limit, "hair " + std::to_string(hair));
          }
      }
}

// Counts beyond 16 bits (no window of the callers holds them) and negative
// ones still give the literal distance and decision.
TEST_P(FitLimit, CountsBeyondSixteenBitsGiveTheLiteralResult) {
  for (const int32_t big : {32767, 32768, 40000, 1 << 24, -3}) {
    Window w;
    w.counts[100] = big;
    w.counts[101] = 7;
    w.counts[90] = 1;
    w.bytes_fit = false;
    w.inv_n = 1.0 / 40008;
    for (const double dev : {0.5, 3.0, 30.0}) {
      const double d = literal_distance(w, 100.2, dev);
      EXPECT_EQ(fit_distance_from_counts(w.counts, w.inv_n, 100.2, dev), d) << big;
      for (const double limit : {d, std::nextafter(d, 0.0), d * 0.9, d * 1.1})
        expect_decision(w, 100.2, dev, limit, "count " + std::to_string(big));
    }
  }
}

// The least sum whose root exceeds a limit: its root is above, the double
// below it is not.
TEST(LeastSumWithRootAbove, IsTheExactBoundary) {
  for (double limit : {0.0, 1e-300, 0.03, 0.15, 0.3, 1.0, 7.5, 1e150, 1e300}) {
    const double least = least_sum_with_root_above(limit);
    EXPECT_GT(std::sqrt(least), limit) << limit;
    EXPECT_FALSE(std::sqrt(std::nextafter(least, 0.0)) > limit) << limit;
  }
}

} // namespace
