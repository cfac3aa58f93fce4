// The classifiers' fast path against the literal one, bit for bit: the same
// flags and the same first pixel without a bin, on every thread count, for
// double, byte and mixed planes; and the normal-fit decision from counts
// against the literal distance.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "core/classifiers/point_windows.h"
#include "core/planestat.h"
#include "core/window_stats/fit_from_counts.h"
#include "core/window_stats/window_stats.h"
#include "hwy/tests/hwy_gtest.h"

using namespace planestat;

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();
const int kThreadCounts[] = {1, 2, 3, 7};

// What a plane's pixels look like.
enum class Texture {
  Whole,     // whole grey levels 0..255, shaded with grain
  Fraction,  // the same with fractions, and the extremes -0.5 and 255.9
  Flat,      // whole levels with a constant patch (deviation 0 there)
  FlatFract, // a constant patch of 37.3: the mean is not exactly 37.3
  Narrow,    // values within one or two bins: tiny deviations, vanishing tails
};

std::vector<double> make_plane(int rows, int cols, Texture texture, std::mt19937 &random) {
  std::normal_distribution<double> grain(0.0, 12.0);
  std::uniform_int_distribution<int> pick(0, 9);
  std::vector<double> plane(static_cast<size_t>(rows) * cols);
  for (int c = 0; c < cols; ++c)
    for (int r = 0; r < rows; ++r) {
      double v = std::round(128.0 + 60.0 * std::sin(r * 0.1) * std::cos(c * 0.07) + grain(random));
      v = std::min(255.0, std::max(0.0, v));
      const bool patch = r < rows / 2 && c < cols / 2 + 3;
      switch (texture) {
      case Texture::Whole:
        if ((r * 7 + c) % 53 == 0)
          v = -0.0; // whole, in bin 0: the window sum still comes from the counts
        break;
      case Texture::Fraction: {
        const int p = pick(random);
        v = p == 0 ? -0.5 : p == 1 ? 255.9 : p == 2 ? 37.3 : v + 0.25 * p;
        v = std::min(v, 255.9);
        break;
      }
      case Texture::Flat:
        if (patch)
          v = 100.0;
        break;
      case Texture::FlatFract:
        if (patch)
          v = 37.3;
        break;
      case Texture::Narrow:
        v = 200.0 + (pick(random) == 0 ? 1.0 : 0.0) +
            (pick(random) < 3 ? 1e-9 * pick(random) : 0.0);
        if (pick(random) == 0 && r % 7 == 0)
          v = 3.0; // a far occupied bin in the tail
        break;
      }
      plane[r + static_cast<size_t>(c) * rows] = v;
    }
  return plane;
}

// A point list with judged points, points on and just past every edge, and
// coordinates that fit no plane.
std::vector<double> make_points(int count, int rows, int cols, std::mt19937 &random) {
  std::uniform_real_distribution<double> x(-3.0, cols + 3.0), y(-3.0, rows + 3.0);
  const double odd[] = {kNaN, kInf, -kInf, 1e10, -1e10, -0.5, 2147483647.0, -2147483649.0};
  std::uniform_int_distribution<int> pick(0, 19);
  std::vector<double> list(2 * static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) {
    double px = x(random), py = y(random);
    const int p = pick(random);
    if (p < 2)
      px = odd[(i / 2) % 8];
    else if (p < 4)
      py = odd[(i / 3) % 8];
    list[i] = px;
    list[count + i] = py;
  }
  return list;
}

struct Planes {
  int rows, cols;
  std::vector<double> values[3];
  std::vector<uint8_t> bytes[3]; // filled when every value is a byte
};

Planes make_planes(int rows, int cols, Texture texture, std::mt19937 &random) {
  Planes planes{rows, cols, {}, {}};
  for (int p = 0; p < 3; ++p) {
    planes.values[p] = make_plane(rows, cols, texture, random);
    bool bytes = true;
    for (double v : planes.values[p])
      bytes = bytes && v >= 0.0 && v <= 255.0 && v == std::floor(v);
    if (bytes)
      planes.bytes[p].assign(planes.values[p].begin(), planes.values[p].end());
  }
  return planes;
}

