// rimvane's fast filling of the bins: the same bins, counts and magnitudes as
// the literal path. Blocks of vectors are pre-binned in SIMD lanes (their bins
// without the arc tangent, from a table over the ratio of the components);
// only the vectors the bins still need, those of open bins and the few left to
// bin_of_vector, come out of the lanes, with their lengths, and are stored in
// order, one at a time.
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
// D is read off the ratio rho = min(|x|, |y|) / max(|x|, |y|), one division in
// single precision: for |x| <= |y| D = atan(rho) in these degrees, otherwise
// D = 90 degrees (true) minus atan(rho). The rounded rho is within a relative
// 2^-24, which moves atan(rho) by at most 2^-25 (r / (1 + r^2) <= 1/2 again),
// 1.7e-6 of these degrees; a subnormal rho errs by at most 2^-150, next to
// bin 0 or 180, or next to the x axis (always decided exactly). So the D of
// the rounded rho lies within 9e-6 of |d|, and wherever it lies farther than
// 1e-4 from every whole number from 1 to 90, trunc(|d|) = floor(D): the bin
// follows from floor(D) and the signs. Each boundary's rho interval, its
// margin of 1e-4 of these degrees on both sides (its ends rounded outward to
// single, which only widens it), is tabulated once; a vector whose rho falls
// inside one (a fraction of about 3e-6 of all directions, and every vector
// within 1e-4 of the x axis) goes through bin_of_vector itself.
#include <algorithm>
#include <cmath>
#include <cstdint>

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

// The boundaries where the whole part of D changes, each as an interval of rho
// that holds the boundary and its margin, with floor(D) below and above it;
// y-major ones (|x| <= |y|) first, then x-major ones. And per octant, cells of
// equal width over rho, each holding floor(D) when no boundary interval
// touches it, otherwise kBoundary + the index of the one that does.
constexpr int kBoundaries = 45 + 46;
// Never built: a cell with two boundaries in it. Its interval holds every rho.
constexpr int kAlwaysExact = kBoundaries;

// The interval's ends in single precision, rounded outward: it only widens.
float rounded_down(long double v) {
  const float f = static_cast<float>(v);
  return f > v ? std::nextafter(f, -HUGE_VALF) : f;
}
float rounded_up(long double v) {
  const float f = static_cast<float>(v);
  return f < v ? std::nextafter(f, HUGE_VALF) : f;
}

struct RatioTable {
  float lo[kBoundaries + 1], hi[kBoundaries + 1];
  int32_t below[kBoundaries + 1], above[kBoundaries + 1];
  int first[3] = {0, 0, 0}; // each octant's boundaries: first[o] up to first[o + 1]
  int32_t cell_words[kCellWords] = {};

  RatioTable() {
    const long double degree = 3.14159265L / 180.0L;
    int count = 0;
    // y-major: D = atan(rho) / degree; floor(D) goes from j - 1 to j at atan(rho) = j degree.
    for (int j = 1; j <= 45; ++j)
      add(count++, j * degree, j - 1, j);
    first[1] = count;
    // x-major: D = (quarter turn - atan(rho)) / degree; rho ascending means D
    // descending, from 90 (and the single arc tangent's right angle) down to 45.
    for (int j = 90; j >= 45; --j)
      add(count++, kQuarterTurn - j * degree, j, j - 1);
    first[2] = count;
    lo[kAlwaysExact] = -HUGE_VALF;
    hi[kAlwaysExact] = HUGE_VALF;
    below[kAlwaysExact] = above[kAlwaysExact] = -1;
    static_assert(kBoundary > 90 && kBoundary + kAlwaysExact < 256, "a cell's content in a byte");
    for (int o = 0; o < 2; ++o)
      for (int c = 0; c <= kRatioCells; ++c) {
        const uint32_t content = classify(o, static_cast<double>(c) / kRatioCells,
                                          static_cast<double>(c + 1) / kRatioCells);
        const int at = o * (kRatioCells + 1) + c;
        cell_words[at / kCellsPerWord] =
            static_cast<int32_t>(static_cast<uint32_t>(cell_words[at / kCellsPerWord]) |
                                 content << (8 * (at % kCellsPerWord)));
      }
  }

