// moodcull: one flag per listed point, 2.0 where the weighted cosine similarity
// of the three planes' 21 x 21 window histograms about the point reaches the
// threshold (or where the window leaves the planes), and 1.0 where it falls
// below.
#include <cmath>
#include <memory>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "core/classifiers/plane_bins.h"
#include "core/classifiers/point_windows.h"
#include "core/classifiers/window_counts.h"
#include "core/planes_check.h"
#include "core/window_stats/window_stats.h"

namespace planestat {

namespace {

constexpr int32_t kSimilarityRadius = 10;
constexpr int kSimilaritySide = 2 * kSimilarityRadius + 1;
constexpr int kWindowPixels = kSimilaritySide * kSimilaritySide;
const int kSimilarityPlanes[] = {0, 1, 2};

// --- The literal path: the readable definition ------------------------------------

double similarity_flag(const double *const planes[3], int64_t rows, const PointWindow &w,
                       const Weights &weights, double threshold) {
  Histogram256 histograms[3];
  accumulate_histograms(planes, 3, rows, w.r0, w.r1, w.c0, w.c1, histograms);
  const SimilarityTriple t = similarity_triple(histograms[0], histograms[1], histograms[2]);
  const double score = weighted_similarity(weights, t);
  // A NaN score or threshold makes the comparison false: 1.0.
  return score >= threshold ? 2.0 : 1.0;
}

BadPixel flag_points_literal(const PointInput &input, double *flags) {
  const BadPixel bad = find_unbinnable_point_pixel(input, kSimilarityRadius, kSimilarityPlanes, 3);
  if (bad.found())
    return bad;
  const bool reads_planes = plane_admits_window(input.rows, input.cols, kSimilarityRadius);
  const DoublePlanes planes(input.planes, reads_planes ? 3 : 0, input.rows * input.cols);
  for (int64_t i = 0; i < input.points.count; ++i) {
    const PointWindow w = point_window(input.points, i, kSimilarityRadius, input.rows, input.cols);
    flags[i] = w.fits
                   ? similarity_flag(planes.data(), input.rows, w, input.weights, input.threshold)
                   : 2.0;
  }
  return {};
}

// --- The fast path ------------------------------------------------------------------
// Each plane's window is checked and counted in one pass (integer counts). The
// literal similarity then works on count / norm for every bin:
//  - the sum of squared counts is a sum of integers far below 2^53, exact in
//    any order, so norm = sqrt of the integer sum is the literal norm;
//  - count / norm depends only on the count value, so each distinct count is
//    divided once per plane and the quotient reused, the same bits wherever
//    the literal path divides that count;
//  - the dot products run over the bins some plane occupies, ascending: a bin
//    empty in either plane of a pair contributes (+0 / norm) * x = +0, and
//    adding +0 to a sum that starts from +0.0 and never goes negative changes
//    nothing.

constexpr int kWords = kHistogramBins / 64;

// Per-block scratch: the normalized bins (kept 0 outside the occupied ones) and
// each plane's quotients count / norm, valid for the point `stamp` names.
struct SimilarityScratch {
  WindowCounts counts[3];
  double normalized[3][kHistogramBins] = {};
  double quotient[3][kWindowPixels + 1];
  int64_t stamp[3][kWindowPixels + 1];
  uint64_t occupied[3][kWords];

