// Every row of the call table, its fast worker against its literal worker, bit
// for bit. The first byte picks the row (modulo the table's size); the rest is
// decoded into that row's inputs by their kinds: planes of any pixel class
// with sizes about the row's window and border, point lists on and about the
// windows' edges, contours and vectors with exact ties and on the bins'
// boundaries, weights and thresholds from the edges. Then, through run_call:
// the fast path on one thread and on 2 to 8, the planes in another layout,
// and planes of a narrower class against the doubles they hold. Each must give
// the same output bits, or the same first pixel without a bin (and a map's
// output left unwritten); a difference aborts the run with what differs.
#include <algorithm>
#include <cstdint>
#include <vector>

#include "core/planestat.h"
#include "fuzz_input.h"

using namespace planestat;

namespace {

// Outputs start as this, so that an element a path never writes shows.
const double kUnwritten = -12345.678;

struct Run {
  BadPixel bad;
  std::vector<double> output;
};

Run run(const CallDescription &row, const CallArguments &arguments, Path path, int threads) {
  int64_t rows = 0, cols = 0;
  output_shape(row, arguments, &rows, &cols);
  Run r;
  r.output.assign(static_cast<size_t>(rows * cols), kUnwritten);
  r.bad = run_call(row, arguments, r.output.data(), {path, threads});
  return r;
}

// The same first bad pixel; without one, the same bits in every element.
void require_same(const Run &expected, const Run &got, const char *row, const char *what) {
  if (expected.bad.plane != got.bad.plane || expected.bad.row != got.bad.row ||
      expected.bad.col != got.bad.col || !fuzz::same_bits(expected.bad.value, got.bad.value))
    fuzz::fail("%s, %s: first bad pixel plane %d (%lld, %lld) %g, expected plane %d (%lld, %lld) "
               "%g",
               row, what, got.bad.plane, static_cast<long long>(got.bad.row),
               static_cast<long long>(got.bad.col), got.bad.value, expected.bad.plane,
               static_cast<long long>(expected.bad.row), static_cast<long long>(expected.bad.col),
               expected.bad.value);
  if (expected.bad.found())
    return; // the output is unspecified then
  const int64_t at = fuzz::first_difference(expected.output.data(), got.output.data(),
                                            static_cast<int64_t>(expected.output.size()));
  if (at >= 0)
    fuzz::fail("%s, %s: element %lld is %.17g, expected %.17g", row, what,
               static_cast<long long>(at), got.output[at], expected.output[at]);
}

// --- Window rows: planes, sizes, points about the windows -------------------------

// A plane size: about twice the border, where the first and last centres lie,
// and a little beyond, so that the fast path's column blocks and lanes vary;
// now and then below it, or negative.
int64_t plane_size(FuzzedDataProvider &in, const CallDescription &row, int64_t beyond) {
  const int64_t low = std::max<int64_t>(2 * int64_t{row.border} - 2, 0);
  switch (in.ConsumeIntegralInRange<int>(0, 15)) {
  case 0:
    return -in.ConsumeIntegralInRange<int64_t>(1, low + 2);
  case 1:
  case 2:
  case 3:
    return in.ConsumeIntegralInRange<int64_t>(0, low);
  default:
    return in.ConsumeIntegralInRange<int64_t>(low, low + beyond);
  }
}

// A coordinate: mostly inside [0, size), often on an edge a window of `radius`
// reaches or one beyond it, sometimes an edge value.
double coordinate(FuzzedDataProvider &in, int64_t size, int32_t radius) {
  size = std::max<int64_t>(size, 1);
  switch (in.ConsumeIntegralInRange<int>(0, 5)) {
  case 0:
    return fuzz::edge_value(in);
  case 1:
    return in.ConsumeBool() ? radius - in.ConsumeIntegralInRange<int>(0, 1)
                            : size - radius - in.ConsumeIntegralInRange<int>(0, 1);
  case 2:
    return in.ConsumeIntegralInRange<int64_t>(-2, size + 1) + in.ConsumeIntegral<uint8_t>() / 256.0;
  default:
    return in.ConsumeIntegralInRange<int64_t>(0, size - 1);
  }
}

// Points about a rows x cols plane: each from the bytes, or many scattered over
// the plane or in a sweep across it (left to right or back, so that each block
// of points meets the plane in its own order); then a few from the bytes.
std::vector<double> window_points(FuzzedDataProvider &in, const CallDescription &row, int64_t rows,
                                  int64_t cols) {
  const int64_t radius = row.radius;
  int64_t count = in.ConsumeBool() ? in.ConsumeIntegralInRange<int64_t>(row.min_points, 48)
                                   : in.ConsumeIntegralInRange<int64_t>(row.min_points, 280);
  if (in.ConsumeIntegralInRange<int>(0, 31) == 0) // enough work to leave the calling thread
    count = in.ConsumeIntegralInRange<int64_t>(1500, 2500);
  std::vector<double> list(static_cast<size_t>(2 * count));
  const int style = in.ConsumeIntegralInRange<int>(0, 3);
  fuzz::Stream s(in.ConsumeIntegral<uint32_t>());
  const int64_t c_span = std::max<int64_t>(cols, 1), r_span = std::max<int64_t>(rows, 1);
  for (int64_t i = 0; i < count; ++i) {
    if (style == 0) {
      list[i] = coordinate(in, cols, row.radius);
      list[count + i] = coordinate(in, rows, row.radius);
      continue;
    }
    list[i] = s.below(static_cast<int>(c_span)) + (s.below(4) == 0 ? s.unit() : 0.0);
    list[count + i] = s.below(static_cast<int>(r_span)) + (s.below(4) == 0 ? s.unit() : 0.0);
    if (style >= 2) {
      const int64_t span = std::max<int64_t>(cols - 2 * radius, 1);
      const int64_t step = style == 2 ? i : count - 1 - i;
      list[i] = static_cast<double>(radius + step * span / count);
    }
  }
  const int pokes = count > 0 ? in.ConsumeIntegralInRange<int>(0, 4) : 0;
  for (int k = 0; k < pokes; ++k) {
    const int64_t at = in.ConsumeIntegralInRange<int64_t>(0, count - 1);
    list[at] = coordinate(in, cols, row.radius);
    list[count + at] = coordinate(in, rows, row.radius);
  }
  return list;
}

// --- Rows without planes: contours and vectors ----------------------------------

// Point lists that make ties and near-ties for the direction tables: points on
// a small integer grid, on a circle, mirror pairs and scaled copies (the same
// direction), anywhere at any scale, a wobbly loop, bunched into a few
// directions (bins that fill up and close) or just beside a whole degree, on
// the axes and diagonals, raw bytes; then points moved to the origin, onto
// another point or to an edge value.
std::vector<double> shaped_points(FuzzedDataProvider &in, int64_t n) {
  std::vector<double> list(static_cast<size_t>(2 * n));
  const int style = in.ConsumeIntegralInRange<int>(0, 8);
  const int grid = in.ConsumeIntegralInRange<int>(1, 6);
  const double scale = std::ldexp(1.0, in.ConsumeIntegralInRange<int>(-40, 40));
  const double nudge = std::ldexp(1.0, in.ConsumeIntegralInRange<int>(-60, -2));
  const int directions = in.ConsumeIntegralInRange<int>(1, 8);
  int degrees[8];
  for (int &d : degrees)
    d = in.ConsumeIntegralInRange<int>(0, 359);
  fuzz::Stream s(in.ConsumeIntegral<uint32_t>());
  const double pi = 3.141592653589793;
  for (int64_t i = 0; i < n; ++i) {
    double x = 0.0, y = 0.0;
    const double m = scale * (1.0 + s.below(16) / 4.0);
    switch (style) {
    case 0:
      x = s.below(2 * grid + 1) - grid;
      y = s.below(2 * grid + 1) - grid;
      break;
    case 1: {
      const double a = pi * (s.below(720) / 360.0);
      x = std::cos(a) * scale;
      y = std::sin(a) * scale;
      break;
    }
    case 2:
      x = s.below(2 * grid + 1) - grid;
      y = (i % 2 == 0 ? 1 : -1) * (s.below(grid) + 1.0);
      if (s.below(3) == 0) {
        x *= 3.0;
        y *= 3.0;
      }
      break;
    case 3:
      x = (s.unit() * 2.0 - 1.0) * scale;
      y = (s.unit() * 2.0 - 1.0) * scale;
      break;
    case 4: {
      const double a = 2.0 * pi * static_cast<double>(i) / static_cast<double>(n);
      const double r = 10.0 + s.below(5);
      x = r * std::cos(a);
      y = r * std::sin(a);
      break;
    }
    case 5:
    case 6: {
      const bool beside = style == 6;
      const double a =
          (degrees[s.below(directions)] + (beside ? (s.below(2) != 0 ? nudge : -nudge) : 0.5)) *
          (pi / 180.0);
      x = m * std::sin(a);
      y = m * std::cos(a);
      break;
    }
    case 7: {
      const double axis[][2] = {{1, 0},  {0, 1},  {-1, 0},  {0, -1},     {1, 1},
                                {-1, 1}, {1, -1}, {-1, -1}, {0.0, -0.0}, {-0.0, 1}};
      const int k = s.below(10);
      x = axis[k][0] * m;
      y = axis[k][1] * m;
      break;
    }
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
    switch (in.ConsumeIntegralInRange<int>(0, 3)) {
    case 0:
      list[at] = in.ConsumeBool() ? 0.0 : -0.0;
      list[n + at] = in.ConsumeBool() ? 0.0 : -0.0;
      break;
    case 1: {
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

// A list length: about the short lists' whole scan mostly, longer ones too.
int64_t list_length(FuzzedDataProvider &in, const CallDescription &row) {
  switch (in.ConsumeIntegralInRange<int>(0, 3)) {
  case 0:
  case 1:
    return in.ConsumeIntegralInRange<int64_t>(row.min_points, 12);
  case 2:
    return in.ConsumeIntegralInRange<int64_t>(row.min_points, 200);
  default:
    return in.ConsumeIntegralInRange<int64_t>(row.min_points, 3000);
  }
}

// --- A call decoded from the bytes -----------------------------------------------

struct Call {
  CallArguments arguments;
  CallArguments as_doubles; // narrower planes replaced by the doubles they hold
  bool narrowed = false;
  std::vector<unsigned char> pixels[3];
  std::vector<double> plane_doubles[3];
  std::vector<double> lists[2];
};

double threshold(FuzzedDataProvider &in, const CallDescription &row) {
  if (row.planes_read != 0 || in.ConsumeBool())
    return fuzz::parameter(in);
  // A gap between magnitudes at any scale.
  return std::ldexp(in.ConsumeIntegral<uint8_t>() / 16.0, in.ConsumeIntegralInRange<int>(-40, 40));
}

void decode(FuzzedDataProvider &in, const CallDescription &row, Call *call) {
  CallArguments &a = call->arguments;
  if (row.planes_read != 0) {
    a.rows = plane_size(in, row, 26);
    a.cols = plane_size(in, row, 18);
  }
  if (row.input_number(InputKind::Weights) != 0)
    a.weights = {fuzz::parameter(in), fuzz::parameter(in), fuzz::parameter(in)};
  if (row.input_number(InputKind::Threshold) != 0)
    a.threshold = threshold(in, row);
  // The planes before the point lists, so that a long list does not use up their bytes.
  const int64_t pixels = a.rows > 0 && a.cols > 0 ? a.rows * a.cols : 0;
  call->as_doubles = a;
  for (int p = 0; p < 3; ++p) {
    if (!row.reads_plane(p))
      continue; // a plane the call never reads stays empty
    const auto pixel_class = static_cast<PixelClass>(in.ConsumeIntegralInRange<int>(0, 4));
    std::vector<double> values = fuzz::plane_values(in, pixels);
    fuzz::poke_unbinnable(in, values);
    fuzz::hold_in_class(values, pixel_class, &call->pixels[p], &call->plane_doubles[p]);
    a.planes[p] = {call->pixels[p].empty() ? nullptr : call->pixels[p].data(), pixel_class};
    call->as_doubles.planes[p] = double_plane(call->plane_doubles[p].data());
    call->narrowed |= pixel_class != PixelClass::Double;
  }
  int list = 0;
  for (int i = 0; i < row.input_count && list < 2; ++i) {
    if (row.inputs[i].kind != InputKind::Points)
      continue;
    call->lists[list] = row.planes_read != 0 ? window_points(in, row, a.rows, a.cols)
                                             : shaped_points(in, list_length(in, row));
    a.points[list] = {call->lists[list].data(), static_cast<int64_t>(call->lists[list].size() / 2)};
    call->as_doubles.points[list] = a.points[list];
    ++list;
  }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size == 0)
    return 0;
  const CallTable table = call_table();
  const CallDescription &row = table.calls[data[0] % table.count];
  FuzzedDataProvider in(data + 1, size - 1);
  Call call;
  decode(in, row, &call);
  const int threads = in.ConsumeIntegralInRange<int>(2, 8);

  const Run literal = run(row, call.arguments, Path::Literal, 1);
  if (literal.bad.found() && row.family == CallFamily::Map)
    for (double v : literal.output)
      if (!fuzz::same_bits(v, kUnwritten))
        fuzz::fail("%s: the literal path wrote the output of a call with a bad pixel", row.name);
  require_same(literal, run(row, call.arguments, Path::Fast, 1), row.name, "fast, 1 thread");
  require_same(literal, run(row, call.arguments, Path::Fast, threads), row.name,
               "fast, several threads");
  if (row.planes_read != 0) {
    fuzz::Relaid held;
    require_same(literal, run(row, fuzz::relaid(in, call.arguments, &held), Path::Fast, threads),
                 row.name, "the planes in another layout");
  }
  if (call.narrowed)
    require_same(run(row, call.as_doubles, Path::Literal, 1), literal, row.name,
                 "narrower planes against their doubles");
  return 0;
}
