#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "gateway/frame.h"

using namespace planestat::gateway;

extern const Function stillcull_function, moodcull_function, anchorfield_function,
    vigorfield_function, vigorsheet_function, ringsample_function, driftgauge_function,
    rimvane_function;

namespace {

// Every function's declaration, as the entry points see them.
const Function *const kFunctions[] = {
    &stillcull_function,  &moodcull_function,   &anchorfield_function, &vigorfield_function,
    &vigorsheet_function, &ringsample_function, &driftgauge_function,  &rimvane_function,
};

const FunctionFrame *find_function_frame(const std::string &name) {
  for (const Function *function : kFunctions)
    if (name == function->frame.name)
      return &function->frame;
  return nullptr;
}

// The declarations are exactly the functions the build lists.
TEST(FunctionList, DeclarationsMatchTheBuildsList) {
  const std::set<std::string> listed = {PLANESTAT_LISTED_FUNCTIONS};
  std::set<std::string> declared;
  for (const Function *function : kFunctions)
    declared.insert(function->frame.name);
  EXPECT_EQ(declared, listed);
  EXPECT_EQ(listed.size(), 8u);
}

TEST(CheckArity, InputCountComesFirstThenExactlyOneOutput) {
  const struct {
    const char *name;
    int inputs;
    const char *input_message;
    const char *output_message;
  } functions[] = {
      {"stillcull", 8, "func: stillcull() requires 8 input arguments.",
       "func: stillcull() requires 1 output argument."},
      {"anchorfield", 7, "func: anchorfield() requires 7 input arguments.",
       "func: anchorfield() requires 1 output argument."},
      {"vigorfield", 7, "func: vigorfield() requires 7 input arguments.",
       "func: vigorfield() requires 1 output argument."},
      {"moodcull", 9, "func: moodcull() requires 9 input arguments.",
       "func: moodcull() requires 1 output argument."},
      {"vigorsheet", 7, "func: vigorsheet() requires 7 input arguments.",
       "func: vigorsheet() requires 1 output argument."},
      {"rimvane", 3, "func: rimvane() requires 3 input arguments.",
       "func: rimvane() requires 1 output arguments."},
      {"driftgauge", 4, "func: driftgauge() requires 4 input arguments.",
       "func: driftgauge() requires 1 output arguments."},
      {"ringsample", 2, "func: ringsample() requires 2 input arguments.",
       "func: ringsample() requires 1 output arguments."},
  };
  for (const auto &f : functions) {
    const FunctionFrame *frame = find_function_frame(f.name);
    ASSERT_NE(frame, nullptr) << f.name;
    EXPECT_EQ(check_arity(*frame, 1, f.inputs), nullptr) << f.name;
    for (int outputs : {0, 2, -1})
      EXPECT_STREQ(check_arity(*frame, outputs, f.inputs), f.output_message) << f.name;
    for (int inputs : {0, f.inputs - 1, f.inputs + 1, -1})
      for (int outputs : {0, 1, 2})
        EXPECT_STREQ(check_arity(*frame, outputs, inputs), f.input_message) << f.name;
  }
}

TEST(FrameTable, EveryRowIsConsistent) {
  for (const Function *function : kFunctions) {
    const FunctionFrame *frame = &function->frame;
    // The count comes from the kinds; the message must say the same number.
    EXPECT_NE(std::string(frame->input_count_message)
                  .find("requires " + std::to_string(frame->input_count) + " input"),
              std::string::npos)
        << frame->name;
    int names = 1;
    for (const char *p = frame->input_names; *p; ++p)
      names += *p == '|';
    EXPECT_EQ(names, frame->input_count) << frame->name;
    for (const OutputDimension &dimension : {frame->rows, frame->cols}) {
      if (dimension.from_input != 0) {
        EXPECT_EQ(frame->input_kinds[dimension.from_input - 1], 'S') << frame->name;
      } else {
        EXPECT_GT(dimension.fixed, 0) << frame->name;
      }
    }
  }
}

// Output shapes: to_index of the named inputs (3.7 x 2.2 -> 3 x 2), a fixed
// shape whatever the inputs hold, and an empty dimension for a negative or NaN size.
TEST(OutputShape, FollowsTheTable) {
  const struct {
    const char *name;
    int size_input_a, size_input_b; // 1-based, 0 for none
    double a, b;
    int64_t rows, cols;
  } cases[] = {
      {"anchorfield", 4, 5, 3.7, 2.2, 3, 2},
      {"vigorsheet", 4, 5, -3.0, 5.0, 0, 5},
      {"vigorfield", 4, 5, std::nan(""), 5.0, 0, 5},
      {"stillcull", 2, 0, 5.9, 0, 5, 1},
      {"moodcull", 2, 0, -1.0, 0, 0, 1},
      {"rimvane", 2, 0, 1e9, 0, 360, 2},
      {"ringsample", 2, 0, -7, 0, 360, 2},
      {"driftgauge", 2, 4, 7, 8, 1, 1},
  };
  for (const auto &c : cases) {
    CallInputs inputs = {};
    if (c.size_input_a)
      inputs.scalar[c.size_input_a - 1] = c.a;
    if (c.size_input_b)
      inputs.scalar[c.size_input_b - 1] = c.b;
    int64_t rows = -1, cols = -1;
    output_shape(*find_function_frame(c.name), inputs, &rows, &cols);
    EXPECT_EQ(rows, c.rows) << c.name;
    EXPECT_EQ(cols, c.cols) << c.name;
  }
}

} // namespace