// classes: bit p set reads plane p as bytes.
CallArguments input_of(const Planes &planes, const std::vector<double> &list, unsigned classes,
                       double threshold, const Weights &weights = {}) {
  CallArguments input;
  input.points[0] = {list.data(), static_cast<int64_t>(list.size() / 2)};
  for (int p = 0; p < 3; ++p)
    input.planes[p] = (classes >> p & 1u) ? uint8_plane(planes.bytes[p].data())
                                          : double_plane(planes.values[p].data());
  input.rows = planes.rows;
  input.cols = planes.cols;
  input.threshold = threshold;
  input.weights = weights;
  return input;
}

struct Outcome {
  std::vector<double> flags;
  BadPixel bad;
};

Outcome run(CallWorker worker, const CallArguments &input, Execution execution) {
  Outcome result{std::vector<double>(static_cast<size_t>(input.points[0].count), -7.0), {}};
  result.bad = worker(input, result.flags.data(), execution);
  return result;
}

void expect_same_bad(const BadPixel &fast, const BadPixel &literal, const std::string &label) {
  EXPECT_EQ(fast.plane, literal.plane) << label;
  EXPECT_EQ(fast.row, literal.row) << label;
  EXPECT_EQ(fast.col, literal.col) << label;
  if (std::isnan(literal.value))
    EXPECT_TRUE(std::isnan(fast.value)) << label;
  else
    EXPECT_EQ(fast.value, literal.value) << label;
}

// The fast path on every thread count against the literal path: same flags
// (when no pixel is bad) and same bad pixel.
void expect_fast_matches_literal(CallWorker worker, const CallArguments &input,
                                 const std::string &label) {
  const Outcome literal = run(worker, input, {Path::Literal, 1});
  for (int threads : kThreadCounts) {
    const Outcome fast = run(worker, input, {Path::Fast, threads});
    const std::string where = label + ", threads " + std::to_string(threads);
    expect_same_bad(fast.bad, literal.bad, where);
    if (!literal.bad.found()) {
      ASSERT_EQ(fast.flags.size(), literal.flags.size());
      for (size_t i = 0; i < fast.flags.size(); ++i)
        ASSERT_EQ(fast.flags[i], literal.flags[i]) << where << ", point " << i;
    }
  }
}

// The literal fit distance of point i's window (plane 2), or NaN when the
// window does not fit.
double literal_distance(const Planes &planes, const std::vector<double> &list, int64_t i) {
  const Points points{list.data(), static_cast<int64_t>(list.size() / 2)};
  const PointWindow w = point_window(points, i, kFitWindowRadius, planes.rows, planes.cols);
  if (!w.fits)
    return kNaN;
  const double *plane2 = planes.values[2].data();
  Histogram256 h;
  accumulate_histograms(&plane2, 1, planes.rows, w.r0, w.r1, w.c0, w.c1, &h);
  normalize_counts(h, 0.000594883997620464, h);
  const MeanDeviation md = window_mean_deviation(plane2, planes.rows, w.r0, w.r1, w.c0, w.c1,
                                                 0.000594883997620464, 0.0005952380952380953);
  return gaussian_fit_distance(h, md.mean, md.dev);
}

double literal_score(const Planes &planes, const std::vector<double> &list, int64_t i,
                     const Weights &weights) {
  const Points points{list.data(), static_cast<int64_t>(list.size() / 2)};
  const PointWindow w = point_window(points, i, kSimilarityWindowRadius, planes.rows, planes.cols);
  if (!w.fits)
    return kNaN;
  const double *p[3] = {planes.values[0].data(), planes.values[1].data(), planes.values[2].data()};
  Histogram256 h[3];
  accumulate_histograms(p, 3, planes.rows, w.r0, w.r1, w.c0, w.c1, h);
  return weighted_similarity(weights, similarity_triple(h[0], h[1], h[2]));
}

// Thresholds that matter for a list: the extremes, NaN, and each of a few
// judged points' own values with their neighbours either side.
template <typename Value>
std::vector<double> thresholds_near(const std::vector<double> &list, Value value_of) {
  std::vector<double> thresholds = {kNaN, kInf, -kInf, 0.0, -0.0, -1.0, 1e-300};
  int taken = 0;
  for (int64_t i = 0; i < static_cast<int64_t>(list.size() / 2) && taken < 3; ++i) {
    const double v = value_of(i);
    if (std::isnan(v))
      continue;
    thresholds.insert(thresholds.end(), {v, std::nextafter(v, -kInf), std::nextafter(v, kInf)});
    ++taken;
  }
  return thresholds;
}

