// rimvane's fast filling of the bins: the same bins, counts and magnitudes as
// the literal path, with most vectors binned without the arc tangent, and
// vectors bound for a closed bin skipped before their magnitude is formed.
//
// Why the pre-binning is exact. The literal bin depends on the vector's
// direction only through k = trunc(d), d = 180 (t / 3.14159265), t the single
// arc tangent of ux / uy, and on the signs of x and y. Let D be the same
// quantity in exact arithmetic for the single components x, y themselves:
// D = atan(|x| / |y|) * 180 / 3.14159265 in [0, 90]. Then |d| differs from D by
// at most 7e-6 (in these "degrees"):
//   - ux / uy is x / y within a relative 2 * 2^-24 + 3 * 2^-53 (two roundings
//     to single, three in double; m cancels), which moves the arc tangent by
//     at most half that, 6e-8, because r / (1 + r^2) <= 1/2;
//   - the arc tangent in double is within an ulp, 2.2e-16;
//   - rounding it to single moves it by at most 6e-8 (half an ulp below 2);
//   - the division and the product add 2 roundings in double;
//   - a subnormal ux (|x| / m below 2^-126) errs by at most 2^-150 in absolute
//     terms, far from any bin boundary (it falls in bin 0 or 180); a subnormal
//     or zero uy only occurs next to 90 degrees, which is always decided
//     exactly (below).
// So wherever D lies farther than 1e-4 from every whole number from 1 to 90,
// trunc(|d|) = floor(D), and the bin follows from floor(D) and the signs. D is
// read off the ratio rho = min(|x|, |y|) / max(|x|, |y|) (one double division,
// within 2^-53): for |x| <= |y| D = atan(rho) in these degrees, otherwise D =
// 90 degrees (true) minus atan(rho). Each boundary's rho interval, its
// margin of 1e-4 of these degrees on both sides, is tabulated once; a vector
// whose rho falls inside one (a fraction of about 3e-6 of all directions, and
// every vector within 1e-4 of the x axis) goes through bin_of_vector itself.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

#include "core/contours/directions.h"
#include "core/contours/rimvane.h"
#include "core/contours/rimvane_bins.h"
#include "core/contours/rimvane_simd.h"
#include "core/parallel.h"

namespace planestat::rimvane_bins {

namespace {

// The margin around each boundary: 1e-4 of rimvane's degrees, in radians.
constexpr long double kMarginRadians = 1e-4L * 3.14159265L / 180.0L;
constexpr long double kQuarterTurn = 1.570796326794896619231321691639751442L;

// Where the whole part of D changes, as an interval of rho that holds the
// boundary and its margin, with floor(D) below and above it.
struct Boundary {
  double lo = 0.0, hi = 0.0;
  int16_t below = 0, above = 0;
};

// A cell's content: floor(D) when no boundary interval touches the cell,
// otherwise kBoundary + the index of the one that does.
constexpr int16_t kBoundary = 1000;
constexpr int16_t kAlwaysExact = -1; // never built: two boundaries in one cell

// One table per octant: y-major (|x| <= |y|) and x-major (|x| > |y|).
struct RatioTable {
  Boundary boundary[2][47];
  int boundary_count[2] = {0, 0};
  int16_t cell[2][kRatioCells + 1];

  RatioTable() {
    const long double degree = 3.14159265L / 180.0L;
    // y-major: D = atan(rho) / degree; floor(D) goes from j - 1 to j at atan(rho) = j degree.
    for (int j = 1; j <= 45; ++j)
      add(0, j * degree, j - 1, j);
    // x-major: D = (quarter turn - atan(rho)) / degree; rho ascending means D
    // descending, from 90 (and the single arc tangent's right angle) down to 45.
    for (int j = 90; j >= 45; --j)
      add(1, kQuarterTurn - j * degree, j, j - 1);
    for (int o = 0; o < 2; ++o)
      for (int c = 0; c <= kRatioCells; ++c)
        cell[o][c] = classify(o, static_cast<double>(c) / kRatioCells,
                              static_cast<double>(c + 1) / kRatioCells);
  }

  // The boundary at atan(rho) = angle, with floor(D) `below` for smaller rho.
  void add(int octant, long double angle, int below, int above) {
    Boundary &b = boundary[octant][boundary_count[octant]++];
    const long double lo = angle - kMarginRadians, hi = angle + kMarginRadians;
    b.lo = lo <= 0.0L ? -1.0 : static_cast<double>(std::tan(lo));
    b.hi = static_cast<double>(std::tan(hi));
    b.below = static_cast<int16_t>(below);
    b.above = static_cast<int16_t>(above);
  }

