#pragma once
// Settling the similarity test "weighted score >= threshold" of a window from
// its integer counts, before the literal score is formed.
//
// The literal similarity of planes a and b is T = sum over k ascending of
// (c_a[k] / norm_a) * (c_b[k] / norm_b), norm = sqrt(sum of squared counts),
// each quotient, product and partial sum rounded. Its exact value is
// D_ab / sqrt(S_a * S_b), D_ab = sum of c_a[k] * c_b[k] and S = sum of c[k]^2,
// both exact integers. Each term rounds within 5 ulps of its exact value and
// the sum of at most 256 terms >= 0 within 255 more, so the literal T lies
// within 261 ulps (relatively) of the exact one; the estimate below,
// D / (sqrt(S_a) * sqrt(S_b)) in doubles, within 4. The weighted score then
// adds 3 roundings on each side. So the literal score and the estimate differ
// by less than 2^-40 * (|w0| T0 + |w1| T1 + |w2| T2), and a window whose
// estimate lies farther than that from the threshold is settled.
#include <cmath>
#include <cstdint>

#include "core/planestat.h"

namespace planestat {

enum class ScoreVerdict { AtLeast, Below, Open };

// dot: D01, D02, D12; squares: S0, S1, S2 (all exact, below 2^53).
inline ScoreVerdict score_verdict(const int64_t dot[3], const int64_t squares[3], const Weights &w,
                                  double threshold) {
  // Not finite weights or threshold (NaN among them), or an empty plane (a
  // NaN literal score): the literal score decides.
  if (!(std::isfinite(w.w0) && std::isfinite(w.w1) && std::isfinite(w.w2) &&
        std::isfinite(threshold)) ||
      squares[0] <= 0 || squares[1] <= 0 || squares[2] <= 0)
    return ScoreVerdict::Open;
  const double n0 = std::sqrt(static_cast<double>(squares[0]));
  const double n1 = std::sqrt(static_cast<double>(squares[1]));
  const double n2 = std::sqrt(static_cast<double>(squares[2]));
  const double t0 = static_cast<double>(dot[0]) / (n0 * n1);
  const double t1 = static_cast<double>(dot[1]) / (n0 * n2);
  const double t2 = static_cast<double>(dot[2]) / (n1 * n2);
  const double score = ((0.0 + w.w0 * t0) + w.w1 * t1) + w.w2 * t2;
  const double error =
      (std::fabs(w.w0) * t0 + std::fabs(w.w1) * t1 + std::fabs(w.w2) * t2) * 0x1p-40 + 1e-300;
  if (score - error >= threshold)
    return ScoreVerdict::AtLeast;
  if (score + error < threshold)
    return ScoreVerdict::Below;
  return ScoreVerdict::Open;
}

} // namespace planestat
