// The fast path of resample_by_direction. The literal path evaluates the
// distance of every point to every direction; the rows depend only on the
// smallest rounded distance and the earliest point that has it. Here each
// direction evaluates, exactly as the literal path does, only the points that
// could have that distance, found through buckets of the points' angles.
//
// Why the filter is exact. For the direction's vector e = (cos, sin) and a
// point's unit vector u, with D the exact distance |e - u| and a the exact
// angle between them,
//   D^2 = (|e| - |u|)^2 + 4 |e| |u| sin^2(a / 2)   so   D >= 2 sqrt(|e||u|) sin(a / 2).
// Points are "regular" when their computed |u|^2 lies within 1e-13 of 1, and
// |e|^2 lies within a few ulps of 1, so D >= 2 (1 - 1e-13) sin(a / 2). The
// computed distance (two subtractions, two squares, a sum and a root) is within
// 3 ulps of D, plus at most 1e-161 where squares fall below the normal range.
// A point whose lower bound exceeds the best computed distance so far by a
// relative 1e-12 and 1e-150 can therefore neither beat nor tie it. Angles come
// from a pseudo-angle P in [0, 8): per octant, the ratio t of the smaller to
// the larger absolute component, added to or subtracted from the octant's
// edge, so that the angle is atan(t) or a quarter turn minus it. P is monotone
// in the angle with slope dangle/dP = 1 / (1 + t^2) in [1/2, 1], so an angle
// gap is at least half the pseudo-angle gap; P is computed to within 1e-14,
// and the bucket edges are widened by 2e-12. Points that are not regular (not
// unit length within 1e-13, infinite components, from overflowing or
// underflowing squares) are evaluated for every direction; points with a NaN
// component are never chosen, except point 0, which then holds every row.
#include "core/contours/resample_by_direction.h"
#include "core/parallel.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>

#include "core/contours/directions.h"

namespace planestat {

namespace {

constexpr double kInfinity = std::numeric_limits<double>::infinity();

// The pseudo-angle of (ux, uy) in [0, 8], counterclockwise from +x: octant k
// covers [k, k + 1], in which the angle is k * 45 degrees plus atan(t) or
// (k + 1) * 45 degrees minus atan(t). Signed zeros give the same value as
// their positive twins on the axes, where both neighbouring octants agree.
double pseudo_angle(double ux, double uy) {
  const double ax = std::fabs(ux), ay = std::fabs(uy);
  const bool x_major = ax >= ay;
  const double t = x_major ? ay / ax : ax / ay;
  if (uy >= 0.0) {
    if (ux >= 0.0)
      return x_major ? t : 2.0 - t;
    return x_major ? 4.0 - t : 2.0 + t;
  }
  if (ux < 0.0)
    return x_major ? 4.0 + t : 6.0 - t;
  return x_major ? 8.0 - t : 6.0 + t;
}

// The 360 directions' vectors (direction_table: the literal path's very
// calls, so the same bits), and their pseudo-angles.
struct DirectionVectors {
  const double *cos;
  const double *sin;
  double pseudo[kDirections];

  DirectionVectors() : cos(direction_table().cos), sin(direction_table().sin) {
    for (int j = 0; j < kDirections; ++j)
      pseudo[j] = pseudo_angle(cos[j], sin[j]);
  }
};

const DirectionVectors &direction_vectors() {
  static const DirectionVectors vectors;
  return vectors;
}

// The literal path's distance between a direction's vector and a unit vector.
// Its first point's form, (c - ux) * (c - ux) + (s - uy) * (s - uy), is the
// same operations on the same values, so the same bits.
inline double unit_distance(double c, double s, double ux, double uy) {
  const double dx = c - ux;
  const double dy = s - uy;
  return std::sqrt(dx * dx + dy * dy);
}

// The smallest distance offered so far and the earliest point that has it.
// A NaN distance is never taken.
struct Nearest {
  double distance = kInfinity;
  int64_t index = std::numeric_limits<int64_t>::max();