struct Shape {
  const char *name;
  Texture texture;
  int rows, cols, points;
  uint32_t seed;
};

const Shape kShapes[] = {
    {"whole", Texture::Whole, 64, 70, 211, 1},
    {"whole, smallest plane", Texture::Whole, 41, 41, 37, 2},
    {"fraction", Texture::Fraction, 60, 53, 131, 3},
    {"flat patch", Texture::Flat, 72, 66, 157, 4},
    {"flat 37.3 patch", Texture::FlatFract, 70, 62, 149, 5},
    {"narrow", Texture::Narrow, 58, 61, 101, 6},
    {"whole, tall", Texture::Whole, 130, 44, 97, 7},
    // Too few points for the planes to be binned first: every window read from
    // the planes themselves.
    {"few points, fraction", Texture::Fraction, 300, 280, 9, 8},
    {"few points, whole", Texture::Whole, 280, 300, 9, 9},
};

// Run once per SIMD target the CPU supports (the target in the test name).
class FastStillcull : public hwy::TestWithParamTarget {};
HWY_TARGET_INSTANTIATE_TEST_SUITE_P(FastStillcull);

TEST_P(FastStillcull, MatchesLiteralOnEveryShapeThresholdAndThreadCount) {
  for (const Shape &shape : kShapes) {
    std::mt19937 random(shape.seed);
    const Planes planes = make_planes(shape.rows, shape.cols, shape.texture, random);
    const std::vector<double> list = make_points(shape.points, shape.rows, shape.cols, random);
    const std::vector<double> thresholds =
        thresholds_near(list, [&](int64_t i) { return literal_distance(planes, list, i); });
    for (double threshold : thresholds)
      expect_fast_matches_literal(flag_points_by_fit, input_of(planes, list, 0u, threshold),
                                  std::string(shape.name) + ", threshold " +
                                      std::to_string(threshold));
  }
}

// Run once per SIMD target the CPU supports (the target in the test name).
class FastMoodcull : public hwy::TestWithParamTarget {};
HWY_TARGET_INSTANTIATE_TEST_SUITE_P(FastMoodcull);

TEST_P(FastMoodcull, MatchesLiteralOnEveryShapeWeightThresholdAndThreadCount) {
  const Weights weight_sets[] = {
      {0.5, 0.25, 0.25}, {1.0, 1.0, 1.0}, {0.0, 0.0, 0.0}, {kNaN, 1.0, 1.0}, {1.0, -2.0, kInf}};
  for (const Shape &shape : kShapes) {
    std::mt19937 random(shape.seed + 100);
    Planes planes = make_planes(shape.rows, shape.cols, shape.texture, random);
    // Identical planes 0 and 1 on some shapes: similarities of exactly one.
    if (shape.seed % 2 == 0)
      planes.values[1] = planes.values[0];
    const std::vector<double> list = make_points(shape.points, shape.rows, shape.cols, random);
    for (const Weights &weights : weight_sets) {
      const std::vector<double> thresholds =
          thresholds_near(list, [&](int64_t i) { return literal_score(planes, list, i, weights); });
      for (double threshold : thresholds)
        expect_fast_matches_literal(flag_points_by_similarity,
                                    input_of(planes, list, 0u, threshold, weights),
                                    std::string(shape.name) + ", w0 " + std::to_string(weights.w0) +
                                        ", threshold " + std::to_string(threshold));
    }
  }
}

// Run once per SIMD target the CPU supports (the target in the test name).
class FastClassifiers : public hwy::TestWithParamTarget {};
HWY_TARGET_INSTANTIATE_TEST_SUITE_P(FastClassifiers);