  SimilarityScratch() {
    for (auto &plane : stamp)
      for (int64_t &s : plane)
        s = -1;
  }
};

// The occupied bins of a plane's counts as bits, and the sum of the squared
// counts (an exact integer: counts of a window of 441 pixels fit 16 bits and
// their squares' sum 32).
void mark_occupied(const WindowCounts &counts, uint64_t *occupied, int64_t *squares) {
  const int32_t *count = counts.count;
#if defined(__SSE2__)
  const __m128i zero = _mm_setzero_si128();
  __m128i sum = zero;
  for (int w = 0; w < kWords; ++w) {
    uint64_t bits = 0;
    for (int b = 0; b < 64; b += 8) {
      const __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i *>(count + w * 64 + b));
      const __m128i high =
          _mm_loadu_si128(reinterpret_cast<const __m128i *>(count + w * 64 + b + 4));
      const __m128i packed = _mm_packs_epi32(low, high); // 8 counts, each <= 441
      sum = _mm_add_epi32(sum, _mm_madd_epi16(packed, packed));
      const __m128i empty = _mm_cmpeq_epi16(packed, zero);
      const unsigned full = ~static_cast<unsigned>(_mm_movemask_epi8(_mm_packs_epi16(empty, zero)));
      bits |= static_cast<uint64_t>(full & 0xffu) << b;
    }
    occupied[w] = bits;
  }
  int32_t lanes[4];
  _mm_storeu_si128(reinterpret_cast<__m128i *>(lanes), sum);
  *squares = static_cast<int64_t>(lanes[0]) + lanes[1] + lanes[2] + lanes[3];
#else
  int64_t sum = 0;
  for (int w = 0; w < kWords; ++w) {
    uint64_t bits = 0;
    for (int b = 0; b < 64; ++b) {
      const int32_t c = count[w * 64 + b];
      bits |= static_cast<uint64_t>(c != 0) << b;
      sum += static_cast<int64_t>(c) * c;
    }
    occupied[w] = bits;
  }
  *squares = sum;
#endif
}

// normalized[k] = count[k] / norm on the occupied bins, one division per
// distinct count.
void normalize_occupied(SimilarityScratch *s, int p, int64_t point, double norm) {
  const int32_t *count = s->counts[p].count;
  for (int w = 0; w < kWords; ++w)
    for (uint64_t bits = s->occupied[p][w]; bits != 0; bits &= bits - 1) {
      const int k = w * 64 + __builtin_ctzll(bits);
      const int32_t c = count[k];
      if (s->stamp[p][c] != point) {
        s->stamp[p][c] = point;
        s->quotient[p][c] = static_cast<double>(c) / norm;
      }
      s->normalized[p][k] = s->quotient[p][c];
    }
}

double similarity_score(SimilarityScratch *s, int64_t point, const Weights &weights) {
  for (int p = 0; p < 3; ++p) {
    int64_t squares;
    mark_occupied(s->counts[p], s->occupied[p], &squares);
    normalize_occupied(s, p, point, std::sqrt(static_cast<double>(squares)));
  }
  const double *h0 = s->normalized[0], *h1 = s->normalized[1], *h2 = s->normalized[2];
  SimilarityTriple t = {0.0, 0.0, 0.0};
  for (int w = 0; w < kWords; ++w)
    for (uint64_t bits = s->occupied[0][w] | s->occupied[1][w] | s->occupied[2][w]; bits != 0;
         bits &= bits - 1) {
      const int k = w * 64 + __builtin_ctzll(bits);
      t.t0 = t.t0 + h0[k] * h1[k];
      t.t1 = t.t1 + h0[k] * h2[k];
      t.t2 = t.t2 + h1[k] * h2[k];
      // Back to 0 for the next point.
      s->normalized[0][k] = s->normalized[1][k] = s->normalized[2][k] = 0.0;
    }
  return weighted_similarity(weights, t);
}

// Planes as read by the windows: a byte plane as it is, a double plane from its
// bins where a call has many points (see PlaneBins).
struct BinnedPlanes {
  std::unique_ptr<PlaneBins> bins[3];
};

BadPoint flag_block_fast(const PointInput &input, const BinnedPlanes &binned, int64_t begin,
                         int64_t end, double *flags) {
  SimilarityScratch scratch;
  for (int64_t i = begin; i < end; ++i) {
    if (i + kPrefetchAhead < end) {
      const PointWindow ahead =
          point_window(input.points, i + kPrefetchAhead, kSimilarityRadius, input.rows, input.cols);
      for (int p = 0; p < 3; ++p)
        prefetch_window(binned.bins[p] ? uint8_plane(binned.bins[p]->bins()) : input.planes[p],
                        input.rows, ahead);
    }
    const PointWindow w = point_window(input.points, i, kSimilarityRadius, input.rows, input.cols);
    if (!w.fits) {
      flags[i] = 2.0;
      continue;
    }
    for (int p = 0; p < 3; ++p) {
      BadPixel bad;
      const PlaneBins *bins = binned.bins[p].get();
      if (bins != nullptr && bins->binned(w))
        count_window(bins->bins(), input.rows, w, p, &scratch.counts[p], &bad);
      else if (!count_plane_window(input.planes[p], input.rows, w, p, &scratch.counts[p], &bad))
        return {i, bad};
    }
    const double score = similarity_score(&scratch, i, input.weights);
    // A NaN score or threshold makes the comparison false: 1.0.
    flags[i] = score >= input.threshold ? 2.0 : 1.0;
  }
  return {};
}

} // namespace

BadPixel flag_points_by_similarity(const PointInput &input, double *flags,
                                   const Execution &execution) {
  if (execution.path == Path::Literal)
    return flag_points_literal(input, flags);
  BinnedPlanes binned;
  if (PlaneBins::worthwhile(input.points.count, kSimilarityRadius, input.rows, input.cols))
    for (int p = 0; p < 3; ++p)
      if (input.planes[p].pixel_class == PixelClass::Double)
        binned.bins[p] =
            std::make_unique<PlaneBins>(static_cast<const double *>(input.planes[p].data),
                                        input.rows, input.cols, execution.threads);
  return run_point_blocks(input.points.count, execution, [&](int64_t begin, int64_t end) {
    return flag_block_fast(input, binned, begin, end, flags);
  });
}

} // namespace planestat
