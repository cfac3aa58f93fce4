// The table of calls and the C++ front end over it (core/api.h): each row
// says what its function is; each function over views gives its worker's bits
// on both paths, and its errors carry the identifiers and texts of the other
// front ends.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "core/api.h"
#include "core/parallel.h"
#include "core/planestat.h"

using namespace planestat;

namespace {

bool same_bits(const std::vector<double> &a, const std::vector<double> &b) {
  return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0;
}

// Three planes of textured grey levels, as doubles and as bytes.
struct Planes {
  int64_t rows, cols;
  std::vector<double> doubles[3];
  std::vector<uint8_t> bytes[3];

  Planes(int64_t rows_, int64_t cols_) : rows(rows_), cols(cols_) {
    for (int p = 0; p < 3; ++p)
      for (int64_t i = 0; i < rows * cols; ++i) {
        const int64_t r = i % rows, c = i / rows;
        const auto v = static_cast<uint8_t>((r * (5 + p) + c * 11 + (r * c * (p + 1)) % 23) % 256);
        doubles[p].push_back(v);
        bytes[p].push_back(v);
      }
  }
  View<double> view(int p) const { return {doubles[p].data(), rows, cols}; }
  View<uint8_t> byte_view(int p) const { return {bytes[p].data(), rows, cols}; }
};

TEST(CallTable, EachRowSaysWhatItsFunctionReads) {
  const struct {
    const char *name;
    CallFamily family;
    int inputs;
    uint8_t planes_read;
    int32_t radius, border, min_points;
  } rows[] = {
      {"stillcull", CallFamily::Classifier, 8, 0x4, 20, 20, 0},
      {"moodcull", CallFamily::Classifier, 9, 0x7, 10, 10, 0},
      {"anchorfield", CallFamily::Map, 7, 0x7, 5, 5, 0},
      {"vigorfield", CallFamily::Map, 7, 0x7, 3, 10, 0},
      {"vigorsheet", CallFamily::Map, 7, 0x7, 5, 5, 0},
      {"ringsample", CallFamily::Contour, 2, 0, 0, 0, 1},
      {"driftgauge", CallFamily::Contour, 4, 0, 0, 0, 1},
      {"rimvane", CallFamily::Contour, 3, 0, 0, 0, 0},
  };
  ASSERT_EQ(call_table().count, 8);
  int k = 0;
  for (const auto &row : rows) {
    const CallDescription *call = find_call(row.name);
    ASSERT_NE(call, nullptr) << row.name;
    EXPECT_EQ(call, call_table().begin() + k++) << row.name;
    EXPECT_EQ(call->family, row.family) << row.name;
    EXPECT_EQ(call->input_count, row.inputs) << row.name;
    EXPECT_EQ(call->planes_read, row.planes_read) << row.name;
    EXPECT_EQ(call->radius, row.radius) << row.name;
    EXPECT_EQ(call->border, row.border) << row.name;
    EXPECT_EQ(call->min_points, row.min_points) << row.name;
    EXPECT_EQ(call->values_look_scaled != nullptr, row.planes_read != 0) << row.name;
    // A window fits a plane of 2 * border + 1 and nothing smaller.
    if (row.radius > 0) {
      EXPECT_TRUE(call->windows_fit(2 * row.border + 1, 2 * row.border + 1)) << row.name;
      EXPECT_FALSE(call->windows_fit(2 * row.border, 100)) << row.name;
    }
  }
  EXPECT_EQ(find_call("nosuchfunction"), nullptr);
  // The maps' rows read the windows of the maps' shapes.
  EXPECT_EQ(find_call("vigorfield")->border, kVigorFieldShape.border);
  EXPECT_EQ(find_call("anchorfield")->radius, kAnchorFieldShape.radius);
}

TEST(CallTable, LiteralAndFastWorkersGiveTheSameBits) {
  const Planes image(37, 41);
  std::vector<double> points;
  for (int i = 0; i < 30; ++i)
    points.push_back(i * 1.3);
  for (int i = 0; i < 30; ++i)
    points.push_back(40 - i * 1.1);
  for (const CallDescription &call : call_table()) {
    CallArguments arguments;
    for (int p = 0; p < 3; ++p)
      if (call.reads_plane(p))
        arguments.planes[p] = double_plane(image.doubles[p].data());
    arguments.rows = image.rows;
    arguments.cols = image.cols;
    arguments.points[0] = {points.data(), 30};
    arguments.points[1] = {points.data() + 5, 20};
    arguments.weights = {1.0, 0.5, 0.25};
    arguments.threshold = call.family == CallFamily::Classifier ? 0.05 : 0.9;
    int64_t rows = 0, cols = 0;
    output_shape(call, arguments, &rows, &cols);
    ASSERT_GT(rows * cols, 0) << call.name;
    std::vector<double> literal(rows * cols, -7.0), fast(rows * cols, -9.0);
    EXPECT_FALSE(run_call(call, arguments, literal.data(), {Path::Literal, 1}).found());
    EXPECT_FALSE(run_call(call, arguments, fast.data(), {Path::Fast, 2}).found());
    EXPECT_TRUE(same_bits(literal, fast)) << call.name;
  }
}

// Classifier calls as front ends make them start no helper thread below about
// a millisecond of work (up to a thousand points on a 64 x 64 plane), and
// start one above it; maps keep their threads; the workers called directly
// use the threads they are given. Every way gives the same bits.
// The work estimate that picks the thread count must hold the largest sizes a
// caller can pass (M = K = 2^31 - 1): with no points nothing is read, and the
// call ends without a result to write (under UBSan, without an overflow).
TEST(CallTable, ClassifiersOfTheLargestSizesWithNoPointsReadNothing) {
  for (const char *name : {"stillcull", "moodcull"}) {
    for (const Path path : {Path::Literal, Path::Fast}) {
      CallArguments arguments; // null planes: a read would crash
      arguments.rows = arguments.cols = std::numeric_limits<int32_t>::max();
      const double no_points[2] = {0.0, 0.0};
      arguments.points[0] = {no_points, 0};
      double untouched = -7.0;
      EXPECT_FALSE(run_call(*find_call(name), arguments, &untouched, {path, 2}).found()) << name;
      EXPECT_EQ(untouched, -7.0) << name;
    }
  }
}

TEST(CallTable, SmallCallsRunOnTheCallingThread) {
  const struct {
    const char *name;
    int64_t side, points;
    bool threads_expected;
  } cases[] = {
      {"moodcull", 64, 10, false},    {"stillcull", 64, 10, false},
      {"moodcull", 64, 1000, false},  {"stillcull", 64, 1000, false},
      {"moodcull", 400, 20000, true}, {"stillcull", 400, 20000, true},
      {"anchorfield", 64, 0, true},   {"vigorsheet", 200, 0, true},
  };
  for (const auto &c : cases) {
    const Planes image(c.side, c.side);
    std::vector<double> points;
    for (int64_t i = 0; i < 2 * c.points; ++i)
      points.push_back(static_cast<double>((i * 37) % c.side));
    const CallDescription &call = *find_call(c.name);
    CallArguments arguments;
    for (int p = 0; p < 3; ++p)
      arguments.planes[p] = uint8_plane(image.bytes[p].data());
    arguments.rows = arguments.cols = c.side;
    arguments.points[0] = {points.data(), c.points};
    arguments.weights = {1.0, 0.5, 0.25};
    arguments.threshold = 0.5;
    int64_t rows = 0, cols = 0;
    output_shape(call, arguments, &rows, &cols);
    std::vector<double> one(rows * cols), two(rows * cols);
    ASSERT_FALSE(run_call(call, arguments, one.data(), {Path::Fast, 1}).found());
    const int64_t before = helper_threads_started();
    ASSERT_FALSE(run_call(call, arguments, two.data(), {Path::Fast, 2}).found());
    EXPECT_EQ(helper_threads_started() > before, c.threads_expected) << c.name << " " << c.side;
    EXPECT_TRUE(same_bits(one, two)) << c.name;
  }
  // The worker itself, given two threads for ten points, uses them.
  const Planes image(64, 64);
  std::vector<double> points(20, 30.0);
  PointInput input;
  input.points = {points.data(), 10};
  for (int p = 0; p < 3; ++p)
    input.planes[p] = double_plane(image.doubles[p].data());
  input.rows = input.cols = 64;
  std::vector<double> flags(10);
  const int64_t before = helper_threads_started();
  flag_points_by_similarity(input, flags.data(), {Path::Fast, 2});
  EXPECT_GT(helper_threads_started(), before);
}

TEST(CppApi, MapsGiveTheirWorkersBitsFromDoublesAndBytes) {
  const Planes image(33, 29);
  const struct {
    Matrix (*api)(PlaneView, PlaneView, PlaneView, const Weights &, double, const Options &);
    BadPixel (*worker)(const MapInput &, double *, const Execution &);
  } maps[] = {{anchorfield, build_anchor_map},
              {vigorfield, build_vigor_map},
              {vigorsheet, build_vigor_score_map}};
  for (const auto &map : maps) {
    MapInput input;
    for (int p = 0; p < 3; ++p)
      input.planes[p] = double_plane(image.doubles[p].data());
    input.rows = image.rows;
    input.cols = image.cols;
    input.weights = {1.0, 0.5, 0.25};
    input.threshold = 0.9;
    std::vector<double> expected(image.rows * image.cols);
    ASSERT_FALSE(map.worker(input, expected.data(), {}).found());
    const Matrix from_doubles =
        map.api(image.view(0), image.view(1), image.view(2), input.weights, 0.9, {});
    const Matrix from_bytes = map.api(image.byte_view(0), image.view(1), image.byte_view(2),
                                      input.weights, 0.9, {0, Path::Literal, {}});
    EXPECT_EQ(from_doubles.rows, image.rows);
    EXPECT_EQ(from_doubles.cols, image.cols);
    EXPECT_TRUE(same_bits(from_doubles.values, expected));
    EXPECT_TRUE(same_bits(from_bytes.values, expected));
  }
}

TEST(CppApi, ClassifiersAndDirectionsGiveTheirWorkersBits) {
  const Planes image(50, 45);
  std::vector<double> points = {5, 22, 30, 44, 21, 2, 25, 13, 40, 30};
  const View<double> list{points.data(), 5, 2};
  PointInput input;
  input.points = {points.data(), 5};
  for (int p = 0; p < 3; ++p)
    input.planes[p] = double_plane(image.doubles[p].data());
  input.rows = image.rows;
  input.cols = image.cols;
  input.weights = {1.0, 1.0, 1.0};
  input.threshold = 0.05;
  std::vector<double> fit(5), similarity(5);
  flag_points_by_fit(input, fit.data());
  input.threshold = 1.5;
  flag_points_by_similarity(input, similarity.data());
  EXPECT_TRUE(same_bits(stillcull(list, image.view(2), 0.05).values, fit));
  EXPECT_TRUE(
      same_bits(moodcull(list, image.view(0), image.view(1), image.view(2), {1, 1, 1}, 1.5).values,
                similarity));

  std::vector<double> table(720);
  resample_by_direction(input.points, table.data());
  EXPECT_TRUE(same_bits(ringsample(list).values, table));
  bin_edgel_directions(input.points, 3.0, table.data());
  EXPECT_TRUE(same_bits(rimvane(list, 3.0).values, table));
  const Points first{points.data(), 3};
  const double gap = driftgauge({points.data(), 3, 2}, list);
  const double expected = contour_gap(first, input.points);
  EXPECT_EQ(std::memcmp(&gap, &expected, sizeof gap), 0);
}

// Errors: the identifier and the text the other front ends give.
TEST(CppApi, ErrorsCarryIdentifiersAndTexts) {
  const Planes image(20, 20), other(20, 21);
  std::vector<double> bad_plane = image.doubles[1];
  bad_plane[3 + 4 * 20] = 256.0;
  std::vector<double> three_columns(9, 1.0);
  const struct {
    const char *what;
    void (*call)(const Planes &, const Planes &, const std::vector<double> &,
                 const std::vector<double> &);
    const char *identifier;
    const char *text;
  } cases[] = {
      {"planes of two shapes",
       [](const Planes &a, const Planes &b, const std::vector<double> &,
          const std::vector<double> &) {
         anchorfield(a.view(0), b.view(1), a.view(2), {1, 1, 1}, 0.5);
       },
       "planestat:anchorfield:shapeMismatch",
       "input 2 (plane 1) is 20 x 21, not the 20 x 20 of input 1 (plane 0)"},
      {"a pixel without a bin",
       [](const Planes &a, const Planes &, const std::vector<double> &bad,
          const std::vector<double> &) {
         vigorsheet(a.view(0), View<double>{bad.data(), 20, 20}, a.view(2), {1, 1, 1}, 0.5);
       },
       "planestat:vigorsheet:badPixel",
       "plane 1 (input 2) holds 256 at row 4, column 5; pixel values must lie above -1 and below "
       "256"},
      {"a point list of three columns",
       [](const Planes &, const Planes &, const std::vector<double> &,
          const std::vector<double> &three) {
         rimvane({three.data(), 3, 3}, 1.0);
       },
       "planestat:rimvane:badShape",
       "input 1 (edge-element vectors) must be an n x 2 array of [x, y] rows, not 3 x 3"},
      {"a contour without points",
       [](const Planes &, const Planes &, const std::vector<double> &,
          const std::vector<double> &three) {
         driftgauge({three.data(), 1, 2}, {});
       },
       "planestat:driftgauge:badCount",
       "input 2 (second contour) holds 0 points; the point count must be at least 1"},
  };
  for (const auto &c : cases) {
    try {
      c.call(image, other, bad_plane, three_columns);
      ADD_FAILURE() << c.what << ": no error";
    } catch (const Error &error) {
      EXPECT_EQ(error.identifier(), c.identifier) << c.what;
      EXPECT_STREQ(error.what(), c.text) << c.what;
    }
  }
}

// A poll that asks to stop ends the call with the interrupted error.
TEST(CppApi, AnInterruptedCallThrowsItsError) {
  const Planes image(300, 300);
  Options options;
  options.interrupt = {[](void *) { return true; }, nullptr};
  try {
    anchorfield(image.view(0), image.view(1), image.view(2), {1, 1, 1}, 0.5, options);
    ADD_FAILURE() << "no error";
  } catch (const Error &error) {
    EXPECT_EQ(error.identifier(), "planestat:anchorfield:interrupted");
  }
}

} // namespace