// Byte planes give exactly the flags of their values as doubles, in any mix
// of classes across the planes, on both paths.
TEST_P(FastClassifiers, BytePlanesMatchTheirValuesAsDoubles) {
  std::mt19937 random(9);
  const Planes planes = make_planes(67, 59, Texture::Whole, random);
  const std::vector<double> list = make_points(173, 67, 59, random);
  const double distance = literal_distance(planes, list, 0);
  const Weights weights = {0.5, 0.3, 0.2};
  for (unsigned classes = 0; classes < 8; ++classes)
    for (Path path : {Path::Literal, Path::Fast}) {
      const std::string label = "classes " + std::to_string(classes);
      for (double threshold : {0.002, 0.004}) {
        const CallArguments doubles = input_of(planes, list, 0u, threshold);
        const CallArguments mixed = input_of(planes, list, classes, threshold);
        EXPECT_EQ(run(flag_points_by_fit, mixed, {path, 3}).flags,
                  run(flag_points_by_fit, doubles, {Path::Literal, 1}).flags)
            << label;
      }
      for (double threshold : {1.0, 0.9}) {
        const CallArguments doubles = input_of(planes, list, 0u, threshold, weights);
        const CallArguments mixed = input_of(planes, list, classes, threshold, weights);
        EXPECT_EQ(run(flag_points_by_similarity, mixed, {path, 2}).flags,
                  run(flag_points_by_similarity, doubles, {Path::Literal, 1}).flags)
            << label;
      }
    }
  (void)distance;
}

// The first pixel without a bin: first point in list order whose judged
// window holds one, planes in order, each window column by column. Bad pixels
// outside every judged window are never read.
TEST_P(FastClassifiers, ReportTheSameFirstBadPixelOnEveryThreadCount) {
  const int rows = 60, cols = 90;
  std::mt19937 random(12);
  const Planes clean = make_planes(rows, cols, Texture::Fraction, random);
  // Points along a row; the windows of neighbours overlap.
  std::vector<double> list;
  const int n = 23;
  list.resize(2 * n);
  for (int i = 0; i < n; ++i) {
    list[i] = 21.0 + 2.0 * i; // x
    list[n + i] = 25.0;       // y
  }
  list[5] = kNaN; // point 5 is not judged
  struct Poke {
    int plane, row, col;
    double value;
  };
  const struct {
    const char *label;
    std::vector<Poke> pokes;
  } cases[] = {
      {"none", {}},
      {"NaN late in the list", {{2, 30, 80, kNaN}}},
      {"two in one window: the earlier column wins over the earlier row",
       {{2, 40, 63, 256.0}, {2, 10, 62, -1.0}}},
      {"plane 1 before plane 2 of the same point", {{2, 20, 2, kInf}, {1, 44, 3, -kInf}}},
      {"plane 0 of an earlier point", {{2, 25, 60, kNaN}, {0, 25, 45, 300.0}}},
      {"outside every judged window", {{0, 59, 89, kNaN}, {2, 0, 0, kNaN}}},
      {"just past the bin range", {{2, 30, 40, -1.0}, {0, 30, 40, 256.0}}},
  };
  // The list three times over: enough points that the planes are binned first
  // for both classifiers (the list once is too short for moodcull's).
  std::vector<double> thrice(6 * static_cast<size_t>(n));
  for (int k = 0; k < 3; ++k)
    for (int i = 0; i < n; ++i) {
      thrice[k * n + i] = list[i];
      thrice[3 * n + k * n + i] = list[n + i];
    }
  for (const auto &c : cases) {
    Planes planes = clean;
    for (const Poke &poke : c.pokes)
      planes.values[poke.plane][poke.row + static_cast<size_t>(poke.col) * rows] = poke.value;
    for (const std::vector<double> *points : {&list, &thrice}) {
      const std::string size = points == &list ? " (once)" : " (thrice)";
      expect_fast_matches_literal(flag_points_by_fit, input_of(planes, *points, 0u, 0.003),
                                  std::string("stillcull, ") + c.label + size);
      expect_fast_matches_literal(flag_points_by_similarity,
                                  input_of(planes, *points, 0u, 1.0, {1, 1, 1}),
                                  std::string("moodcull, ") + c.label + size);
    }
  }
  // A bad pixel in plane 2 is found by both; byte planes 0 and 1 have none.
  Planes planes = make_planes(rows, cols, Texture::Whole, random);
  planes.values[2][30 + 40 * rows] = kNaN;
  const Outcome fit = run(flag_points_by_fit, input_of(planes, list, 3u, 0.003), {Path::Fast, 7});
  EXPECT_EQ(fit.bad.plane, 2);
  EXPECT_EQ(fit.bad.row, 30);
  EXPECT_EQ(fit.bad.col, 40);
  expect_fast_matches_literal(flag_points_by_similarity, input_of(planes, list, 3u, 1.0, {1, 1, 1}),
                              "mixed classes");
}