  // The boundary at atan(rho) = angle, with floor(D) `below` for smaller rho.
  void add(int k, long double angle, int32_t below_value, int32_t above_value) {
    const long double low = angle - kMarginRadians, high = angle + kMarginRadians;
    lo[k] = low <= 0.0L ? -1.0f : rounded_down(std::tan(low));
    hi[k] = rounded_up(std::tan(high));
    below[k] = below_value;
    above[k] = above_value;
  }

  uint32_t classify(int octant, double cell_lo, double cell_hi) const {
    int touching = -1;
    int32_t whole = above[first[octant + 1] - 1];
    for (int k = first[octant + 1] - 1; k >= first[octant]; --k) {
      if (hi[k] < cell_lo)
        break; // this boundary and all before it lie below the cell
      if (lo[k] <= cell_hi) {
        if (touching >= 0)
          return kBoundary + kAlwaysExact;
        touching = k;
      }
      whole = below[k];
    }
    return static_cast<uint32_t>(touching >= 0 ? kBoundary + touching : whole);
  }

  PrebinTables tables() const { return {cell_words, lo, hi, below, above}; }
};

const RatioTable &ratio_table() {
  static const RatioTable table;
  return table;
}

// The bins of one block's kept vectors, in order. A vector's pre-bin may be
// stale (its bin closed earlier in the block): the arrivals are asked again.
// As store_magnitude, with the count kept as an integer (the bins' counts are
// written once at the end): a chain of integer steps where vectors follow each
// other into one bin. Returns true once every bin is closed.
bool store_block(const Points &edgels, int64_t begin, const int32_t *codes, const double *lengths,
                 int kept, Bin *bins, OpenBins &open) {
  for (int j = 0; j < kept; ++j) {
    const int code = codes[j];
    int b = code_bin(code);
    if (b >= 0 && open.arrived[b] == kArrivalsToClose)
      continue;
    float m;
    if (b >= 0) {
      m = static_cast<float>(lengths[code_place(code)]);
      if (!std::isfinite(m)) // too long for single precision: no bin
        continue;
    } else {
      // IEEE rounding to single, as the literal path does.
      const int64_t i = begin + code_place(code);
      const float x = static_cast<float>(edgels.x(i));
      const float y = static_cast<float>(edgels.y(i));
      b = bin_of_vector(x, y, &m);
      if (b == kNoDirection)
        continue;
    }
    int32_t &arrived = open.arrived[b];
    if (arrived == kArrivalsToClose)
      continue;
    if (++arrived < kArrivalsToClose) {
      bins[b][arrived] = m;
      continue;
    }
    open.close(b);
    if (open.count == 0)
      return true; // nothing can change any more
  }
  return false;
}

} // namespace

const double *direction_sines() {
  return direction_table().sin;
}
const double *direction_cosines() {
  return direction_table().cos;
}

void fill_bins_fast(const Points &edgels, Bin *bins, const Execution &execution) {
  const PrebinTables tables = ratio_table().tables();
  static_assert(sizeof OpenBins::arrived / sizeof(int32_t) == kBins, "a count per bin");
  static_assert(kArrivalsToClose == kBinSlots, "the 30th vector closes a bin");
  OpenBins open;
  int32_t codes[kBlock + kCodeSlack];
  double lengths[kBlock];
  for (int64_t begin = 0; begin < edgels.count; begin += kBlock) {
    if (begin % kEdgelsBetweenPolls < kBlock)
      stop_if_interrupted(execution);
    const int count = static_cast<int>(std::min<int64_t>(kBlock, edgels.count - begin));
    const int kept = prebin_vectors(edgels.values + begin, edgels.values + edgels.count + begin,
                                    count, tables, open, codes, lengths);
    if (store_block(edgels, begin, codes, lengths, kept, bins, open))
      break;
  }
  // Each count as the literal path forms it: whole numbers up to 29 are
  // exact in single precision.
  for (int b = 0; b < kBins; ++b)
    bins[b][0] =
        open.arrived[b] == kArrivalsToClose ? kClosed : static_cast<float>(open.arrived[b]);
}

} // namespace planestat::rimvane_bins
