// Our own host: every class keeps its data and shape as the real hosts give
// them, and a call that writes into an input, leaks or hands back an input is
// caught whatever else it does.
#include <cfloat>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>

#include "tests/host/host_fixture.h"
#include "tests/host/modules/host_probe.h"

namespace {

using host::ArrayClass;

const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

// The values an array holds, read through mxGetData as its own element type.
std::vector<double> stored_values(const mxArray *array) {
  // The element count is read once, and each element is read through the accessor that matches its
  // class.
  const size_t count = mxGetNumberOfElements(array);
  const void *data = mxGetData(array);
  std::vector<double> values;
  for (size_t i = 0; i < count; ++i) {
    switch (mxGetClassID(array)) {
    case mxDOUBLE_CLASS:
      values.push_back(static_cast<const double *>(data)[i]);
      break;
    case mxSINGLE_CLASS:
      values.push_back(static_cast<const float *>(data)[i]);
      break;
    case mxINT32_CLASS:
      values.push_back(static_cast<const int32_t *>(data)[i]);
      break;
    case mxUINT8_CLASS:
      values.push_back(static_cast<const uint8_t *>(data)[i]);
      break;
    case mxLOGICAL_CLASS:
      // Logical and char are read through their own typed accessors rather than mxGetData.
      values.push_back(mxGetLogicals(array)[i]);
      break;
    case mxCHAR_CLASS:
      // The unsigned cast makes char codes above 127 read as 128..255, matching the 300 -> 255
      // case below.
      values.push_back(static_cast<unsigned char>(mxGetChars(array)[i]));
      break;
    default:
      // An empty array never reaches this point, so an unreadable class fails only when it holds
      // elements.
      ADD_FAILURE() << "no values to read in a " << mxGetClassName(array);
      return values;
    }
  }
  return values;
}

// Bit-for-bit equality, so that -0 and NaN are told apart.
void expect_same_bits(const std::vector<double> &actual, const std::vector<double> &expected) {
  // ASSERT returns from this void helper, so a size mismatch skips the element loop.
  ASSERT_EQ(actual.size(), expected.size());
  for (size_t i = 0; i < actual.size(); ++i) {
    uint64_t a, e;
    // Comparing bit patterns separates -0 from 0 and matches NaN with NaN; comparing doubles would
    // do neither.
    std::memcpy(&a, &actual[i], 8);
    std::memcpy(&e, &expected[i], 8);
    EXPECT_EQ(a, e) << "element " << i << ": " << actual[i] << " != " << expected[i];
  }
}

struct ClassCase {
  ArrayClass array_class;
  mxClassID id;
  const char *name;
  size_t element_size;
  std::vector<double> given;
  std::vector<double> held; // as the class holds them, converted back to double
};

TEST(HostArrays, EveryClassHoldsItsValuesConvertedAsOctaveDoes) {
  // 0x1.fffp102 is just under half the float spacing at FLT_MAX (2^103), so round-to-nearest
  // yields FLT_MAX rather than Inf.
  const double just_below_overflow = static_cast<double>(FLT_MAX) + 0x1.fffp102;
  // int32 rounds halves away from zero, saturates and maps NaN to 0. uint8 and char round and
  // clamp to 0..255. Logical maps every nonzero value, -0.5 and Inf included, to 1, and -0 to 0.
  // Single sends 1e39 to Inf.
  const ClassCase cases[] = {
      {ArrayClass::Double,
       mxDOUBLE_CLASS,
       "double",
       8,
       {1.5, -0.0, kNaN, -kInf, 1e300, 3},
       {1.5, -0.0, kNaN, -kInf, 1e300, 3}},
      {ArrayClass::Single,
       mxSINGLE_CLASS,
       "single",
       4,
       {0.1, 1e39, -1e39, just_below_overflow, -0.0, 2},
       {static_cast<double>(0.1f), kInf, -kInf, FLT_MAX, -0.0, 2}},
      {ArrayClass::Int32,
       mxINT32_CLASS,
       "int32",
       4,
       {2.5, -2.5, 3e9, -3e9, kNaN, 7.49},
       {3, -3, 2147483647, -2147483648.0, 0, 7}},
      {ArrayClass::Uint8,
       mxUINT8_CLASS,
       "uint8",
       1,
       {255.5, -1, 0.5, 256, kNaN, 127.4},
       {255, 0, 1, 255, 0, 127}},
      {ArrayClass::Logical,
       mxLOGICAL_CLASS,
       "logical",
       1,
       {0, -0.0, 2, -0.5, kInf, 1},
       {0, 0, 1, 1, 1, 1}},
      {ArrayClass::Char,
       mxCHAR_CLASS,
       "char",
       1,
       {65, 97.6, 300, -4, 32, 0},
       {65, 98, 255, 0, 32, 0}},
  };
  for (const ClassCase &c : cases) {
    SCOPED_TRACE(c.name);
    // A 2 x 3 shape, so the six given values fill it exactly.
    const host::Array array = host::make_typed(c.array_class, {2, 3}, c.given);
    EXPECT_EQ(mxGetClassID(array.get()), c.id);
    EXPECT_STREQ(mxGetClassName(array.get()), c.name);
    EXPECT_EQ(mxGetElementSize(array.get()), c.element_size);
    EXPECT_EQ(mxIsDouble(array.get()), c.id == mxDOUBLE_CLASS);
    EXPECT_EQ(mxIsSingle(array.get()), c.id == mxSINGLE_CLASS);
    EXPECT_EQ(mxIsInt32(array.get()), c.id == mxINT32_CLASS);
    EXPECT_EQ(mxIsUint8(array.get()), c.id == mxUINT8_CLASS);
    EXPECT_EQ(mxIsLogical(array.get()), c.id == mxLOGICAL_CLASS);
    EXPECT_EQ(mxIsChar(array.get()), c.id == mxCHAR_CLASS);
    // Logical and char count as non-numeric; every other class listed here is numeric.
    EXPECT_EQ(mxIsNumeric(array.get()), c.id != mxLOGICAL_CLASS && c.id != mxCHAR_CLASS);
    EXPECT_FALSE(mxIsCell(array.get()) || mxIsStruct(array.get()) || mxIsComplex(array.get()) ||
                 mxIsSparse(array.get()));
    expect_same_bits(stored_values(array.get()), c.held);
  }
}

TEST(HostArrays, ValuesArePaddedWithZerosOrCutToTheElements) {
  // Two values for four elements, so the last two are zero.
  const host::Array plane = host::make_uint8(2, 2, {9, 200});
  expect_same_bits(stored_values(plane.get()), {9, 200, 0, 0});
  // Three values for two elements, so the extra one is dropped.
  const host::Array cut = host::make_typed(ArrayClass::Int32, {1, 2}, {-1, -2, -3});
  expect_same_bits(stored_values(cut.get()), {-1, -2});
  const host::Array text = host::make_string("Az");
  // A string is a single row, one column per character.
  EXPECT_EQ(mxGetM(text.get()), 1u);
  EXPECT_EQ(mxGetN(text.get()), 2u);
  expect_same_bits(stored_values(text.get()), {'A', 'z'});
}

TEST(HostArrays, ScalarIsTheFirstElementConvertedToDouble) {
  const struct {
    const char *what;
    host::Array array;
    double scalar;
  } cases[] = {
      {"double", host::make_matrix(1, 2, {-0.25, 9}), -0.25},
      {"single", host::make_typed(ArrayClass::Single, {1, 1}, {0.1}), static_cast<double>(0.1f)},
      {"int32", host::make_typed(ArrayClass::Int32, {1, 1}, {-7.5}), -8},
      {"uint8", host::make_uint8(1, 1, {200}), 200},
      {"logical", host::make_typed(ArrayClass::Logical, {1, 1}, {5}), 1},
      {"char", host::make_string("A"), 65},
      {"complex", host::make_complex(ArrayClass::Double, {1, 1}, {2}, {3}), 2},
      {"sparse", host::make_sparse(ArrayClass::Double, 1, 1, {4}), 4},
      {"N-D uint8", host::make_typed(ArrayClass::Uint8, {1, 1, 3}, {17, 18, 19}), 17},
  };
  for (const auto &c : cases)
    EXPECT_EQ(mxGetScalar(c.array.get()), c.scalar) << c.what;
}

struct ShapeCase {
  std::vector<int64_t> given;
  std::vector<mwSize> dims; // as the host reports them
  size_t m, n, elements;
};

TEST(HostArrays, ShapesKeepEveryDimensionButTrailingOnes) {
  // Trailing 1s are dropped down to two dimensions, a single dimension gets a 1 appended, and an
  // inner 1 is kept. mxGetN is the product of every dimension after the first, for example 5 * 3 =
  // 15. A 2^40 x 0 shape is accepted because it holds no elements.
  const ShapeCase cases[] = {
      {{4, 5, 3}, {4, 5, 3}, 4, 15, 60},
      {{4, 5, 1, 1}, {4, 5}, 4, 5, 20},
      {{4, 1, 3, 1}, {4, 1, 3}, 4, 3, 12},
      {{7}, {7, 1}, 7, 1, 7},
      {{0, 3}, {0, 3}, 0, 3, 0},
      {{2, 0, 5}, {2, 0, 5}, 2, 0, 0},
      {{int64_t{1} << 40, 0}, {int64_t{1} << 40, 0}, size_t{1} << 40, 0, 0},
  };
  for (const ShapeCase &c : cases) {
    const host::Array array = host::make_typed(ArrayClass::Uint8, c.given);
    const mwSize ndims = mxGetNumberOfDimensions(array.get());
    EXPECT_EQ(
        std::vector<mwSize>(mxGetDimensions(array.get()), mxGetDimensions(array.get()) + ndims),
        c.dims);
    EXPECT_EQ(mxGetM(array.get()), c.m);
    EXPECT_EQ(mxGetN(array.get()), c.n);
    EXPECT_EQ(mxGetNumberOfElements(array.get()), c.elements);
    // There is no data pointer exactly when there are no elements.
    EXPECT_EQ(mxGetData(array.get()) == nullptr, c.elements == 0);
  }
}

TEST(HostArrays, ColorPlaneKeepsItsLayout) {
  std::vector<double> values(2 * 3 * 3);
  for (size_t i = 0; i < values.size(); ++i)
    values[i] = static_cast<double>(10 * i);
  const host::Array rgb = host::make_typed(ArrayClass::Uint8, {2, 3, 3}, values);
  const uint8_t *data = static_cast<const uint8_t *>(mxGetData(rgb.get()));
  // The index is 1 + 2 * 2 + 2 * 6 = 17, and the value there is 10 * 17 = 170.
  EXPECT_EQ(data[1 + 2 * 2 + 2 * 6], 170); // row 1, column 2, channel 2, column-major
}

TEST(HostArrays, ComplexHoldsBothParts) {
  // The imaginary part is given 2 values for 4 elements, so it is padded with zeros, and its -0 is
  // kept.
  const host::Array z = host::make_complex(ArrayClass::Double, {2, 2}, {1, 2, 3, 4}, {5, -0.0});
  ASSERT_TRUE(mxIsComplex(z.get()));
  expect_same_bits({mxGetPr(z.get()), mxGetPr(z.get()) + 4}, {1, 2, 3, 4});
  expect_same_bits({mxGetPi(z.get()), mxGetPi(z.get()) + 4}, {5, -0.0, 0, 0});
  const host::Array real = host::make_matrix(2, 2, {1, 2, 3, 4});
  EXPECT_EQ(mxGetPi(real.get()), nullptr);

  const host::Array single = host::make_complex(ArrayClass::Single, {1, 2}, {1, 2}, {3, 4});
  EXPECT_TRUE(mxIsComplex(single.get()) && mxIsSingle(single.get()));
  // mxGetData on a complex single returns the real part as floats.
  expect_same_bits(stored_values(single.get()), {1, 2});
}

TEST(HostArrays, OnlyDoubleArraysHandOutDoublePointers) {
  const host::Array plane = host::make_uint8(2, 2, {1, 2, 3, 4});
  // The double accessors throw logic_error for any array that is not double, while the char and
  // logical accessors return null for the wrong class.
  EXPECT_THROW(mxGetPr(plane.get()), std::logic_error);
  const host::Array single = host::make_complex(ArrayClass::Single, {1, 2}, {1, 2}, {3, 4});
  EXPECT_THROW(mxGetPi(single.get()), std::logic_error);
  EXPECT_EQ(mxGetChars(plane.get()), nullptr);
  EXPECT_EQ(mxGetLogicals(plane.get()), nullptr);
}

TEST(HostArrays, SparseIsAFlagOnDoubleOrLogicalData) {
  const host::Array sparse = host::make_sparse(ArrayClass::Logical, 2, 2, {0, 3});
  EXPECT_TRUE(mxIsSparse(sparse.get()) && mxIsLogical(sparse.get()));
  // Values are padded to the full shape, and the nonzero 3 is stored as 1.
  expect_same_bits(stored_values(sparse.get()), {0, 1, 0, 0});
  // Only double and logical arrays can be sparse.
  EXPECT_THROW(host::make_sparse(ArrayClass::Uint8, 2, 2), std::invalid_argument);
}

TEST(HostArrays, CellAndStructAreOpaqueShapes) {
  const struct {
    ArrayClass array_class;
    mxClassID id;
    const char *name;
  } cases[] = {{ArrayClass::Cell, mxCELL_CLASS, "cell"},
               {ArrayClass::Struct, mxSTRUCT_CLASS, "struct"}};
  for (const auto &c : cases) {
    const host::Array array = host::make_typed(c.array_class, {2, 3});
    EXPECT_EQ(mxGetClassID(array.get()), c.id);
    EXPECT_STREQ(mxGetClassName(array.get()), c.name);
    EXPECT_EQ(mxIsCell(array.get()), c.id == mxCELL_CLASS);
    EXPECT_EQ(mxIsStruct(array.get()), c.id == mxSTRUCT_CLASS);
    EXPECT_FALSE(mxIsNumeric(array.get()) || mxIsDouble(array.get()));
    // Cell and struct arrays report their element count, but hold no data, read as scalar 0 and
    // refuse initial values.
    EXPECT_EQ(mxGetNumberOfElements(array.get()), 6u);
    EXPECT_EQ(mxGetData(array.get()), nullptr);
    EXPECT_EQ(mxGetScalar(array.get()), 0.0);
    EXPECT_THROW(host::make_typed(c.array_class, {1, 1}, {1}), std::invalid_argument);
  }
}

TEST(HostArrays, BuildersRefuseImpossibleArrays) {
  // Refused in order: a negative dimension; 2^80 elements; dimensions whose product overflows even
  // though a 0 makes the total empty; a 2^29-element double array; a NaN for a logical; a complex
  // char.
  const std::vector<std::function<void()>> refused = {
      [] {
        host::make_typed(ArrayClass::Double, {2, -1});
      },
      [] {
        host::make_typed(ArrayClass::Uint8, {int64_t{1} << 40, int64_t{1} << 40});
      },
      [] {
        host::make_typed(ArrayClass::Double, {0, int64_t{1} << 40, int64_t{1} << 40});
      },
      [] {
        host::make_typed(ArrayClass::Double, {int64_t{1} << 29, 1});
      },
      [] {
        host::make_typed(ArrayClass::Logical, {1, 1}, {kNaN});
      },
      [] {
        host::make_complex(ArrayClass::Char, {1, 1}, {65}, {0});
      },
  };
  for (size_t i = 0; i < refused.size(); ++i)
    EXPECT_THROW(refused[i](), std::invalid_argument) << "case " << i;
}

TEST(HostArrays, LegacyBuilderKeepsZerosAndFlags) {
  // The flags are complex and sparse, and the imaginary part starts at zero.
  const host::Array z = host::make_array(ArrayClass::Double, 2, 1, true, true);
  EXPECT_TRUE(mxIsComplex(z.get()) && mxIsSparse(z.get()));
  expect_same_bits({mxGetPi(z.get()), mxGetPi(z.get()) + 2}, {0, 0});
  const host::Array cell = host::make_array(ArrayClass::Cell, 2, 2);
  EXPECT_TRUE(mxIsCell(cell.get()));
}

// --- Calls through a module that breaks the rules on request ---------------------

host::Array mode(ProbeMode m) {
  // The probe reads its mode from its first input, given as the enum's value in a double scalar.
  return host::make_scalar(static_cast<double>(static_cast<int>(m)));
}

TEST(HostCalls, AnUntouchedInputPassesAndKeepsItsData) {
  host::Array echo = mode(ProbeMode::Echo);
  // A 2 x 2 x 3 array has 12 elements. The seven given values leave the last five zero.
  host::Array rgb = host::make_typed(ArrayClass::Uint8, {2, 2, 3}, {1, 2, 3, 4, 5, 6, 7});
  const host::Matrix out = call1("host_probe", {echo.get(), rgb.get()});
  EXPECT_EQ(out.values, std::vector<double>{12});
  // After the call the input still holds exactly what it was built with.
  expect_same_bits(stored_values(rgb.get()), {1, 2, 3, 4, 5, 6, 7, 0, 0, 0, 0, 0});
}

TEST(HostCalls, EveryWriteIntoAnInputIsCaught) {
  const struct {
    const char *what;
    ProbeMode mode;
    std::function<host::Array()> target;
  } cases[] = {
      {"last byte of a uint8 plane", ProbeMode::WriteLastByte,
       [] {
         return host::make_typed(ArrayClass::Uint8, {3, 3, 3});
       }},
      {"last byte of a double", ProbeMode::WriteLastByte,
       [] {
         return host::make_matrix(5, 1, {1, 2, 3, 4, 5});
       }},
      {"last byte of a 3-byte char", ProbeMode::WriteLastByte,
       [] { return host::make_string("abc"); }},
      {"imaginary part", ProbeMode::WriteImaginary,
       [] {
         return host::make_complex(ArrayClass::Double, {1, 2}, {1, 2}, {3, 4});
       }},
      {"dimensions", ProbeMode::WriteDimensions,
       [] {
         return host::make_typed(ArrayClass::Cell, {2, 3});
       }},
      {"a write before an error", ProbeMode::WriteThenFail,
       [] { return host::make_uint8(1, 1, {7}); }},
  };
  for (const auto &c : cases) {
    // With 2 or 3 inputs, the target sits at position 2 or 3, and the expected message names that
    // position.
    for (const int inputs : {2, 3}) {
      SCOPED_TRACE(c.what);
      host::Array m = mode(c.mode), other = host::make_scalar(1), target = c.target();
      std::vector<const mxArray *> list = {m.get()};
      if (inputs == 3)
        list.push_back(other.get());
      list.push_back(target.get());
      // No throw and a MexError both fail the test. Only a logic_error naming the written input
      // passes, so a write is reported even when the module also raises an error.
      try {
        deliverable("host_probe").call(1, list);
        ADD_FAILURE() << "the write was not caught";
      } catch (const host::MexError &error) {
        ADD_FAILURE() << "a write before an error must not pass as that error: " << error.what();
      } catch (const std::logic_error &error) {
        EXPECT_EQ(std::string(error.what()),
                  "host_probe: input " + std::to_string(inputs) + " was written");
      }
      // No allocation outlives the call, even when the call throws.
      EXPECT_EQ(host::live_allocations(), 0);
    }
  }
}

TEST(HostCalls, HandingBackAnInputIsCaughtAndTheInputSurvives) {
  host::Array m = mode(ProbeMode::ReturnInput);
  host::Array target = host::make_matrix(1, 2, {3, 4});
  // The returned input is rejected, and the input can still be read with its values intact.
  EXPECT_THROW(deliverable("host_probe").call(1, {m.get(), target.get()}), std::logic_error);
  expect_same_bits({mxGetPr(target.get()), mxGetPr(target.get()) + 2}, {3, 4});
}

TEST(HostCalls, ReadingAPlaneThroughADoublePointerFailsTheCall) {
  host::Array m = mode(ProbeMode::ReadNonDoubleAsPr);
  // An empty value list leaves the 4 x 4 plane all zeros. Calling mxGetPr on it inside the module
  // fails the whole call.
  host::Array plane = host::make_uint8(4, 4, {});
  EXPECT_THROW(deliverable("host_probe").call(1, {m.get(), plane.get()}), std::logic_error);
  EXPECT_EQ(host::live_allocations(), 0);
}

TEST(HostCalls, WarningsAreRecordedPerCall) {
  host::Array warn = mode(ProbeMode::Warn), echo = mode(ProbeMode::Echo);
  host::Array target = host::make_scalar(0);
  call1("host_probe", {warn.get(), target.get()});
  // last_warnings holds only the most recent call's warnings, in the order they were raised.
  const std::vector<host::Warning> &warnings = host::last_warnings();
  ASSERT_EQ(warnings.size(), 2u);
  EXPECT_EQ(warnings[0].id, "probe:first");
  EXPECT_EQ(warnings[0].message, "value 7");
  EXPECT_EQ(warnings[1].id, "probe:second");
  EXPECT_EQ(warnings[1].message, "two");

  call1("host_probe", {echo.get(), target.get()});
  EXPECT_TRUE(host::last_warnings().empty()) << "a new call starts with no warnings";

  host::Array fail = mode(ProbeMode::WarnThenFail);
  // Warnings raised before an error are still recorded for that call.
  const RaisedError error = call_error("host_probe", 1, {fail.get(), target.get()});
  EXPECT_EQ(error.id, "probe:failed");
  ASSERT_EQ(host::last_warnings().size(), 1u);
  EXPECT_EQ(host::last_warnings()[0].id, "probe:before");
  EXPECT_EQ(host::last_warnings()[0].message, "about to fail");
}

} // namespace
