// The dense maps' literal path: every window's kernels in the stated order,
// the readable definition and the oracle of the fast path. Calls nothing fast.
#include "core/maps/map_windows.h"

#include <cmath>

#include "core/parallel.h"
#include "core/planes_check.h"

namespace planestat {

namespace {

// --- The literal path: the kernels in the stated order, the readable definition --

class LiteralWindow final : public MapWindow {
public:
  double weighted_score = 0.0;
  const double *fit = nullptr; // plane 2's normalized histogram

  double score() const override { return weighted_score; }
  bool score_at_least(double threshold) const override { return weighted_score >= threshold; }
  double fit_distance() const override { return gaussian_fit_distance(fit, mean, dev); }
  bool fit_distance_above_limit() const override { return fit_distance() > kFitLimit; }
  void write_one_minus_fit_distance(double *element) const override {
    *element = 1.0 - fit_distance();
  }
};

// Fresh histograms, the normalized fit copy (taken first: the similarity
// rescales the counts in place), the similarity triple and weighted score,
// then plane 2's mean and deviation.
void evaluate_literal_window(const MapShape &shape, const double *const planes[3], int64_t rows,
                             int64_t row, int64_t col, const Weights &weights, Histogram256 fit,
                             LiteralWindow *window) {
  const int32_t r0 = static_cast<int32_t>(row - shape.radius);
  const int32_t r1 = static_cast<int32_t>(row + shape.radius);
  const int32_t c0 = static_cast<int32_t>(col - shape.radius);
  const int32_t c1 = static_cast<int32_t>(col + shape.radius);
  Histogram256 counts[3];
  accumulate_histograms(planes, 3, rows, r0, r1, c0, c1, counts);
  normalize_counts(counts[2], shape.inv_n, fit);
  const SimilarityTriple t = similarity_triple(counts[0], counts[1], counts[2]);
  window->weighted_score = weighted_similarity(weights, t);
  const MeanDeviation md =
      window_mean_deviation(planes[2], rows, r0, r1, c0, c1, shape.inv_n, shape.inv_n1);
  window->mean = md.mean;
  window->dev = md.dev;
  window->fit = fit;
}

// Centre columns j0..j1 - 1 of an m-row map.
void scan_literal(const MapShape &shape, MapDecision decide, const double *const planes[3],
                  int64_t m, int64_t j0, int64_t j1, const Weights &weights, double threshold,
                  double *output) {
  Histogram256 fit;
  LiteralWindow window;
  for (int64_t j = j0; j < j1; ++j)
    for (int64_t i = shape.border; i < m - shape.border; ++i) {
      evaluate_literal_window(shape, planes, m, i, j, weights, fit, &window);
      if (window.dev == 0.0)
        continue;
      decide(window, threshold, &output[i + j * m]);
    }
}

BadPixel find_unbinnable_map_pixel(const MapShape &shape, const CallArguments &input) {
  const int64_t first = first_read_line(shape);
  for (int p = 0; p < 3; ++p) {
    const BadPixel bad =
        find_unbinnable_pixel(input.planes[p], p, input.rows, first, input.rows - 1 - first, first,
                              input.cols - 1 - first);
    if (bad.found())
      return bad;
  }
  return {};
}

} // namespace

BadPixel build_window_map_literal(const MapShape &shape, MapDecision decide,
                                  const CallArguments &input, double *output,
                                  const Execution &execution) {
  const int64_t m = input.rows;
  const int64_t n = input.cols;
  const BadPixel bad = find_unbinnable_map_pixel(shape, input);
  if (bad.found())
    return bad;
  fill_map(output, m, n, shape.fill, execution);
  const DoublePlanes planes(input.planes, 3, m, n);
  // Each chunk of centre columns writes only its own columns.
  parallel_for_blocks(n - 2 * static_cast<int64_t>(shape.border), execution,
                      indices_per_chunk(m, kWindowsPerChunk), [&](int64_t begin, int64_t end) {
                        scan_literal(shape, decide, planes.data(), m, shape.border + begin,
                                     shape.border + end, input.weights, input.threshold, output);
                      });
  return {};
}

} // namespace planestat