// The fast paths judge the windows in plane order, not in list order: the
// first bad pixel reported is still that of the earliest listed point whose
// window holds one, wherever it lies, with the planes binned first (many
// points) or not (few points on a large plane).
TEST_P(FastClassifiers, ReportTheFirstBadPixelInListOrderWhateverThePlaneOrder) {
  const struct { int rows, cols, points; } sizes[] = {{90, 120, 400}, {300, 300, 40}};
  for (const auto &size : sizes)
    for (uint32_t seed = 0; seed < 12; ++seed) {
      std::mt19937 random(31 + seed);
      Planes planes = make_planes(size.rows, size.cols, Texture::Fraction, random);
      const std::vector<double> list = make_points(size.points, size.rows, size.cols, random);
      // Bad pixels scattered over the planes, a few in plane 2 (stillcull's).
      std::uniform_int_distribution<int> row(0, size.rows - 1), col(0, size.cols - 1), plane(0, 2);
      const double bad_values[] = {kNaN, 300.0, -1.0, kInf};
      for (int k = 0; k < 2 + static_cast<int>(seed % 4); ++k)
        planes.values[k < 2 ? 2 : plane(random)][row(random) + static_cast<size_t>(col(random)) *
                                                                   size.rows] = bad_values[k % 4];
      const std::string label =
          std::to_string(size.points) + " points, seed " + std::to_string(seed);
      expect_fast_matches_literal(flag_points_by_fit, input_of(planes, list, 0u, 0.003),
                                  "stillcull, " + label);
      expect_fast_matches_literal(flag_points_by_similarity,
                                  input_of(planes, list, 0u, 1.0, {1, 1, 1}), "moodcull, " + label);
    }
}

// Points listed many times over (as on a feature a detector fires on again
// and again), with coordinates that differ only in their fractions: the
// fast paths judge each window once and give its flag to every listing, and
// a bad pixel in a repeated window is reported for its first listing, in odd
// strips (walked the other way) as in even ones.
TEST_P(FastClassifiers, RepeatedWindowsMatchTheLiteralPathAndItsFirstBadPixel) {
  const struct {
    int rows, cols, positions, listings;
  } sizes[] = {{90, 120, 30, 400}, {300, 300, 8, 40}};
  for (const auto &size : sizes)
    for (uint32_t seed = 0; seed < 6; ++seed) {
      std::mt19937 random(71 + seed);
      Planes planes = make_planes(size.rows, size.cols, Texture::Fraction, random);
      const std::vector<double> places = make_points(size.positions, size.rows, size.cols, random);
      std::uniform_int_distribution<int> place(0, size.positions - 1);
      std::uniform_real_distribution<double> fraction(0.0, 0.99);
      std::vector<double> list(2 * static_cast<size_t>(size.listings));
      for (int i = 0; i < size.listings; ++i) {
        const int k = place(random);
        const double x = places[k], y = places[size.positions + k];
        list[i] = std::isfinite(x) && x >= 0 ? std::floor(x) + fraction(random) : x;
        list[size.listings + i] = std::isfinite(y) && y >= 0 ? std::floor(y) + fraction(random) : y;
      }
      const std::string label = std::to_string(size.listings) + " listings of " +
                                std::to_string(size.positions) + ", seed " + std::to_string(seed);
      for (bool bad : {false, true}) {
        if (bad) // at the centres of listed windows, in plane 2 (stillcull's) and in another
          for (int p : {2, static_cast<int>(seed % 2)})
            for (int k = 0; k < size.positions; k += 3) {
              const double x = places[k], y = places[size.positions + k];
              if (x >= 0 && x < size.cols && y >= 0 && y < size.rows)
                planes.values[p][static_cast<size_t>(y) + static_cast<size_t>(x) * size.rows] =
                    kNaN;
            }
        const std::string where = label + (bad ? ", bad pixels" : "");
        expect_fast_matches_literal(flag_points_by_fit, input_of(planes, list, 0u, 0.003),
                                    "stillcull, " + where);
        expect_fast_matches_literal(flag_points_by_similarity,
                                    input_of(planes, list, 0u, 1.0, {1, 1, 1}),
                                    "moodcull, " + where);
      }
    }
}

