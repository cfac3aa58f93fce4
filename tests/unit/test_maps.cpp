/*
 * Checks three window maps against a literal recomputation built from the window_reference
 * helpers. Each map is computed by a worker that takes three column-major planes, a size M x N
 * given as doubles, three weights, a threshold and an output buffer. run_map calls a worker with
 * guard values past the output to catch overruns. reference_window gathers a window's weighted
 * score and its plane-2 mean, deviation and normal-fit distance; reference_decision turns these
 * into the map's value, and reference_map applies that to every centre inside the border. Tests
 * cover truncated, empty and invalid sizes, whole images built from patches, reads confined to
 * evaluated windows, and hand-built single windows that reach each decision branch and the tie
 * where the score equals the threshold.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "core/maps/map_windows.h"
#include "core/planestat.h"
#include "core_calls.h"
#include "window_reference.h"

using namespace planestat;
using namespace planestat::test_calls;

namespace {

// NaN and infinity serve as sizes, thresholds and weights, to test how comparisons treat them.
const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

using Worker = BadPixel (*)(const double *, const double *, const double *, double, double,
                            const double *, double, double *);
using PathWorker = BadPixel (*)(Path, const double *, const double *, const double *, double,
                                double, const double *, double, double *, int);

// What each map is, restated here for the independent recomputation.
struct MapKind {
  // The name appears in failure messages and is the key of interior_outcomes below.
  const char *name;
  Worker worker;
  PathWorker on_path;
  // radius is the window's half side: 5 gives 11 x 11 = 121 pixels. border is the distance from
  // each edge to the first evaluated centre, so a map needs at least 2 * border + 1 rows and
  // columns before any centre is evaluated.
  int radius, border;
  // inv_n and inv_n1 are 1/n and 1/(n - 1) for the window's n pixels, used for the mean and the
  // sample deviation. fill is what unevaluated elements, and windows with zero deviation, keep.
  double inv_n, inv_n1, fill;
};
// anchorfield uses 11 x 11 windows (121 pixels, hence 1/121 and 1/120), centred at least 5 from
// each edge, with fill 0.5.
const MapKind kAnchor = {"anchorfield",
                         map_fast<build_anchor_map>,
                         map_on<build_anchor_map>,
                         5,
                         5,
                         0.008264462809917356,
                         0.008333333333333333,
                         0.5};
// vigorfield uses 7 x 7 windows (49 pixels, hence 1/49 and 1/48) centred at least 10 from each
// edge, so its outer 7 rows and columns lie outside every window.
const MapKind kVigor = {"vigorfield", map_fast<build_vigor_map>, map_on<build_vigor_map>, 3,
                        10,           0.02040816326530612,       0.020833333333333332,    1.0};
const MapKind kSheet = {"vigorsheet",
                        map_fast<build_vigor_score_map>,
                        map_on<build_vigor_score_map>,
                        5,
                        5,
                        0.008264462809917356,
                        0.008333333333333333,
                        1.0};
// The tests loop over these three maps in turn.
const MapKind *const kMaps[] = {&kAnchor, &kVigor, &kSheet};

struct Planes {
  // Element (r, c) of each plane is stored at r + c * rows, in column-major order.
  int64_t rows = 0, cols = 0;
  std::vector<double> p[3];
  double at(int plane, int64_t r, int64_t c) const { return p[plane][r + c * rows]; }
};

// All three planes hold the same constant; one_window starts from zeros.
Planes filled_planes(int64_t rows, int64_t cols, double value) {
  Planes planes;
  planes.rows = rows;
  planes.cols = cols;
  for (std::vector<double> &plane : planes.p)
    plane.assign(rows * cols, value);
  return planes;
}

// A guard past the output's end catches any write beyond m*n elements.
const double kGuard = -12345.5;
// Eight guard values follow every output buffer.
const int kGuardCount = 8;

std::vector<double> run_map(Worker worker, const Planes &planes, double M, double N,
                            std::array<double, 3> weights, double threshold,
                            int64_t elements = -1) {
  // By default the output holds trunc(M) * trunc(N) elements, so 11.7 x 21.2 gives 11 * 21 = 231.
  if (elements < 0)
    elements = static_cast<int64_t>(M) * static_cast<int64_t>(N);
  std::vector<double> out(elements + kGuardCount, kGuard);
  worker(planes.p[0].data(), planes.p[1].data(), planes.p[2].data(), M, N, weights.data(),
         threshold, out.data());
  // A changed guard means the worker wrote beyond `elements`.
  for (int g = 0; g < kGuardCount; ++g)
    EXPECT_EQ(out[elements + g], kGuard) << "written past the output";
  // The guards are trimmed so that callers compare the map alone.
  out.resize(elements);
  return out;
}

// --- An independent literal recomputation of one window --------------------------

struct ReferenceWindow {
  // Only score reads all three planes and the weights; mean, dev and distance come from plane 2.
  double score, mean, dev, distance;
};

ReferenceWindow reference_window(const MapKind &kind, const Planes &planes, int64_t i, int64_t j,
                                 const std::array<double, 3> &w) {
  namespace ref = test_reference;
  // The window spans rows i - radius to i + radius and columns j - radius to j + radius,
  // inclusive.
  const ref::Window window = {i - kind.radius, i + kind.radius, j - kind.radius, j + kind.radius};
  const double *const p[3] = {planes.p[0].data(), planes.p[1].data(), planes.p[2].data()};
  const ref::Moments m = ref::window_moments(p[2], planes.rows, window, kind.inv_n, kind.inv_n1);
  ReferenceWindow result;
  result.score = ref::window_score(p, planes.rows, window, w.data());
  result.mean = m.mean;
  result.dev = m.dev;
  result.distance = ref::window_fit_distance(p[2], planes.rows, window, kind.inv_n, kind.inv_n1);
  return result;
}

// The value each map gives a centre whose window is `r` (dev above 0).
double reference_decision(const MapKind &kind, const ReferenceWindow &r, double threshold,
                          double fill) {
  // Maps are told apart by address, so only the three constants above may be passed.
  if (&kind == &kAnchor) {
    // Rule order matters: a deviation below 2 gives 1 before the score is consulted, while a
    // deviation of exactly 2 goes on to the next tests.
    if (r.dev < 2.0)
      return 1.0;
    // The negated comparison makes a NaN score or a NaN threshold fail the similarity test, which
    // gives -1, as does a distance above 0.15.
    if (!(r.score >= threshold) || r.distance > 0.15)
      return -1.0;
    return fill;
  }
  if (&kind == &kVigor)
    return !(r.score >= threshold) && r.distance > 0.15 && r.dev > 2.0 ? 0.5 : fill;
  // 1 - distance drops below 0 once the distance exceeds 1.
  return !(r.score >= threshold) ? 1.0 - r.distance : fill;
}

std::vector<double> reference_map(const MapKind &kind, const Planes &planes,
                                  const std::array<double, 3> &w, double threshold) {
  // Every element starts at the fill. Only centres at least border from each edge are evaluated,
  // and a window with deviation exactly 0 keeps the fill whatever its score.
  std::vector<double> map(planes.rows * planes.cols, kind.fill);
  for (int64_t j = kind.border; j < planes.cols - kind.border; ++j)
    for (int64_t i = kind.border; i < planes.rows - kind.border; ++i) {
      const ReferenceWindow r = reference_window(kind, planes, i, j, w);
      if (r.dev != 0.0)
        map[i + j * planes.rows] = reference_decision(kind, r, threshold, kind.fill);
    }
  return map;
}

// --- Test images -----------------------------------------------------------------

// Patches larger than a window, of the kinds of windows the decisions tell
// apart: constant whole numbers, a grey level with rare neighbours, rounded
// normal noise, fractional noise near both ends of the range, uniform noise.
// Windows that straddle patches mix them.
Planes mixed_planes(int64_t rows, int64_t cols, uint32_t seed) {
  // A fixed seed makes each image reproducible.
  std::mt19937 random(seed);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  std::normal_distribution<double> bell(120.0, 3.0);
  Planes planes;
  planes.rows = rows;
  planes.cols = cols;
  for (int p = 0; p < 3; ++p) {
    planes.p[p].resize(rows * cols);
    for (int64_t c = 0; c < cols; ++c)
      for (int64_t r = 0; r < rows; ++r) {
        // Patches are 14 rows by 13 columns, larger than an 11 x 11 window, and cycle through six
        // kinds. The p * (seed % 3) term shifts the kind from plane to plane: with seed 1, planes
        // 0, 1 and 2 take kinds k, k + 1 and k + 2.
        const int64_t patch = (r / 14 + 2 * (c / 13) + p * (seed % 3)) % 6;
        double v = 0.0;
        switch (patch) {
        case 0:
          v = 100.0;
          break;
        case 1:
          v = unit(random) < 0.03 ? 101.0 : 100.0;
          break;
        case 2:
          v = std::round(bell(random));
          break;
        case 3:
          // Values from -0.99 to 5.01, fractional and partly negative, sit at the low end of the
          // bins.
          v = -0.99 + unit(random) * 6.0;
          break;
        case 4:
          // Values from 251.999 to 255.999 sit just below 256.
          v = 255.999 - unit(random) * 4.0;
          break;
        default:
          v = std::floor(unit(random) * 256.0);
        }
        planes.p[p][r + c * rows] = v;
      }
  }
  return planes;
}

// --- Declarations and sizes --------------------------------------------------------

// Too small for any window: the whole map is the fill value, and neither the
// planes nor the weights are read (they are null here).
TEST(Maps, SizesWithoutWindowsGiveTheFillOnly) {
  const struct {
    const MapKind *kind;
    double M, N;
  } cases[] = {
      {&kAnchor, 10.9, 11}, {&kAnchor, 11, 10},   {&kAnchor, 1, 1},   {&kAnchor, 200, 3.5},
      {&kVigor, 20, 500},   {&kVigor, 21, 20.9},  {&kVigor, 500, 20}, {&kVigor, 11, 11},
      {&kSheet, 10, 11},    {&kSheet, 11, 10.99}, {&kSheet, 0.5, 40}, {&kSheet, 7, 7},
  };
  for (const auto &c : cases) {
    // The size truncates toward zero, so 10.9 x 11 becomes 10 x 11, one row short of anchorfield's
    // 2 * 5 + 1 = 11. Likewise 20 x 500 is short of vigorfield's 21.
    const int64_t elements = static_cast<int64_t>(c.M) * static_cast<int64_t>(c.N);
    std::vector<double> out(elements + kGuardCount, kGuard);
    // Planes and weights are null, so any read of them would fault rather than pass.
    c.kind->worker(nullptr, nullptr, nullptr, c.M, c.N, nullptr, 0.5, out.data());
    for (int64_t e = 0; e < elements; ++e)
      ASSERT_EQ(out[e], c.kind->fill) << c.kind->name << " " << c.M << "x" << c.N << " @" << e;
    for (int g = 0; g < kGuardCount; ++g)
      EXPECT_EQ(out[elements + g], kGuard) << c.kind->name << " " << c.M << "x" << c.N;
  }
}

// Negative and NaN sizes give an empty map: nothing is written or read.
TEST(Maps, NegativeOrNaNSizesWriteNothing) {
  // Each size is NaN or truncates to zero or below: -0.5 - 1 is -1.5, and 0.99 becomes 0.
  const double sizes[][2] = {{-1, 30},    {30, -0.5 - 1}, {kNaN, 30}, {30, kNaN},
                             {-kInf, 30}, {-30, -30},     {0, 30},    {0.99, 30}};
  for (const MapKind *kind : kMaps)
    for (const auto &size : sizes) {
      // The buffer holds guards only, so any write at all shows.
      std::vector<double> out(kGuardCount, kGuard);
      kind->worker(nullptr, nullptr, nullptr, size[0], size[1], nullptr, 0.5, out.data());
      for (double value : out)
        EXPECT_EQ(value, kGuard) << kind->name << " " << size[0] << "x" << size[1];
    }
}

// Sizes are truncated toward zero: 11.7 x 21.2 reads and writes as 11 x 21.
TEST(Maps, FractionalSizesTruncate) {
  // rows11 copies rows 0 to 10 of each column into a dense 11-row column-major layout, the layout
  // an 11 x 21 call addresses.
  const Planes planes = mixed_planes(21, 21, 7); // 11 x 21 is a prefix of its storage
  Planes rows11 = planes;
  rows11.rows = 11;
  for (int p = 0; p < 3; ++p) {
    rows11.p[p].clear();
    for (int64_t c = 0; c < 21; ++c)
      for (int64_t r = 0; r < 11; ++r)
        rows11.p[p].push_back(planes.at(p, r, c));
  }
  for (const MapKind *kind : {&kAnchor, &kSheet}) {
    const std::vector<double> whole = run_map(kind->worker, rows11, 11, 21, {1, 1, 1}, 2.5);
    // The element count is passed so that the guards sit right after 11 * 21 = 231 values.
    const std::vector<double> fractional =
        run_map(kind->worker, rows11, 11.7, 21.2, {1, 1, 1}, 2.5, 11 * 21);
    EXPECT_EQ(fractional, whole) << kind->name;
    EXPECT_EQ(whole, reference_map(*kind, rows11, {1, 1, 1}, 2.5)) << kind->name;
  }
  // vigorfield needs 21 x 21, so it runs on the full planes, where 21.99 x 21.5 truncates to 21 x
  // 21 with one centre. An infinite threshold fails every score.
  const std::vector<double> vigor =
      run_map(kVigor.worker, planes, 21.99, 21.5, {1, 0, 0}, kInf, 21 * 21);
  EXPECT_EQ(vigor, reference_map(kVigor, planes, {1, 0, 0}, kInf));
}

// --- Whole maps against the independent recomputation --------------------------

TEST(Maps, MatchALiteralRecomputationAndKeepTheBorder) {
  const struct {
    int64_t rows, cols;
    uint32_t seed;
    std::array<double, 3> weights;
    double threshold;
  } cases[] = {
      {44, 43, 1, {1, 1, 1}, 2.5},    {44, 43, 2, {0.5, 0.25, 2}, 1.2},
      {51, 47, 3, {1, 0, 0}, 0.4},    {33, 60, 4, {1, 1, 1}, 2.9},
      {60, 33, 5, {0, 1, -1}, -0.05}, {36, 36, 6, {1, 1, 1}, kNaN},
      {40, 35, 8, {1, kNaN, 1}, 0.5}, {35, 40, 9, {2, 2, 2}, -kInf},
      {24, 23, 10, {1, 1, 1}, 1.8},
  };
  // For each map, this records the interior values seen, with every 1 - distance folded to 0.0 to
  // keep the set small.
  std::map<std::string, std::set<double>> interior_outcomes;
  for (const auto &c : cases) {
    const Planes planes = mixed_planes(c.rows, c.cols, c.seed);
    for (const MapKind *kind : kMaps) {
      const std::vector<double> map =
          run_map(kind->worker, planes, c.rows, c.cols, c.weights, c.threshold);
      // Vector equality compares elements with ==, so a NaN anywhere in either map fails.
      ASSERT_EQ(map, reference_map(*kind, planes, c.weights, c.threshold))
          << kind->name << " seed " << c.seed;
      for (int64_t col = 0; col < c.cols; ++col)
        for (int64_t row = 0; row < c.rows; ++row) {
          const bool border = row < kind->border || row >= c.rows - kind->border ||
                              col < kind->border || col >= c.cols - kind->border;
          const double value = map[row + col * c.rows];
          if (border) {
            EXPECT_EQ(value, kind->fill) << kind->name << " " << row << "," << col;
          } else {
            // Values of exactly 1, -1 or 0.5 stand for themselves; any other value is recorded as
            // 0.0.
            interior_outcomes[kind->name].insert(
                value == 1.0 || value == -1.0 || value == 0.5 ? value : 0.0 /* 1 - distance */);
          }
        }
    }
  }
  // The images must reach every outcome of every map away from the border.
  EXPECT_EQ(interior_outcomes["anchorfield"], (std::set<double>{-1.0, 0.5, 1.0}));
  // vigorfield never gives -1, and vigorsheet's only fixed value is its fill of 1.0.
  EXPECT_EQ(interior_outcomes["vigorfield"], (std::set<double>{0.5, 1.0}));
  EXPECT_EQ(interior_outcomes["vigorsheet"], (std::set<double>{0.0, 1.0}));
}

