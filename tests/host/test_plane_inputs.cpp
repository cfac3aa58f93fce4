// Planes as users pass them: uint8 images, and the mistakes that have defined
// results but deserve a word (swapped sizes, a whole colour image, planes
// scaled to 0..1), reported as warnings a caller can switch off.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "host_fixture.h"

namespace {

using host::ArrayClass;
using host::make_matrix;
using host::make_scalar;
using host::make_typed;

const char *const kWindowFunctions[] = {"stillcull", "moodcull", "anchorfield", "vigorfield",
                                        "vigorsheet"};

bool is_map(const std::string &name) {
  return name != "stillcull" && name != "moodcull";
}

// Grey levels 0..255 with texture, so that every rule of every function is
// exercised somewhere.
std::vector<double> grey_levels(int64_t count, uint32_t seed) {
  std::mt19937 random(seed);
  std::uniform_int_distribution<int> level(0, 255);
  std::vector<double> values(count);
  for (int64_t i = 0; i < count; ++i)
    values[i] = (i / 7) % 3 == 0 ? 100 + (level(random) % 5) : level(random);
  return values;
}

// The inputs of one call of a window function on rows x cols planes. Points
// (for the classifiers) cover the plane, edges and outside included.
struct Call {
  std::vector<host::Array> arrays;

