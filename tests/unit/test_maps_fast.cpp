// The dense maps' fast path against the literal one, bit for bit: whole maps
// over a table of images, shapes, weights, thresholds and pixel classes; every
// thread count; the first bad pixel; and the edges of each exponential the fit
// leaves out.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "core/maps/map_windows.h"
#include "core/planestat.h"
#include "hwy/tests/hwy_gtest.h"

using namespace planestat;

namespace {

const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

struct MapKind {
  const char *name;
  CallWorker worker;
  int radius, border;
};
const MapKind kMaps[] = {{"anchorfield", build_anchor_map, 5, 5},
                         {"vigorfield", build_vigor_map, 3, 10},
                         {"vigorsheet", build_vigor_score_map, 5, 5}};

bool same_bits(const std::vector<double> &a, const std::vector<double> &b) {
  return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0;
}

bool same_bits(double a, double b) {
  return std::memcmp(&a, &b, sizeof a) == 0;
}

// A NaN's sign and payload follow the operand order the compiler picks for a
// commutative add, so NaNs match each other; every other value bit for bit.
bool same_value(double a, double b) {
  return (std::isnan(a) && std::isnan(b)) || same_bits(a, b);
}

// Three planes of doubles, and the same values as bytes where they are whole
// numbers from 0 to 255.
struct Planes {
  int64_t rows = 0, cols = 0;
  std::vector<double> p[3];
  std::vector<uint8_t> bytes[3];
};

enum class ImageKind { Integer, Fractional, Patches };

// Integer: uniform whole grey levels. Fractional: values with fractions and
// at both ends of the range (37.3, 255.9, -0.5 among them). Patches: areas
// larger than a window of one whole level, of a level with rare neighbours,
// of a narrow bell, of deviation exactly 2 (98 and 102 alternating about
// 100), and of noise, so windows straddle them.
Planes make_planes(int64_t rows, int64_t cols, uint32_t seed, ImageKind kind) {
  std::mt19937 random(seed);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  std::normal_distribution<double> bell(60.0, 2.5);
  const double picks[] = {37.3, 255.9, -0.5, 0.0, 255.0, 37.0, 128.25};
  Planes planes;
  planes.rows = rows;
  planes.cols = cols;
  for (int p = 0; p < 3; ++p) {
    planes.p[p].resize(rows * cols);
    for (int64_t c = 0; c < cols; ++c)
      for (int64_t r = 0; r < rows; ++r) {
        double v = 0.0;
        if (kind == ImageKind::Integer) {
          v = std::floor(unit(random) * 256.0);
        } else if (kind == ImageKind::Fractional) {
          v = unit(random) < 0.3 ? picks[static_cast<int>(unit(random) * 7)]
                                 : -0.999 + unit(random) * 256.998;
        } else {
          switch ((r / 13 + 2 * (c / 12) + p * (seed % 2)) % 5) {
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
            v = (r + c) % 2 == 0 ? 98.0 : 102.0;
            break;
          default:
            v = std::floor(unit(random) * 256.0);
          }
        }
        planes.p[p][r + c * rows] = v;
      }
  }
  for (int p = 0; p < 3; ++p)
    for (double v : planes.p[p])
      planes.bytes[p].push_back(static_cast<uint8_t>(v)); // used only for whole 0..255
  return planes;
}

// Which planes are passed as bytes (bit p: plane p).
CallArguments input_of(const Planes &planes, unsigned byte_planes, std::array<double, 3> w,
                       double threshold) {
  CallArguments input;
  for (int p = 0; p < 3; ++p)
    input.planes[p] = (byte_planes >> p) & 1 ? uint8_plane(planes.bytes[p].data())
                                             : double_plane(planes.p[p].data());
  input.rows = planes.rows;
  input.cols = planes.cols;
  input.weights = {w[0], w[1], w[2]};
  input.threshold = threshold;
  return input;
}

std::vector<double> run(const MapKind &kind, const CallArguments &input, Execution execution) {
  std::vector<double> out(input.rows * input.cols + 4, -7.25);
  EXPECT_FALSE(kind.worker(input, out.data(), execution).found()) << kind.name;
  for (size_t g = out.size() - 4; g < out.size(); ++g)
    EXPECT_EQ(out[g], -7.25) << kind.name << ": written past the map";
  out.resize(out.size() - 4);
  return out;
}

// --- Whole maps ----------------------------------------------------------------

struct MapCase {
  uint32_t seed;
  ImageKind image;
  int64_t extra_rows, extra_cols; // beyond the smallest map with a window
};

// Every map on both paths, with weights and thresholds that send decisions
// both ways (NaN and infinite among them); byte planes (all, or mixed with
// doubles) where the values are whole; on every SIMD target the CPU runs.
class MapsFastPathOnTarget : public hwy::TestWithParamTarget {};
HWY_TARGET_INSTANTIATE_TEST_SUITE_P(MapsFastPathOnTarget);

TEST_P(MapsFastPathOnTarget, MatchesTheLiteralPathBitForBit) {
  const MapCase cases[] = {
      {1, ImageKind::Integer, 0, 0},     {2, ImageKind::Integer, 1, 0},
      {3, ImageKind::Integer, 0, 1},     {4, ImageKind::Fractional, 0, 0},
      {5, ImageKind::Fractional, 7, 19}, {6, ImageKind::Patches, 30, 25},
      {7, ImageKind::Patches, 41, 37},   {8, ImageKind::Integer, 25, 33},
      {9, ImageKind::Fractional, 1, 1},  {10, ImageKind::Patches, 64, 3},
  };
  std::mt19937 random(2026);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  int byte_runs = 0;
  for (const MapCase &c : cases)
    for (const MapKind &kind : kMaps) {
      const int64_t smallest = 2 * kind.border + 1;
      const Planes planes =
          make_planes(smallest + c.extra_rows, smallest + c.extra_cols, c.seed, c.image);
      const std::array<double, 3> weight_sets[] = {
          {1, 1, 1}, {unit(random), unit(random), unit(random)}, {1, kNaN, 0}, {-1, 2, 0.5}};
      for (const std::array<double, 3> &w : weight_sets)
        for (const double threshold : {unit(random) * 3.0, unit(random), kNaN, kInf, -kInf}) {
          const std::vector<double> literal =
              run(kind, input_of(planes, 0, w, threshold), {Path::Literal, 1});
          std::vector<unsigned> classes = {0};
          if (c.image != ImageKind::Fractional)
            classes = {0, 7, 1, 4, 6};
          for (unsigned byte_planes : classes) {
            const std::vector<double> fast =
                run(kind, input_of(planes, byte_planes, w, threshold), {Path::Fast, 1});
            ASSERT_TRUE(same_bits(literal, fast))
                << kind.name << " seed " << c.seed << " " << planes.rows << "x" << planes.cols
                << " threshold " << threshold << " byte planes " << byte_planes;
            byte_runs += byte_planes != 0;
          }
        }
    }
  EXPECT_GT(byte_runs, 0);
}

// A literal run of byte planes reads them as the same values as doubles.
TEST(MapsFastPath, BytePlanesOnTheLiteralPathGiveTheDoublesResult) {
  const Planes planes = make_planes(40, 37, 11, ImageKind::Patches);
  for (const MapKind &kind : kMaps)
    EXPECT_TRUE(same_bits(run(kind, input_of(planes, 0, {1, 1, 1}, 2.0), {Path::Literal, 1}),
                          run(kind, input_of(planes, 5, {1, 1, 1}, 2.0), {Path::Literal, 1})))
        << kind.name;
}

// Columns of centres are split among threads; no count of threads changes a bit.
// 47 columns leave 37 (or 27) centre columns, a multiple of none of 2, 3, 7.
TEST(MapsFastPath, EveryThreadCountGivesTheSameBits) {
  const Planes planes = make_planes(53, 47, 12, ImageKind::Patches);
  for (const MapKind &kind : kMaps)
    for (unsigned byte_planes : {0u, 3u}) {
      const CallArguments input = input_of(planes, byte_planes, {1, 0.5, 1}, 1.2);
      const std::vector<double> literal = run(kind, input, {Path::Literal, 1});
      for (int threads : {1, 2, 3, 7}) {
        EXPECT_TRUE(same_bits(run(kind, input, {Path::Fast, threads}), literal))
            << kind.name << " fast on " << threads << " threads";
        EXPECT_TRUE(same_bits(run(kind, input, {Path::Literal, threads}), literal))
            << kind.name << " literal on " << threads << " threads";
      }
    }
}

// --- The first bad pixel -----------------------------------------------------------

// Bad values planted in several planes and columns: both paths, on any number
// of threads, report the first in check order (plane 0, 1, 2; column by
// column, rows inner) and write nothing.
TEST(MapsFastPath, ReportTheFirstBadPixelAsTheLiteralPathDoes) {
  struct Plant {
    int plane;
    int64_t row, col;
    double value;
  };
  const struct {
    std::vector<Plant> plants;
    int expected; // index into plants
  } cases[] = {
      {{{1, 3, 4, kNaN}, {0, 30, 40, 256.0}}, 1},    // plane 0 first, though later
      {{{2, 5, 6, -1.0}, {2, 4, 6, kInf}}, 1},       // same column: the upper row
      {{{1, 20, 30, -kInf}, {1, 40, 12, 300.0}}, 1}, // the earlier column
      {{{2, 0, 0, kNaN}, {1, 44, 44, -1.5}}, 1},     // corners of the read area
      {{{0, 44, 44, 1e300}, {2, 10, 10, 256.0}}, 0},
  };
  for (const auto &c : cases)
    for (int threads : {1, 2, 3, 7})
      for (const Path path : {Path::Literal, Path::Fast}) {
        Planes planes = make_planes(45, 45, 13, ImageKind::Integer);
        for (const Plant &plant : c.plants)
          planes.p[plant.plane][plant.row + plant.col * 45] = plant.value;
        const CallArguments input = input_of(planes, 0, {1, 1, 1}, 1.0);
        std::vector<double> out(45 * 45, -7.25);
        const BadPixel bad = build_anchor_map(input, out.data(), {path, threads});
        const Plant &want = c.plants[c.expected];
        ASSERT_TRUE(bad.found());
        EXPECT_EQ(bad.plane, want.plane);
        EXPECT_EQ(bad.row, want.row);
        EXPECT_EQ(bad.col, want.col);
        EXPECT_TRUE(same_bits(bad.value, want.value));
        for (double v : out)
          ASSERT_EQ(v, -7.25) << "written despite a bad pixel";
      }
}

// A byte plane has no bad pixel; a double plane beside it still reports its own.
TEST(MapsFastPath, BadPixelBesideBytePlanes) {
  Planes planes = make_planes(30, 30, 14, ImageKind::Integer);
  planes.p[1][7 + 9 * 30] = -3.0;
  planes.p[0][0] = kNaN; // plane 0 is passed as bytes: this double is not read
  std::vector<double> out(900);
  const BadPixel bad =
      build_vigor_score_map(input_of(planes, 1, {1, 1, 1}, 1.0), out.data(), {Path::Fast, 2});
  EXPECT_EQ(bad.plane, 1);
  EXPECT_EQ(bad.row, 7);
  EXPECT_EQ(bad.col, 9);
}

// --- The exponentials the fit leaves out -----------------------------------------

// Below -746 the library's exp is exactly 0.
TEST(MapsFastPath, ExpBelowMinus746IsExactlyZero) {
  for (double x = -746.0; x > -800.0; x -= 0.001)
    ASSERT_EQ(std::exp(x), 0.0) << x;
  ASSERT_GT(std::exp(-745.0), 0.0);
}

// At -40.9999 and below the library's exp stays under the tail bound 1.6e-18.
TEST(MapsFastPath, ExpOfTheFarTailIsBelowItsBound) {
  for (double x = -40.9999; x > -746.0; x -= 0.0137)
    ASSERT_LE(std::exp(x), 1.6e-18) << x;
  EXPECT_LE(std::exp(-40.9999), 1.6e-18);
  EXPECT_GT(std::exp(-40.9999), 1.5e-18); // the bound is close, not loose by chance
}

double literal_distance(const int32_t *counts, double inv_n, double mean, double dev) {
  Histogram256 fit;
  for (int k = 0; k < 256; ++k)
    fit[k] = counts[k] * inv_n;
  return gaussian_fit_distance(fit, mean, dev);
}

// Both forms of the fit distance (int and byte counts), and the comparison with
// limits about the distance, against the literal kernel, on histograms and
// deviations from wide to tiny (where most densities vanish or are absorbed).
TEST(MapsFastPath, FitDistanceFromCountsMatchesTheKernel) {
  std::mt19937 random(99);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  for (int trial = 0; trial < 3000; ++trial) {
    int32_t counts[256] = {};
    uint8_t bytes[256] = {};
    const int pixels = trial % 2 == 0 ? 121 : 49;
    const double inv_n = pixels == 121 ? 0.008264462809917356 : 0.02040816326530612;
    const double centre = unit(random) * 255.0;
    const double spread = std::pow(10.0, -3.0 + 5.5 * unit(random));
    for (int i = 0; i < pixels; ++i) {
      const double v = centre + spread * (unit(random) - 0.5);
      counts[std::min(255, std::max(0, static_cast<int>(v)))] += 1;
    }
    for (int k = 0; k < 256; ++k)
      bytes[k] = static_cast<uint8_t>(counts[k]);
    const double mean = centre + (unit(random) - 0.5) * spread * 0.1;
    const double dev = spread * (0.05 + unit(random));
    const double literal = literal_distance(counts, inv_n, mean, dev);
    ASSERT_TRUE(same_bits(literal, fit_distance_from_counts(counts, inv_n, mean, dev)))
        << "mean " << mean << " dev " << dev;
    ASSERT_TRUE(same_bits(literal, fit_distance_from_counts(bytes, inv_n, mean, dev)))
        << "mean " << mean << " dev " << dev;
    for (const double limit : {literal, std::nextafter(literal, 0.0), std::nextafter(literal, kInf),
                               0.15, 0.0, -1.0, kNaN, kInf})
      ASSERT_EQ(fit_distance_exceeds(bytes, inv_n, mean, dev, limit), literal > limit)
          << "mean " << mean << " dev " << dev << " limit " << limit;
  }
}

// Zero and tiny deviations: NaN densities (0/0, 0 * inf) must reach the sum as
// they do on the literal path, so neither skip nor the early stop may act.
TEST(MapsFastPath, FitDistanceWithNaNDensitiesIsNotCutShort) {
  int32_t counts[256] = {};
  counts[37] = 120;
  counts[38] = 1;
  for (const double mean : {37.0, 37.008264462809917, 1e-302, 0.0})
    for (const double dev : {0.0, 1e-320, 1e-160, 1e-155, 5e-324}) {
      const double literal = literal_distance(counts, 0.008264462809917356, mean, dev);
      EXPECT_TRUE(
          same_value(literal, fit_distance_from_counts(counts, 0.008264462809917356, mean, dev)))
          << mean << " " << dev << ": " << literal;
      EXPECT_EQ(fit_distance_exceeds(counts, 0.008264462809917356, mean, dev, 0.15), literal > 0.15)
          << mean << " " << dev;
    }
}

// Empty bins at the edge of the far tail (d*d about 41 * two_var) after a
// large sum has been formed: the skipped terms must leave the sum as it is.
TEST(MapsFastPath, FarTailEdgeKeepsTheBits) {
  for (int side_bins = 1; side_bins <= 60; ++side_bins)
    for (const double nudge : {-1e-9, 0.0, 1e-9}) {
      int32_t counts[256] = {};
      counts[100] = 61; // far from the density near the mean: a large early sum
      counts[40] = 60;
      const double mean = 40.0;
      const double dev = side_bins / std::sqrt(82.0) * (1.0 + nudge);
      const double literal = literal_distance(counts, 0.008264462809917356, mean, dev);
      ASSERT_TRUE(
          same_bits(literal, fit_distance_from_counts(counts, 0.008264462809917356, mean, dev)))
          << dev;
    }
}

// Distances straddling 0.15: the early stop decides exactly as the full sum.
TEST(MapsFastPath, EarlyStopAtTheFitLimit) {
  int32_t counts[256] = {};
  const int bell[] = {1, 2, 4, 9, 15, 19, 21, 19, 15, 9, 4, 2, 1};
  for (int k = 0; k < 13; ++k)
    counts[94 + k] = bell[k];
  int above = 0, below = 0;
  for (double dev = 0.5; dev < 8.0; dev += 0.0005) {
    const double literal = literal_distance(counts, 0.008264462809917356, 100.0, dev);
    const bool fast = fit_distance_exceeds(counts, 0.008264462809917356, 100.0, dev, kFitLimit);
    ASSERT_EQ(fast, literal > 0.15) << dev;
    (fast ? above : below) += 1;
  }
  EXPECT_GT(above, 0);
  EXPECT_GT(below, 0);
}

} // namespace
