// planestat from a C++ program: a map and a classifier over plain views of a
// textured image, the direction table of a circle, and an error caught with
// its identifier. Built against the installed library by
// scripts/check_install.sh, once through CMake and once through pkg-config.
#include <planestat/api.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <vector>

int main() {
  // Three 40 x 40 planes of grey levels, column-major.
  const int64_t side = 40;
  std::vector<uint8_t> planes[3];
  for (int p = 0; p < 3; ++p)
    for (int64_t c = 0; c < side; ++c)
      for (int64_t r = 0; r < side; ++r)
        planes[p].push_back(static_cast<uint8_t>((r * (7 + p) + c * 13 + (r * c) % 17) % 256));
  const planestat::View<uint8_t> p0{planes[0].data(), side, side}, p1{planes[1].data(), side, side},
      p2{planes[2].data(), side, side};

  const planestat::Matrix map = planestat::anchorfield(p0, p1, p2, {1.0, 0.5, 0.25}, 0.5);
  double sum = 0.0;
  for (double v : map.values)
    sum += v;
  std::printf("anchorfield: %lld x %lld, sum %.17g, centre %.17g\n",
              static_cast<long long>(map.rows), static_cast<long long>(map.cols), sum,
              map(side / 2, side / 2));

  const std::vector<double> points = {20, 5, 30, /* y: */ 20, 5, 12};
  const planestat::Matrix flags =
      planestat::moodcull({points.data(), 3, 2}, p0, p1, p2, {1.0, 1.0, 1.0}, 1.5);
  std::printf("moodcull: %g %g %g\n", flags(0, 0), flags(1, 0), flags(2, 0));

  std::vector<double> circle(2 * 100);
  for (int i = 0; i < 100; ++i) {
    circle[i] = 10.0 * std::cos(i * 0.0628318);
    circle[100 + i] = 10.0 * std::sin(i * 0.0628318);
  }
  const planestat::Matrix table = planestat::ringsample({circle.data(), 100, 2});
  std::printf("ringsample: row 90 is (%.17g, %.17g)\n", table(90, 0), table(90, 1));

  const std::vector<double> bad(side * side, 300.0); // no histogram bin
  try {
    planestat::vigorsheet(planestat::View<double>{bad.data(), side, side}, p1, p2, {1, 1, 1}, 0.5);
    std::printf("vigorsheet: no error\n");
    return 1;
  } catch (const planestat::Error &error) {
    std::printf("vigorsheet: %s: %s\n", error.identifier().c_str(), error.what());
  }
  return 0;
}
