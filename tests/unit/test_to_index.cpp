/*
 * Checks against fixed tables how planestat turns a double into an int32 index and decides whether
 * a value has a histogram bin. to_index truncates toward zero, clamps to the int32 range at both
 * ends and maps NaN to 0. has_histogram_bin accepts exactly the values that truncate into 0..255.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

#include "core/planestat.h"

using namespace planestat;

namespace {

constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
constexpr int32_t kMin = std::numeric_limits<int32_t>::min();

TEST(ToIndex, TruncatesTowardZeroAndSaturatesSafely) {
  const double inf = std::numeric_limits<double>::infinity();
  const struct {
    double value;
    int32_t expected;
  } cases[] = {
      {3.9, 3},
      {-3.9, -3},
      {0.99, 0},
      {-0.5, 0},
      {-0.0, 0},
      {255.9, 255},
      {2147483647.0, kMax},
      {2147483647.9, kMax},
      {2147483648.0, kMax},
      {1e300, kMax},
      {inf, kMax},
      {-2147483648.0, kMin},
      {-2147483648.9, kMin},
      {-2147483649.0, kMin},
      {-inf, kMin},
      {std::nan(""), 0},
  };
  for (const auto &c : cases)
    EXPECT_EQ(to_index(c.value), c.expected) << c.value;
}

// Values in (-1, 0) count as binnable because truncation sends them to 0; -1.0 and 256.0 are the
// first values past either end.
TEST(HasHistogramBin, IsExactlyTheValuesThatTruncateIntoZeroTo255) {
  const struct {
    double value;
    bool binnable;
  } cases[] = {
      {-0.999, true}, {-1.0, false},         {0.0, true},    {255.999, true},
      {256.0, false}, {std::nan(""), false}, {1e300, false}, {-std::nextafter(1.0, 0.0), true}};
  for (const auto &c : cases) {
    EXPECT_EQ(has_histogram_bin(c.value), c.binnable) << c.value;
    // For every binnable value, to_index must land inside 0..255, which ties the two functions to
    // the same rule.
    if (c.binnable) {
      EXPECT_GE(to_index(c.value), 0);
      EXPECT_LE(to_index(c.value), 255);
    }
  }
}

} // namespace
