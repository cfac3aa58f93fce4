#pragma once
// The window statistics written out once more, apart from the core's kernels,
// straight from their definition: the independent reference that the tests of
// the kernels, the maps and the classifiers compare against. Planes are
// column-major doubles with `rows` rows; windows are inclusive row and column
// bounds; every sum starts from 0.0 and runs rows outer, columns inner.
#include <array>
#include <cmath>
#include <cstdint>

namespace planestat::test_reference {

using Bins = std::array<double, 256>;

struct Window {
  int64_t r0, r1, c0, c1;
};

inline double pixel(const double *plane, int64_t rows, int64_t r, int64_t c) {
  return plane[r + c * rows];
}

// Counts of the truncated values (in-range values only: the cast truncates).
inline Bins window_counts(const double *plane, int64_t rows, Window w) {
  Bins counts{};
  for (int64_t r = w.r0; r <= w.r1; ++r)
    for (int64_t c = w.c0; c <= w.c1; ++c)
      counts[static_cast<int>(pixel(plane, rows, r, c))] += 1.0;
  return counts;
}

inline Bins scaled(const Bins &counts, double inv_n) {
  Bins out;
  for (int k = 0; k < 256; ++k)
    out[k] = counts[k] * inv_n;
  return out;
}

struct Moments {
  double mean, dev;
};

// The mean and the sample deviation, scaled by the given reciprocals.
inline Moments window_moments(const double *plane, int64_t rows, Window w, double inv_n,
                              double inv_n1) {
  double s = 0.0;
  for (int64_t r = w.r0; r <= w.r1; ++r)
    for (int64_t c = w.c0; c <= w.c1; ++c)
      s = s + pixel(plane, rows, r, c);
  const double mean = s * inv_n;
  double q = 0.0;
  for (int64_t r = w.r0; r <= w.r1; ++r)
    for (int64_t c = w.c0; c <= w.c1; ++c) {
      const double d = pixel(plane, rows, r, c) - mean;
      q = q + d * d;
    }
  return {mean, std::sqrt(q * inv_n1)};
}

// Distance of a normalized histogram (256 bins) from the normal density with 6.28318
// standing for 2*pi.
inline double fit_distance(const double *normalized, double mean, double dev) {
  const double two_var = dev * dev + dev * dev;
  const double coef = 1.0 / (std::sqrt(6.28318) * dev);
  double e = 0.0;
  for (int k = 0; k < 256; ++k) {
    const double d = k - mean;
    const double p = std::exp(-((d * d) / two_var)) * coef;
    e = e + (p - normalized[k]) * (p - normalized[k]);
  }
  return std::sqrt(e);
}

// Cosine similarities of the three count histograms, weighted and summed left to right.
inline double weighted_score(std::array<Bins, 3> h, const double *w) {
  for (Bins &bins : h) {
    double s = 0.0;
    for (int k = 0; k < 256; ++k)
      s = s + bins[k] * bins[k];
    const double norm = std::sqrt(s);
    for (int k = 0; k < 256; ++k)
      bins[k] = bins[k] / norm;
  }
  double t0 = 0.0, t1 = 0.0, t2 = 0.0;
  for (int k = 0; k < 256; ++k) {
    t0 = t0 + h[0][k] * h[1][k];
    t1 = t1 + h[0][k] * h[2][k];
    t2 = t2 + h[1][k] * h[2][k];
  }
  return ((0.0 + w[0] * t0) + w[1] * t1) + w[2] * t2;
}

// The weighted score of one window of three planes.
inline double window_score(const double *const planes[3], int64_t rows, Window w,
                           const double *weights) {
  return weighted_score({window_counts(planes[0], rows, w), window_counts(planes[1], rows, w),
                         window_counts(planes[2], rows, w)},
                        weights);
}

// The normal-fit distance of one window of one plane.
inline double window_fit_distance(const double *plane, int64_t rows, Window w, double inv_n,
                                  double inv_n1) {
  const Moments m = window_moments(plane, rows, w, inv_n, inv_n1);
  return fit_distance(scaled(window_counts(plane, rows, w), inv_n).data(), m.mean, m.dev);
}

} // namespace planestat::test_reference
