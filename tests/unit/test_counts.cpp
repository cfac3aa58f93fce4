// The count kernels against their plain definitions, exactly, on every SIMD
// target the CPU runs: random, sparse, full and extreme counts, and counts
// that are not small.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "core/window_stats/counts.h"
#include "hwy/tests/hwy_gtest.h"

using namespace planestat;

namespace {

template <typename Count> Census plain_census(const Count *counts) {
  Census census = {};
  census.small = true;
  for (int k = 0; k < kHistogramBins; ++k) {
    const int64_t c = counts[k];
    // Bin k sets bit k % 64 of word k / 64, so bin 200 sets bit 8 of word 3; only nonzero counts
    // set a bit.
    census.occupied[k / 64] |= static_cast<uint64_t>(c != 0) << (k % 64);
    census.squares += c * c;
    // A count is small only in [0, 2^15): 32767 keeps the census small, while 32768 or -1 makes it
    // not small.
    census.small = census.small && c >= 0 && c < (1 << 15);
  }
  // Squares are cleared once any count is not small, because they are not compared then.
  if (!census.small)
    census.squares = 0;
  return census;
}

template <typename Count> void expect_census(const Count *counts, const char *what) {
  const Census plain = plain_census(counts);
  const Census fast = take_census(counts);
  for (int w = 0; w < kCountWords; ++w)
    EXPECT_EQ(fast.occupied[w], plain.occupied[w]) << what << ", word " << w;
  EXPECT_EQ(fast.small, plain.small) << what;
  // Squares are checked only for small censuses; occupancy and the small flag are checked for
  // every input.
  if (plain.small) {
    EXPECT_EQ(fast.squares, plain.squares) << what;
  }
}

// Counts drawn by `draw` for bins chosen with probability `fill`.
template <typename Count, typename Draw>
std::vector<Count> counts_of(std::mt19937 &random, double fill, Draw draw) {
  // Bins not chosen stay 0, so fill 0.0 gives an all-empty histogram and 1.0 fills every bin.
  std::vector<Count> counts(kHistogramBins, 0);
  std::bernoulli_distribution occupied(fill);
  for (Count &c : counts)
    if (occupied(random))
      c = static_cast<Count>(draw());
  return counts;
}

class Counts : public hwy::TestWithParamTarget {};
HWY_TARGET_INSTANTIATE_TEST_SUITE_P(Counts);

TEST_P(Counts, CensusOfEveryCountType) {
  std::mt19937 random(256);
  for (const double fill : {0.0, 0.01, 0.3, 0.9, 1.0})
    for (int trial = 0; trial < 20; ++trial) {
      // Draws start at 1, so every chosen bin is nonzero and sets its occupancy bit.
      const auto bytes = counts_of<uint8_t>(random, fill, [&] { return 1 + random() % 255; });
      expect_census(bytes.data(), "bytes");
      const auto words = counts_of<uint16_t>(random, fill, [&] { return 1 + random() % 441; });
      expect_census(words.data(), "16-bit");
      // Draws reach 32767 = 2^15 - 1, so these counts are always small and their squares are
      // compared.
      const auto small = counts_of<int32_t>(random, fill, [&] { return 1 + random() % 32767; });
      expect_census(small.data(), "32-bit, small");
    }
  // The extremes, and counts that are not small: too large, or negative.
  const std::vector<uint8_t> full_bytes(kHistogramBins, 255);
  expect_census(full_bytes.data(), "every byte 255");
  std::vector<int32_t> edge(kHistogramBins, 32767);
  expect_census(edge.data(), "every count 2^15 - 1");
  // Bins 63 and 64 sit on either side of a word boundary. 32768 is the first count too large; -1
  // and INT32_MIN are negative.
  for (const int32_t odd : {32768, -1, INT32_MIN, INT32_MAX, 1 << 20})
    for (const int bin : {0, 1, 63, 64, 200, 255}) {
      std::vector<int32_t> counts(kHistogramBins, 3);
      counts[bin] = odd;
      expect_census(counts.data(), "one count not small");
    }
}

template <typename Count> void expect_products(const std::vector<Count> planes[3]) {
  const Count *const counts[3] = {planes[0].data(), planes[1].data(), planes[2].data()};
  const CountProducts fast = count_products(counts);
  const int pairs[3][2] = {{0, 1}, {0, 2}, {1, 2}};
  for (int i = 0; i < 3; ++i) {
    // Each i gives the squares of plane i and the dot of pair i, so dot[1] pairs planes 0 and 2.
    int64_t squares = 0, dot = 0;
    for (int k = 0; k < kHistogramBins; ++k) {
      // The cast makes each product and the running sum 64-bit.
      squares += static_cast<int64_t>(counts[i][k]) * counts[i][k];
      dot += static_cast<int64_t>(counts[pairs[i][0]][k]) * counts[pairs[i][1]][k];
    }
    EXPECT_EQ(fast.squares[i], squares) << "plane " << i;
    EXPECT_EQ(fast.dot[i], dot) << "pair " << i;
  }
}

TEST_P(Counts, ProductsOfThreePlanes) {
  std::mt19937 random(3);
  for (const double fill : {0.0, 0.05, 0.5, 1.0})
    for (int trial = 0; trial < 20; ++trial) {
      std::vector<uint8_t> bytes[3];
      std::vector<uint16_t> words[3];
      for (int p = 0; p < 3; ++p) {
        bytes[p] = counts_of<uint8_t>(random, fill, [&] { return random() % 256; });
        words[p] = counts_of<uint16_t>(random, fill, [&] { return random() % 182; });
      }
      expect_products(bytes);
      expect_products(words);
    }
  // The largest: 255 in every bin of a byte plane; a 441-pixel window of one
  // bin in 16-bit counts.
  std::vector<uint8_t> full[3] = {std::vector<uint8_t>(kHistogramBins, 255),
                                  std::vector<uint8_t>(kHistogramBins, 255),
                                  std::vector<uint8_t>(kHistogramBins, 1)};
  // Each bin adds 255 * 255 = 65025 to plane 0's squares and 255 to the dot of planes 0 and 2.
  expect_products(full);
  std::vector<uint16_t> one_bin[3];
  for (auto &plane : one_bin) {
    plane.assign(kHistogramBins, 0);
    // One bin of 441 gives squares of 441 * 441 = 194481, which is more than 16 bits hold.
    plane[255] = 441;
  }
  expect_products(one_bin);
}

} // namespace
