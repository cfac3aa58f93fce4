// The similarity test settled from integer counts (score_verdict) against the
// literal score of the same counts: whenever it settles a window, the literal
// comparison agrees, down to thresholds one ulp from the score.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>

#include "core/window_stats/score_from_counts.h"
#include "core/window_stats/window_stats.h"

using namespace planestat;

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

struct Triple {
  int32_t counts[3][kHistogramBins] = {};
};

// Three windows of `pixels` values: around a shared centre (similar planes) or
// spread independently.
Triple make_triple(int pixels, double spread, bool shared, std::mt19937 &random) {
  Triple t;
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  const double centre = 20.0 + 200.0 * unit(random);
  for (int p = 0; p < 3; ++p) {
    std::normal_distribution<double> around(shared ? centre : 20.0 + 200.0 * unit(random), spread);
    for (int i = 0; i < pixels; ++i) {
      const int bin = static_cast<int>(std::min(255.0, std::max(0.0, around(random))));
      ++t.counts[p][bin];
    }
  }
  return t;
}

double literal_score(const Triple &t, const Weights &w) {
  Histogram256 h[3];
  for (int p = 0; p < 3; ++p)
    for (int k = 0; k < kHistogramBins; ++k)
      h[p][k] = t.counts[p][k];
  return weighted_similarity(w, similarity_triple(h[0], h[1], h[2]));
}

ScoreVerdict verdict_of(const Triple &t, const Weights &w, double threshold) {
  int64_t dot[3] = {0, 0, 0}, squares[3] = {0, 0, 0};
  for (int k = 0; k < kHistogramBins; ++k) {
    const int64_t a = t.counts[0][k], b = t.counts[1][k], c = t.counts[2][k];
    dot[0] += a * b;
    dot[1] += a * c;
    dot[2] += b * c;
    squares[0] += a * a;
    squares[1] += b * b;
    squares[2] += c * c;
  }
  return score_verdict(dot, squares, w, threshold);
}

TEST(ScoreVerdict, AgreesWithTheLiteralScoreWheneverItSettles) {
  std::mt19937 random(31);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  const Weights weight_sets[] = {
      {1.0, 1.0, 1.0}, {0.5, 0.25, 0.25}, {1.0, -2.0, 0.7}, {0.0, 0.0, 0.0}, {1e-300, 3.0, -1e5}};
  int settled = 0, open = 0;
  for (int trial = 0; trial < 300; ++trial) {
    const int pixels = trial % 3 == 0 ? 49 : trial % 3 == 1 ? 121 : 441;
    const Triple t = make_triple(pixels, 0.5 + 40.0 * unit(random), trial % 2 == 0, random);
    for (const Weights &w : weight_sets) {
      const double s = literal_score(t, w);
      for (const double threshold :
           {s, std::nextafter(s, -kInf), std::nextafter(s, kInf), s * (1 + 1e-13), s * (1 - 1e-13),
            s * (1 + 1e-9), s * (1 - 1e-9), s + 1e-3, s - 1e-3, 0.0, 1.5}) {
        const ScoreVerdict v = verdict_of(t, w, threshold);
        const std::string label = "trial " + std::to_string(trial) + " score " + std::to_string(s) +
                                  " threshold " + std::to_string(threshold);
        if (v == ScoreVerdict::AtLeast) {
          EXPECT_TRUE(s >= threshold) << label;
        } else if (v == ScoreVerdict::Below) {
          EXPECT_FALSE(s >= threshold) << label;
        }
        (v == ScoreVerdict::Open ? open : settled) += 1;
      }
    }
  }
  // Thresholds far from the score are settled; those at an ulp are left open.
  EXPECT_GT(settled, 1000);
  EXPECT_GT(open, 1000);
}

// NaN or infinite weights and thresholds, and an empty plane (a NaN score),
// are always left to the literal score.
TEST(ScoreVerdict, LeavesNonFiniteInputsAndEmptyPlanesOpen) {
  std::mt19937 random(32);
  const Triple t = make_triple(121, 10.0, true, random);
  EXPECT_EQ(verdict_of(t, {kNaN, 1.0, 1.0}, 0.5), ScoreVerdict::Open);
  EXPECT_EQ(verdict_of(t, {1.0, kInf, 1.0}, 0.5), ScoreVerdict::Open);
  EXPECT_EQ(verdict_of(t, {1.0, 1.0, 1.0}, kNaN), ScoreVerdict::Open);
  EXPECT_EQ(verdict_of(t, {1.0, 1.0, 1.0}, -kInf), ScoreVerdict::Open);
  Triple empty = t;
  for (int32_t &c : empty.counts[1])
    c = 0;
  EXPECT_EQ(verdict_of(empty, {1.0, 1.0, 1.0}, 0.5), ScoreVerdict::Open);
  // And a finite case far from the threshold is settled.
  EXPECT_EQ(verdict_of(t, {1.0, 1.0, 1.0}, -10.0), ScoreVerdict::AtLeast);
  EXPECT_EQ(verdict_of(t, {1.0, 1.0, 1.0}, 10.0), ScoreVerdict::Below);
}

} // namespace
