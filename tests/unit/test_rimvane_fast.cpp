// rimvane's fast path against the literal one, bit for bit: the bins' whole
// state (counts and stored magnitudes) after filling, and the output table,
// over random and image-like edge sets and the vectors where rounding decides
// the bin.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "core/contours/rimvane.h"
#include "core/contours/rimvane_bins.h"
#include "hwy/targets.h"
#include "hwy/tests/hwy_gtest.h"
#include "point_list.h"

using namespace planestat;
using namespace planestat::rimvane_bins;

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// The bins as a list of values: each bin's count, then its stored magnitudes
// (the slots up to the count; nothing beyond is ever read).
std::vector<float> bin_state(const std::vector<double> &list, bool fast) {
  std::vector<Bin> bins(kBins);
  for (Bin &bin : bins)
    bin[0] = 0.0f;
  const Points edgels{list.data(), static_cast<int64_t>(list.size() / 2)};
  if (fast)
    fill_bins_fast(edgels, bins.data());
  else
    fill_bins_literal(edgels, bins.data());
  std::vector<float> state;
  for (const Bin &bin : bins) {
    state.push_back(bin[0]);
    for (int p = 1; p <= static_cast<int>(bin[0]); ++p)
      state.push_back(bin[p]);
  }
  return state;
}

bool same_bits(const std::vector<double> &a, const std::vector<double> &b) {
  return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0;
}

std::vector<double> table_on(Path path, const std::vector<double> &list, double threshold) {
  std::vector<double> table(720, -99.0);
  bin_edgel_directions({list.data(), static_cast<int64_t>(list.size() / 2)}, threshold,
                       table.data(), path);
  return table;
}

// The first bin whose state differs, or -1.
int first_differing_bin(const std::vector<double> &list) {
  const std::vector<float> literal = bin_state(list, false), fast = bin_state(list, true);
  if (literal == fast)
    return -1;
  // Walk both states bin by bin to name the bin.
  size_t a = 0, b = 0;
  for (int j = 0; j < kBins; ++j) {
    const size_t na = literal[a] > 0 ? static_cast<size_t>(literal[a]) : 0;
    const size_t nb = fast[b] > 0 ? static_cast<size_t>(fast[b]) : 0;
    if (na != nb || std::memcmp(&literal[a], &fast[b], (na + 1) * sizeof(float)) != 0)
      return j;
    a += na + 1;
    b += nb + 1;
  }
  return kBins;
}

void expect_same(const std::vector<Point> &vectors, const std::string &what) {
  const std::vector<double> list = point_list(vectors);
  EXPECT_EQ(first_differing_bin(list), -1) << what;
  for (double threshold : {0.0, 0.5, 3.0, kInf, kNaN})
    EXPECT_TRUE(
        same_bits(table_on(Path::Literal, list, threshold), table_on(Path::Fast, list, threshold)))
        << what << ", threshold " << threshold;
}

// A vector at `degrees` from +y toward +x, with the angle in long double so
// that offsets of 1e-9 degree survive.
Point at_degrees(long double degrees, double length) {
  const long double radians = degrees * 3.14159265358979323846L / 180.0L;
  return {static_cast<double>(length * std::sin(radians)),
          static_cast<double>(length * std::cos(radians))};
}

// Run once per SIMD target the CPU supports (the target in the test name).
class RimvaneFast : public hwy::TestWithParamTarget {};
HWY_TARGET_INSTANTIATE_TEST_SUITE_P(RimvaneFast);

