// Every row of the call table, its fast worker against its literal worker, bit
// for bit: on every SIMD target the CPU runs, on one and three threads, in
// every pixel class the row's planes take, over cases built from the row
// itself (tests/unit/row_inputs.h). A row added to the table is checked here
// with no line of this file changed. The literal worker is the oracle: the
// fast one must write the same output bits, or report the same first pixel
// without a histogram bin, and write nothing past the output.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "core/planestat.h"
#include "hwy/targets.h"
#include "tests/unit/row_inputs.h"

using namespace planestat;
using namespace planestat::row_inputs;

namespace {

// Elements after the output that no worker may write, and the value every
// element starts as, so that an element a path leaves unwritten shows.
constexpr int64_t kGuard = 4;
const double kUnwritten = -12345.678;

struct Outcome {
  BadPixel bad;
  std::vector<double> output; // the output, then kGuard guard elements
};

Outcome run(const CallDescription &row, const CallArguments &arguments, Execution execution) {
  Outcome outcome;
  outcome.output.assign(static_cast<size_t>(output_size(row, arguments) + kGuard), kUnwritten);
  outcome.bad = run_call(row, arguments, outcome.output.data(), execution);
  return outcome;
}

bool same_bits(double a, double b) {
  return std::memcmp(&a, &b, sizeof a) == 0;
}

std::string describe(const BadPixel &bad) {
  if (!bad.found())
    return "no bad pixel";
  return "bad pixel in plane " + std::to_string(bad.plane) + " at (" + std::to_string(bad.row) +
         ", " + std::to_string(bad.col) + ") = " + std::to_string(bad.value);
}

void expect_guards_untouched(const Outcome &outcome, const char *path) {
  const size_t size = outcome.output.size() - kGuard;
  for (size_t g = size; g < outcome.output.size(); ++g)
    EXPECT_TRUE(same_bits(outcome.output[g], kUnwritten))
        << path << " wrote element " << g - size << " past the output";
}

// The same first bad pixel; without one, the same bits in every element. (A
// call that meets a bad pixel leaves its output unspecified.)
void expect_same(const Outcome &literal, const Outcome &fast) {
  const bool same_bad = literal.bad.plane == fast.bad.plane && literal.bad.row == fast.bad.row &&
                        literal.bad.col == fast.bad.col &&
                        same_bits(literal.bad.value, fast.bad.value);
  EXPECT_TRUE(same_bad) << "fast: " << describe(fast.bad) << "; literal: " << describe(literal.bad);
  expect_guards_untouched(fast, "the fast path");
  if (!same_bad || literal.bad.found())
    return;
  const size_t size = literal.output.size() - kGuard;
  if (std::memcmp(literal.output.data(), fast.output.data(), size * sizeof(double)) == 0)
    return;
  for (size_t i = 0; i < size; ++i)
    if (!same_bits(literal.output[i], fast.output[i])) {
      ADD_FAILURE() << "element " << i << " of " << size << ": fast " << fast.output[i]
                    << ", literal " << literal.output[i] << " (bits differ)";
      return;
    }
}

struct RowOnTarget {
  const CallDescription *row;
  int64_t target;
};

// What gtest prints for a failed instance.
void PrintTo(const RowOnTarget &param, std::ostream *out) {
  *out << param.row->name << " on " << hwy::TargetName(param.target);
}

std::vector<RowOnTarget> rows_on_targets() {
  std::vector<RowOnTarget> all;
  for (const CallDescription &row : call_table())
    for (int64_t target : hwy::SupportedAndGeneratedTargets())
      all.push_back({&row, target});
  return all;
}

std::string name_of(const testing::TestParamInfo<RowOnTarget> &info) {
  return std::string(info.param.row->name) + "_" + hwy::TargetName(info.param.target);
}

// One row on one SIMD target: the fast path dispatches to that target only.
class CheckRows : public testing::TestWithParam<RowOnTarget> {
protected:
  void SetUp() override { hwy::SetSupportedTargetsForTest(GetParam().target); }
  void TearDown() override { hwy::SetSupportedTargetsForTest(0); }
};

TEST_P(CheckRows, FastMatchesLiteralInEveryClassAndThreadCount) {
  const CallDescription &row = *GetParam().row;
  for (PixelClass pixel_class : pixel_classes(row)) {
    const std::vector<RowCall> calls = row_calls(row, pixel_class);
    int with_bad_pixel = 0;
    for (const RowCall &call : calls) {
      SCOPED_TRACE(call.label);
      const Outcome literal = run(row, call.arguments, {Path::Literal, 1});
      expect_guards_untouched(literal, "the literal path");
      with_bad_pixel += literal.bad.found();
      for (int threads : {1, 3}) {
        SCOPED_TRACE(std::to_string(threads) + " threads");
        expect_same(literal, run(row, call.arguments, {Path::Fast, threads}));
      }
    }
    // The cases reach both outcomes wherever the class can hold a pixel without a bin.
    if (row.planes_read != 0 && !unbinnable_values(pixel_class).empty()) {
      EXPECT_GT(with_bad_pixel, 0) << class_name(pixel_class);
      EXPECT_LT(with_bad_pixel, static_cast<int>(calls.size())) << class_name(pixel_class);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(EveryRow, CheckRows, testing::ValuesIn(rows_on_targets()), name_of);

} // namespace