// Only the evaluated windows are read: vigorfield's outer 7 rows and columns
// can hold anything.
TEST(Maps, VigorfieldNeverReadsItsOuterSevenRowsAndColumns) {
  // At 29 x 26, centres lie in rows 10 to 18 and columns 10 to 15. Their 7 x 7 windows span rows 7
  // to 21 and columns 7 to 18, so the NaN below is written only outside them.
  const int64_t rows = 29, cols = 26;
  Planes planes = mixed_planes(rows, cols, 11);
  const std::array<double, 3> weights = {1, 1, 1};
  // An infinite threshold fails every score, so any window far from normal with a deviation above
  // 2 gives 0.5.
  const std::vector<double> before = run_map(kVigor.worker, planes, rows, cols, weights, kInf);
  int marked_near_the_border = 0;
  // This counts 0.5 values on column 10 and row 10, whose centres have windows reaching row 7 or
  // column 7, the first pixels left unchanged.
  for (int64_t r = 10; r < rows - 10; ++r)
    marked_near_the_border += (before[r + 10 * rows] == 0.5) + (before[10 + r * rows] == 0.5);
  ASSERT_GT(marked_near_the_border, 0) << "the fixture must reach the outermost centres";
  for (std::vector<double> &plane : planes.p)
    for (int64_t c = 0; c < cols; ++c)
      for (int64_t r = 0; r < rows; ++r)
        if (r < 7 || r >= rows - 7 || c < 7 || c >= cols - 7)
          plane[r + c * rows] = kNaN;
  // An identical map, with NaN in every pixel outside the windows, is taken to show those pixels
  // were not read.
  EXPECT_EQ(run_map(kVigor.worker, planes, rows, cols, weights, kInf), before);
}

