// rimvane's binning: the fast filling of the 360 bins (direction-ratio table,
// SIMD pre-binning, closed bins skipped) against the literal filling, count and
// stored magnitudes of every bin, and the whole worker on both paths, bit for
// bit. Vectors come bunched into a few directions (bins that fill up and
// close at 30), on the axes and on the bins' boundaries, at every scale, and
// as raw bytes.
#include <cmath>
#include <cstdint>
#include <vector>

#include "core/contours/rimvane.h"
#include "core/contours/rimvane_bins.h"
#include "fuzz_input.h"

using namespace planestat;
namespace bins = planestat::rimvane_bins;

namespace {

std::vector<double> vectors(FuzzedDataProvider &in, int64_t n) {
  std::vector<double> list(static_cast<size_t>(2 * n));
  const int style = in.ConsumeIntegralInRange<int>(0, 5);
  const int directions = in.ConsumeIntegralInRange<int>(1, 8);
  const double scale = std::ldexp(1.0, in.ConsumeIntegralInRange<int>(-40, 40));
  const double nudge = std::ldexp(1.0, in.ConsumeIntegralInRange<int>(-60, -2));
  fuzz::Stream s(in.ConsumeIntegral<uint32_t>());
  int degrees[8];
  for (int d = 0; d < 8; ++d)
    degrees[d] = in.ConsumeIntegralInRange<int>(0, 359);
  for (int64_t i = 0; i < n; ++i) {
    double x = 0.0, y = 0.0;
    const double m = scale * (1.0 + s.below(16) / 4.0);
    switch (style) {
    case 0:   // a few directions, many vectors each
    case 1: { // and just beside a whole degree, on either side
      double a = degrees[s.below(directions)] + (style == 1 ? (s.below(2) ? nudge : -nudge) : 0.5);
      a = a * (3.141592653589793 / 180.0);
      x = m * std::sin(a);
      y = m * std::cos(a);
      break;
    }
    case 2: // the axes and the diagonals, either sign of zero
    {
      const double axis[][2] = {{1, 0},  {0, 1},  {-1, 0},  {0, -1},     {1, 1},
                                {-1, 1}, {1, -1}, {-1, -1}, {0.0, -0.0}, {-0.0, 1}};
      const int k = s.below(10);
      x = axis[k][0] * m;
      y = axis[k][1] * m;
      break;
    }
    case 3: // small integers: exact ratios
      x = s.below(9) - 4.0;
      y = s.below(9) - 4.0;
      break;
    case 4: // anywhere
      x = (s.unit() * 2.0 - 1.0) * scale;
      y = (s.unit() * 2.0 - 1.0) * scale;
      break;
    default:
      x = fuzz::raw_double(in);
      y = fuzz::raw_double(in);
      break;
    }
    list[i] = x;
    list[n + i] = y;
  }
  const int pokes = in.ConsumeIntegralInRange<int>(0, 6);
  for (int k = 0; k < pokes && n > 0; ++k) {
    const int64_t at = in.ConsumeIntegralInRange<int64_t>(0, n - 1);
    (in.ConsumeBool() ? list[at] : list[n + at]) = fuzz::edge_value(in);
  }
  return list;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  FuzzedDataProvider in(data, size);
  const int64_t n = in.ConsumeBool() ? in.ConsumeIntegralInRange<int64_t>(0, 64)
                                     : in.ConsumeIntegralInRange<int64_t>(0, 3000);
  const double threshold = in.ConsumeBool() ? fuzz::parameter(in)
                                            : std::ldexp(in.ConsumeIntegral<uint8_t>() / 16.0,
                                                         in.ConsumeIntegralInRange<int>(-40, 40));
  const std::vector<double> list = vectors(in, n);
  const Points edgels{list.data(), n};

  static bins::Bin literal_bins[bins::kBins], fast_bins[bins::kBins];
  for (int b = 0; b < bins::kBins; ++b)
    literal_bins[b][0] = fast_bins[b][0] = 0.0f;
  bins::fill_bins_literal(edgels, literal_bins);
  bins::fill_bins_fast(edgels, fast_bins);
  for (int b = 0; b < bins::kBins; ++b) {
    const float count = literal_bins[b][0];
    if (fast_bins[b][0] != count)
      fuzz::fail("bin %d holds count %g, literal %g", b, fast_bins[b][0], count);
    for (int slot = 1; slot <= static_cast<int>(count); ++slot)
      if (std::memcmp(&fast_bins[b][slot], &literal_bins[b][slot], sizeof(float)) != 0)
        fuzz::fail("bin %d slot %d holds %.9g, literal %.9g", b, slot, fast_bins[b][slot],
                   literal_bins[b][slot]);
  }

  double literal[720], fast[720];
  bin_edgel_directions(edgels, threshold, literal, Path::Literal);
  bin_edgel_directions(edgels, threshold, fast, Path::Fast);
  const int64_t at = fuzz::first_difference(literal, fast, 720);
  if (at >= 0)
    fuzz::fail("row %lld %s is %.17g, literal %.17g", static_cast<long long>(at % 360),
               at < 360 ? "x" : "y", fast[at], literal[at]);
  return 0;
}
