// The fast resampling against the literal one, bit for bit, over contours of
// many shapes and sizes, including the inputs where rounding decides: exact
// ties, repeated directions, points at the origin, NaN, infinite, huge and
// tiny coordinates.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "core/contours/resample_by_direction.h"
#include "core/planestat.h"
#include "point_list.h"

using namespace planestat;

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kTwoPi = 2.0 * M_PI;

using Rng = std::mt19937_64;
using Shape = std::function<std::vector<Point>(int n, Rng &rng)>;

double uniform(Rng &rng, double lo, double hi) {
  return std::uniform_real_distribution<double>(lo, hi)(rng);
}

Point polar(double radius, double angle) {
  return {radius * std::cos(angle), radius * std::sin(angle)};
}

// A closed curve around the origin, its points in angular order from a random
// start; `wobble` bends the circle into a star.
std::vector<Point> star(int n, Rng &rng, double wobble, int arms) {
  std::vector<Point> points;
  const double start = uniform(rng, 0.0, kTwoPi);
  for (int i = 0; i < n; ++i) {
    const double t = start + kTwoPi * i / n;
    points.push_back(polar(10.0 * (1.0 + wobble * std::sin(arms * t)), t));
  }
  return points;
}

// An ellipse whose centre is off the origin but keeps it inside: convex, with
// unevenly spread directions.
std::vector<Point> convex(int n, Rng &rng) {
  const double cx = uniform(rng, -3, 3), cy = uniform(rng, -3, 3);
  std::vector<Point> points;
  for (int i = 0; i < n; ++i) {
    const double t = kTwoPi * i / n;
    points.push_back({cx + 7.0 * std::cos(t), cy + 4.0 * std::sin(t)});
  }
  return points;
}

std::vector<Point> scattered(int n, Rng &rng) {
  std::vector<Point> points;
  for (int i = 0; i < n; ++i)
    points.push_back({uniform(rng, -5, 5), uniform(rng, -5, 5)});
  return points;
}

// All points on a few rays, at several distances and with exact repeats: many
// exact ties, and most directions far from every point.
std::vector<Point> few_rays(int n, Rng &rng) {
  const int rays = 1 + static_cast<int>(rng() % 5);
  std::vector<double> angle(rays);
  for (double &a : angle)
    a = uniform(rng, 0.0, kTwoPi);
  std::vector<Point> points;
  for (int i = 0; i < n; ++i) {
    const double length = 1.0 + static_cast<double>(rng() % 4);
    points.push_back(polar(length, angle[rng() % rays]));
  }
  return points;
}

// Points only on the axes, and pairs mirrored about them: (x, -y) and (x, y)
// tie exactly for the direction of degree 0, whose sine is 0.
std::vector<Point> axes_and_mirrors(int n, Rng &rng) {
  std::vector<Point> points;
  while (static_cast<int>(points.size()) < n) {
    const double a = 1.0 + static_cast<double>(rng() % 3), b = uniform(rng, 0.01, 3.0);
    switch (rng() % 4) {
    case 0:
      points.push_back({a, 0.0});
      break;
    case 1:
      points.push_back({0.0, -a});
      break;
    case 2:
      points.push_back({-a, 0.0});
      break;
    default:
      points.push_back({a, -b});
      points.push_back({a, b});
    }
  }
  points.resize(n);
  return points;
}

// Points on the directions of whole degrees themselves (distance near 0) and
// halfway between neighbouring directions.
std::vector<Point> on_the_degrees(int n, Rng &rng) {
  std::vector<Point> points;
  for (int i = 0; i < n; ++i) {
    const int j = static_cast<int>(rng() % 360);
    const double theta = 3.14159265 * (2.0 * (j / 360.0));
    const double half = (rng() % 2) ? 3.14159265 / 360.0 : 0.0;
    points.push_back(polar(uniform(rng, 0.5, 2.0), theta + half));
  }
  return points;
}

// Every point within a hair of one direction: one bucket holds them all and
// most directions find their nearest point half a turn away.
std::vector<Point> one_cluster(int n, Rng &rng) {
  const double angle = uniform(rng, 0.0, kTwoPi);
  std::vector<Point> points;
  for (int i = 0; i < n; ++i)
    points.push_back(polar(uniform(rng, 1.0, 2.0), angle + uniform(rng, -1e-10, 1e-10)));
  return points;
}