// Vectors straddling every bin boundary, in true degrees and in rimvane's own
// (3.14159265 for pi), at offsets from far inside the pre-binning's margin to
// far outside it; one call per offset keeps every bin open.
TEST_P(RimvaneFast, BinsVectorsAtEveryBoundaryAsTheLiteralPath) {
  const long double scale = 3.14159265358979323846L / 3.14159265L;
  const long double offsets[] = {0,     1e-9,   -1e-9,   1e-7,  -1e-7, 2e-6,  -2e-6,
                                 7e-6,  -7e-6,  1e-5,    -1e-5, 5e-5,  -5e-5, 1e-4,
                                 -1e-4, 1.2e-4, -1.2e-4, 1e-3,  -1e-3, 0.5};
  std::mt19937 rng(5);
  std::uniform_real_distribution<double> length(0.1, 10.0);
  for (long double unit : {1.0L, 1.0L / scale})
    for (long double offset : offsets) {
      std::vector<Point> vectors;
      for (int j = 0; j < 360; ++j)
        vectors.push_back(at_degrees(j * unit + offset, length(rng)));
      expect_same(vectors, "offset " + std::to_string(static_cast<double>(offset)));
    }
}

// Vectors next to the axes: y too small for single precision (bin 90 or 270
// by the sign of x), subnormal components, signed zeros, and 45 degrees.
TEST_P(RimvaneFast, BinsVectorsNextToTheAxesAsTheLiteralPath) {
  const double sub = std::numeric_limits<float>::denorm_min();
  const double values[] = {0.0,     -0.0,   1e-50,    -1e-50, sub,   -sub,    3 * sub,
                           1e-38,   -1e-38, 1e-20,    1e-7,   -1e-7, 1e-6,    1.7e-6,
                           -1.8e-6, 1e-5,   0.999999, 1.0,    -1.0,  1.000001};
  std::vector<Point> vectors;
  for (double small : values)
    for (double big : {1.0, -1.0, 3e20, -7e-30}) {
      vectors.push_back({big, small * std::fabs(big)});
      vectors.push_back({small * std::fabs(big), big});
    }
  expect_same(vectors, "axes");
}

std::vector<Point> gaussian_vectors(std::mt19937 &rng, int count) {
  std::normal_distribution<double> component(0.0, 10.0);
  std::vector<Point> vectors;
  for (int i = 0; i < count; ++i) {
    const double x = component(rng);
    vectors.push_back({x, component(rng)});
  }
  return vectors;
}

// Vectors without a direction or too long for single precision, mixed in.
void sprinkle_specials(std::vector<Point> &vectors, std::mt19937 &rng) {
  const Point specials[] = {{0, 0},     {-0.0, 0},   {kNaN, 1},     {1, kNaN},       {kInf, 0},
                            {0, -kInf}, {1e39, 1},   {3e38, 3e38},  {-3e38, 2.5e38}, {1e300, 0},
                            {1e-50, 0}, {0, -1e-50}, {1e-46, 1e-46}};
  std::uniform_int_distribution<size_t> where(0, vectors.size());
  for (int k = 0; k < 200; ++k) {
    const Point &special = specials[k % (sizeof specials / sizeof specials[0])];
    vectors.insert(vectors.begin() + static_cast<std::ptrdiff_t>(where(rng)), special);
  }
}

// Gradients of a small synthetic image: a disc, a tilted bar and a line on a
// noisy background, above a threshold. Directions bunch along the straight
// edges and sweep round the disc.
std::vector<Point> image_gradients(std::mt19937 &rng, int size) {
  std::normal_distribution<double> noise(0.0, 0.02);
  std::vector<double> image(static_cast<size_t>(size) * size);
  for (int r = 0; r < size; ++r)
    for (int c = 0; c < size; ++c) {
      const double dx = c - 0.4 * size, dy = r - 0.55 * size;
      double v = 0.2 + noise(rng);
      v += 0.6 / (1.0 + std::exp(std::sqrt(dx * dx + dy * dy) - 0.25 * size));
      const double along = 0.8 * c + 0.6 * r - 0.7 * size, across = -0.6 * c + 0.8 * r;
      if (std::fabs(along) < 0.15 * size)
        v += 0.3 / (1.0 + std::exp(-(across - 0.1 * size) / 1.5));
      if (std::abs(c - r / 3 - size / 2) < 2)
        v += 0.4;
      image[static_cast<size_t>(r) * size + c] = v;
    }
  std::vector<Point> gradients;
  for (int r = 1; r + 1 < size; ++r)
    for (int c = 1; c + 1 < size; ++c) {
      const auto at = [&](int rr, int cc) { return image[static_cast<size_t>(rr) * size + cc]; };
      const double gx = at(r, c + 1) - at(r, c - 1), gy = at(r + 1, c) - at(r - 1, c);
      if (gx * gx + gy * gy > 0.01)
        gradients.push_back({gx, gy});
    }
  return gradients;
}

