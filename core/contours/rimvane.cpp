// rimvane(E, n, threshold): edge-element vectors sorted by direction into 360
// one-degree bins, one vector returned per bin.
//
// Single precision enters at fixed points (components, magnitude, unit
// components, arc tangent, the bins' counts and magnitudes, the gaps); every
// other step is double. Each rounding to single is written out as a cast.
#include "core/contours/rimvane.h"

#include <cfloat>
#include <cmath>
#include <cstdint>

#include "core/contours/directions.h"
#include "core/contours/rimvane_bins.h"
#include "core/parallel.h"
#include "core/planestat.h"

// Float and double expressions must be evaluated in their own types: with
// excess precision (x87) the rounding points below would silently move.
static_assert(FLT_EVAL_METHOD == 0, "rimvane needs float and double evaluated in their own types");

namespace planestat {

namespace {

using namespace rimvane_bins;

// Insertion sort, ascending: each element moves down past every neighbour
// strictly greater than it.
void sort_ascending(float *list, int count) {
  for (int i = 1; i < count; ++i) {
    const float value = list[i];
    int k = i;
    while (k > 0 && list[k - 1] > value) {
      list[k] = list[k - 1];
      --k;
    }
    list[k] = value;
  }
}

// Largest difference between neighbours of an ascending list of count >= 2
// values, each difference rounded to single precision.
float largest_gap(const float *sorted, int count) {
  float largest = sorted[1] - sorted[0];
  for (int i = 2; i < count; ++i) {
    const float gap = sorted[i] - sorted[i - 1];
    if (gap > largest)
      largest = gap;
  }
  return largest;
}

// The direction's sine and cosine come from the table of them when there is
// one (the same values: the same calls, made once).
void write_row(double *table, int j, double magnitude, const double *sines, const double *cosines) {
  if (sines != nullptr) {
    table[j] = magnitude * sines[j];
    table[kBins + j] = magnitude * cosines[j];
    return;
  }
  const double theta = direction_angle(j);
  table[j] = magnitude * std::sin(theta);
  table[kBins + j] = magnitude * std::cos(theta);
}

} // namespace

namespace rimvane_bins {

void write_bin_row(const float *bin, double threshold, double *table, int j, const double *sines,
                   const double *cosines) {
  const int32_t s = to_index(bin[0]);
  if (s < 1) {
    table[j] = 0.0;
    table[kBins + j] = 0.0;
    return;
  }
  if (s == 1) {
    write_row(table, j, bin[1], sines, cosines);
    return;
  }
  float sorted[kMaxStored];
  for (int i = 0; i < s; ++i)
    sorted[i] = bin[1 + i];
  sort_ascending(sorted, s);
  const double gap = largest_gap(sorted, s);
  if (gap <= threshold) {
    write_row(table, j, sorted[s - 1], sines, cosines);
  } else {
    table[j] = 0.0;
    table[kBins + j] = 0.0;
  }
}

} // namespace rimvane_bins

int32_t bin_of_vector(float x, float y, float *magnitude) {
  // A vector without a direction is left out: the steps below would give it a
  // NaN ratio, and a NaN bin, or an infinite magnitude that no gap test can
  // handle. It neither counts in a bin nor closes one.
  if (!std::isfinite(x) || !std::isfinite(y))
    return kNoDirection;
  const double dx = x, dy = y;
  const float m = static_cast<float>(std::sqrt(dx * dx + dy * dy));
  *magnitude = m;
  if (m == 0.0f || !std::isfinite(m)) // zero length, or too long for single precision
    return kNoDirection;
  // x / m rounded to single: the quotient is formed in double and then rounded.
  // For single operands this equals the single-precision quotient, because a
  // double carries more than 2 * 24 + 2 bits, so the double rounding is harmless.
  const float ux = static_cast<float>(dx / m);
  const float uy = static_cast<float>(dy / m);
  if (uy == 0.0f) // either sign of zero: a y too small to survive the rounding
    return ux > 0.0f ? 90 : 270;
  const float t = static_cast<float>(std::atan(static_cast<double>(ux) / uy));
  const double d = 180.0 * (t / 3.14159265);
  const int32_t k = to_index(d); // toward zero, before the quadrant shift
  if (uy > 0.0f)
    return k < 0 ? k + 360 : k;
  return k + 180;
}

namespace rimvane_bins {

void fill_bins_literal(const Points &edgels, Bin *bins, const Execution &execution) {
  for (int64_t i = 0; i < edgels.count; ++i) {
    if (i % kEdgelsBetweenPolls == 0)
      stop_if_interrupted(execution);
    // IEEE rounding to single: a component beyond the single range becomes
    // an infinity, which bin_of_vector turns away.
    const float x = static_cast<float>(edgels.x(i));
    const float y = static_cast<float>(edgels.y(i));
    float m = 0.0f;
    const int32_t b = bin_of_vector(x, y, &m);
    if (b != kNoDirection)
      store_magnitude(bins[b], m);
  }
}

} // namespace rimvane_bins

} // namespace planestat
