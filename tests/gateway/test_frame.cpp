#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "gateway/call.h"
#include "gateway/frame.h"
#include "gateway/input_checks.h"

using namespace planestat::gateway;
using planestat::CallDescription;
using planestat::find_call;

namespace {

// The letters of the classes a row's inputs must have, in call order.
std::string required_classes(const CallDescription &call) {
  std::string classes;
  for (int i = 0; i < call.input_count; ++i)
    classes += static_cast<char>(required_class(call.inputs[i].kind));
  return classes;
}

// The core's table holds exactly the functions the build lists, in its order,
// and the entry points find each by name.
TEST(FunctionList, TheTableMatchesTheBuildsList) {
  const std::vector<std::string> listed = {PLANESTAT_LISTED_FUNCTIONS};
  std::vector<std::string> described;
  for (const planestat::CallDescription &call : planestat::call_table()) {
    described.push_back(call.name);
    EXPECT_EQ(find_call(call.name), &call);
  }
  EXPECT_EQ(described, listed);
  EXPECT_EQ(listed.size(), 8u);
  EXPECT_EQ(find_call("nosuchfunction"), nullptr);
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
    const CallDescription *call = find_call(f.name);
    ASSERT_NE(call, nullptr) << f.name;
    EXPECT_EQ(check_arity(*call, 1, f.inputs), nullptr) << f.name;
    for (int outputs : {0, 2, -1})
      EXPECT_STREQ(check_arity(*call, outputs, f.inputs), f.output_message) << f.name;
    for (int inputs : {0, f.inputs - 1, f.inputs + 1, -1})
      for (int outputs : {0, 1, 2})
        EXPECT_STREQ(check_arity(*call, outputs, inputs), f.input_message) << f.name;
  }
}

TEST(FrameTable, EveryRowIsConsistent) {
  for (const planestat::CallDescription &call : planestat::call_table()) {
    // The count comes from the kinds; the message must say the same number.
    EXPECT_NE(std::string(call.input_count_message)
                  .find("requires " + std::to_string(call.input_count) + " input"),
              std::string::npos)
        << call.name;
    EXPECT_LE(call.input_count, planestat::kMaxCallInputs) << call.name;
    for (int i = 0; i < call.input_count; ++i)
      EXPECT_GT(std::strlen(call.inputs[i].name), 0u) << call.name << " input " << i + 1;
    // An output dimension is fixed, or read from a real-number input the row has.
    for (const planestat::OutputExtent &extent : {call.output_rows, call.output_cols}) {
      const planestat::InputKind source =
          extent.from == planestat::Extent::Rows   ? planestat::InputKind::Rows
          : extent.from == planestat::Extent::Cols ? planestat::InputKind::Cols
                                                   : planestat::InputKind::Count;
      if (extent.from != planestat::Extent::Fixed) {
        const int input = call.input_number(source);
        ASSERT_NE(input, 0) << call.name;
        EXPECT_EQ(required_class(call.inputs[input - 1].kind), RequiredClass::RealNumber)
            << call.name;
      } else {
        EXPECT_GT(extent.fixed, 0) << call.name;
      }
    }
  }
}

// Each row of the table takes the inputs each function has always taken, by
// the class the gateway requires of them and by name.
TEST(FrameTable, RowsGiveEachFunctionsInputs) {
  const struct {
    const char *name, *classes, *names;
  } functions[] = {
      {"stillcull", "DSUUPSSS", "points|n|plane 0|plane 1|plane 2|M|K|threshold"},
      {"moodcull", "DSPPPSSDS", "points|n|plane 0|plane 1|plane 2|M|K|weights|threshold"},
      {"anchorfield", "PPPSSDS", "plane 0|plane 1|plane 2|M|N|weights|threshold"},
      {"vigorfield", "PPPSSDS", "plane 0|plane 1|plane 2|M|N|weights|threshold"},
      {"vigorsheet", "PPPSSDS", "plane 0|plane 1|plane 2|M|N|weights|threshold"},
      {"ringsample", "DS", "contour points|n"},
      {"driftgauge", "DSDS", "first contour|its n|second contour|its n"},
      {"rimvane", "DSS", "edge-element vectors|n|threshold"},
  };
  for (const auto &f : functions) {
    const CallDescription *call = find_call(f.name);
    ASSERT_NE(call, nullptr) << f.name;
    EXPECT_EQ(required_classes(*call), f.classes) << f.name;
    std::string names;
    for (int i = 0; i < call->input_count; ++i)
      names += std::string(i ? "|" : "") + call->inputs[i].name;
    EXPECT_EQ(names, f.names) << f.name;
  }
}

// Output shapes, as the gateway gives them (the core's output_shape of the
// sizes the gateway reads): to_index of the named inputs (3.7 x 2.2 -> 3 x 2),
// a fixed shape whatever the inputs hold, and an empty dimension for a
// negative or NaN size.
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
    inputs.call = find_call(c.name);
    ASSERT_NE(inputs.call, nullptr) << c.name;
    if (c.size_input_a)
      inputs.scalar[c.size_input_a - 1] = c.a;
    if (c.size_input_b)
      inputs.scalar[c.size_input_b - 1] = c.b;
    int64_t rows = -1, cols = -1;
    planestat::output_shape(*inputs.call, read_sizes(inputs), &rows, &cols);
    EXPECT_EQ(rows, c.rows) << c.name;
    EXPECT_EQ(cols, c.cols) << c.name;
  }
}

} // namespace