// --- Crafted windows: every branch and every tie -----------------------------------

struct ValueRun {
  double value;
  int count;
};

// The smallest map (11 x 11, or 21 x 21 for vigorfield) with plane 2's window
// about the one centre holding `runs` in window order; planes 0 and 1 equal
// plane 2. Pixels outside the window hold 0.
Planes one_window(const MapKind &kind, const std::vector<ValueRun> &runs) {
  // side = 2 * border + 1 leaves exactly one evaluated centre, at (border, border): 11 x 11 for
  // anchorfield and vigorsheet, 21 x 21 for vigorfield.
  const int64_t side = 2 * kind.border + 1;
  const int64_t window = 2 * kind.radius + 1;
  Planes planes = filled_planes(side, side, 0.0);
  std::vector<double> values;
  for (const ValueRun &run : runs)
    values.insert(values.end(), run.count, run.value);
  // The runs must add up to the window's pixel count, 121 or 49; values.at below throws if they
  // fall short.
  EXPECT_EQ(static_cast<int64_t>(values.size()), window * window);
  // The window starts border - radius from the edge: 0 for the 11 x 11 maps, 7 for vigorfield.
  const int64_t first = kind.border - kind.radius;
  size_t next = 0;
  // The window is filled row by row, with the column index running fastest, and all three planes
  // get the same value.
  for (int64_t r = first; r < first + window; ++r)
    for (int64_t c = first; c < first + window; ++c, ++next)
      for (std::vector<double> &plane : planes.p)
        plane[r + c * side] = values.at(next);
  return planes;
}

