// The table of calls and the C++ front end over it (core/api.h): each row
// says what its function is; each function over views gives its worker's bits
// on both paths, and its errors carry the identifiers and texts of the other
// front ends.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <limits>
#include <new>
#include <string>
#include <vector>

#include "core/api.h"
#include "core/parallel.h"
#include "core/planestat.h"

// --- Allocations the tests refuse -----------------------------------------------------
// operator new of this test program, on every thread: malloc, except that while
// a RefusedAllocations lives a request of its size or more throws
// std::bad_alloc, as on a machine without that much memory. The size checks
// must fire before any such allocation; a failed one must be outOfMemory.
namespace {
// Starts at the largest size_t, so no request is refused until a RefusedAllocations lowers it. It
// is atomic because operator new also runs on the library's helper threads, which read the
// threshold while the test thread may set it.
std::atomic<size_t> refused_from{std::numeric_limits<size_t>::max()};

// Checks the refusal threshold before calling malloc, so a refused size never reaches the system.
// Example: under a 65,536-byte threshold, an 80,000-byte request throws, while a 5,760-byte
// request goes on to malloc.
void *allocate(size_t size) {
  if (size >= refused_from.load(std::memory_order_relaxed))
    throw std::bad_alloc();
  // A zero-byte request is raised to one byte. operator new must return a distinct non-null block
  // even for size zero, and malloc(0) may return null, which would look like a failure here.
  if (void *block = std::malloc(size != 0 ? size : 1))
    return block;
  throw std::bad_alloc();
}
// The nothrow forms must report failure as null rather than throw, so this turns either kind of
// bad_alloc, refused or real, into nullptr.
void *allocate_or_null(size_t size) noexcept {
  try {
    return allocate(size);
  } catch (const std::bad_alloc &) {
    return nullptr;
  }
}
} // namespace

// Replacing the global operator new routes every allocation in the program through allocate. That
// includes allocations inside the library, gtest and the standard containers, so a refusal reaches
// them all.
void *operator new(size_t size) {
  return allocate(size);
}
void *operator new[](size_t size) {
  return allocate(size);
}
void *operator new(size_t size, const std::nothrow_t &) noexcept {
  return allocate_or_null(size);
}
void *operator new[](size_t size, const std::nothrow_t &) noexcept {
  return allocate_or_null(size);
}
// Every block came from malloc through allocate, so each delete form releases it with free. The
// sized and nothrow forms ignore their extra argument.
void operator delete(void *block) noexcept {
  std::free(block);
}
void operator delete[](void *block) noexcept {
  std::free(block);
}
void operator delete(void *block, size_t) noexcept {
  std::free(block);
}
void operator delete[](void *block, size_t) noexcept {
  std::free(block);
}
void operator delete(void *block, const std::nothrow_t &) noexcept {
  std::free(block);
}
void operator delete[](void *block, const std::nothrow_t &) noexcept {
  std::free(block);
}

using namespace planestat;

namespace {

// Sets the threshold for its lifetime and restores the largest size_t on destruction, so a failed
// expectation or a thrown error still lifts the refusal. The destructor restores the maximum, not
// the earlier value, so only one guard should live at a time; copying is deleted for the same
// reason.
class RefusedAllocations {
public:
  explicit RefusedAllocations(size_t from) { refused_from.store(from); }
  ~RefusedAllocations() { refused_from.store(std::numeric_limits<size_t>::max()); }
  RefusedAllocations(const RefusedAllocations &) = delete;
  RefusedAllocations &operator=(const RefusedAllocations &) = delete;
};

// Compares bytes, not values, so the two paths must agree bit for bit: a NaN matches an identical
// NaN, and -0.0 does not match 0.0.
bool same_bits(const std::vector<double> &a, const std::vector<double> &b) {
  return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0;
}

// Three planes of textured grey levels, as doubles and as bytes.
struct Planes {
  int64_t rows, cols;
  // Both arrays hold the same grey levels, plane by plane, in column-major order: the element at
  // row r, column c sits at index r + c * rows.
  std::vector<double> doubles[3];
  std::vector<uint8_t> bytes[3];

