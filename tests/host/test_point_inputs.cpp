// Point lists as users pass them: n points as an n x 2 array [x y]. A 2 x n
// array (the points as columns) is still read as the list its values make, and
// warns with planestat:<fn>:pointsShape.
#include <cstring>
#include <string>
#include <vector>

#include "host_fixture.h"

namespace {

using host::make_matrix;
using host::make_scalar;

// One call with `points` (count n) as the point input `point_input`, the other
// point input (driftgauge's) a plain 4 x 2 list.
std::vector<host::Array> inputs_of(const std::string &name, int point_input, host::Array points,
                                   double n) {
  std::vector<host::Array> arrays;
  const auto plane = [](int seed) {
    std::vector<double> values(60 * 60);
    for (size_t i = 0; i < values.size(); ++i)
      values[i] = static_cast<double>((i * 37 + seed * 11 + (i / 60) * (i % 7)) % 256);
    return make_matrix(60, 60, values);
  };
  if (name == "stillcull" || name == "moodcull") {
    arrays.push_back(std::move(points));
    arrays.push_back(make_scalar(n));
    for (int p = 0; p < 3; ++p)
      arrays.push_back(plane(p));
    arrays.push_back(make_scalar(60));
    arrays.push_back(make_scalar(60));
    if (name == "moodcull")
      arrays.push_back(make_matrix(1, 3, {1.0, 0.5, 0.25}));
    arrays.push_back(make_scalar(name == "moodcull" ? 1.6 : 0.02));
  } else if (name == "ringsample") {
    arrays.push_back(std::move(points));
    arrays.push_back(make_scalar(n));
  } else if (name == "rimvane") {
    arrays.push_back(std::move(points));
    arrays.push_back(make_scalar(n));
    arrays.push_back(make_scalar(0.5));
  } else { // driftgauge
    host::Array other = make_matrix(4, 2, {1, 0, -1, 0, 0, 1, 0, -1});
    arrays.push_back(point_input == 1 ? std::move(points) : std::move(other));
    arrays.push_back(make_scalar(point_input == 1 ? n : 4));
    arrays.push_back(point_input == 3 ? std::move(points)
                                      : make_matrix(4, 2, {2, 0, -2, 0, 0, 2, 0, -2}));
    arrays.push_back(make_scalar(point_input == 3 ? n : 4));
  }
  return arrays;
}

struct PointFunction {
  const char *name;
  int point_input;
};

const PointFunction kPointFunctions[] = {{"stillcull", 1},  {"moodcull", 1},   {"ringsample", 1},
                                         {"driftgauge", 1}, {"driftgauge", 3}, {"rimvane", 1}};

// Five points, inside the 60 x 60 planes for the classifiers and in several
// directions for the contour functions, as a column-major n x 2 list.
const std::vector<double> kList = {30, 25, 33, 12, 47, 28, 35, 22, 40, 15};

bool same_bits(const host::Matrix &a, const host::Matrix &b) {
  return a.values.size() == b.values.size() &&
         std::memcmp(a.values.data(), b.values.data(), a.values.size() * sizeof(double)) == 0;
}

TEST(PointInputs, TwoRowsOfNPointsWarnAndReadTheValuesAsAList) {
  for (const PointFunction &f : kPointFunctions) {
    const host::Matrix as_list =
        call1(f.name, handles(inputs_of(f.name, f.point_input, make_matrix(5, 2, kList), 5)));
    EXPECT_TRUE(host::last_warnings().empty()) << f.name << ": an n x 2 list warns";
    const host::Matrix as_columns =
        call1(f.name, handles(inputs_of(f.name, f.point_input, make_matrix(2, 5, kList), 5)));
    EXPECT_TRUE(same_bits(as_columns, as_list)) << f.name << ": the same values, read as a list";
    const std::vector<host::Warning> &warnings = host::last_warnings();
    ASSERT_EQ(warnings.size(), 1u) << f.name;
    EXPECT_EQ(warnings[0].id, error_id(f.name, "pointsShape"));
    const std::string input = "input " + std::to_string(f.point_input) + " (";
    EXPECT_NE(warnings[0].message.find(input), std::string::npos) << warnings[0].message;
    EXPECT_NE(warnings[0].message.find("is 2 x 5"), std::string::npos) << warnings[0].message;
    EXPECT_NE(warnings[0].message.find("warning('off', '" + warnings[0].id + "')"),
              std::string::npos)
        << warnings[0].message;
  }
}

// Only a 2 x n array of exactly n > 2 points warns: 2 x 2 reads alike either
// way round, and a longer array of which only the first 2n values are read is
// a list with spare values, not a transposed one.
TEST(PointInputs, OtherShapesDoNotWarn) {
  struct Case {
    int64_t rows, cols;
    double n;
  };
  const Case cases[] = {{2, 2, 2},  {2, 5, 2},  {2, 5, 3}, {2, 5, 4.9},
                        {1, 10, 5}, {10, 1, 5}, {5, 2, 5}};
  for (const PointFunction &f : kPointFunctions)
    for (const Case &c : cases) {
      call1(f.name,
            handles(inputs_of(f.name, f.point_input, make_matrix(c.rows, c.cols, kList), c.n)));
      EXPECT_TRUE(host::last_warnings().empty())
          << f.name << " " << c.rows << "x" << c.cols << " n=" << c.n << ": "
          << host::last_warnings().front().message;
    }
}

} // namespace