// Points in one half-plane only: the far directions search across a wide gap.
std::vector<Point> half_plane(int n, Rng &rng) {
  std::vector<Point> points;
  for (int i = 0; i < n; ++i)
    points.push_back(polar(uniform(rng, 1.0, 2.0), uniform(rng, 0.1, 3.0)));
  return points;
}

// A star with some points replaced by the given value (a point at the origin, NaN...).
Shape star_with(Point special, int every) {
  return [special, every](int n, Rng &rng) {
    std::vector<Point> points = star(n, rng, 0.3, 5);
    for (int i = 1; i < n; i += every)
      points[i] = special;
    return points;
  };
}

// A star whose point 0 is replaced.
Shape star_led_by(Point first) {
  return [first](int n, Rng &rng) {
    std::vector<Point> points = star(n, rng, 0.3, 5);
    points[0] = first;
    return points;
  };
}

// A star scaled by `scale`: huge coordinates overflow the squared length (unit
// vectors of (0, 0) or NaN), tiny ones underflow it (unit vectors that are not
// of unit length, infinite or NaN).
Shape scaled_star(double scale, int every = 1) {
  return [scale, every](int n, Rng &rng) {
    std::vector<Point> points = star(n, rng, 0.5, 3);
    for (int i = 0; i < n; i += every)
      points[i] = {points[i].first * scale, points[i].second * scale};
    return points;
  };
}

struct ShapeCase {
  std::string name;
  Shape shape;
};

std::vector<ShapeCase> shapes() {
  const double subnormal = std::numeric_limits<double>::denorm_min();
  return {
      {"circle", [](int n, Rng &rng) { return star(n, rng, 0.0, 1); }},
      {"star", [](int n, Rng &rng) { return star(n, rng, 0.6, 7); }},
      {"convex", convex},
      {"scattered", scattered},
      {"few_rays", few_rays},
      {"axes_and_mirrors", axes_and_mirrors},
      {"on_the_degrees", on_the_degrees},
      {"one_cluster", one_cluster},
      {"half_plane", half_plane},
      {"origin_points", star_with({0.0, 0.0}, 3)},
      {"nan_points", star_with({kNaN, 1.0}, 4)},
      {"nan_y_points", star_with({1.0, kNaN}, 5)},
      {"infinite_points", star_with({kInf, 2.0}, 4)},
      {"infinite_diagonal_points", star_with({kInf, -kInf}, 6)},
      {"origin_first", star_led_by({0.0, 0.0})},
      {"nan_first", star_led_by({kNaN, kNaN})},
      {"infinite_first", star_led_by({-kInf, 1.0})},
      {"huge", scaled_star(1e300)},
      {"some_huge", scaled_star(1e300, 3)},
      {"large_but_finite_squares", scaled_star(1e150)},
      {"tiny", scaled_star(1e-300)},
      {"some_tiny", scaled_star(1e-300, 4)},
      {"partly_underflowing_squares", scaled_star(1e-160, 2)},
      {"subnormal", scaled_star(subnormal * 1e3, 2)},
  };
}

std::vector<double> resample_on(Path path, const std::vector<double> &list, int64_t n) {
  std::vector<double> table(720, -99.0);
  resample_by_direction({list.data(), n}, table.data(), path);
  return table;
}

bool same_bits(double a, double b) {
  return std::memcmp(&a, &b, sizeof a) == 0;
}

// The first row where the two tables differ in any bit, or -1.
int first_differing_row(const std::vector<double> &a, const std::vector<double> &b) {
  for (int j = 0; j < 360; ++j)
    if (!same_bits(a[j], b[j]) || !same_bits(a[360 + j], b[360 + j]))
      return j;
  return -1;
}