// The one centre's value; every other element must keep the fill.
double centre_value(const MapKind &kind, const Planes &planes, std::array<double, 3> weights,
                    double threshold) {
  const std::vector<double> map =
      run_map(kind.worker, planes, planes.rows, planes.cols, weights, threshold);
  // This is the column-major index of (border, border), for example 5 + 5 * 11 = 60.
  const int64_t centre = kind.border + kind.border * planes.rows;
  for (int64_t e = 0; e < static_cast<int64_t>(map.size()); ++e)
    if (e != centre) {
      EXPECT_EQ(map[e], kind.fill) << kind.name << " element " << e;
    }
  return map[centre];
}

ReferenceWindow centre_reference(const MapKind &kind, const Planes &planes,
                                 std::array<double, 3> weights) {
  return reference_window(kind, planes, kind.border, kind.border, weights);
}

// 121-value windows (mean 100 exactly in each).
const std::vector<ValueRun> kFlat121 = {{100, 121}};
// kTwo121 traced: 60 * 98 + 60 * 102 + 100 = 12100, so the mean is 100. The squares are 60 * 4 +
// 60 * 4 = 480, times 1/120 gives 4, so the deviation is 2.
const std::vector<ValueRun> kRare121 = {{100, 120}, {101, 1}};         // dev about 0.09
const std::vector<ValueRun> kTwo121 = {{98, 60}, {102, 60}, {100, 1}}; // dev exactly 2
const std::vector<ValueRun> kBell121 = {{94, 1},  {95, 2},   {96, 4},   {97, 9},   {98, 15},
                                        {99, 19}, {100, 21}, {101, 19}, {102, 15}, {103, 9},
                                        {104, 4}, {105, 2},  {106, 1}}; // dev 2.27, near its normal
                                                                        // density