// Points stepping along rows and columns by 1 to 7 pixels, so that the moving
// window of the fast paths takes runs of every length in and out.
std::vector<double> stepping_points(int rows, int cols, uint32_t seed) {
  std::mt19937 random(seed);
  std::uniform_int_distribution<int> step(1, 7);
  std::vector<double> x, y;
  for (int r = 20; r + 20 < rows; r += step(random))
    for (int c = 20; c + 20 < cols; c += step(random)) {
      x.push_back(c + 0.5);
      y.push_back(r + 0.25);
    }
  x.insert(x.end(), y.begin(), y.end());
  return x;
}

// Several callers at once, each on planes of its own size, called over and
// over with both classifiers: the buffers the fast paths keep between calls
// are each caller's own, and a call of another size or another classifier
// finds nothing of an earlier call's in its results. The planes are bands of
// a few grey levels, so that long runs of equal bins enter and leave the
// moving windows.
TEST_P(FastClassifiers, ConcurrentCallersOnPlanesOfChangingSizesMatchTheLiteralPath) {
  const int sizes[][2] = {{70, 90}, {96, 64}, {120, 130}};
  struct Call {
    CallArguments fit, similarity;
    Outcome fit_literal, similarity_literal;
  };
  std::vector<Planes> planes;
  std::vector<std::vector<double>> lists;
  for (int k = 0; k < 3; ++k) {
    std::mt19937 random(40 + k);
    Planes made = make_planes(sizes[k][0], sizes[k][1], Texture::Whole, random);
    for (int p = 0; p < 3; ++p)
      for (size_t i = 0; i < made.values[p].size(); ++i)
        if ((i / 97 + p) % 3 != 0)
          made.values[p][i] = 40.0 * ((i / 211 + p) % 4);
    planes.push_back(made);
    lists.push_back(stepping_points(sizes[k][0], sizes[k][1], 50 + k));
  }
  // Thresholds at the median of each list's values, so that both flags occur.
  const auto median = [](std::vector<double> values) {
    const auto middle = static_cast<std::ptrdiff_t>(values.size() / 2);
    std::nth_element(values.begin(), values.begin() + middle, values.end());
    return values[values.size() / 2];
  };
  const Weights weights = {0.5, 0.3, 0.2};
  std::vector<Call> calls(3);
  for (int k = 0; k < 3; ++k) {
    Call &call = calls[k];
    std::vector<double> distances, scores;
    for (int64_t i = 0; i < static_cast<int64_t>(lists[k].size() / 2); ++i) {
      distances.push_back(literal_distance(planes[k], lists[k], i));
      scores.push_back(literal_score(planes[k], lists[k], i, weights));
    }
    call.fit = input_of(planes[k], lists[k], 0u, median(distances));
    call.similarity = input_of(planes[k], lists[k], 0u, median(scores), weights);
    call.fit_literal = run(flag_points_by_fit, call.fit, {Path::Literal, 1});
    call.similarity_literal = run(flag_points_by_similarity, call.similarity, {Path::Literal, 1});
  }
  std::atomic<int> mismatches{0};
  std::vector<std::thread> callers;
  for (int t = 0; t < 3; ++t)
    callers.emplace_back([&, t] {
      for (int round = 0; round < 12; ++round) {
        const Call &call = calls[(t + round) % 3];
        const int threads = 1 + round % 2;
        if (run(flag_points_by_fit, call.fit, {Path::Fast, threads}).flags !=
            call.fit_literal.flags)
          ++mismatches;
        if (run(flag_points_by_similarity, call.similarity, {Path::Fast, threads}).flags !=
            call.similarity_literal.flags)
          ++mismatches;
      }
    });
  for (std::thread &caller : callers)
    caller.join();
  EXPECT_EQ(mismatches.load(), 0);
  // Both flags occur, so a mismatch could show.
  for (const Call &call : calls)
    for (const std::vector<double> *flags :
         {&call.fit_literal.flags, &call.similarity_literal.flags}) {
      EXPECT_NE(std::count(flags->begin(), flags->end(), 1.0), 0);
      EXPECT_NE(std::count(flags->begin(), flags->end(), 2.0), 0);
    }
}