  int16_t classify(int octant, double lo, double hi) const {
    int touching = -1;
    int16_t whole = boundary[octant][boundary_count[octant] - 1].above;
    for (int k = boundary_count[octant] - 1; k >= 0; --k) {
      const Boundary &b = boundary[octant][k];
      if (b.hi < lo)
        break; // this boundary and all before it lie below the cell
      if (b.lo <= hi) {
        if (touching >= 0)
          return kAlwaysExact;
        touching = k;
      }
      whole = b.below;
    }
    return touching >= 0 ? static_cast<int16_t>(kBoundary + touching) : whole;
  }
};

const RatioTable &ratio_table() {
  static const RatioTable table;
  return table;
}

// What the pre-binning found for one vector.
constexpr int kNoBin = -1; // no direction: ignored by the literal path too
constexpr int kDecideExactly = -2;

// Vectors are pre-binned in blocks: first the arithmetic for the whole block
// in SIMD lanes (measure_vectors), then the table look-ups; the bins are then
// filled one vector at a time, in order.
struct Block {
  float x[kBlock], y[kBlock];
  double rho[kBlock];
  int32_t cell[kBlock]; // octant * (kRatioCells + 1) + cell of rho
  int32_t bin[kBlock];
};

// The literal bin of each vector from floor(D) and the signs, or kNoBin, or
// kDecideExactly.
void prebin_block(const RatioTable &table, int count, Block &block) {
  for (int k = 0; k < count; ++k) {
    const float x = block.x[k], y = block.y[k];
    const int16_t c = (&table.cell[0][0])[block.cell[k]];
    int whole = c;
    if (c >= kBoundary) { // rare: a cell with a boundary in it
      const Boundary &b = table.boundary[block.cell[k] > kRatioCells][c - kBoundary];
      whole = block.rho[k] < b.lo ? b.below : block.rho[k] > b.hi ? b.above : -1;
    }
    // With y > 0, k = +-floor(D) and a negative k wraps by 360; with y < 0
    // the bin is 180 + k (x, y nonzero wherever floor(D) is decided here).
    // Integer arithmetic on the comparisons: no branch on a sign.
    const int lower = y < 0.0f;
    const int negated =
        (lower & static_cast<int>(x > 0.0f)) | ((1 - lower) & static_cast<int>(x < 0.0f));
    int bin = 180 * lower + (1 - 2 * negated) * whole;
    bin += kBins & -static_cast<int>(bin < 0);
    bin = whole < 0 ? kDecideExactly : bin;
    const float ax = std::fabs(x), ay = std::fabs(y);
    // Bitwise on 0/1 integers: no branch.
    const int has_direction = static_cast<int>(ax <= std::numeric_limits<float>::max()) &
                              static_cast<int>(ay <= std::numeric_limits<float>::max()) &
                              (static_cast<int>(ax > 0.0f) | static_cast<int>(ay > 0.0f));
    block.bin[k] = has_direction ? bin : kNoBin;
  }
}

} // namespace

const double *direction_sines() {
  return direction_table().sin;
}
const double *direction_cosines() {
  return direction_table().cos;
}

void fill_bins_fast(const Points &edgels, Bin *bins, const Execution &execution) {
  const RatioTable &table = ratio_table();
  bool closed[kBins] = {};
  int closed_count = 0;
  Block block;
  for (int64_t begin = 0; begin < edgels.count; begin += kBlock) {
    if (begin % kEdgelsBetweenPolls < kBlock)
      stop_if_interrupted(execution);
    const int count = static_cast<int>(std::min<int64_t>(kBlock, edgels.count - begin));
    for (int k = 0; k < count; ++k) {
      // IEEE rounding to single, as the literal path does.
      block.x[k] = static_cast<float>(edgels.x(begin + k));
      block.y[k] = static_cast<float>(edgels.y(begin + k));
    }
    measure_vectors(block.x, block.y, count, block.rho, block.cell);
    prebin_block(table, count, block);
    for (int k = 0; k < count; ++k) {
      int b = block.bin[k];
      if (b == kNoBin || (b >= 0 && closed[b]))
        continue; // no magnitude needed
      const float x = block.x[k], y = block.y[k];
      float m;
      if (b >= 0) {
        const double dx = x, dy = y;
        m = static_cast<float>(std::sqrt(dx * dx + dy * dy));
        if (!std::isfinite(m)) // too long for single precision: no bin
          continue;
      } else {
        b = bin_of_vector(x, y, &m);
        if (b == kNoDirection)
          continue;
      }
      if (store_magnitude(bins[b], m)) {
        closed[b] = true;
        if (++closed_count == kBins)
          return; // nothing can change any more
      }
    }
  }
}

} // namespace planestat::rimvane_bins