  void offer(double d, int64_t i) {
    if (d < distance || (d == distance && i < index)) {
      distance = d;
      index = i;
    }
  }
};

void copy_row(const Points &contour, int64_t point, int j, double *table) {
  table[j] = contour.x(point);
  table[kDirections + j] = contour.y(point);
}

// Few points: the literal scan itself, only with the directions' vectors
// computed once.
void scan_every_point(const Points &contour, const double *ux, const double *uy, double *table) {
  const DirectionVectors &dirs = direction_vectors();
  const int64_t n = contour.count;
  for (int j = 0; j < kDirections; ++j) {
    const double c = dirs.cos[j], s = dirs.sin[j];
    int64_t best = 0;
    double best_distance = unit_distance(c, s, ux[0], uy[0]);
    for (int64_t i = 1; i < n; ++i) {
      const double distance = unit_distance(c, s, ux[i], uy[i]);
      if (best_distance > distance) {
        best = i;
        best_distance = distance;
      }
    }
    copy_row(contour, best, j, table);
  }
}

bool is_regular(double ux, double uy) {
  return std::fabs(ux * ux + uy * uy - 1.0) <= 1e-13; // false for NaN and infinities
}

// Regular points sorted by pseudo-angle into `count` buckets of equal
// pseudo-angle width (count a multiple of 8, so width = 8 / count exactly),
// each bucket's points in index order; the irregular ones listed apart.
// Views into one scratch block.
struct AngleBuckets {
  int count = 0;
  double per_unit = 0.0;    // buckets per unit of pseudo-angle
  const double *ux, *uy;    // every point's unit vector
  int32_t *start = nullptr; // bucket b holds order[start[b]] .. order[start[b + 1] - 1]
  int32_t *order = nullptr;
  int32_t *irregular = nullptr;
  int32_t irregular_count = 0;

