/*
 * Builds each plane's 256-bin histogram over an inclusive rectangle of column-major planes
 * (element r + c * rows), along with one plane's window mean and deviation. It then measures the
 * normalized histogram's distance from the normal density of that mean and deviation, and the
 * pairwise cosine similarities of three histograms, combined by weights.
 */
#include "core/window_stats/window_stats.h"

#include <cmath>

namespace planestat {

void accumulate_histograms(const double *const *planes, int plane_count, int64_t rows, int32_t r0,
                           int32_t r1, int32_t c0, int32_t c1, Histogram256 *histograms) {
  // Every plane's histogram is cleared first, so stale bins never carry over.
  for (int p = 0; p < plane_count; ++p)
    for (int b = 0; b < kHistogramBins; ++b)
      histograms[p][b] = 0.0;
  for (int64_t r = r0; r <= r1; ++r)
    for (int64_t c = c0; c <= c1; ++c)
      for (int p = 0; p < plane_count; ++p)
        histograms[p][to_index(planes[p][r + c * rows])] += 1.0;
}

void normalize_counts(const double *counts, double inv_n, double *destination) {
  for (int b = 0; b < kHistogramBins; ++b)
    destination[b] = counts[b] * inv_n;
}

MeanDeviation window_mean_deviation(const double *plane, int64_t rows, int32_t r0, int32_t r1,
                                    int32_t c0, int32_t c1, double inv_n, double inv_n1) {
  double sum = 0.0;
  for (int64_t r = r0; r <= r1; ++r)
    for (int64_t c = c0; c <= c1; ++c)
      sum = sum + plane[r + c * rows];
  // Two passes: the squared deviations are taken about this rounded mean, then scaled by inv_n1.
  const double mean = sum * inv_n;
  double squares = 0.0;
  for (int64_t r = r0; r <= r1; ++r)
    for (int64_t c = c0; c <= c1; ++c) {
      const double d = plane[r + c * rows] - mean;
      squares = squares + d * d;
    }
  return {mean, std::sqrt(squares * inv_n1)};
}

double gaussian_fit_distance(const double *normalized, double mean, double dev) {
  const double two_var = dev * dev + dev * dev;
  const double coef = 1.0 / (std::sqrt(6.28318) * dev);
  double e = 0.0;
  // Ascending k from 0.0, one rounding per step: fit_from_counts depends on this exact order to
  // match bits.
  for (int k = 0; k < kHistogramBins; ++k) {
    const double d = static_cast<double>(k) - mean;
    const double p = std::exp(negated_quotient(d * d, two_var)) * coef;
    e = e + (p - normalized[k]) * (p - normalized[k]);
  }
  return std::sqrt(e);
}

// Rewrites h0..h2 in place as unit vectors. An all-zero histogram has norm 0, so its quotients are
// 0/0 = NaN.
SimilarityTriple similarity_triple(double *h0, double *h1, double *h2) {
  double s0 = 0.0, s1 = 0.0, s2 = 0.0;
  for (int k = 0; k < kHistogramBins; ++k) {
    s0 = s0 + h0[k] * h0[k];
    s1 = s1 + h1[k] * h1[k];
    s2 = s2 + h2[k] * h2[k];
  }
  const double norm0 = std::sqrt(s0), norm1 = std::sqrt(s1), norm2 = std::sqrt(s2);
  for (int k = 0; k < kHistogramBins; ++k) {
    h0[k] = h0[k] / norm0;
    h1[k] = h1[k] / norm1;
    h2[k] = h2[k] / norm2;
  }
  SimilarityTriple t = {0.0, 0.0, 0.0};
  for (int k = 0; k < kHistogramBins; ++k) {
    t.t0 = t.t0 + h0[k] * h1[k];
    t.t1 = t.t1 + h0[k] * h2[k];
    t.t2 = t.t2 + h1[k] * h2[k];
  }
  return t;
}

double weighted_similarity(const Weights &weights, const SimilarityTriple &t) {
  // Fixed left-to-right order from 0.0, which score_verdict repeats to bound this score.
  return ((0.0 + weights.w0 * t.t0) + weights.w1 * t.t1) + weights.w2 * t.t2;
}

} // namespace planestat
