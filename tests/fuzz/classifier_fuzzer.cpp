// One point classifier (chosen at build time with PLANESTAT_FUZZ_CLASSIFIER =
// 1 stillcull, 2 moodcull), its fast path against its literal path, bit for
// bit: every flag, or the same first pixel without a bin. Then the fast path
// on 2 to 8 threads against one thread, and byte planes against the doubles of
// their bytes. Points lie near the windows' edges, on them, outside, and at
// coordinates with no 32-bit integer.
#include <algorithm>
#include <cstdint>
#include <vector>

#include "core/classifiers/point_windows.h"
#include "fuzz_input.h"

using namespace planestat;

namespace {

#if PLANESTAT_FUZZ_CLASSIFIER == 1
constexpr auto kWorker = flag_points_by_fit;
constexpr int64_t kRadius = 20;
#elif PLANESTAT_FUZZ_CLASSIFIER == 2
constexpr auto kWorker = flag_points_by_similarity;
constexpr int64_t kRadius = 10;
#else
#error "compile with -DPLANESTAT_FUZZ_CLASSIFIER=1 or 2"
#endif

struct Run {
  BadPixel bad;
  std::vector<double> flags;
};

Run run(const PointInput &input, Path path, int threads) {
  Run r;
  r.flags.assign(static_cast<size_t>(input.points.count), 0.0);
  r.bad = kWorker(input, r.flags.data(), {path, threads});
  return r;
}

void require_same(const Run &expected, const Run &got, const char *what) {
  if (expected.bad.plane != got.bad.plane || expected.bad.row != got.bad.row ||
      expected.bad.col != got.bad.col || !fuzz::same_bits(expected.bad.value, got.bad.value))
    fuzz::fail("%s: first bad pixel plane %d (%lld, %lld), expected plane %d (%lld, %lld)", what,
               got.bad.plane, static_cast<long long>(got.bad.row),
               static_cast<long long>(got.bad.col), expected.bad.plane,
               static_cast<long long>(expected.bad.row), static_cast<long long>(expected.bad.col));
  if (expected.bad.found())
    return; // the flags are incomplete then, and need not agree
  const int64_t at = fuzz::first_difference(expected.flags.data(), got.flags.data(),
                                            static_cast<int64_t>(expected.flags.size()));
  if (at >= 0)
    fuzz::fail("%s: flag %lld is %g, expected %g", what, static_cast<long long>(at), got.flags[at],
               expected.flags[at]);
}

// A coordinate: mostly inside [0, size), often on a window edge, sometimes an
// edge value.
double coordinate(FuzzedDataProvider &in, int64_t size) {
  size = std::max<int64_t>(size, 1);
  switch (in.ConsumeIntegralInRange<int>(0, 5)) {
  case 0:
    return fuzz::edge_value(in);
  case 1: // one past or on either edge a window can reach
    return in.ConsumeBool() ? kRadius - in.ConsumeIntegralInRange<int>(0, 1)
                            : size - kRadius - in.ConsumeIntegralInRange<int>(0, 1);
  case 2:
    return in.ConsumeIntegralInRange<int64_t>(-2, size + 1) + in.ConsumeIntegral<uint8_t>() / 256.0;
  default:
    return in.ConsumeIntegralInRange<int64_t>(0, size - 1);
  }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  FuzzedDataProvider in(data, size);
  const int64_t side = 2 * kRadius + 1;
  PointInput input;
  input.rows = in.ConsumeIntegralInRange<int64_t>(side - 2, side + 30);
  input.cols = in.ConsumeIntegralInRange<int64_t>(side - 2, side + 30);
  if (in.ConsumeIntegralInRange<int>(0, 15) == 0)
    input.rows = -input.rows;
  input.weights = {fuzz::parameter(in), fuzz::parameter(in), fuzz::parameter(in)};
  input.threshold = fuzz::parameter(in);
  const int threads = in.ConsumeIntegralInRange<int>(2, 8);
  const uint8_t byte_planes = in.ConsumeIntegral<uint8_t>();
  // Points are cut into blocks of at least 64 per thread: long lists reach them.
  // The planes first, so that their bytes are not used up by a long point list.
  const int64_t pixels = input.rows > 0 ? input.rows * input.cols : 0;
  std::vector<double> planes[3];
  std::vector<uint8_t> bytes[3];
  std::vector<double> byte_values[3];
  for (int p = 0; p < 3; ++p) {
    planes[p] = fuzz::plane_values(in, pixels);
    fuzz::poke_unbinnable(in, planes[p]);
    if (byte_planes & (1u << p)) {
      bytes[p] = fuzz::as_bytes(planes[p]);
      byte_values[p].assign(bytes[p].begin(), bytes[p].end());
      input.planes[p] = uint8_plane(bytes[p].data());
    } else {
      input.planes[p] = double_plane(planes[p].data());
    }
  }

  // Points: each from the bytes, or many scattered over the plane or in a
  // sweep across it (left to right or back, so that each block of points
  // meets the plane's pixels in its own order); then a few from the bytes.
  const int64_t count = in.ConsumeBool() ? in.ConsumeIntegralInRange<int64_t>(0, 48)
                                         : in.ConsumeIntegralInRange<int64_t>(0, 280);
  std::vector<double> list(static_cast<size_t>(2 * count));
  const int style = in.ConsumeIntegralInRange<int>(0, 3);
  fuzz::Stream s(in.ConsumeIntegral<uint32_t>());
  const int64_t cols = std::max<int64_t>(input.cols, 1), rows = std::max<int64_t>(input.rows, 1);
  for (int64_t i = 0; i < count; ++i) {
    if (style == 0) {
      list[i] = coordinate(in, input.cols);
      list[count + i] = coordinate(in, input.rows);
      continue;
    }
    list[i] = s.below(static_cast<int>(cols)) + (s.below(4) == 0 ? s.unit() : 0.0);
    list[count + i] = s.below(static_cast<int>(rows)) + (s.below(4) == 0 ? s.unit() : 0.0);
    if (style >= 2) {
      const int64_t span = std::max<int64_t>(input.cols - 2 * kRadius, 1);
      const int64_t step = style == 2 ? i : count - 1 - i;
      list[i] = static_cast<double>(kRadius + step * span / count);
    }
  }
  const int pokes = count > 0 ? in.ConsumeIntegralInRange<int>(0, 4) : 0;
  for (int k = 0; k < pokes; ++k) {
    const int64_t at = in.ConsumeIntegralInRange<int64_t>(0, count - 1);
    list[at] = coordinate(in, input.cols);
    list[count + at] = coordinate(in, input.rows);
  }
  input.points = {list.data(), count};

  const Run literal = run(input, Path::Literal, 1);
  if (!literal.bad.found())
    for (int64_t i = 0; i < count; ++i) {
      const double flag = literal.flags[i];
      if (flag != 1.0 && flag != 2.0)
        fuzz::fail("literal flag %lld is %g", static_cast<long long>(i), flag);
    }
  require_same(literal, run(input, Path::Fast, 1), "fast, 1 thread");
  require_same(literal, run(input, Path::Fast, threads), "fast, several threads");
  fuzz::Relaid held;
  require_same(literal, run(fuzz::relaid(in, input, &held), Path::Fast, threads),
               "the planes in another layout");
  if (byte_planes & 7u) {
    PointInput as_doubles = input;
    for (int p = 0; p < 3; ++p)
      if (byte_planes & (1u << p))
        as_doubles.planes[p] = double_plane(byte_values[p].data());
    require_same(run(as_doubles, Path::Literal, 1), literal, "byte planes against their doubles");
  }
  return 0;
}