TEST(ResampleFast, GivesTheLiteralRowsBitForBit) {
  const int sizes[] = {1, 2, 3, 5, 24, 25, 100, 361, 2000, 20000};
  for (const ShapeCase &shape : shapes())
    for (int n : sizes)
      for (uint64_t seed = 1; seed <= (n >= 2000 ? 2u : 5u); ++seed) {
        Rng rng(seed * 7919 + n);
        const std::vector<double> list = point_list(shape.shape(n, rng));
        const std::vector<double> literal = resample_on(Path::Literal, list, n);
        const std::vector<double> fast = resample_on(Path::Fast, list, n);
        const int row = first_differing_row(literal, fast);
        EXPECT_EQ(row, -1) << shape.name << ", n = " << n << ", seed " << seed << ": literal ("
                           << literal[row < 0 ? 0 : row] << ", "
                           << literal[360 + (row < 0 ? 0 : row)] << "), fast ("
                           << fast[row < 0 ? 0 : row] << ", " << fast[360 + (row < 0 ? 0 : row)]
                           << ")";
      }
}

// Sizes on either side of the switch from the whole scan to the buckets.
TEST(ResampleFast, AgreesAroundTheSwitchToBuckets) {
  for (int64_t n = kWholeScanMaxPoints - 2; n <= kWholeScanMaxPoints + 2; ++n)
    for (const ShapeCase &shape : shapes()) {
      Rng rng(static_cast<uint64_t>(n));
      const std::vector<double> list = point_list(shape.shape(static_cast<int>(n), rng));
      EXPECT_EQ(first_differing_row(resample_on(Path::Literal, list, n),
                                    resample_on(Path::Fast, list, n)),
                -1)
          << shape.name << ", n = " << n;
    }
}

// The handpicked cases where one rounding decides a row.
TEST(ResampleFast, AgreesOnHandpickedTies) {
  const double tiny = std::numeric_limits<double>::denorm_min();
  const std::vector<std::vector<Point>> contours = {
      {{1, -1}, {1, 1}},
      {{1, 1}, {1, -1}},
      {{2, 0}, {1, 0}, {0, 5}},
      {{1, 0}, {0, 0}, {0, 1}},
      {{0, 0}, {1, 0}, {0, 1}},
      {{1e300, 1e300}, {1, 0}},
      {{1e300, 1e300}, {1e300, -1e300}},
      {{tiny, 0}, {0, tiny}, {-tiny, tiny}},
      {{1e-300, 1e-300}, {1, 1e-300}},
  };
  for (const std::vector<Point> &points : contours) {
    // Padded past the whole scan with copies of its own points, which must
    // never displace the earlier ones.
    std::vector<Point> padded = points;
    while (padded.size() <= static_cast<size_t>(kWholeScanMaxPoints))
      padded.insert(padded.end(), points.begin(), points.end());
    for (const std::vector<Point> *contour :
         {&points, static_cast<const std::vector<Point> *>(&padded)}) {
      const std::vector<double> list = point_list(*contour);
      const auto n = static_cast<int64_t>(contour->size());
      EXPECT_EQ(first_differing_row(resample_on(Path::Literal, list, n),
                                    resample_on(Path::Fast, list, n)),
                -1)
          << "first point (" << (*contour)[0].first << ", " << (*contour)[0].second << "), " << n
          << " points";
    }
  }
}

TEST(ContourGapFast, GivesTheLiteralOffsetBitForBit) {
  const std::vector<ShapeCase> all = shapes();
  const int sizes[] = {1, 3, 40, 2000};
  for (size_t a = 0; a < all.size(); ++a)
    for (int n : sizes) {
      const ShapeCase &first = all[a], &second = all[(a * 7 + 3) % all.size()];
      Rng rng(a * 31 + n);
      const std::vector<double> la = point_list(first.shape(n, rng));
      const int m = n == 1 ? 5 : n * 2 - 1;
      const std::vector<double> lb = point_list(second.shape(m, rng));
      const double literal = contour_gap({la.data(), n}, {lb.data(), m}, Path::Literal);
      const double fast = contour_gap({la.data(), n}, {lb.data(), m}, Path::Fast);
      EXPECT_TRUE(same_bits(literal, fast))
          << first.name << " (" << n << ") against " << second.name << " (" << m << "): " << literal
          << " and " << fast;
    }
}

} // namespace
