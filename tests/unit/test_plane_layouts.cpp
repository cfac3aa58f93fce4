// Planes of every pixel class and layout, read where they lie, against the
// same values as column-major doubles on the literal path: the maps and the
// classifiers on both paths, every SIMD target, one and several threads, bit
// for bit, and the first pixel without a bin in the caller's coordinates.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "core/planestat.h"
#include "hwy/tests/hwy_gtest.h"

using namespace planestat;

namespace {

const double kNaN = std::numeric_limits<double>::quiet_NaN();

// How one plane is held.
enum class Order {
  ColumnMajor,
  RowMajor,
  Interleaved,  // channel 1 of a row-major rows x cols x 3 image
  ChannelFirst, // plane 1 of a 3 x rows x cols image (C order)
  Reversed,     // column-major with both steps negative: data is the last pixel
  Broadcast,    // one column, repeated: a column step of 0
};

struct PlaneForm {
  PixelClass pixel_class;
  Order order;
};

// How the three planes share memory.
enum class Sharing {
  Separate,
  Aliased,          // planes 1 and 2 are plane 0's very view
  OneImage,         // the channels of one rows x cols x 3 image: plane p is channel p
  OneImageReversed, // plane p is channel 2 - p (BGR)
};

struct Layout {
  const char *name;
  PlaneForm planes[3];
  Sharing sharing;
};

const Layout kLayouts[] = {
    {"double row-major",
     {{PixelClass::Double, Order::RowMajor},
      {PixelClass::Double, Order::RowMajor},
      {PixelClass::Double, Order::RowMajor}},
     Sharing::Separate},
    {"uint8 interleaved",
     {{PixelClass::Uint8, Order::Interleaved},
      {PixelClass::Uint8, Order::Interleaved},
      {PixelClass::Uint8, Order::Interleaved}},
     Sharing::Separate},
    {"uint8 row-major",
     {{PixelClass::Uint8, Order::RowMajor},
      {PixelClass::Uint8, Order::RowMajor},
      {PixelClass::Uint8, Order::RowMajor}},
     Sharing::Separate},
    {"single column-major",
     {{PixelClass::Single, Order::ColumnMajor},
      {PixelClass::Single, Order::ColumnMajor},
      {PixelClass::Single, Order::ColumnMajor}},
     Sharing::Separate},
    {"uint16 interleaved",
     {{PixelClass::Uint16, Order::Interleaved},
      {PixelClass::Uint16, Order::Interleaved},
      {PixelClass::Uint16, Order::Interleaved}},
     Sharing::Separate},
    {"int16 channel-first",
     {{PixelClass::Int16, Order::ChannelFirst},
      {PixelClass::Int16, Order::ChannelFirst},
      {PixelClass::Int16, Order::ChannelFirst}},
     Sharing::Separate},
    {"reversed",
     {{PixelClass::Double, Order::Reversed},
      {PixelClass::Uint8, Order::Reversed},
      {PixelClass::Single, Order::Reversed}},
     Sharing::Separate},
    {"broadcast",
     {{PixelClass::Double, Order::Broadcast},
      {PixelClass::Uint8, Order::Broadcast},
      {PixelClass::Uint16, Order::Broadcast}},
     Sharing::Separate},
    {"mixed",
     {{PixelClass::Single, Order::RowMajor},
      {PixelClass::Uint8, Order::ColumnMajor},
      {PixelClass::Int16, Order::Interleaved}},
     Sharing::Separate},
    {"aliased double row-major",
     {{PixelClass::Double, Order::RowMajor},
      {PixelClass::Double, Order::RowMajor},
      {PixelClass::Double, Order::RowMajor}},
     Sharing::Aliased},
    {"aliased uint8 interleaved",
     {{PixelClass::Uint8, Order::Interleaved},
      {PixelClass::Uint8, Order::Interleaved},
      {PixelClass::Uint8, Order::Interleaved}},
     Sharing::Aliased},
    {"uint8 channels of one image",
     {{PixelClass::Uint8, Order::Interleaved},
      {PixelClass::Uint8, Order::Interleaved},
      {PixelClass::Uint8, Order::Interleaved}},
     Sharing::OneImage},
    {"uint8 channels of one BGR image",
     {{PixelClass::Uint8, Order::Interleaved},
      {PixelClass::Uint8, Order::Interleaved},
      {PixelClass::Uint8, Order::Interleaved}},
     Sharing::OneImageReversed},
    {"single channels of one image",
     {{PixelClass::Single, Order::Interleaved},
      {PixelClass::Single, Order::Interleaved},
      {PixelClass::Single, Order::Interleaved}},
     Sharing::OneImage},
};

// Values the other slots of a shared buffer hold: no bin, or a wrong one, so
// that reading the wrong pixel shows.
double foreign_value(PixelClass pixel_class) {
  switch (pixel_class) {
  case PixelClass::Uint8:
    return 251;
  case PixelClass::Uint16:
    return 65535;
  case PixelClass::Int16:
    return -7;
  default:
    return kNaN;
  }
}

template <typename T> void store(std::vector<unsigned char> *buffer, int64_t index, double value) {
  const T typed = static_cast<T>(value);
  std::memcpy(buffer->data() + index * static_cast<int64_t>(sizeof(T)), &typed, sizeof(T));
}

void store_value(PixelClass pixel_class, std::vector<unsigned char> *buffer, int64_t index,
                 double value) {
  switch (pixel_class) {
  case PixelClass::Double:
    return store<double>(buffer, index, value);
  case PixelClass::Single:
    return store<float>(buffer, index, value);
  case PixelClass::Uint8:
    return store<uint8_t>(buffer, index, value);
  case PixelClass::Uint16:
    return store<uint16_t>(buffer, index, value);
  case PixelClass::Int16:
    return store<int16_t>(buffer, index, value);
  }
}

// One plane held as a form says, and the values it holds as column-major
// doubles (a broadcast plane repeats its first column).
struct HeldPlane {
  std::vector<unsigned char> buffer;
  Plane plane;
  std::vector<double> values;
};

HeldPlane hold(const PlaneForm &form, const std::vector<double> &values, int64_t rows,
               int64_t cols) {
  HeldPlane held;
  held.values = values;
  const int64_t size = pixel_bytes(form.pixel_class);
  int64_t elements = rows * cols, first = 0, row_step = 1, col_step = rows;
  switch (form.order) {
  case Order::ColumnMajor:
    break;
  case Order::RowMajor:
    row_step = cols, col_step = 1;
    break;
  case Order::Interleaved:
    elements = 3 * rows * cols, first = 1, row_step = 3 * cols, col_step = 3;
    break;
  case Order::ChannelFirst:
    elements = 3 * rows * cols, first = rows * cols, row_step = cols, col_step = 1;
    break;
  case Order::Reversed:
    first = rows * cols - 1, row_step = -1, col_step = -rows;
    break;
  case Order::Broadcast:
    elements = rows, col_step = 0;
    for (int64_t c = 1; c < cols; ++c)
      for (int64_t r = 0; r < rows; ++r)
        held.values[r + c * rows] = values[r];
    break;
  }
  held.buffer.resize(static_cast<size_t>(elements * size));
  for (int64_t i = 0; i < elements; ++i)
    store_value(form.pixel_class, &held.buffer, i, foreign_value(form.pixel_class));
  for (int64_t c = 0; c < (form.order == Order::Broadcast ? 1 : cols); ++c)
    for (int64_t r = 0; r < rows; ++r)
      store_value(form.pixel_class, &held.buffer, first + r * row_step + c * col_step,
                  values[r + c * rows]);
  held.plane = {held.buffer.data() + first * size, form.pixel_class, row_step, col_step};
  return held;
}

// Grey levels with texture and flat patches; halves and quarters where the
// class holds fractions.
std::vector<double> grey_levels(int64_t rows, int64_t cols, PixelClass pixel_class, uint32_t seed) {
  std::mt19937 random(seed);
  std::uniform_int_distribution<int> noise(0, 40), coin(0, 3);
  const bool fractions = pixel_class == PixelClass::Double || pixel_class == PixelClass::Single;
  std::vector<double> values(static_cast<size_t>(rows * cols));
  for (int64_t c = 0; c < cols; ++c)
    for (int64_t r = 0; r < rows; ++r) {
      double v = (r / 9 + c / 7) % 3 == 0 ? 120.0 : static_cast<double>((r * 5 + c * 3) % 200);
      v += noise(random);
      if (fractions && coin(random) == 0)
        v += 0.25 * coin(random);
      values[static_cast<size_t>(r + c * rows)] = v;
    }
  return values;
}

struct Held {
  HeldPlane planes[3];
  Plane views[3];
};

// The channels of one interleaved image of the first plane's class.
void hold_one_image(const Layout &layout, int64_t rows, int64_t cols, uint32_t seed, Held *held) {
  const PixelClass pixel_class = layout.planes[0].pixel_class;
  const int64_t size = pixel_bytes(pixel_class);
  std::vector<unsigned char> &buffer = held->planes[0].buffer;
  buffer.resize(static_cast<size_t>(3 * rows * cols * size));
  for (int p = 0; p < 3; ++p) {
    const int channel = layout.sharing == Sharing::OneImage ? p : 2 - p;
    held->planes[p].values = grey_levels(rows, cols, pixel_class, seed + p);
    for (int64_t c = 0; c < cols; ++c)
      for (int64_t r = 0; r < rows; ++r)
        store_value(pixel_class, &buffer, (r * cols + c) * 3 + channel,
                    held->planes[p].values[r + c * rows]);
    held->views[p] = {buffer.data() + channel * size, pixel_class, 3 * cols, 3};
  }
}

Held hold_layout(const Layout &layout, int64_t rows, int64_t cols, uint32_t seed) {
  Held held;
  if (layout.sharing == Sharing::OneImage || layout.sharing == Sharing::OneImageReversed) {
    hold_one_image(layout, rows, cols, seed, &held);
    return held;
  }
  const bool aliased = layout.sharing == Sharing::Aliased;
  for (int p = 0; p < 3; ++p) {
    const PlaneForm &form = layout.planes[aliased ? 0 : p];
    const std::vector<double> values = grey_levels(rows, cols, form.pixel_class, seed + p);
    if (aliased && p > 0)
      held.planes[p].values = held.planes[0].values;
    else
      held.planes[p] = hold(form, values, rows, cols);
    held.views[p] = held.planes[aliased ? 0 : p].plane;
  }
  return held;
}

bool same_bits(const std::vector<double> &a, const std::vector<double> &b) {
  return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0;
}

std::string describe(const BadPixel &bad) {
  return "plane " + std::to_string(bad.plane) + " (" + std::to_string(bad.row) + ", " +
         std::to_string(bad.col) + ") " + std::to_string(bad.value);
}

struct MapKind {
  const char *name;
  CallWorker worker;
};
const MapKind kMaps[] = {{"anchorfield", build_anchor_map},
                         {"vigorfield", build_vigor_map},
                         {"vigorsheet", build_vigor_score_map}};

struct ClassifierKind {
  const char *name;
  CallWorker worker;
  int radius;
};
const ClassifierKind kClassifiers[] = {
    {"stillcull", flag_points_by_fit, kFitWindowRadius},
    {"moodcull", flag_points_by_similarity, kSimilarityWindowRadius}};

struct MapResult {
  std::vector<double> map;
  BadPixel bad;
};

MapResult map_of(const MapKind &kind, const Plane (&planes)[3], int64_t rows, int64_t cols,
                 double threshold, const Execution &execution) {
  CallArguments input;
  for (int p = 0; p < 3; ++p)
    input.planes[p] = planes[p];
  input.rows = rows;
  input.cols = cols;
  input.weights = {1.0, 0.5, 2.0};
  input.threshold = threshold;
  MapResult result{std::vector<double>(static_cast<size_t>(rows * cols), -99.0), {}};
  result.bad = kind.worker(input, result.map.data(), execution);
  return result;
}

// The planes' values as column-major double planes.
struct Reference {
  explicit Reference(const Held &held) {
    for (int p = 0; p < 3; ++p)
      planes[p] = double_plane(held.planes[p].values.data());
  }
  Plane planes[3];
};

void expect_same(const MapResult &expected, const MapResult &got, const std::string &what) {
  EXPECT_EQ(describe(expected.bad), describe(got.bad)) << what;
  if (!expected.bad.found()) {
    EXPECT_TRUE(same_bits(expected.map, got.map)) << what;
  }
}

const Execution kExecutions[] = {{Path::Fast, 1}, {Path::Fast, 3}, {Path::Literal, 2}};

class PlaneLayoutsOnTarget : public hwy::TestWithParamTarget {};
HWY_TARGET_INSTANTIATE_TEST_SUITE_P(PlaneLayoutsOnTarget);

TEST_P(PlaneLayoutsOnTarget, MapsGiveTheBitsOfColumnMajorDoubles) {
  const int64_t rows = 47, cols = 58;
  for (const Layout &layout : kLayouts) {
    const Held held = hold_layout(layout, rows, cols, 11);
    const Reference reference(held);
    for (const MapKind &kind : kMaps)
      for (const double threshold : {0.3, 0.8}) {
        const MapResult expected =
            map_of(kind, reference.planes, rows, cols, threshold, {Path::Literal, 1});
        ASSERT_FALSE(expected.bad.found());
        for (const Execution &execution : kExecutions)
          expect_same(expected, map_of(kind, held.views, rows, cols, threshold, execution),
                      std::string(kind.name) + ", " + layout.name + ", " +
                          std::to_string(execution.threads) + " threads");
      }
  }
}

// Points in no order: the first half where every classifier's window fits,
// the rest anywhere from outside the plane to its edges.
std::vector<double> point_list(int64_t count, int64_t rows, int64_t cols, uint32_t seed) {
  std::mt19937 random(seed);
  const double margin = kFitWindowRadius + 1;
  std::uniform_real_distribution<double> x_in(margin, static_cast<double>(cols) - margin);
  std::uniform_real_distribution<double> y_in(margin, static_cast<double>(rows) - margin);
  std::uniform_real_distribution<double> x(-5.0, static_cast<double>(cols) + 5.0);
  std::uniform_real_distribution<double> y(-5.0, static_cast<double>(rows) + 5.0);
  std::vector<double> list(static_cast<size_t>(2 * count));
  for (int64_t i = 0; i < count; ++i) {
    const bool inside = 2 * i < count;
    list[static_cast<size_t>(i)] = inside ? x_in(random) : x(random);
    list[static_cast<size_t>(count + i)] = inside ? y_in(random) : y(random);
  }
  return list;
}

MapResult flags_of(const ClassifierKind &kind, const std::vector<double> &list,
                   const Plane (&planes)[3], int64_t rows, int64_t cols, double threshold,
                   const Execution &execution) {
  CallArguments input;
  input.points[0] = {list.data(), static_cast<int64_t>(list.size() / 2)};
  for (int p = 0; p < 3; ++p)
    input.planes[p] = planes[p];
  input.rows = rows;
  input.cols = cols;
  input.weights = {1.0, 0.5, 2.0};
  input.threshold = threshold;
  MapResult result{std::vector<double>(list.size() / 2, -99.0), {}};
  result.bad = kind.worker(input, result.map.data(), execution);
  return result;
}

// Doubles in order as integers: a < b exactly when key(a) < key(b).
int64_t key(double value) {
  int64_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  return bits < 0 ? -(bits & std::numeric_limits<int64_t>::max()) : bits;
}
double from_key(int64_t k) {
  const int64_t bits = k < 0 ? (-k) | std::numeric_limits<int64_t>::min() : k;
  double value;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

// Two adjacent thresholds between which point i's flag changes: at them a
// flag tells its window's score (moodcull) or fit distance (stillcull) to the
// last bit, as no other threshold lies between. A flag that never changes
// (a NaN score) gives the ends of the doubles.
std::pair<double, double> thresholds_about(const std::function<double(double)> &flag_at) {
  int64_t low = key(-std::numeric_limits<double>::infinity());
  int64_t high = key(std::numeric_limits<double>::infinity());
  const double at_low = flag_at(from_key(low));
  // The keys span more than int64_t holds: their distance is taken unsigned.
  const auto distance = [](int64_t from, int64_t to) {
    return static_cast<uint64_t>(to) - static_cast<uint64_t>(from);
  };
  while (distance(low, high) > 1) {
    const int64_t middle = low + static_cast<int64_t>(distance(low, high) / 2);
    (flag_at(from_key(middle)) == at_low ? low : high) = middle;
  }
  return {from_key(low), from_key(high)};
}

// Few points read the planes window by window; many bin them first. Flags
// are compared at thresholds that pin some windows' scores to the last bit.
TEST_P(PlaneLayoutsOnTarget, ClassifiersGiveTheScoresOfColumnMajorDoubles) {
  const int64_t rows = 96, cols = 105;
  for (const Layout &layout : kLayouts) {
    const Held held = hold_layout(layout, rows, cols, 23);
    const Reference reference(held);
    for (const ClassifierKind &kind : kClassifiers)
      for (const int64_t count : {6, 60}) {
        const std::vector<double> list = point_list(count, rows, cols, 5 + count);
        int pinned = 0;
        for (int64_t i = 0; i < count && pinned < 3; ++i) {
          const double x = list[static_cast<size_t>(i)];
          const double y = list[static_cast<size_t>(count + i)];
          if (x < kind.radius || y < kind.radius || x >= cols - kind.radius ||
              y >= rows - kind.radius)
            continue; // no window: always 2
          ++pinned;
          const auto about = thresholds_about([&](double threshold) {
            return flags_of(kind, list, reference.planes, rows, cols, threshold, {Path::Fast, 1})
                .map[static_cast<size_t>(i)];
          });
          for (const double threshold : {about.first, about.second}) {
            const MapResult expected =
                flags_of(kind, list, reference.planes, rows, cols, threshold, {Path::Literal, 1});
            ASSERT_FALSE(expected.bad.found());
            for (const Execution &execution : kExecutions)
              expect_same(expected,
                          flags_of(kind, list, held.views, rows, cols, threshold, execution),
                          std::string(kind.name) + ", " + layout.name + ", " +
                              std::to_string(count) + " points, point " + std::to_string(i) + ", " +
                              std::to_string(execution.threads) + " threads");
          }
        }
        EXPECT_GT(pinned, 0) << kind.name << ", " << layout.name;
      }
  }
}

// A value without a bin, held in each class that can hold one, at two places:
// the first the checks meet is reported, in the caller's row and column.
TEST_P(PlaneLayoutsOnTarget, FirstPixelWithoutABinIsReportedWhereTheCallerHasIt) {
  struct BadCase {
    PixelClass pixel_class;
    Order order;
    double value;
  };
  const BadCase cases[] = {
      {PixelClass::Uint16, Order::Interleaved, 256},   {PixelClass::Uint16, Order::RowMajor, 65535},
      {PixelClass::Int16, Order::Reversed, -1},        {PixelClass::Single, Order::RowMajor, 256},
      {PixelClass::Single, Order::ChannelFirst, kNaN}, {PixelClass::Double, Order::Interleaved, -1},
  };
  const int64_t rows = 64, cols = 75;
  for (const BadCase &c : cases)
    for (int plane = 0; plane < 3; ++plane) {
      const Layout layout{
          "bad",
          {{c.pixel_class, c.order}, {c.pixel_class, c.order}, {c.pixel_class, c.order}},
          Sharing::Separate};
      Held held = hold_layout(layout, rows, cols, 31);
      // Two bad pixels: (40, 30) comes first column by column; (20, 33) first row by row.
      for (const auto &at : {std::pair<int64_t, int64_t>{40, 30}, {20, 33}}) {
        held.planes[plane].values[static_cast<size_t>(at.first + at.second * rows)] = c.value;
        held.planes[plane] = hold(layout.planes[plane], held.planes[plane].values, rows, cols);
      }
      for (int p = 0; p < 3; ++p)
        held.views[p] = held.planes[p].plane;
      const Reference reference(held);
      const std::string what =
          std::string("plane ") + std::to_string(plane) + ", value " + std::to_string(c.value);
      for (const MapKind &kind : kMaps) {
        const MapResult expected =
            map_of(kind, reference.planes, rows, cols, 0.5, {Path::Literal, 1});
        ASSERT_TRUE(expected.bad.found()) << what;
        EXPECT_EQ(expected.bad.row, 40) << what;
        for (const Execution &execution : kExecutions)
          expect_same(expected, map_of(kind, held.views, rows, cols, 0.5, execution),
                      std::string(kind.name) + ", " + what);
      }
      // A point whose window holds both, and points around it that read neither.
      const std::vector<double> list = {5, 31, 25, 60, 6, 31, 40, 20};
      for (const ClassifierKind &kind : kClassifiers) {
        if (kind.radius == kFitWindowRadius && plane != 2)
          continue; // stillcull reads plane 2 only
        const MapResult expected =
            flags_of(kind, list, reference.planes, rows, cols, 0.5, {Path::Literal, 1});
        ASSERT_TRUE(expected.bad.found()) << kind.name << ", " << what;
        for (const Execution &execution : kExecutions)
          expect_same(expected, flags_of(kind, list, held.views, rows, cols, 0.5, execution),
                      std::string(kind.name) + ", " + what);
      }
    }
}

} // namespace