// stillcull's fast path settles most windows of whole values from their
// counts alone (their sum of squared deviations bounded, not summed): with the
// threshold at a window's own literal distance, or a step either side, the
// bounds must leave it to the sum. Many points, so the plane is binned.
TEST_P(FastStillcull, ThresholdsAtWindowsOwnDistancesMatchTheLiteralPath) {
  std::mt19937 random(61);
  const Planes planes = make_planes(90, 100, Texture::Whole, random);
  const std::vector<double> list = make_points(600, 90, 100, random);
  int taken = 0;
  for (int64_t i = 0; i < 600 && taken < 24; i += 7) {
    const double d = literal_distance(planes, list, i);
    if (std::isnan(d))
      continue;
    ++taken;
    for (double threshold : {d, std::nextafter(d, -kInf), std::nextafter(d, kInf)})
      expect_fast_matches_literal(flag_points_by_fit, input_of(planes, list, 0u, threshold),
                                  "point " + std::to_string(i) + ", threshold " +
                                      std::to_string(threshold));
  }
  EXPECT_EQ(taken, 24);
}

// --- The fit decision from counts ---------------------------------------------------

// Counts, mean and deviation of a made-up window of n values.
struct Window {
  int32_t counts[kHistogramBins] = {};
  Histogram256 normalized;
  double mean, dev, inv_n;
};

Window window_of(const std::vector<double> &values) {
  Window w;
  const double *plane = values.data();
  const int n = static_cast<int>(values.size());
  w.inv_n = 1.0 / n;
  Histogram256 counts;
  accumulate_histograms(&plane, 1, n, 0, n - 1, 0, 0, &counts);
  for (int b = 0; b < kHistogramBins; ++b)
    w.counts[b] = static_cast<int32_t>(counts[b]);
  normalize_counts(counts, w.inv_n, w.normalized);
  const MeanDeviation md = window_mean_deviation(plane, n, 0, n - 1, 0, 0, w.inv_n, 1.0 / (n - 1));
  w.mean = md.mean;
  w.dev = md.dev;
  return w;
}

void expect_decision_matches(const int32_t *counts, const double *normalized, double inv_n,
                             double mean, double dev, const std::string &label) {
  const double d = gaussian_fit_distance(normalized, mean, dev);
  const double limits[] = {d,
                           std::nextafter(d, -kInf),
                           std::nextafter(d, kInf),
                           0.0,
                           -0.0,
                           -1.,
                           kNaN,
                           kInf,
                           -kInf,
                           d * 0.5,
                           d * 2.0,
                           1e-300};
  for (double limit : limits)
    EXPECT_EQ(fit_distance_exceeds(counts, inv_n, mean, dev, limit), d > limit)
        << label << ", distance " << d << ", limit " << limit;
}

// Run once per SIMD target the CPU supports (the target in the test name).
class FitDistanceExceeds : public hwy::TestWithParamTarget {};
HWY_TARGET_INSTANTIATE_TEST_SUITE_P(FitDistanceExceeds);

// Windows whose deviation sweeps from about 1e-9 to 100, with tails on both
// sides of the mean, far occupied bins and a mean near either end: the bins
// fall on both sides of every cut where an exponential is skipped, and the
// limits at the distance itself and one step either side catch a wrong bit
// or a wrong early stop.
TEST_P(FitDistanceExceeds, MatchesTheLiteralDistanceAcrossDeviations) {
  std::mt19937 random(21);
  for (int trial = 0; trial < 400; ++trial) {
    const double spread = std::pow(10.0, -9.0 + 11.0 * (trial % 40) / 39.0);
    std::uniform_real_distribution<double> centre_pick(0.0, 255.0);
    const double centre = trial % 3 == 0 ? 1.5 : trial % 3 == 1 ? 254.5 : centre_pick(random);
    std::normal_distribution<double> around(centre, spread);
    std::vector<double> values(121 + trial % 50);
    for (double &v : values)
      v = std::min(255.9, std::max(-0.9, around(random)));
    if (trial % 4 == 0)
      values[trial % values.size()] = trial % 8 == 0 ? 0.0 : 255.0; // a far occupied bin
    if (trial % 5 == 0)
      values.assign(values.size(), 37.0); // deviation 0
    const Window w = window_of(values);
    expect_decision_matches(w.counts, w.normalized, w.inv_n, w.mean, w.dev,
                            "trial " + std::to_string(trial));
  }
}