  int bucket_of(double pseudo) const {
    return std::min(count - 1, static_cast<int>(pseudo * per_unit));
  }
};

int bucket_count_for(int64_t n) {
  int count = 8;
  while (count < n / 2 && count < (1 << 16))
    count *= 2;
  return count;
}

// Scratch of the bucket path, in one block: unit vectors (2n doubles), each
// point's bucket, the sorted order and the irregular list (n int32 each), the
// bucket starts (count + 1 int32).
size_t scratch_doubles(int64_t n, int count) {
  const size_t int32s = 3 * static_cast<size_t>(n) + static_cast<size_t>(count) + 1;
  return 2 * static_cast<size_t>(n) + (int32s + 1) / 2;
}

void fill_buckets(int64_t n, int32_t *bucket, AngleBuckets &buckets, const Execution &execution) {
  const double *ux = buckets.ux, *uy = buckets.uy;
  int32_t *start = buckets.start;
  std::fill(start, start + buckets.count + 1, 0);
  for (int64_t i = 0; i < n; ++i) {
    if (i % kContourPointsBetweenPolls == 0)
      stop_if_interrupted(execution);
    if (is_regular(ux[i], uy[i])) {
      bucket[i] = buckets.bucket_of(pseudo_angle(ux[i], uy[i]));
      ++start[bucket[i] + 1];
    } else {
      bucket[i] = -1;
      if (!std::isnan(ux[i]) && !std::isnan(uy[i]))
        buckets.irregular[buckets.irregular_count++] = static_cast<int32_t>(i);
    }
  }
  for (int b = 0; b < buckets.count; ++b)
    start[b + 1] += start[b];
  // Scatter in index order, each bucket's next free slot kept in start[b],
  // which so ends as the start of bucket b + 1; shifted back below.
  for (int64_t i = 0; i < n; ++i)
    if (bucket[i] >= 0)
      buckets.order[start[bucket[i]]++] = static_cast<int32_t>(i);
  for (int b = buckets.count; b > 0; --b)
    start[b] = start[b - 1];
  start[0] = 0;
}

void offer_bucket(const AngleBuckets &buckets, int b, double c, double s, Nearest &nearest) {
  for (int32_t k = buckets.start[b]; k < buckets.start[b + 1]; ++k) {
    const int32_t i = buckets.order[k];
    nearest.offer(unit_distance(c, s, buckets.ux[i], buckets.uy[i]), i);
  }
}

// True when no point at least `pseudo_gap` of pseudo-angle away from the
// direction can have a computed distance at or below `best` (see the top of
// the file): the angle gap is at least half the pseudo-angle gap, and
// sin(y) >= y - y^3 / 6 for y >= 0.
bool beyond_reach(double pseudo_gap, double best) {
  if (!(pseudo_gap > 0.0) || !(best < kInfinity))
    return false;
  const double y = 0.25 * pseudo_gap; // half the angle gap, at most 1
  const double lower_bound = 2.0 * (y - y * y * y / 6.0) * (1.0 - 1e-12);
  return lower_bound > best * (1.0 + 1e-12) + 1e-150;
}

// Pseudo-angle uncertainty of a bucket edge against a direction: the two
// computed pseudo-angles, each within 1e-14, widened generously.
constexpr double kPseudoSlack = 2e-12;

int64_t nearest_in_buckets(const AngleBuckets &buckets, double c, double s, double pseudo) {
  Nearest nearest;
  for (int32_t k = 0; k < buckets.irregular_count; ++k) {
    const int32_t i = buckets.irregular[k];
    nearest.offer(unit_distance(c, s, buckets.ux[i], buckets.uy[i]), i);
  }
  const int b0 = buckets.bucket_of(pseudo);
  const int count = buckets.count;
  const double width = 8.0 / count;
  offer_bucket(buckets, b0, c, s, nearest);
  // After rings 0 .. r - 1 the buckets b0 + r .. b0 - r (counterclockwise)
  // remain; their pseudo-angles lie beyond both ends of what was searched.
  for (int r = 1; 2 * r - 1 < count; ++r) {
    const double ahead = (b0 + r) * width - pseudo - kPseudoSlack;
    const double behind = pseudo - (b0 - r + 1) * width - kPseudoSlack;
    if (beyond_reach(std::min(ahead, behind), nearest.distance))
      break;
    const int up = (b0 + r) % count;
    const int down = ((b0 - r) % count + count) % count;
    offer_bucket(buckets, up, c, s, nearest);
    if (down != up)
      offer_bucket(buckets, down, c, s, nearest);
  }
  return nearest.index;
}

} // namespace

void resample_by_direction_fast(const Points &contour, double *table, const Execution &execution) {
  const int64_t n = contour.count;
  const bool whole_scan = n <= kWholeScanMaxPoints;
  const int count = whole_scan ? 0 : bucket_count_for(n);
  // Uninitialised: every value is written before it is read.
  std::unique_ptr<double[]> scratch(
      new double[whole_scan ? 2 * static_cast<size_t>(n) : scratch_doubles(n, count)]);
  double *ux = scratch.get();
  double *uy = scratch.get() + n;
  for (int64_t i = 0; i < n; ++i) {
    if (i % kContourPointsBetweenPolls == 0)
      stop_if_interrupted(execution);
    const double x = contour.x(i);
    const double y = contour.y(i);
    const double r = std::sqrt(y * y + x * x);
    ux[i] = x / r;
    uy[i] = y / r;
  }
  // Point 0 with a NaN distance: no comparison ever succeeds.
  if (n == 1 || std::isnan(ux[0]) || std::isnan(uy[0])) {
    for (int j = 0; j < kDirections; ++j)
      copy_row(contour, 0, j, table);
    return;
  }
  if (whole_scan) {
    scan_every_point(contour, ux, uy, table);
    return;
  }
  AngleBuckets buckets;
  buckets.count = count;
  buckets.per_unit = count / 8.0;
  buckets.ux = ux;
  buckets.uy = uy;
  int32_t *bucket = reinterpret_cast<int32_t *>(scratch.get() + 2 * n);
  buckets.order = bucket + n;
  buckets.irregular = buckets.order + n;
  buckets.start = buckets.irregular + n;
  fill_buckets(n, bucket, buckets, execution);
  const DirectionVectors &dirs = direction_vectors();
  for (int j = 0; j < kDirections; ++j) {
    stop_if_interrupted(execution); // a crowded bucket may be long
    const int64_t best = nearest_in_buckets(buckets, dirs.cos[j], dirs.sin[j], dirs.pseudo[j]);
    copy_row(contour, best, j, table);
  }
}

} // namespace planestat
