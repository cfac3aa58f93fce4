// A moving window's counts against counts taken afresh at every step, over
// walks with small steps in every direction, jumps beyond the side, and
// returns to the same place.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "core/window_stats/moving_counts.h"

using namespace planestat;

namespace {

struct LineRuns {
  struct Counts {
    int32_t count[16];
  };
  const uint8_t *bins;
  int64_t length; // positions along a line

  void clear(Counts *counts) const { std::memset(counts->count, 0, sizeof counts->count); }
  void add(int64_t line, int64_t first, int64_t last, int delta, Counts *counts) const {
    for (int64_t a = first; a <= last; ++a)
      counts->count[bins[line * length + a]] += delta;
  }
};

TEST(MovingCounts, EqualFreshCountsAlongAnyWalk) {
  constexpr int64_t kLines = 40, kLength = 50;
  std::mt19937 random(7);
  std::vector<uint8_t> bins(kLines * kLength);
  for (uint8_t &b : bins)
    b = static_cast<uint8_t>(random() % 16);
  const LineRuns runs{bins.data(), kLength};
  for (const int64_t side : {1, 2, 5, 9}) {
    MovingCounts<LineRuns> moving(runs, side);
    std::uniform_int_distribution<int64_t> step(-3, 3), jump(0, kLines - side);
    int64_t line0 = 0, along0 = 0;
    for (int s = 0; s < 400; ++s) {
      if (s % 37 == 0) { // a jump anywhere, often farther than the side
        line0 = jump(random);
        along0 = jump(random);
      } else {
        line0 = std::min(std::max<int64_t>(0, line0 + step(random)), kLines - side);
        along0 = std::min(std::max<int64_t>(0, along0 + step(random)), kLength - side);
      }
      LineRuns::Counts fresh;
      runs.clear(&fresh);
      for (int64_t i = 0; i < side; ++i)
        runs.add(line0 + i, along0, along0 + side - 1, 1, &fresh);
      const LineRuns::Counts &moved = moving.move_to(line0, along0);
      ASSERT_EQ(std::memcmp(moved.count, fresh.count, sizeof fresh.count), 0)
          << "side " << side << ", step " << s << " to (" << line0 << ", " << along0 << ")";
    }
  }
}

} // namespace
