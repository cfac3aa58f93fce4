#pragma once
// Integer work on the 256-bin counts of windows, shared by the fast paths of
// the maps and the classifiers: which bins are occupied, the sum of the
// squared counts, the dot products of three planes' counts, and the weighted
// similarity of three planes computed from their counts. Counts are exact
// integers, so these integer results are exact in any order; SIMD (Highway,
// counts_simd.cpp) only makes them faster.
#include <cmath>
#include <cstdint>

#include "core/planestat.h"
#include "core/window_stats/quotients.h"
#include "core/window_stats/score_from_counts.h"
#include "core/window_stats/window_stats.h"

namespace planestat {

constexpr int kCountWords = kHistogramBins / 64;

struct Census {
  uint64_t occupied[kCountWords]; // bin 64 * w + b has a nonzero count: bit b of word w
  int64_t squares;                // sum of the squared counts, exact when `small`
  bool small;                     // every count lies in 0 .. 2^15 - 1
};

// Counts as bytes (any window); as 16-bit counts of a window of at most
// 46,340 pixels (the sums fit 32 bits); as 32-bit counts of any value (squares
// then only when `small`).
Census take_census(const uint8_t *counts);
Census take_census(const uint16_t *counts);
Census take_census(const int32_t *counts);

// The sums of squared counts of three planes, and the dot products of the
// pairs (0, 1), (0, 2), (1, 2), for windows of at most 46,340 pixels.
struct CountProducts {
  int64_t squares[3];
  int64_t dot[3];
};
CountProducts count_products(const uint8_t *const counts[3]);
CountProducts count_products(const uint16_t *const counts[3]);

// The literal weighted similarity (similarity_triple, then
// weighted_similarity) from the three planes' counts and censuses. Each T is
// a sum over ascending bins of (count_a / norm_a) * (count_b / norm_b):
//  - norm = sqrt of the integer sum of squares, the literal norm (a sum of
//    integers far below 2^53 is exact in any order);
//  - count / norm depends only on the count, so each distinct count is
//    divided once (Quotients) and the quotient reused, the same bits;
//  - a bin that at most one of planes a and b occupies adds exactly +0
//    ((+0 / norm) * x), which leaves a sum of terms >= +0 as it is; so the
//    three sums run together over the bins that at least two planes occupy,
//    each in its own accumulator, still ascending.
template <typename Count>
double similarity_from_counts(const Count *const counts[3], const Census census[3],
                              const Weights &weights) {
  const Quotients q0(std::sqrt(static_cast<double>(census[0].squares)));
  const Quotients q1(std::sqrt(static_cast<double>(census[1].squares)));
  const Quotients q2(std::sqrt(static_cast<double>(census[2].squares)));
  SimilarityTriple t = {0.0, 0.0, 0.0};
  for (int w = 0; w < kCountWords; ++w) {
    const uint64_t o0 = census[0].occupied[w], o1 = census[1].occupied[w];
    const uint64_t o2 = census[2].occupied[w];
    for (uint64_t bits = (o0 & o1) | (o0 & o2) | (o1 & o2); bits != 0; bits &= bits - 1) {
      const int k = w * 64 + __builtin_ctzll(bits);
      const double h0 = q0(counts[0][k]), h1 = q1(counts[1][k]), h2 = q2(counts[2][k]);
      t.t0 = t.t0 + h0 * h1;
      t.t1 = t.t1 + h0 * h2;
      t.t2 = t.t2 + h1 * h2;
    }
  }
  return weighted_similarity(weights, t);
}

// similarity >= threshold (false when either is NaN): settled from the exact
// dot products where score_verdict can, else from the literal score.
template <typename Count>
bool similarity_at_least(const Count *const counts[3], const Weights &weights, double threshold) {
  const CountProducts products = count_products(counts);
  switch (score_verdict(products.dot, products.squares, weights, threshold)) {
  case ScoreVerdict::AtLeast:
    return true;
  case ScoreVerdict::Below:
    return false;
  case ScoreVerdict::Open:
    break;
  }
  const Census census[3] = {take_census(counts[0]), take_census(counts[1]), take_census(counts[2])};
  return similarity_from_counts(counts, census, weights) >= threshold;
}

} // namespace planestat