const std::vector<ValueRun> kWide121 = {{0, 60}, {200, 61}}; // dev about 100, far from normal
// Fractional values with one differing pixel give a deviation between 0 and 2.
const std::vector<ValueRun> kFraction121 = {{100.5, 120}, {100.7, 1}};
// 49-value windows (mean 80 exactly in each).
const std::vector<ValueRun> kFlat49 = {{80, 49}};
// kTwo49 traced: the squares are 24 * 4 * 2 = 192, times 1/48 gives 4, so the deviation is 2.
const std::vector<ValueRun> kTwo49 = {{78, 24}, {82, 24}, {80, 1}}; // dev exactly 2
const std::vector<ValueRun> kBell49 = {{75, 1}, {76, 2}, {77, 4}, {78, 6}, {79, 7}, {80, 9},
                                       {81, 7}, {82, 6}, {83, 4}, {84, 2}, {85, 1}};
const std::vector<ValueRun> kWide49 = {{0, 24}, {200, 25}};

// This test confirms each fixture's statistics against the reference, so that a branch test below
// fails for the reason its label gives.
TEST(Maps, FixtureWindowsHaveTheStatisticsTheyAreNamedFor) {
  const std::array<double, 3> w = {1, 1, 1};
  const ReferenceWindow two121 = centre_reference(kAnchor, one_window(kAnchor, kTwo121), w);
  // A deviation of exactly 2 is the boundary: anchorfield's dev < 2 does not apply, and
  // vigorfield's dev > 2 does not hold.
  EXPECT_EQ(two121.dev, 2.0);
  EXPECT_GT(two121.distance, 0.15);
  const ReferenceWindow two49 = centre_reference(kVigor, one_window(kVigor, kTwo49), w);
  EXPECT_EQ(two49.dev, 2.0);
  EXPECT_GT(two49.distance, 0.15);
  const ReferenceWindow bell121 = centre_reference(kAnchor, one_window(kAnchor, kBell121), w);
  EXPECT_GT(bell121.dev, 2.0);
  EXPECT_LT(bell121.distance, 0.15);
  const ReferenceWindow bell49 = centre_reference(kVigor, one_window(kVigor, kBell49), w);
  EXPECT_GT(bell49.dev, 2.0);
  EXPECT_LT(bell49.distance, 0.15);
  const ReferenceWindow rare = centre_reference(kAnchor, one_window(kAnchor, kRare121), w);
  EXPECT_GT(rare.dev, 0.0);
  EXPECT_LT(rare.dev, 2.0);
  EXPECT_GT(rare.distance, 3.0);
  EXPECT_GT(centre_reference(kVigor, one_window(kVigor, kWide49), w).distance, 0.15);
  EXPECT_GT(centre_reference(kAnchor, one_window(kAnchor, kWide121), w).distance, 0.15);
}

