// Runs of double pixels to bins against the plain definition, on every SIMD
// target the CPU runs: every run length up to a few vectors, strides, the
// copy, and values at and beyond the ends of the bin range.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "core/window_stats/bin_runs.h"
#include "hwy/tests/hwy_gtest.h"

using namespace planestat;

namespace {

bool has_bin(double v) {
  return v > -1.0 && v < 256.0;
}

class BinRuns : public hwy::TestWithParamTarget {};
HWY_TARGET_INSTANTIATE_TEST_SUITE_P(BinRuns);

TEST_P(BinRuns, MatchThePlainDefinition) {
  const double inf = std::numeric_limits<double>::infinity();
  const double odd[] = {-1.0, -0.999, -0.0, 255.999, 256.0, std::nan(""), inf, -inf, 3e9, 0.5};
  std::mt19937 random(41);
  std::uniform_int_distribution<int> level(0, 255);
  for (int n = 0; n <= 37; ++n)
    for (int variant = 0; variant < 4; ++variant) {
      // variant 0: whole values; 1: one fraction; 2: one odd value; 3: odd values anywhere.
      std::vector<double> values(n);
      for (double &v : values)
        v = level(random);
      if (n > 0 && variant == 1)
        values[random() % n] += 0.25;
      if (n > 0 && variant >= 2)
        for (int k = 0; k < (variant == 2 ? 1 : n / 3 + 1); ++k)
          values[random() % n] = odd[random() % 10];
      bool binned = true, whole = true;
      for (const double v : values) {
        binned = binned && has_bin(v);
        whole = whole && (!has_bin(v) || std::trunc(v) == v);
      }
      for (const int64_t stride : {1, 3}) {
        std::vector<uint8_t> bytes(n * stride + 1, 77);
        const RunBins run = bin_run(values.data(), n, bytes.data(), stride);
        EXPECT_EQ(run.binned, binned) << n << " values, variant " << variant;
        if (binned) {
          EXPECT_EQ(run.whole, whole) << n << " values, variant " << variant;
          for (int i = 0; i < n; ++i)
            EXPECT_EQ(bytes[i * stride], static_cast<int>(values[i])) << i;
        }
        EXPECT_EQ(bytes[n * stride], 77) << "written past the run";
        std::vector<int32_t> ints(n + 1, -5);
        std::vector<double> copy(n * stride + 1, -7.0);
        const RunBins int_run = bin_run(values.data(), n, ints.data(), copy.data(), stride);
        EXPECT_EQ(int_run.binned, binned);
        if (binned) {
          EXPECT_EQ(int_run.whole, whole);
          for (int i = 0; i < n; ++i)
            EXPECT_EQ(ints[i], static_cast<int32_t>(values[i])) << i;
        }
        for (int i = 0; i < n; ++i)
          EXPECT_TRUE(std::memcmp(&copy[i * stride], &values[i], sizeof(double)) == 0) << i;
        EXPECT_EQ(ints[n], -5);
        EXPECT_EQ(copy[n * stride], -7.0);
      }
    }
}

} // namespace