// One or two pixels walk out through either tail of a narrow window: their
// occupied bins pass, one by one, the cut beyond which the density is too
// small to change their term, and the empty bins between them and the bulk
// pass the cuts of vanishing and absorbed terms.
TEST_P(FitDistanceExceeds, OccupiedBinsInTheTailsMatchTheLiteralDistance) {
  std::mt19937 random(22);
  for (double spread : {0.3, 1.0, 3.0, 10.0})
    for (int step = 1; step < 156; ++step)
      for (int outliers : {1, 2}) {
        std::normal_distribution<double> around(100.5, spread);
        std::vector<double> values(121);
        for (double &v : values)
          v = std::min(255.9, std::max(0.0, around(random)));
        for (int o = 0; o < outliers; ++o)
          values[o] = o == 0 ? std::min(255.5, 100.5 + step) : std::max(0.5, 100.5 - step);
        const Window w = window_of(values);
        expect_decision_matches(w.counts, w.normalized, w.inv_n, w.mean, w.dev,
                                "spread " + std::to_string(spread) + ", step " +
                                    std::to_string(step));
      }
}

// The decision over a range of deviations: wherever it settles, it is the
// decision at both ends and at the doubles just inside them, with limits at
// the distances of the ends and of the middle and a step either side (where
// it must not settle unless all agree) and across the band of distances the
// range spans, on ranges from a relative 2^-40 (the bounds then as for one
// deviation) to 2^-4 (wider than the bounds' own uncertainty).
TEST_P(FitDistanceExceeds, OverARangeOfDeviationsSettlesOnlyWhatEveryDeviationAgrees) {
  std::mt19937 random(23);
  int settled = 0, checked = 0;
  for (int trial = 0; trial < 300; ++trial) {
    const double spread = std::pow(10.0, -2.0 + 4.0 * (trial % 30) / 29.0);
    std::normal_distribution<double> around(40.0 + trial % 170, spread);
    std::vector<double> values(121 + trial % 40);
    for (double &v : values)
      v = std::min(255.9, std::max(-0.9, around(random)));
    const Window w = window_of(values);
    if (!(w.dev > 0.0))
      continue;
    const double width = std::ldexp(1.0, -4 - trial % 37);
    const double low = w.dev * (1 - width), high = w.dev * (1 + width);
    const double devs[] = {low, std::nextafter(low, kInf), w.dev, std::nextafter(high, -kInf),
                           high};
    const auto distance = [&](double dev) {
      return gaussian_fit_distance(w.normalized, w.mean, dev);
    };
    std::vector<double> limits = {0.0, -1.0, kNaN, kInf, 1e-300};
    for (double dev : {low, w.dev, high}) {
      const double d = distance(dev);
      limits.insert(limits.end(),
                    {d, std::nextafter(d, -kInf), std::nextafter(d, kInf), d * 0.5, d * 2.0});
      // Across the band the range's distances span, and just beyond it.
      for (double f : {-4.0, -1.0, -0.25, 0.25, 1.0, 4.0})
        limits.push_back(d * (1 + f * width));
    }
    for (double limit : limits) {
      const int verdict =
          fit_distance_exceeds_for_devs(w.counts, w.inv_n, w.mean, low, high, limit);
      ++checked;
      if (verdict < 0)
        continue;
      ++settled;
      for (double dev : devs)
        EXPECT_EQ(verdict == 1, distance(dev) > limit)
            << "trial " << trial << ", dev " << dev << ", limit " << limit;
    }
  }
  // The limits far from the distances of the wider windows are settled.
  EXPECT_GT(settled, checked / 8);
}

// Deviations and means no window of a plane produces but the function
// accepts: above 2^400 in the density's coefficient only the vanishing rule
// applies; below 1e-162 the variance underflows to 0 and a whole mean gives a
// NaN distance, as does a deviation of 0 or a NaN mean: never above any limit.
TEST_P(FitDistanceExceeds, ExtremeDeviationsMatchTheLiteralDistance) {
  int32_t counts[kHistogramBins] = {};
  counts[37] = 100;
  counts[38] = 21;
  Histogram256 normalized;
  for (int b = 0; b < kHistogramBins; ++b)
    normalized[b] = counts[b] * (1.0 / 121);
  for (double dev : {0.0, 1e-300, 1e-130, 0x1p-401, 0x1p-399, 1e-100, 1e-20, 1e-3, 1e3, 1e200})
    for (double mean : {37.0, 37.5, 0.0, 255.0, kNaN, kInf})
      expect_decision_matches(counts, normalized, 1.0 / 121, mean, dev,
                              "dev " + std::to_string(dev) + ", mean " + std::to_string(mean));
}

} // namespace
