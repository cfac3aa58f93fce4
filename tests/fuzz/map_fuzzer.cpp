// One dense map (chosen at build time with PLANESTAT_FUZZ_MAP = 1 anchorfield,
// 2 vigorfield, 3 vigorsheet), its fast path against its literal path, bit for
// bit: the whole output, or the same first pixel without a bin and an output
// left unwritten. Then the fast path on 2 to 8 threads against one thread, and
// byte planes against the doubles of their bytes.
#include <cstdint>
#include <cstring>
#include <vector>

#include "core/maps/map_windows.h"
#include "core/planestat.h"
#include "fuzz_input.h"

using namespace planestat;

namespace {

#if PLANESTAT_FUZZ_MAP == 1
constexpr auto kWorker = build_anchor_map;
const MapShape &kShape = kAnchorFieldShape;
#elif PLANESTAT_FUZZ_MAP == 2
constexpr auto kWorker = build_vigor_map;
const MapShape &kShape = kVigorFieldShape;
#elif PLANESTAT_FUZZ_MAP == 3
constexpr auto kWorker = build_vigor_score_map;
const MapShape &kShape = kVigorSheetShape;
#else
#error "compile with -DPLANESTAT_FUZZ_MAP=1, 2 or 3"
#endif

// Outputs start as this, so that an element a path never writes shows.
const double kUnwritten = -12345.678;

struct Run {
  BadPixel bad;
  std::vector<double> output;
};

Run run(const MapInput &input, Path path, int threads) {
  Run r;
  r.output.assign(static_cast<size_t>(input.rows * input.cols), kUnwritten);
  r.bad = kWorker(input, r.output.data(), {path, threads});
  return r;
}

void require_same(const Run &expected, const Run &got, const char *what) {
  if (expected.bad.plane != got.bad.plane || expected.bad.row != got.bad.row ||
      expected.bad.col != got.bad.col || !fuzz::same_bits(expected.bad.value, got.bad.value))
    fuzz::fail("%s: first bad pixel plane %d (%lld, %lld) %g, expected plane %d (%lld, %lld) %g",
               what, got.bad.plane, static_cast<long long>(got.bad.row),
               static_cast<long long>(got.bad.col), got.bad.value, expected.bad.plane,
               static_cast<long long>(expected.bad.row), static_cast<long long>(expected.bad.col),
               expected.bad.value);
  const int64_t at = fuzz::first_difference(expected.output.data(), got.output.data(),
                                            static_cast<int64_t>(expected.output.size()));
  if (at >= 0)
    fuzz::fail("%s: element %lld is %.17g, expected %.17g", what, static_cast<long long>(at),
               got.output[at], expected.output[at]);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  FuzzedDataProvider in(data, size);
  // Sizes about twice the border, where the first and last centres lie, and
  // a little beyond, so that the fast path's column blocks and lanes vary.
  const int64_t low = 2 * kShape.border - 2;
  const int64_t rows = in.ConsumeIntegralInRange<int>(0, 3) == 0
                           ? in.ConsumeIntegralInRange<int64_t>(0, low)
                           : in.ConsumeIntegralInRange<int64_t>(low, low + 26);
  const int64_t cols = in.ConsumeIntegralInRange<int>(0, 3) == 0
                           ? in.ConsumeIntegralInRange<int64_t>(0, low)
                           : in.ConsumeIntegralInRange<int64_t>(low, low + 18);
  MapInput input;
  input.rows = rows;
  input.cols = cols;
  input.weights = {fuzz::parameter(in), fuzz::parameter(in), fuzz::parameter(in)};
  input.threshold = fuzz::parameter(in);
  const int threads = in.ConsumeIntegralInRange<int>(2, 8);
  const uint8_t byte_planes = in.ConsumeIntegral<uint8_t>(); // bit p: plane p as bytes

  std::vector<double> planes[3];
  std::vector<uint8_t> bytes[3];
  std::vector<double> byte_values[3]; // the bytes as doubles
  for (int p = 0; p < 3; ++p) {
    planes[p] = fuzz::plane_values(in, rows * cols);
    fuzz::poke_unbinnable(in, planes[p]);
    if (byte_planes & (1u << p)) {
      bytes[p] = fuzz::as_bytes(planes[p]);
      byte_values[p].assign(bytes[p].begin(), bytes[p].end());
      input.planes[p] = uint8_plane(bytes[p].data());
    } else {
      input.planes[p] = double_plane(planes[p].data());
    }
  }

  const Run literal = run(input, Path::Literal, 1);
  if (literal.bad.found()) {
    for (double v : literal.output)
      if (!fuzz::same_bits(v, kUnwritten))
        fuzz::fail("literal path wrote the output of a call with a bad pixel");
  }
  require_same(literal, run(input, Path::Fast, 1), "fast, 1 thread");
  require_same(literal, run(input, Path::Fast, threads), "fast, several threads");
  fuzz::Relaid held;
  require_same(literal, run(fuzz::relaid(in, input, &held), Path::Fast, threads),
               "the planes in another layout");

  if (byte_planes & 7u) {
    MapInput as_doubles = input;
    for (int p = 0; p < 3; ++p)
      if (byte_planes & (1u << p))
        as_doubles.planes[p] = double_plane(byte_values[p].data());
    require_same(run(as_doubles, Path::Literal, 1), literal, "byte planes against their doubles");
  }
  return 0;
}