TEST_P(RimvaneFast, BinsRandomAndImageLikeSetsAsTheLiteralPath) {
  std::mt19937 rng(11);
  for (int count : {1, 2, 29, 30, 400, 5000, 200000}) {
    std::vector<Point> vectors = gaussian_vectors(rng, count);
    expect_same(vectors, "gaussian " + std::to_string(count));
    sprinkle_specials(vectors, rng);
    expect_same(vectors, "gaussian with specials " + std::to_string(count));
  }
  for (int size : {40, 160}) {
    std::vector<Point> vectors = image_gradients(rng, size);
    ASSERT_GT(vectors.size(), static_cast<size_t>(size));
    expect_same(vectors, "image " + std::to_string(size));
    sprinkle_specials(vectors, rng);
    expect_same(vectors, "image with specials " + std::to_string(size));
  }
}

// Every bin closed early, including the two bins of a hair's width next to
// the x axis: the rest of the list cannot change anything, whatever it holds.
TEST_P(RimvaneFast, StopsReadingOnceEveryBinIsClosed) {
  std::vector<Point> vectors;
  for (int round = 0; round < 30; ++round)
    for (int j = 0; j < 360; ++j)
      vectors.push_back(at_degrees(j + 0.5L, 1.0 + round));
  for (int round = 0; round < 30; ++round) {
    vectors.push_back({1.0, 0.0});
    vectors.push_back({-2.0, 1e-30});
  }
  std::mt19937 rng(3);
  for (const Point &v : gaussian_vectors(rng, 1000))
    vectors.push_back(v);
  const std::vector<double> list = point_list(vectors);
  EXPECT_EQ(first_differing_bin(list), -1);
  const std::vector<double> table = table_on(Path::Fast, list, kInf);
  EXPECT_TRUE(same_bits(table, table_on(Path::Literal, list, kInf)));
  EXPECT_TRUE(same_bits(table, std::vector<double>(720, 0.0))); // all closed
}

// Bins closing at the very end of the list, after many vectors went into
// them and into open bins, with a few bins still open.
TEST_P(RimvaneFast, ClosesBinsLateAsTheLiteralPath) {
  std::vector<Point> vectors;
  for (int round = 0; round < 29; ++round)
    for (int j = 0; j < 360; j += 2)
      vectors.push_back(at_degrees(j + 0.25L, 1.0 + 0.01 * round));
  for (int j = 0; j < 360; j += 4)
    vectors.push_back(at_degrees(j + 0.75L, 5.0)); // closes every other even bin
  expect_same(vectors, "late closing");
}

// The pre-binning runs in SIMD lanes: on every instruction set (this suite
// runs once per target), every length of the last partial vector gives the
// literal bins.
TEST_P(RimvaneFast, EveryLengthOfTheLastVectorGivesTheLiteralBins) {
  std::mt19937 rng(17);
  std::vector<std::vector<Point>> sets;
  for (int count = 1; count <= 19; ++count)
    sets.push_back(gaussian_vectors(rng, count));
  std::vector<Point> mixed = gaussian_vectors(rng, 3000);
  sprinkle_specials(mixed, rng);
  sets.push_back(mixed);
  for (const std::vector<Point> &vectors : sets)
    expect_same(vectors, std::to_string(vectors.size()) + " vectors");
}