struct BranchCase {
  const char *label;
  const MapKind *kind;
  const std::vector<ValueRun> *window;
  double threshold;
  std::array<double, 3> weights;
  double expected; // NaN: 1 - the window's distance
};

TEST(Maps, EachDecisionOnACraftedWindow) {
  // NaN in expected is a marker, detected with isnan and never compared as a value.
  const double minus_distance = kNaN;
  const BranchCase cases[] = {
      // anchorfield: first rule that applies wins.
      {"flat keeps the fill whatever the score", &kAnchor, &kFlat121, kInf, {1, 1, 1}, 0.5},
      {"flat, NaN threshold", &kAnchor, &kFlat121, kNaN, {1, 1, 1}, 0.5},
      {"small deviation wins over the score", &kAnchor, &kRare121, kInf, {1, 1, 1}, 1.0},
      {"fractional values, small deviation", &kAnchor, &kFraction121, kInf, {1, 1, 1}, 1.0},
      {"small deviation, NaN threshold", &kAnchor, &kRare121, kNaN, {1, 1, 1}, 1.0},
      {"deviation exactly 2 goes on: not similar", &kAnchor, &kTwo121, kInf, {1, 1, 1}, -1.0},
      {"deviation exactly 2 goes on: far from normal", &kAnchor, &kTwo121, -kInf, {1, 1, 1}, -1.0},
      {"similar and near normal keeps the fill", &kAnchor, &kBell121, -kInf, {1, 1, 1}, 0.5},
      {"not similar", &kAnchor, &kBell121, kInf, {1, 1, 1}, -1.0},
      {"NaN threshold fails the similarity", &kAnchor, &kBell121, kNaN, {1, 1, 1}, -1.0},
      {"NaN weight fails the similarity", &kAnchor, &kBell121, -kInf, {1, kNaN, 1}, -1.0},
      {"similar but far from normal", &kAnchor, &kWide121, -kInf, {1, 1, 1}, -1.0},
      // vigorfield: 0.5 only when all three hold.
      {"all three hold", &kVigor, &kWide49, kInf, {1, 1, 1}, 0.5},
      {"similar enough", &kVigor, &kWide49, -kInf, {1, 1, 1}, 1.0},
      {"NaN threshold passes the score test", &kVigor, &kWide49, kNaN, {1, 1, 1}, 0.5},
      {"NaN weight passes the score test", &kVigor, &kWide49, -kInf, {kNaN, 1, 1}, 0.5},
      {"near normal", &kVigor, &kBell49, kInf, {1, 1, 1}, 1.0},
      {"deviation exactly 2 is not above 2", &kVigor, &kTwo49, kInf, {1, 1, 1}, 1.0},
      {"flat", &kVigor, &kFlat49, kInf, {1, 1, 1}, 1.0},
      // vigorsheet: 1 - distance below the threshold.
      {"below the threshold", &kSheet, &kBell121, kInf, {1, 1, 1}, minus_distance},
      {"far from normal", &kSheet, &kWide121, kInf, {1, 1, 1}, minus_distance},
      {"not below the threshold", &kSheet, &kWide121, -kInf, {1, 1, 1}, 1.0},
      {"NaN threshold", &kSheet, &kWide121, kNaN, {1, 1, 1}, minus_distance},
      {"NaN weight", &kSheet, &kBell121, -kInf, {1, 1, kNaN}, minus_distance},
      {"flat keeps 1 whatever the score", &kSheet, &kFlat121, kInf, {1, 1, 1}, 1.0},
  };
  for (const BranchCase &c : cases) {
    const Planes planes = one_window(*c.kind, *c.window);
    const double value = centre_value(*c.kind, planes, c.weights, c.threshold);
    // The marker resolves to 1 - the reference distance of the same planes.
    const double expected = std::isnan(c.expected)
                                ? 1.0 - centre_reference(*c.kind, planes, c.weights).distance
                                : c.expected;
    EXPECT_EQ(value, expected) << c.kind->name << ": " << c.label;
  }
}

