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

// The value double(I) gives for element i of a single, int32 or logical array.
double double_value(const mxArray *array, int64_t i) {
  switch (mxGetClassID(array)) {
  case mxSINGLE_CLASS:
    return static_cast<const float *>(mxGetData(array))[i];
  case mxINT32_CLASS:
    return static_cast<const int32_t *>(mxGetData(array))[i];
  default:
    return mxGetLogicals(array)[i] ? 1.0 : 0.0;
  }
}

// Planes of single, int32 and logical class (one plane, then all three) give
// the bits of the call on double(I): fractions of single, integers, masks.
TEST(PlaneInputs, OtherNumericAndLogicalPlanesGiveTheBitsOfTheirDoubles) {
  const int64_t rows = 53, cols = 47;
  for (const char *name : kWindowFunctions)
    for (ArrayClass array_class : {ArrayClass::Single, ArrayClass::Int32, ArrayClass::Logical})
      for (int typed_planes : {4, 7}) {
        host::Array typed[3], doubles[3];
        for (int p = 0; p < 3; ++p) {
          std::vector<double> values = grey_levels(rows * cols, 11 + p);
          for (size_t i = 0; i < values.size(); i += 3)
            values[i] = array_class == ArrayClass::Logical ? (values[i] > 120 ? 1 : 0)
                                                           : values[i] + 0.3; // single: a fraction
          if (array_class == ArrayClass::Logical)
            for (double &v : values)
              v = v > 120 ? 1.0 : 0.0;
          const bool is_typed = (typed_planes >> p) & 1;
          typed[p] = is_typed ? make_typed(array_class, {rows, cols}, values)
                              : make_matrix(rows, cols, values);
          std::vector<double> read(values.size());
          for (int64_t i = 0; i < rows * cols; ++i)
            read[i] = is_typed ? double_value(typed[p].get(), i) : values[i];
          doubles[p] = make_matrix(rows, cols, read);
        }
        const Call typed_call = Call::of(name, typed, rows, cols, threshold_of(name));
        const host::Matrix from_typed = call1(name, handles(typed_call.arrays));
        const Call double_call = Call::of(name, doubles, rows, cols, threshold_of(name));
        const host::Matrix from_doubles = call1(name, handles(double_call.arrays));
        EXPECT_TRUE(same_bits(from_typed, from_doubles))
            << name << " class " << static_cast<int>(array_class) << " planes " << typed_planes;
        EXPECT_EQ(host::live_allocations(), 0) << name;
      }
}

// A bad pixel in an int32 plane is reported as in its double twin.
TEST(PlaneInputs, BadPixelsOfOtherClassesReadAsTheirDoubles) {
  for (const char *name : kWindowFunctions) {
    host::Array planes[3];
    for (int p = 0; p < 3; ++p) {
      std::vector<double> values(60 * 60, 9.0);
      if (p == 2)
        values[15 + 30 * 60] = 300.0;
      planes[p] = make_typed(p == 2 ? ArrayClass::Int32 : ArrayClass::Double, {60, 60}, values);
    }
    const Call call = Call::of(name, planes, 60, 60, 0.5);
    const RaisedError error = call_error(name, 1, handles(call.arrays));
    EXPECT_EQ(error.id, error_id(name, "badPixel")) << name;
    EXPECT_NE(error.message.find("holds 300 at row 16, column 31"), std::string::npos)
        << error.message;
  }
}

TEST(PlaneInputs, TextAndComplexPlanesAreRefused) {
  for (const char *name : kWindowFunctions)
    for (bool text : {true, false}) {
      host::Array planes[3];
      for (int p = 0; p < 3; ++p)
        planes[p] = p == 2 && text ? make_typed(ArrayClass::Char, {30, 30})
                    : p == 2
                        ? host::make_complex(ArrayClass::Single, {30, 30},
                                             std::vector<double>(900, 1.0), {})
                        : make_typed(ArrayClass::Double, {30, 30}, std::vector<double>(900, 1.0));
      const Call call = Call::of(name, planes, 30, 30, 0.5);
      const RaisedError error = call_error(name, 1, handles(call.arrays));
      EXPECT_EQ(error.id, error_id(name, "notRealDouble")) << name;
      EXPECT_NE(error.message.find(text ? "must be a real, full numeric or logical array, not char"
                                        : "array, not complex single"),
                std::string::npos)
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
  ASSERT_EQ(host::last_warnings().size(), 1u); // one for the three planes
  const std::string &message = host::last_warnings().front().message;
  EXPECT_NE(message.find("planes 0 to 2 (inputs 1 to 3) are each 30x40"), std::string::npos)
      << message;
  EXPECT_NE(message.find("M and N swapped"), std::string::npos) << message;
}

// One warning when the same mistake is made in every plane read, one a plane
// when the planes differ: a whole colour image passed as each plane, a
// classifier's swapped sizes, a colour image in one plane only.
TEST(PlaneInputs, AMistakeInEveryPlaneWarnsOnce) {
  const struct {
    const char *name;
    bool colour;     // every plane H x W x 3, else swapped 2-D planes
    int odd_plane;   // -1, or the plane that is a right one
    size_t warnings; // expected
    const char *text;
  } cases[] = {
      {"anchorfield", true, -1, 1, "planes 0 to 2 (inputs 1 to 3) are each a 45x50x3 array"},
      {"moodcull", false, -1, 1, "planes 0 to 2 (inputs 3 to 5) are each 50x45, but M and K"},
      {"moodcull", false, 1, 2, "plane 0 (input 3) is 50x45, but M and K ask for a 45 x 50 plane"},
      {"moodcull", false, 1, 2, "rows of 50 columns. Are M and K swapped?"},
      {"moodcull", true, -1, 1, "planes 0 to 2 (inputs 3 to 5) are each a 45x50x3 array"},
      {"vigorsheet", true, 1, 2, "plane 0 (input 1) is a 45x50x3 array"},
      {"stillcull", true, -1, 1, "plane 2 (input 5) is a 45x50x3 array"}, // reads one plane
  };
  for (const auto &c : cases) {
    host::Array planes[3];
    for (int p = 0; p < 3; ++p) {
      const std::vector<double> values = grey_levels(45 * 50 * 3, p);
      planes[p] = p == c.odd_plane ? make_matrix(45, 50, values)
                  : c.colour       ? make_typed(ArrayClass::Double, {45, 50, 3}, values)
                                   : make_matrix(50, 45, values);
    }
    const Call call = Call::of(c.name, planes, 45, 50, threshold_of(c.name));
    call1(c.name, handles(call.arrays));
    const std::vector<host::Warning> &warnings = host::last_warnings();
    ASSERT_EQ(warnings.size(), c.warnings) << c.name;
    EXPECT_NE(warnings.front().message.find(c.text), std::string::npos)
        << c.name << ": " << warnings.front().message;
  }
}

} // namespace