// Bins closed by 30 vectors each, all but the given ones, then a mixed stream:
// the pre-binning drops vectors of closed bins by a list of the open ones (up
// to 8 open), by a bit set of the closed ones (512-bit registers) or by their
// counts, and every way keeps exactly the vectors the literal path stores.
std::vector<Point> all_but_open_closed(const std::vector<int> &open, std::mt19937 &rng) {
  std::vector<Point> vectors;
  for (int round = 0; round < 30; ++round)
    for (int j = 0; j < 360; ++j)
      if (std::find(open.begin(), open.end(), j) == open.end())
        vectors.push_back(at_degrees(j + 0.5L, 1.0 + round));
  for (int j : open) // some open bins part filled, each by a different count
    for (int round = 0; round < j % 29; ++round)
      vectors.push_back(at_degrees(j + 0.25L, 2.0 + round));
  std::vector<Point> stream = gaussian_vectors(rng, 4000);
  for (int j = 0; j < 360; ++j) // every bin's neighbourhood, including its edges
    for (long double offset : {0.0L, 1e-6L, 0.5L, 1.0L - 1e-6L})
      stream.push_back(at_degrees(j + offset, 3.0));
  sprinkle_specials(stream, rng);
  std::shuffle(stream.begin(), stream.end(), rng);
  vectors.insert(vectors.end(), stream.begin(), stream.end());
  return vectors;
}

TEST_P(RimvaneFast, DropsOnlyVectorsOfClosedBinsWhateverHowManyStayOpen) {
  std::mt19937 rng(23);
  const std::vector<std::vector<int>> open_sets = {{},
                                                   {0},
                                                   {359},
                                                   {90, 270},
                                                   {0, 1, 2, 3, 4, 5, 6, 7},
                                                   {10, 20, 30, 40, 50, 60, 70, 80, 359},
                                                   {31,  32,  63,  64,  95,  96,  127, 128,
                                                    159, 160, 191, 192, 223, 224, 255, 256,
                                                    287, 288, 319, 320, 351, 352}};
  for (const std::vector<int> &open : open_sets)
    expect_same(all_but_open_closed(open, rng), std::to_string(open.size()) + " bins open");
  std::vector<int> half;
  for (int j = 0; j < 360; j += 2)
    half.push_back(j);
  expect_same(all_but_open_closed(half, rng), "every other bin open");
}

// Components at the edges of single precision: just inside and outside its
// range (rounding to its largest value or to an infinity), lengths that round
// to its largest value or overflow, and subnormal and vanishing components,
// mixed with ordinary vectors at every scale.
TEST_P(RimvaneFast, BinsVectorsAtTheEdgesOfSinglePrecisionAsTheLiteralPath) {
  const double single_max = std::numeric_limits<float>::max();
  const double half_ulp = std::ldexp(1.0, 103); // of the largest single
  const double sub = std::numeric_limits<float>::denorm_min();
  const double edges[] = {single_max,
                          std::nextafter(single_max + half_ulp, 0.0),
                          single_max + half_ulp,
                          std::nextafter(single_max, 0.0),
                          1e30,
                          sub,
                          sub / 2,
                          std::nextafter(sub / 2, 1.0),
                          1.5 * sub,
                          std::numeric_limits<float>::min(),
                          0.0};
  std::vector<Point> vectors;
  for (double a : edges)
    for (double b : edges)
      for (double sx : {1.0, -1.0})
        for (double sy : {1.0, -1.0})
          vectors.push_back({sx * a, sy * b});
  std::mt19937 rng(29);
  for (double scale : {1e-44, 1e-40, 1e-30, 1e-10, 1e10, 1e30, 1e37, 3e38}) {
    std::vector<Point> scaled = gaussian_vectors(rng, 300);
    for (int j = 0; j < 360; ++j)
      scaled.push_back(at_degrees(j + 1e-5L, 10.0));
    for (Point &v : scaled)
      v = {v.first * scale / 10, v.second * scale / 10};
    vectors.insert(vectors.end(), scaled.begin(), scaled.end());
    expect_same(scaled, "scale " + std::to_string(scale));
  }
  expect_same(vectors, "edges of single precision");
}

} // namespace