// One rare neighbour among 120 equal values: a tiny deviation, a tall fitted
// density, a distance above 3.
TEST(Maps, VigorsheetOfANearlyFlatWindowFallsBelowMinusTwo) {
  // A distance above 3 makes 1 - distance fall below -2, and the infinite threshold makes sure the
  // score fails.
  const Planes planes = one_window(kSheet, kRare121);
  EXPECT_LT(centre_value(kSheet, planes, {1, 1, 1}, kInf), -2.0);
}

// A score equal to the threshold is not below it; one step up it is.
TEST(Maps, ScoreEqualToTheThreshold) {
  // With the threshold equal to the score, the score test passes and each map keeps its fill. One
  // ulp above, the test fails: anchorfield gives -1, vigorfield 0.5 for the wide window, and
  // vigorsheet 1 - distance.
  const struct {
    const MapKind *kind;
    const std::vector<ValueRun> *window;
    double at_threshold, just_above; // NaN: 1 - distance
  } cases[] = {
      {&kAnchor, &kBell121, 0.5, -1.0},
      {&kVigor, &kWide49, 1.0, 0.5},
      {&kSheet, &kBell121, 1.0, kNaN},
  };
  // Planes 0 and 1 differ from plane 2 so that the score is not a round number.
  for (const auto &c : cases)
    for (const std::array<double, 3> &w :
         {std::array<double, 3>{1, 1, 1}, std::array<double, 3>{0.3, 0.7, 0.1}}) {
      Planes planes = one_window(*c.kind, *c.window);
      // Plane 0 is scaled and wrapped and plane 1 mirrored, while plane 2 is left alone, so the
      // mean, deviation and distance stay those of the fixture while the score changes.
      for (double &v : planes.p[0])
        v = std::fmod(v * 1.37, 255.0);
      for (double &v : planes.p[1])
        v = 255.0 - v;
      const ReferenceWindow r = centre_reference(*c.kind, planes, w);
      // A threshold equal to the score needs a finite score.
      ASSERT_TRUE(std::isfinite(r.score));
      EXPECT_EQ(centre_value(*c.kind, planes, w, r.score), c.at_threshold) << c.kind->name;
      const double above = std::isnan(c.just_above) ? 1.0 - r.distance : c.just_above;
      EXPECT_EQ(centre_value(*c.kind, planes, w, std::nextafter(r.score, kInf)), above)
          << c.kind->name;
    }
}

// Three identical planes: T0 = T1 = T2 = 1 within rounding, so the score is
// the weights' sum within rounding.
TEST(Maps, IdenticalPlanesScoreTheWeightSum) {
  // The weights sum to 0.5 + 0.25 + 2 = 2.75. The thresholds lie 1e-12 either side, far beyond the
  // 1e-14 rounding allowed, so just below keeps the fill 0.5 and just above fails the score,
  // giving -1.
  const Planes planes = one_window(kAnchor, kBell121);
  const ReferenceWindow r = centre_reference(kAnchor, planes, {0.5, 0.25, 2});
  EXPECT_NEAR(r.score, 2.75, 1e-14);
  EXPECT_EQ(centre_value(kAnchor, planes, {0.5, 0.25, 2}, 2.75 - 1e-12), 0.5);
  EXPECT_EQ(centre_value(kAnchor, planes, {0.5, 0.25, 2}, 2.75 + 1e-12), -1.0);
}

} // namespace