  // Every value lies in 0..255, so the bytes and doubles agree exactly. Example for plane 0 at row
  // 2, column 3: 2*5 + 3*11 + (2*3*1) % 23 = 10 + 33 + 6 = 49.
  Planes(int64_t rows_, int64_t cols_) : rows(rows_), cols(cols_) {
    for (int p = 0; p < 3; ++p)
      for (int64_t i = 0; i < rows * cols; ++i) {
        // Dividing the linear index by the row count recovers the column, which makes the fill
        // column-major.
        const int64_t r = i % rows, c = i / rows;
        const auto v = static_cast<uint8_t>((r * (5 + p) + c * 11 + (r * c * (p + 1)) % 23) % 256);
        doubles[p].push_back(v);
        bytes[p].push_back(v);
      }
  }
  // The views borrow the vectors' storage, so a Planes object must outlive every view taken from
  // it.
  View<double> view(int p) const { return {doubles[p].data(), rows, cols}; }
  View<uint8_t> byte_view(int p) const { return {bytes[p].data(), rows, cols}; }
};

// planes_read is a bit mask with bit p for plane p. For example, 0x4 is plane 2 alone, matching
// stillcull taking only plane 2, and 0 marks the contour calls, which read only points.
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
  // The table must hold exactly these eight rows. The loop also checks that each name is found at
  // position k, so the rows below must be listed in the table's own order.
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
    // A values_look_scaled hook is expected exactly on the rows that read planes.
    EXPECT_EQ(call->values_look_scaled != nullptr, row.planes_read != 0) << row.name;
    // A window fits a plane of 2 * border + 1 and nothing smaller.
    if (row.radius > 0) {
      // Example for stillcull with border 20: a 41 x 41 plane fits a window, while 40 rows fail
      // however many columns there are.
      EXPECT_TRUE(call->windows_fit(2 * row.border + 1, 2 * row.border + 1)) << row.name;
      EXPECT_FALSE(call->windows_fit(2 * row.border, 100)) << row.name;
    }
  }
  // An unknown name yields a null pointer rather than an error.
  EXPECT_EQ(find_call("nosuchfunction"), nullptr);
  // The maps' rows read the windows of the maps' shapes.
  EXPECT_EQ(find_call("vigorfield")->border, kVigorFieldShape.border);
  EXPECT_EQ(find_call("anchorfield")->radius, kAnchorFieldShape.radius);
}

// For every row, the literal path on one thread and the fast path on two threads must produce
// identical bits.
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
    // The second point list reuses the same buffer from offset 5 with 20 points, for the calls
    // that take two contours.
    arguments.points[1] = {points.data() + 5, 20};
    arguments.weights = {1.0, 0.5, 0.25};
    // Classifiers get the small threshold and the other families a large one, so each family runs
    // on values in its working range.
    arguments.threshold = call.family == CallFamily::Classifier ? 0.05 : 0.9;
    int64_t rows = 0, cols = 0;
    // The shape of each call's result comes from output_shape. Every call here must produce a
    // non-empty result, or the comparison would prove nothing.
    output_shape(call, arguments, &rows, &cols);
    ASSERT_GT(rows * cols, 0) << call.name;
    // The two buffers start with different fills, -7 and -9. An element that either path leaves
    // unwritten therefore keeps its fill and breaks the bitwise match.
    std::vector<double> literal(rows * cols, -7.0), fast(rows * cols, -9.0);
    // found() being false means the call reported no error.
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
      // The sides are the largest a caller can pass. The planes stay null, so any attempt to read
      // a pixel would crash rather than pass quietly.
      arguments.rows = arguments.cols = std::numeric_limits<int32_t>::max();
      const double no_points[2] = {0.0, 0.0};
      arguments.points[0] = {no_points, 0};
      double untouched = -7.0;
      EXPECT_FALSE(run_call(*find_call(name), arguments, &untouched, {path, 2}).found()) << name;
      // The cell keeps its -7 fill, which shows that no result was written for an empty point
      // list.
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
  // Each case first runs on one thread as a reference, then on two threads, counting helper starts
  // around only the second run.
  for (const auto &c : cases) {
    const Planes image(c.side, c.side);
    std::vector<double> points;
    // Each coordinate is (i * 37) % side, so every point lies inside the plane.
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
    // helper_threads_started() is a running total, so only its growth during the two-thread run
    // counts.
    EXPECT_EQ(helper_threads_started() > before, c.threads_expected) << c.name << " " << c.side;
    // Whether or not helpers ran, the flags must match the one-thread run bit for bit.
    EXPECT_TRUE(same_bits(one, two)) << c.name;
  }
  // The worker itself, given two threads for ten points, uses them (ten
  // windows: a window listed again is judged once).
  const Planes image(64, 64);
  // The first ten values become x = 20..29, and the remaining ten stay 30 as the y column, giving
  // ten distinct points.
  std::vector<double> points(20, 30.0);
  for (int i = 0; i < 10; ++i)
    points[i] = 20.0 + i;
  CallArguments input;
  input.points[0] = {points.data(), 10};
  for (int p = 0; p < 3; ++p)
    input.planes[p] = double_plane(image.doubles[p].data());
  input.rows = input.cols = 64;
  std::vector<double> flags(10);
  const int64_t before = helper_threads_started();
  // Calling the worker directly with two threads starts helpers even for ten points, unlike the
  // front-end call at 64 x 64 with ten points above.
  flag_points_by_similarity(input, flags.data(), {Path::Fast, 2});
  EXPECT_GT(helper_threads_started(), before);
}

