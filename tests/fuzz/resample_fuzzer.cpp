// The nearest-point search of ringsample and driftgauge: the fast
// resample_by_direction (whole scan up to a few points, angle buckets beyond)
// against the literal scan of every point for every degree, bit for bit, and
// contour_gap on both paths. Contours come in shapes that make ties and
// near-ties: points on a small integer grid, repeated points, points in the
// same direction, mirror pairs about the axes, points at the origin, on a
// circle, and coordinates that are NaN, infinite, huge or tiny.
#include <cmath>
#include <cstdint>
#include <vector>

#include "core/contours/resample_by_direction.h"
#include "core/planestat.h"
#include "fuzz_input.h"

using namespace planestat;

namespace {

std::vector<double> contour(FuzzedDataProvider &in, int64_t n) {
  std::vector<double> list(static_cast<size_t>(2 * n));
  const int style = in.ConsumeIntegralInRange<int>(0, 5);
  const int grid = in.ConsumeIntegralInRange<int>(1, 6);
  const double scale = std::ldexp(1.0, in.ConsumeIntegralInRange<int>(-30, 30));
  fuzz::Stream s(in.ConsumeIntegral<uint32_t>());
  for (int64_t i = 0; i < n; ++i) {
    double x = 0.0, y = 0.0;
    switch (style) {
    case 0: // small integer grid: many exact ties
      x = s.below(2 * grid + 1) - grid;
      y = s.below(2 * grid + 1) - grid;
      break;
    case 1: { // a circle, whole degrees and halves
      const double a = 3.14159265 * (2.0 * ((s.below(720) / 2.0) / 360.0));
      x = std::cos(a) * scale;
      y = std::sin(a) * scale;
      break;
    }
    case 2: // mirror pairs about the x axis, and scaled copies (same direction)
      x = s.below(2 * grid + 1) - grid;
      y = (i % 2 == 0 ? 1 : -1) * (s.below(grid) + 1.0);
      if (s.below(3) == 0) {
        x *= 3.0;
        y *= 3.0;
      }
      break;
    case 3: // anywhere, at any scale
      x = (s.unit() * 2.0 - 1.0) * scale;
      y = (s.unit() * 2.0 - 1.0) * scale;
      break;
    case 4: // a real-looking contour: a wobbly loop about the origin
    {
      const double a = 6.2831853 * static_cast<double>(i) / static_cast<double>(n);
      const double r = 10.0 + s.below(5);
      x = r * std::cos(a);
      y = r * std::sin(a);
      break;
    }
    default: // raw bytes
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
    switch (in.ConsumeIntegralInRange<int>(0, 3)) {
    case 0: // the origin
      list[at] = in.ConsumeBool() ? 0.0 : -0.0;
      list[n + at] = in.ConsumeBool() ? 0.0 : -0.0;
      break;
    case 1: // a copy of another point
    {
      const int64_t from = in.ConsumeIntegralInRange<int64_t>(0, n - 1);
      list[at] = list[from];
      list[n + at] = list[n + from];
      break;
    }
    default:
      (in.ConsumeBool() ? list[at] : list[n + at]) = fuzz::edge_value(in);
      break;
    }
  }
  return list;
}

void compare_tables(const double *literal, const double *fast, const char *what) {
  const int64_t at = fuzz::first_difference(literal, fast, 720);
  if (at >= 0)
    fuzz::fail("%s: row %lld %s is %.17g, literal %.17g", what, static_cast<long long>(at % 360),
               at < 360 ? "x" : "y", fast[at], literal[at]);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  FuzzedDataProvider in(data, size);
  // Up to and just past the whole-scan limit most of the time, longer ones too.
  const int64_t n1 = in.ConsumeBool() ? in.ConsumeIntegralInRange<int64_t>(1, 12)
                                      : in.ConsumeIntegralInRange<int64_t>(1, 200);
  const int64_t n2 = in.ConsumeIntegralInRange<int64_t>(1, 40);
  const std::vector<double> first = contour(in, n1);
  const std::vector<double> second = contour(in, n2);
  const Points a{first.data(), n1};
  const Points b{second.data(), n2};

  double literal[720], fast[720];
  resample_by_direction(a, literal, Path::Literal);
  resample_by_direction(a, fast, Path::Fast);
  compare_tables(literal, fast, "resample_by_direction");

  const double gap_literal = contour_gap(a, b, Path::Literal);
  const double gap_fast = contour_gap(a, b, Path::Fast);
  if (!fuzz::same_bits(gap_literal, gap_fast))
    fuzz::fail("contour_gap %.17g, literal %.17g", gap_fast, gap_literal);
  return 0;
}
