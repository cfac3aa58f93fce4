// The normal-fit distance from integer counts, with its skipped exponentials
// and early stops, against gaussian_fit_distance on the normalized histogram:
//   fit_distance_from_counts (int32 and byte counts)   == the distance, bit for bit
//   fit_distances (byte counts, in a lane of a batch)   == the distance, bit for bit
//   fit_distance_exceeds(limit)              == (distance > limit)
//   fit_distance_exceeds(limit) (int32 and bytes)     == (distance > limit)
// on the windows of the three map sizes and of stillcull (mean and deviation
// from window_mean_deviation, as the callers have them), and the first two
// also on any mean and deviation the bytes give.
#include <cmath>
#include <cstdint>
#include <vector>

#include "core/maps/map_windows.h"
#include "core/window_stats/fit_distance_lanes.h"
#include "core/window_stats/fit_from_counts.h"
#include "core/window_stats/window_stats.h"
#include "fuzz_input.h"

using namespace planestat;

namespace {

struct WindowSize {
  int side;
  double inv_n, inv_n1;
};
const WindowSize kSizes[] = {
    {7, 0.02040816326530612, 0.020833333333333332},
    {11, 0.008264462809917356, 0.008333333333333333},
    {41, 0.000594883997620464, 0.0005952380952380953},
};

void check(const int32_t *counts, double inv_n, double mean, double dev, double limit,
           bool from_window) {
  Histogram256 normalized;
  double as_doubles[kHistogramBins];
  bool bytes_fit = true;
  uint8_t byte_counts[kHistogramBins];
  for (int k = 0; k < kHistogramBins; ++k) {
    as_doubles[k] = counts[k];
    bytes_fit = bytes_fit && counts[k] < 256;
    byte_counts[k] = static_cast<uint8_t>(counts[k]);
  }
  normalize_counts(as_doubles, inv_n, normalized);
  const double distance = gaussian_fit_distance(normalized, mean, dev);

  const double fast = fit_distance_from_counts(counts, inv_n, mean, dev);
  if (!fuzz::same_bits(fast, distance))
    fuzz::fail("fit_distance_from_counts %.17g, literal %.17g (mean %.17g dev %.17g)", fast,
               distance, mean, dev);
  if (bytes_fit) {
    const double from_bytes = fit_distance_from_counts(byte_counts, inv_n, mean, dev);
    if (!fuzz::same_bits(from_bytes, distance))
      fuzz::fail("fit_distance_from_counts (bytes) %.17g, literal %.17g (mean %.17g dev %.17g)",
                 from_bytes, distance, mean, dev);
    // In a batch of windows side by side, beside another window, in the lane
    // the counts pick.
    FitBatch batch;
    const int slot = byte_counts[0] % FitBatch::kCapacity;
    for (int w = 0; w <= slot; ++w)
      batch.add(byte_counts, w == slot ? mean : mean + w, dev);
    double in_lanes[FitBatch::kCapacity];
    fit_distances(batch, inv_n, in_lanes);
    // A NaN distance (dev 0, which no map evaluates) may come with the other
    // sign: a NaN's sign follows the order of a commutative operation's operands.
    const bool both_nan = std::isnan(in_lanes[slot]) && std::isnan(distance);
    if (!both_nan && !fuzz::same_bits(in_lanes[slot], distance))
      fuzz::fail("fit_distances (lane %d) %.17g, literal %.17g (mean %.17g dev %.17g)", slot,
                 in_lanes[slot], distance, mean, dev);
  }
  const bool above = distance > limit;
  if (fit_distance_exceeds(counts, inv_n, mean, dev, limit) != above)
    fuzz::fail("fit_distance_exceeds: distance %.17g, limit %.17g, mean %.17g dev %.17g", distance,
               limit, mean, dev);
  if (bytes_fit && fit_distance_exceeds(byte_counts, inv_n, mean, dev, limit) != above)
    fuzz::fail("fit_distance_exceeds (bytes): distance %.17g, limit %.17g", distance, limit);
  if (from_window && fit_distance_exceeds(counts, inv_n, mean, dev, limit) != above)
    fuzz::fail("fit_distance_exceeds: distance %.17g, limit %.17g, mean %.17g dev %.17g", distance,
               limit, mean, dev);
  if (from_window && bytes_fit &&
      fit_distance_exceeds(byte_counts, inv_n, mean, dev, limit) != above)
    fuzz::fail("fit_distance_exceeds (bytes): distance %.17g, limit %.17g, mean %.17g dev %.17g",
               distance, limit, mean, dev);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  FuzzedDataProvider in(data, size);
  const WindowSize &w = kSizes[in.ConsumeIntegralInRange<int>(0, 2)];
  double limit = 0.15;
  if (in.ConsumeBool())
    limit = in.ConsumeBool() ? fuzz::parameter(in) : in.ConsumeIntegral<uint16_t>() / 16384.0;
  const bool own_statistics = in.ConsumeIntegralInRange<int>(0, 3) == 0;

  // A window of binnable values (the callers check the bins before they call).
  const int n = w.side * w.side;
  std::vector<double> window = fuzz::plane_values(in, n);
  for (double &v : window)
    if (!has_histogram_bin(v))
      v = std::isfinite(v) ? std::fmod(std::fabs(v), 256.0) : 0.0;
  int32_t counts[kHistogramBins] = {};
  for (double v : window)
    ++counts[to_index(v)];
  const MeanDeviation md =
      window_mean_deviation(window.data(), w.side, 0, w.side - 1, 0, w.side - 1, w.inv_n, w.inv_n1);
  check(counts, w.inv_n, md.mean, md.dev, limit, true);

  if (own_statistics) {
    // Any mean and deviation, for the kernels that promise the bits for all.
    const double mean = in.ConsumeBool() ? fuzz::grey_value(in) : md.mean + fuzz::parameter(in);
    const double dev = in.ConsumeBool() ? std::fabs(fuzz::parameter(in)) : fuzz::raw_double(in);
    check(counts, w.inv_n, mean, dev, limit, false);
  }
  return 0;
}