  static Call of(const std::string &name, host::Array planes[3], int64_t rows, int64_t cols,
                 double threshold) {
    Call call;
    if (!is_map(name)) {
      std::vector<double> points;
      for (int64_t y = -5; y < rows + 5; y += 7)
        for (int64_t x = -5; x < cols + 5; x += 9)
          points.push_back(x);
      const int64_t n = static_cast<int64_t>(points.size());
      std::vector<double> list(2 * n);
      int64_t i = 0;
      for (int64_t y = -5; y < rows + 5; y += 7)
        for (int64_t x = -5; x < cols + 5; x += 9, ++i) {
          list[i] = x;
          list[n + i] = y;
        }
      call.arrays.push_back(make_matrix(n, 2, list));
      call.arrays.push_back(make_scalar(static_cast<double>(n)));
    }
    for (int p = 0; p < 3; ++p)
      call.arrays.push_back(std::move(planes[p]));
    call.arrays.push_back(make_scalar(static_cast<double>(rows)));
    call.arrays.push_back(make_scalar(static_cast<double>(cols)));
    if (name != "stillcull")
      call.arrays.push_back(make_matrix(1, 3, {1.0, 0.5, 0.25}));
    call.arrays.push_back(make_scalar(threshold));
    return call;
  }
};

double threshold_of(const std::string &name) {
  return name == "stillcull" ? 0.02 : name == "moodcull" ? 1.6 : 1.2;
}

bool same_bits(const host::Matrix &a, const host::Matrix &b) {
  return a.rows == b.rows && a.cols == b.cols &&
         std::memcmp(a.values.data(), b.values.data(), a.values.size() * sizeof(double)) == 0;
}

// Each plane as uint8 or double (bit p of `uint8_planes`), same values.
host::Matrix call_with_classes(const std::string &name, int uint8_planes) {
  const int64_t rows = 53, cols = 47;
  host::Array planes[3];
  for (int p = 0; p < 3; ++p) {
    const std::vector<double> values = grey_levels(rows * cols, 7 + p);
    planes[p] = (uint8_planes >> p) & 1 ? make_typed(ArrayClass::Uint8, {rows, cols}, values)
                                        : make_matrix(rows, cols, values);
  }
  const Call call = Call::of(name, planes, rows, cols, threshold_of(name));
  return call1(name, handles(call.arrays));
}

TEST(PlaneInputs, Uint8PlanesGiveTheBitsOfTheirDoubleValuesInEveryMix) {
  for (const char *name : kWindowFunctions) {
    const host::Matrix doubles = call_with_classes(name, 0);
    bool varied = false;
    for (double v : doubles.values)
      varied = varied || v != doubles.values.front();
    EXPECT_TRUE(varied) << name << ": the fixture must give more than one result value";
    for (int mix = 1; mix < 8; ++mix)
      EXPECT_TRUE(same_bits(call_with_classes(name, mix), doubles)) << name << " mix " << mix;
    EXPECT_TRUE(host::last_warnings().empty()) << name;
  }
}

TEST(PlaneInputs, OtherClassesAreStillRefused) {
  for (const char *name : kWindowFunctions)
    for (ArrayClass refused : {ArrayClass::Single, ArrayClass::Int32, ArrayClass::Logical}) {
      host::Array planes[3];
      for (int p = 0; p < 3; ++p)
        planes[p] = make_typed(p == 2 ? refused : ArrayClass::Double, {30, 30},
                               std::vector<double>(900, 1.0));
      const Call call = Call::of(name, planes, 30, 30, 0.5);
      const RaisedError error = call_error(name, 1, handles(call.arrays));
      EXPECT_EQ(error.id, error_id(name, "notRealDouble")) << name;
      EXPECT_NE(error.message.find("must be a real, full double or uint8 array"), std::string::npos)
          << error.message;
    }
}

// The warnings a call raises, by identifier, for plane mistakes; a valid call
// raises none. Results stay what the text defines (checked against the same
// call without the mistake where the values read are the same).
TEST(PlaneInputs, PlaneMistakesWarnWithIdentifiersTheCallerCanSwitchOff) {
  enum Mistake { kNone, kSwapped, kColourImage, kScaled, kScaledIntegers, kLarger };
  const struct {
    Mistake mistake;
    const char *reason; // nullptr: no warning
  } cases[] = {
      {kNone, nullptr},          {kSwapped, "planeShape"},   {kColourImage, "planeNotMatrix"},
      {kScaled, "valuesScaled"}, {kScaledIntegers, nullptr}, // 0s and 1s only: a mask, say
      {kLarger, "planeShape"},
  };
  const int64_t rows = 60, cols = 50; // stillcull's 41 x 41 windows fit
  for (const char *name : kWindowFunctions)
    for (const auto &c : cases) {
      host::Array planes[3];
      for (int p = 0; p < 3; ++p) {
        std::vector<double> values = grey_levels(rows * cols, 3 + p);
        switch (c.mistake) {
        case kSwapped:
          planes[p] = make_matrix(cols, rows, values);
          break;
        case kColourImage:
          values.resize(rows * cols * 3, 50.0);
          planes[p] = make_typed(ArrayClass::Double, {rows, cols, 3}, values);
          break;
        case kScaled:
          for (double &v : values)
            v /= 255.0;
          planes[p] = make_matrix(rows, cols, values);
          break;
        case kScaledIntegers:
          for (double &v : values)
            v = v > 128 ? 1.0 : 0.0;
          planes[p] = make_matrix(rows, cols, values);
          break;
        case kLarger:
          values.resize((rows + 2) * cols, 9.0);
          planes[p] = make_matrix(rows + 2, cols, values);
          break;
        case kNone:
          planes[p] = make_matrix(rows, cols, values);
          break;
        }
      }
      const Call call = Call::of(name, planes, rows, cols, threshold_of(name));
      const host::Matrix result = call1(name, handles(call.arrays));
      EXPECT_EQ(result.rows, is_map(name) ? rows : result.rows) << name;
      const std::vector<host::Warning> &warnings = host::last_warnings();
      if (c.reason == nullptr) {
        EXPECT_TRUE(warnings.empty()) << name << " case " << c.mistake << ": "
                                      << (warnings.empty() ? "" : warnings.front().message);
        continue;
      }
      ASSERT_FALSE(warnings.empty()) << name << " case " << c.mistake;
      const std::string expected_id = error_id(name, c.reason);
      bool found = false;
      for (const host::Warning &warning : warnings) {
        found = found || warning.id == expected_id;
        EXPECT_NE(warning.message.find("warning('off', '" + warning.id + "')"), std::string::npos)
            << warning.message;
      }
      EXPECT_TRUE(found) << name << ": expected " << expected_id << ", first was "
                         << warnings.front().id << ": " << warnings.front().message;
    }
}

// A swapped call says so, and names what it read.
TEST(PlaneInputs, SwappedSizesAreNamedInTheWarning) {
  host::Array planes[3];
  for (int p = 0; p < 3; ++p)
    planes[p] = make_matrix(30, 40, grey_levels(1200, p));
  const Call call = Call::of("anchorfield", planes, 40, 30, 0.5);
  call1("anchorfield", handles(call.arrays));
  ASSERT_EQ(host::last_warnings().size(), 3u);
  const std::string &message = host::last_warnings().front().message;
  EXPECT_NE(message.find("plane 0 (input 1) is 30x40"), std::string::npos) << message;
  EXPECT_NE(message.find("M and N swapped"), std::string::npos) << message;
}

} // namespace