TEST(CppApi, MapsGiveTheirWorkersBitsFromDoublesAndBytes) {
  const Planes image(33, 29);
  const struct {
    // Every map front end shares this signature, so one table can pair each of them with its
    // worker.
    Matrix (*api)(PlaneView, PlaneView, PlaneView, const Weights &, double, const Options &);
    CallWorker worker;
  } maps[] = {{anchorfield, build_anchor_map},
              {vigorfield, build_vigor_map},
              {vigorsheet, build_vigor_score_map}};
  for (const auto &map : maps) {
    CallArguments input;
    for (int p = 0; p < 3; ++p)
      input.planes[p] = double_plane(image.doubles[p].data());
    input.rows = image.rows;
    input.cols = image.cols;
    input.weights = {1.0, 0.5, 0.25};
    input.threshold = 0.9;
    std::vector<double> expected(image.rows * image.cols);
    // The worker's output with default options is the reference for both front-end calls.
    ASSERT_FALSE(map.worker(input, expected.data(), {}).found());
    const Matrix from_doubles =
        map.api(image.view(0), image.view(1), image.view(2), input.weights, 0.9, {});
    // Planes 0 and 2 are bytes and plane 1 is doubles, on the literal path. Mixing element types
    // and paths must still give the worker's bits.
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
  // Read column-major as a 5 x 2 list, the x values are 5, 22, 30, 44, 21 and the y values are 2,
  // 25, 13, 40, 30, so point 0 is (5, 2).
  std::vector<double> points = {5, 22, 30, 44, 21, 2, 25, 13, 40, 30};
  const View<double> list{points.data(), 5, 2};
  CallArguments input;
  input.points[0] = {points.data(), 5};
  for (int p = 0; p < 3; ++p)
    input.planes[p] = double_plane(image.doubles[p].data());
  input.rows = image.rows;
  input.cols = image.cols;
  input.weights = {1.0, 1.0, 1.0};
  input.threshold = 0.05;
  std::vector<double> fit(5), similarity(5);
  flag_points_by_fit(input, fit.data());
  // The threshold is reset before the similarity worker runs, so each classifier is compared at
  // the threshold its front-end call is given.
  input.threshold = 1.5;
  flag_points_by_similarity(input, similarity.data());
  EXPECT_TRUE(same_bits(stillcull(list, image.view(2), 0.05).values, fit));
  EXPECT_TRUE(
      same_bits(moodcull(list, image.view(0), image.view(1), image.view(2), {1, 1, 1}, 1.5).values,
                similarity));

  // Holds 720 values, that is 360 rows of two columns. It is refilled by rimvane's worker before
  // the second comparison.
  std::vector<double> table(720);
  resample_by_direction(input.points[0], table.data());
  EXPECT_TRUE(same_bits(ringsample(list).values, table));
  bin_edgel_directions(input.points[0], 3.0, table.data());
  EXPECT_TRUE(same_bits(rimvane(list, 3.0).values, table));
  const Points first{points.data(), 3};
  // The view and the Points are both given the same buffer with a count of 3, so both read the
  // same leading six values as three points.
  const double gap = driftgauge({points.data(), 3, 2}, list);
  const double expected = contour_gap(first, input.points[0]);
  // The gap is compared with memcmp so that even a NaN or a signed zero must match exactly.
  EXPECT_EQ(std::memcmp(&gap, &expected, sizeof gap), 0);
}

// A C++ caller's own layouts: an interleaved RGB image of bytes, row-major
// 16-bit and single planes, a row-major point list, and planes given as
// {data, rows, cols} in the call itself; each the bits of column-major doubles.
TEST(CppApi, ViewsOfAnyLayoutGiveTheBitsOfColumnMajorDoubles) {
  const Planes image(41, 52);
  const int64_t rows = image.rows, cols = image.cols;
  std::vector<uint8_t> rgb(static_cast<size_t>(rows * cols * 3));
  std::vector<uint16_t> words(static_cast<size_t>(rows * cols));
  std::vector<float> singles(static_cast<size_t>(rows * cols));
  for (int64_t r = 0; r < rows; ++r)
    for (int64_t c = 0; c < cols; ++c) {
      for (int p = 0; p < 3; ++p)
        rgb[static_cast<size_t>((r * cols + c) * 3 + p)] = image.bytes[p][r + c * rows];
      words[static_cast<size_t>(r * cols + c)] = image.bytes[1][r + c * rows];
      singles[static_cast<size_t>(r * cols + c)] = image.bytes[2][r + c * rows];
    }
  const Weights weights{1.0, 0.5, 0.25};
  const Matrix expected = vigorsheet(image.view(0), image.view(1), image.view(2), weights, 0.9);
  const Matrix from_rgb = vigorsheet(channel_view(rgb.data(), rows, cols, 3, 0),
                                     channel_view(rgb.data(), rows, cols, 3, 1),
                                     channel_view(rgb.data(), rows, cols, 3, 2), weights, 0.9);
  const Matrix from_mixed =
      vigorsheet({image.doubles[0].data(), rows, cols}, {words.data(), rows, cols, cols, 1},
                 row_major_view(singles.data(), rows, cols), weights, 0.9);
  EXPECT_TRUE(same_bits(from_rgb.values, expected.values));
  EXPECT_TRUE(same_bits(from_mixed.values, expected.values));

  std::vector<double> points = {5, 22, 30, 44, 21, 2, 25, 13, 40, 30};
  std::vector<double> by_rows(points.size());
  for (int i = 0; i < 5; ++i) {
    // Converts the column-major list at 343 to row-major [x, y] pairs. Example: by_rows[0..1] = 5,
    // 2.
    by_rows[2 * i] = points[i];
    by_rows[2 * i + 1] = points[5 + i];
  }
  const View<double> list{points.data(), 5, 2};
  const Matrix flags = moodcull(list, image.view(0), image.view(1), image.view(2), weights, 1.5,
                                {1, Path::Fast, {}});
  const Matrix from_views =
      moodcull(row_major_view(by_rows.data(), 5, 2), channel_view(rgb.data(), rows, cols, 3, 0),
               channel_view(rgb.data(), rows, cols, 3, 1),
               channel_view(rgb.data(), rows, cols, 3, 2), weights, 1.5, {1, Path::Fast, {}});
  EXPECT_TRUE(same_bits(from_views.values, flags.values));
}

// Steps whose pixels' offsets would not fit the address space are refused
// before anything is read.
TEST(CppApi, StepsBeyondMemoryAreTooLarge) {
  const double pixel = 0.0;
  // With this step, reaching the third row or column of a 3 x 3 plane would need 2 * huge
  // elements. At eight bytes each that is about 3.7e19 bytes, beyond the 2^64 bytes an address can
  // reach.
  const int64_t huge = std::numeric_limits<int64_t>::max() / 4;
  const View<double> plane{&pixel, 3, 3, huge, 1};
  try {
    // The call is refused even with no points, so the step check does not wait for any work to
    // need a pixel.
    stillcull({}, plane, 0.5);
    FAIL() << "no error";
  } catch (const Error &error) {
    EXPECT_EQ(error.identifier(), "planestat:stillcull:tooLarge");
    EXPECT_NE(std::string(error.what()).find("farther apart than memory reaches"),
              std::string::npos)
        << error.what();
  }
  // Zero steps put every pixel at the same single double. No offset grows, so the call runs and
  // returns a 30 x 30 map.
  const View<double> broadcast{&pixel, 30, 30, 0, 0}; // one value everywhere: fine
  EXPECT_EQ(anchorfield(broadcast, broadcast, broadcast, {1, 1, 1}, 0.5).rows, 30);
}

// Errors: the identifier and the text the other front ends give.
TEST(CppApi, ErrorsCarryIdentifiersAndTexts) {
  const Planes image(20, 20), other(20, 21);
  std::vector<double> bad_plane = image.doubles[1];
  // Index 3 + 4 * 20 is zero-based row 3, column 4. The message reports one-based row 4, column 5.
  bad_plane[3 + 4 * 20] = 256.0;
  std::vector<double> three_columns(9, 1.0);
  const struct {
    const char *what;
    // The case lambdas capture nothing, so they convert to plain function pointers. Each one
    // receives all the test data as parameters and uses what it needs.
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
      // ADD_FAILURE records the miss and lets the loop go on to the remaining cases.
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
  // The poll asks to stop at every check and needs no context. The 300 x 300 plane gives the call
  // enough work to reach a check.
  options.interrupt = {[](void *) { return true; }, nullptr};
  try {
    anchorfield(image.view(0), image.view(1), image.view(2), {1, 1, 1}, 0.5, options);
    ADD_FAILURE() << "no error";
  } catch (const Error &error) {
    EXPECT_EQ(error.identifier(), "planestat:anchorfield:interrupted");
  }
}

// The Error a call throws: "none" when it throws nothing, "other" with the
// text of any other standard exception.
Error error_of(const std::function<void()> &call) {
  try {
    call();
  } catch (const Error &error) {
    return error;
  } catch (const std::exception &other) {
    // Any other standard exception is reported with the identifier "other", so its text still
    // shows in the failure.
    return Error("other", other.what());
  }
  // Reaching here means nothing was thrown. The "none" identifier then fails the caller's
  // comparison instead of passing silently.
  return Error("none", "no error");
}

struct ErrorCase {
  std::string what;
  std::function<void()> call;
  std::string identifier;
  std::string text;
};

void expect_errors(const std::vector<ErrorCase> &cases) {
  for (const ErrorCase &c : cases) {
    const Error error = error_of(c.call);
    // The actual text is printed with the identifier check, so a wrong identifier shows which
    // error came instead.
    EXPECT_EQ(error.identifier(), c.identifier) << c.what << ": " << error.what();
    EXPECT_STREQ(error.what(), c.text.c_str()) << c.what;
  }
}

// Sizes no call can hold (a product of sizes beyond int64, or beyond what the
// core indexes) fail before anything is read or allocated: each view points
// at two doubles, and every allocation of 1 MiB or more is refused.
TEST(CppApi, SizesBeyondTheCoresAreTooLarge) {
  // Each view below claims far more elements than these two. Any read beyond two elements would be
  // out of bounds, so a clean error shows the sizes were refused before reading.
  const double two[2] = {10.0, 10.0};
  const uint8_t bytes[2] = {10, 10};
  const int64_t side = int64_t{1} << 31, largest = side - 1;
  // Here 2^32 x 2^32 has a product of 2^64, beyond int64. Each side also exceeds 2147483647, so
  // the expected text is the too_wide one.
  const View<double> huge{two, int64_t{1} << 32, int64_t{1} << 32};
  // The square of 2147483647 is about 4.6e18. It fits int64 and each side is within bounds, yet it
  // exceeds the pixel limit in too_many.
  const View<double> wide{two, side, side}, square{two, largest, largest};
  // A single row of 2^31 columns has a small product but a column count one past the limit.
  const View<double> one_row{two, 1, side};
  const View<uint8_t> square_bytes{bytes, largest, largest};
  const View<double> point{two, 1, 2}, many_points{two, side, 2};
  const Planes image(50, 50);
  const std::string too_wide = "; its rows and columns may each be at most 2147483647";
  const std::string too_many = ": more than the 1152921504606846975 pixels a plane may hold";
  const std::string points = " holds 2147483648 points; at most 2147483647 may be given";
  const std::vector<ErrorCase> cases = {
      {"2^32 x 2^32 map planes",
       [&] {
         anchorfield(huge, huge, huge, {1, 1, 1}, 0.5);
       },
       "planestat:anchorfield:tooLarge", "input 1 (plane 0) is 4294967296 x 4294967296" + too_wide},
      {"a map plane of 2^31 columns", [&] { vigorsheet(one_row, one_row, one_row, {}, 0.5); },
       "planestat:vigorsheet:tooLarge", "input 1 (plane 0) is 1 x 2147483648" + too_wide},
      {"(2^31 - 1)^2 map planes", [&] { vigorfield(square, square, square, {}, 0.5); },
       "planestat:vigorfield:tooLarge", "input 1 (plane 0) is 2147483647 x 2147483647" + too_many},
      {"(2^31 - 1)^2 byte planes",
       [&] { anchorfield(square_bytes, square_bytes, square_bytes, {}, 0.5); },
       "planestat:anchorfield:tooLarge", "input 1 (plane 0) is 2147483647 x 2147483647" + too_many},
      {"a 2^31 x 2^31 stillcull plane", [&] { stillcull(point, wide, 0.5); },
       "planestat:stillcull:tooLarge", "input 2 (plane 2) is 2147483648 x 2147483648" + too_wide},
      {"a (2^31 - 1)^2 stillcull plane", [&] { stillcull(point, square, 0.5); },
       "planestat:stillcull:tooLarge", "input 2 (plane 2) is 2147483647 x 2147483647" + too_many},
      {"2^31 x 2^31 moodcull planes", [&] { moodcull(point, wide, wide, wide, {}, 0.5); },
       "planestat:moodcull:tooLarge", "input 2 (plane 0) is 2147483648 x 2147483648" + too_wide},
      {"2^31 points to stillcull", [&] { stillcull(many_points, image.view(2), 0.5); },
       "planestat:stillcull:tooLarge", "input 1 (points)" + points},
      {"2^31 points to moodcull",
       [&] { moodcull(many_points, image.view(0), image.view(1), image.view(2), {}, 0.5); },
       "planestat:moodcull:tooLarge", "input 1 (points)" + points},
      {"a contour of 2^31 points", [&] { ringsample(many_points); },
       "planestat:ringsample:tooLarge", "input 1 (contour points)" + points},
      {"a second contour of 2^31 points", [&] { driftgauge(point, many_points); },
       "planestat:driftgauge:tooLarge", "input 2 (second contour)" + points},
      {"2^31 edge elements", [&] { rimvane(many_points, 1.0); }, "planestat:rimvane:tooLarge",
       "input 1 (edge-element vectors)" + points},
  };
  // Refuses every request of 1 MiB or more while the cases run. A size check that came after a
  // large allocation would therefore surface as outOfMemory rather than tooLarge.
  const RefusedAllocations refused(size_t{1} << 20);
  expect_errors(cases);
}

// A view with values and no data fails naming the input; a null pointer with
// no values is an empty input, as before.
TEST(CppApi, NullDataWithValuesIsRefused) {
  const Planes image(20, 20);
  const std::vector<double> list = {10, 12, 9, 11};
  const View<double> points{list.data(), 2, 2};
  const View<double> none{nullptr, 20, 20};
  const View<uint8_t> no_bytes{nullptr, 20, 20};
  const std::string null = " but its data pointer is null";
  const std::vector<ErrorCase> cases = {
      {"anchorfield", [&] { anchorfield(none, image.view(1), image.view(2), {}, 0.5); },
       "planestat:anchorfield:nullData", "input 1 (plane 0) is 20 x 20" + null},
      {"vigorfield", [&] { vigorfield(image.view(0), none, image.view(2), {}, 0.5); },
       "planestat:vigorfield:nullData", "input 2 (plane 1) is 20 x 20" + null},
      {"vigorsheet", [&] { vigorsheet(image.view(0), image.view(1), no_bytes, {}, 0.5); },
       "planestat:vigorsheet:nullData", "input 3 (plane 2) is 20 x 20" + null},
      {"stillcull points",
       [&] {
         stillcull({nullptr, 3, 2}, image.view(2), 0.5);
       },
       "planestat:stillcull:nullData", "input 1 (points) is 3 x 2" + null},
      {"stillcull plane", [&] { stillcull(points, none, 0.5); }, "planestat:stillcull:nullData",
       "input 2 (plane 2) is 20 x 20" + null},
      {"moodcull points",
       [&] {
         moodcull({nullptr, 3, 2}, image.view(0), image.view(1), image.view(2), {}, 0.5);
       },
       "planestat:moodcull:nullData", "input 1 (points) is 3 x 2" + null},
      {"moodcull plane", [&] { moodcull(points, image.view(0), image.view(1), none, {}, 0.5); },
       "planestat:moodcull:nullData", "input 4 (plane 2) is 20 x 20" + null},
      {"ringsample",
       [&] {
         ringsample({nullptr, 5, 2});
       },
       "planestat:ringsample:nullData", "input 1 (contour points) is 5 x 2" + null},
      {"driftgauge",
       [&] {
         driftgauge(points, {nullptr, 4, 2});
       },
       "planestat:driftgauge:nullData", "input 2 (second contour) is 4 x 2" + null},
      {"rimvane",
       [&] {
         rimvane({nullptr, 7, 2}, 1.0);
       },
       "planestat:rimvane:nullData", "input 1 (edge-element vectors) is 7 x 2" + null},
  };
  expect_errors(cases);

  // An empty edge list with null data is valid and yields a 360 x 2 table of zeros.
  const Matrix table = rimvane({nullptr, 0, 2}, 1.0);
  EXPECT_EQ(table.rows, 360);
  EXPECT_EQ(table.values, std::vector<double>(720, 0.0));
  EXPECT_EQ(stillcull({nullptr, 0, 2}, image.view(2), 0.5).rows, 0);
  const View<double> empty{nullptr, 0, 0};
  EXPECT_TRUE(anchorfield(empty, empty, empty, {}, 0.5).values.empty());
  // The two points of the list each receive flag 2.0 when the planes are 0 x 0.
  EXPECT_EQ(moodcull(points, empty, empty, empty, {}, 0.5).values,
            std::vector<double>(2, 2.0)); // no window fits: every point flagged 2
}

// Memory the call cannot have, for its result or for its own scratch (here on
// the calling thread or a helper), is the function's outOfMemory error.
TEST(CppApi, AFailedAllocationIsOutOfMemory) {
  // 100 * 100 doubles of eight bytes each make 80,000 bytes, above the 65,536-byte limit set
  // below.
  const Planes image(100, 100);           // a result of 80,000 bytes
  // The contour is built before the guard exists, since afterwards its own 320,000 bytes would be
  // refused. ringsample's 360 x 2 result of 5,760 bytes fits the limit, so only its scratch fails.
  std::vector<double> contour(2 * 20000); // 320,000 bytes of scratch; a result of 5,760
  for (size_t i = 0; i < contour.size(); ++i)
    contour[i] = std::cos(0.37 * static_cast<double>(i)) * 50.0;
  Options two_threads;
  two_threads.threads = 2;
  const std::string text = "not enough memory for this call";
  const std::vector<ErrorCase> cases = {
      {"a map's result",
       [&] {
         anchorfield(image.view(0), image.view(1), image.view(2), {1, 1, 1}, 0.5);
       },
       "planestat:anchorfield:outOfMemory", text},
      {"a map's result, two threads",
       [&] { vigorsheet(image.view(0), image.view(1), image.view(2), {}, 0.5, two_threads); },
       "planestat:vigorsheet:outOfMemory", text},
      {"ringsample's scratch",
       [&] {
         ringsample({contour.data(), 20000, 2});
       },
       "planestat:ringsample:outOfMemory", text},
  };
  {
    // The block scope ends the guard before the final call, which must succeed with memory
    // available.
    const RefusedAllocations refused(64 * 1024);
    expect_errors(cases);
  }
  // With the memory to be had, the same calls run.
  EXPECT_EQ(ringsample({contour.data(), 20000, 2}).rows, 360);
}

// A poll that throws its own exception ends the call with that exception,
// thrown from the calling thread once the call's helper threads have stopped:
// asked while helpers run (the classifiers and a map), or between the serial
// steps of a call (rimvane).
struct PollFailure {
  int asked;
};

struct ThrowingPoll {
  bool once_helpers_run = false; // throw at the first ask after a helper started
  int throw_at = 0;              // else at this ask
  // Captured when the poll is built, so only helpers started after that moment trigger the
  // threaded throw.
  int64_t helpers_before = helper_threads_started();
  int asked = 0;

  // Static with an opaque context, matching the {function, context} pair stored in
  // Options::interrupt. Returning false lets the call continue.
  static bool ask(void *context) {
    auto *poll = static_cast<ThrowingPoll *>(context);
    ++poll->asked;
    // Threaded calls throw at the first ask after any helper has started. Serial calls throw at
    // the ask numbered throw_at.
    const bool now = poll->once_helpers_run ? helper_threads_started() > poll->helpers_before
                                            : poll->asked >= poll->throw_at;
    if (now)
      throw PollFailure{poll->asked};
    return false;
  }
};

TEST(CppApi, AnExceptionOfTheInterruptPollLeavesTheCall) {
  const Planes image(300, 300);
  std::vector<double> points;
  for (int i = 0; i < 2 * 20000; ++i)
    points.push_back(static_cast<double>((i * 37) % 300));
  // 100,000 edge elements ensure rimvane polls at least twice, so throw_at values of 1 and 2 are
  // both reached.
  std::vector<double> edgels(2 * 100000); // asked before edge element 0 and 65,536
  for (size_t i = 0; i < edgels.size(); ++i)
    edgels[i] = std::sin(0.11 * static_cast<double>(i)) * 9.0;
  const View<double> list{points.data(), 20000, 2};
  const struct {
    const char *what;
    bool threaded;
    std::function<Matrix(const Options &)> call;
  } calls[] = {
      {"anchorfield", true,
       [&](const Options &o) {
         return anchorfield(image.view(0), image.view(1), image.view(2), {1, 1, 1}, 0.5, o);
       }},
      {"moodcull", true,
       [&](const Options &o) {
         return moodcull(list, image.view(0), image.view(1), image.view(2), {1, 1, 1}, 1.5, o);
       }},
      {"stillcull", true,
       [&](const Options &o) { return stillcull(list, image.byte_view(2), 0.05, o); }},
      {"rimvane", false,
       [&](const Options &o) {
         return rimvane({edgels.data(), 100000, 2}, 2.0, o);
       }},
  };
  // Four calls, two thread counts and two throw points make sixteen interrupted runs.
  for (const auto &call : calls)
    for (const int threads : {2, 4})
      for (const int throw_at : {1, 2}) {
        ThrowingPoll poll;
        poll.once_helpers_run = call.threaded;
        poll.throw_at = throw_at;
        Options options;
        options.threads = threads;
        options.interrupt = {&ThrowingPoll::ask, &poll};
        try {
          call.call(options);
          ADD_FAILURE() << call.what << ": the poll was asked " << poll.asked << " times";
        } catch (const PollFailure &failure) {
          // The count carried by the exception must equal the poll's final count, meaning no
          // thread asked again after the throw.
          EXPECT_EQ(failure.asked, poll.asked) << call.what << ": asked again after it threw";
          if (!call.threaded) {
            // rimvane runs serially, so the exception must come exactly at the ask numbered
            // throw_at.
            EXPECT_EQ(failure.asked, throw_at) << call.what;
          }
        }
      }
  // The same calls, uninterrupted, on the threads the poll left.
  Options two;
  two.threads = 2;
  // Runs after all sixteen interrupted calls. Each must still complete and return values, so the
  // interruptions left threading usable.
  for (const auto &call : calls)
    EXPECT_FALSE(call.call(two).values.empty()) << call.what;
}

// "plane P (input N)", as a per-plane message names a plane.
std::string plane_named(int plane, const std::string &input) {
  std::string named = "plane " + std::to_string(plane);
  named += " (input " + input + ")";
  return named;
}

// Each function's per-input errors name the input they concern, by its
// position in this front end's call and by the name the other front ends give
// it (the call table's, which the Octave and Python messages use).
TEST(CppApi, ErrorsNameTheInputTheyConcern) {
  const Planes image(50, 50), wider(50, 51);
  std::vector<double> bad[3];
  for (int p = 0; p < 3; ++p) {
    bad[p] = image.doubles[p];
    // Index 25 + 25 * 50 is zero-based row 25, column 25. The message reports it one-based as row
    // 26, column 26.
    bad[p][25 + 25 * 50] = 300.0; // row and column 26: in the window of point (25, 25)
  }
  const std::vector<double> list = {25, 25}, three = {25, 25, 25};
  // One point at (25, 25) places the bad pixel inside its window, and the 1 x 3 view is the
  // malformed list.
  const View<double> point{list.data(), 1, 2}, three_columns{three.data(), 1, 3};
  // Plane p of the image, or of `bad` when p is the bad plane.
  auto plane = [&](int p, int bad_plane) {
    return p == bad_plane ? View<double>{bad[p].data(), 50, 50} : image.view(p);
  };
  auto plane_or_wider = [&](int p, int wider_plane) {
    return p == wider_plane ? wider.view(p) : image.view(p);
  };
  const std::string pixel = " holds 300 at row 26, column 26; pixel values must lie above -1 "
                            "and below 256";
  struct Case {
    ErrorCase error;
    // This front end numbers inputs differently from the call table. Example: stillcull's plane is
    // input 2 here but input 5 there.
    int host_input; // the same input's number in the call table
  };
  std::vector<Case> cases;
  using MapFunction =
      Matrix (*)(PlaneView, PlaneView, PlaneView, const Weights &, double, const Options &);
  const struct {
    const char *name;
    MapFunction function;
  } maps[] = {{"anchorfield", anchorfield}, {"vigorfield", vigorfield}, {"vigorsheet", vigorsheet}};
  for (const auto &map : maps) {
    const std::string id = std::string("planestat:") + map.name + ":";
    for (int p = 0; p < 3; ++p) {
      const std::string input = std::to_string(p + 1);
      cases.push_back({{map.name,
                        [&, map, p] {
                          map.function(plane(0, p), plane(1, p), plane(2, p), {1, 1, 1}, 0.5, {});
                        },
                        id + "badPixel", plane_named(p, input) + pixel},
                       p + 1});
      // Plane 0 sets the reference shape, so only planes 1 and 2 can be the wider one that
      // mismatches.
      if (p > 0)
        cases.push_back({{map.name,
                          [&, map, p] {
                            map.function(plane_or_wider(0, p), plane_or_wider(1, p),
                                         plane_or_wider(2, p), {1, 1, 1}, 0.5, {});
                          },
                          id + "shapeMismatch",
                          "input " + input + " (plane " + std::to_string(p) +
                              ") is 50 x 51, not the 50 x 50 of input 1 (plane 0)"},
                         p + 1});
    }
  }
  cases.push_back({{"stillcull", [&] { stillcull(three_columns, image.view(2), 0.05); },
                    "planestat:stillcull:badShape",
                    "input 1 (points) must be an n x 2 array of [x, y] rows, not 1 x 3"},
                   1});
  cases.push_back({{"stillcull", [&] { stillcull(point, plane(2, 2), 0.05); },
                    "planestat:stillcull:badPixel", "plane 2 (input 2)" + pixel},
                   5});
  cases.push_back(
      {{"moodcull",
        [&] { moodcull(three_columns, image.view(0), image.view(1), image.view(2), {}, 1.5); },
        "planestat:moodcull:badShape",
        "input 1 (points) must be an n x 2 array of [x, y] rows, not 1 x 3"},
       1});
  // moodcull's plane p is input p + 2 here and input p + 3 in the call table, after the points and
  // one more input.
  for (int p = 0; p < 3; ++p)
    cases.push_back(
        {{"moodcull", [&, p] { moodcull(point, plane(0, p), plane(1, p), plane(2, p), {}, 1.5); },
          "planestat:moodcull:badPixel",
          "plane " + std::to_string(p) + " (input " + std::to_string(p + 2) + ")" + pixel},
         p + 3});
  cases.push_back(
      {{"moodcull", [&] { moodcull(point, image.view(0), wider.view(1), image.view(2), {}, 1.5); },
        "planestat:moodcull:shapeMismatch",
        "input 3 (plane 1) is 50 x 51, not the 50 x 50 of input 2 (plane 0)"},
       4});
  cases.push_back(
      {{"ringsample", [&] { ringsample(three_columns); }, "planestat:ringsample:badShape",
        "input 1 (contour points) must be an n x 2 array of [x, y] rows, not 1 x 3"},
       1});
  cases.push_back({{"ringsample", [&] { ringsample({}); }, "planestat:ringsample:badCount",
                    "input 1 (contour points) holds 0 points; the point count must be at least 1"},
                   1});
  cases.push_back(
      {{"driftgauge", [&] { driftgauge(three_columns, point); }, "planestat:driftgauge:badShape",
        "input 1 (first contour) must be an n x 2 array of [x, y] rows, not 1 x 3"},
       1});
  cases.push_back(
      {{"driftgauge", [&] { driftgauge(point, three_columns); }, "planestat:driftgauge:badShape",
        "input 2 (second contour) must be an n x 2 array of [x, y] rows, not 1 x 3"},
       3});
  cases.push_back({{"driftgauge", [&] { driftgauge({}, point); }, "planestat:driftgauge:badCount",
                    "input 1 (first contour) holds 0 points; the point count must be at least 1"},
                   1});
  cases.push_back(
      {{"rimvane", [&] { rimvane(three_columns, 1.0); }, "planestat:rimvane:badShape",
        "input 1 (edge-element vectors) must be an n x 2 array of [x, y] rows, not 1 x 3"},
       1});

  std::vector<std::string> covered;
  for (const Case &c : cases) {
    expect_errors({c.error});
    // The input is named as the call table (and so every other front end) names it.
    const CallDescription *call = find_call(c.error.what.c_str());
    ASSERT_NE(call, nullptr) << c.error.what;
    ASSERT_LE(c.host_input, call->input_count) << c.error.what;
    // The message must contain the table's name for the input, which the Octave and Python
    // messages also use.
    const std::string host_name = call->inputs[c.host_input - 1].name;
    EXPECT_NE(c.error.text.find(host_name), std::string::npos)
        << c.error.what << ": " << c.error.text << " does not name " << host_name;
    covered.push_back(c.error.what);
  }
  // Every row of the table must have at least one case above, so a new call cannot go without
  // error naming.
  for (const CallDescription &call : call_table())
    EXPECT_NE(std::find(covered.begin(), covered.end(), call.name), covered.end()) << call.name;
}

} // namespace
