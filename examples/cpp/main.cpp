// planestat from a C++ program: a map and a classifier over plain views of a
// textured image, on one thread and on two, the direction table of a circle,
// an error caught with its identifier, and a call stopped by Ctrl-C. Built
// against the installed library by scripts/check_install.sh, once through
// CMake and once through pkg-config; both must print expected_output.txt.
#include <planestat/api.h>

#include <cmath>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <vector>

namespace {

// Set by Ctrl-C; the calls' interrupt poll reads it.
volatile std::sig_atomic_t stop_requested = 0;

void on_sigint(int) {
  stop_requested = 1;
}

bool stop_now(void * /*context*/) {
  return stop_requested != 0;
}

} // namespace

int main() {
  // Three 40 x 40 planes of grey levels, column-major: pixel (r, c) at r + c * rows.
  const int64_t side = 40;
  std::vector<uint8_t> planes[3];
  for (int p = 0; p < 3; ++p)
    for (int64_t c = 0; c < side; ++c)
      for (int64_t r = 0; r < side; ++r)
        planes[p].push_back(static_cast<uint8_t>((r * (7 + p) + c * 13 + (r * c) % 17) % 256));
  const planestat::View<uint8_t> p0{planes[0].data(), side, side}, p1{planes[1].data(), side, side},
      p2{planes[2].data(), side, side};

  // A map, on one thread and on two: the same bits either way.
  planestat::Options one_thread, two_threads;
  one_thread.threads = 1;
  two_threads.threads = 2;
  const planestat::Matrix map =
      planestat::anchorfield(p0, p1, p2, {1.0, 0.5, 0.25}, 0.5, one_thread);
  const planestat::Matrix again =
      planestat::anchorfield(p0, p1, p2, {1.0, 0.5, 0.25}, 0.5, two_threads);
  double sum = 0.0;
  for (double v : map.values)
    sum += v;
  std::printf("anchorfield: %lld x %lld, sum %.17g, centre %.17g, same on 2 threads: %s\n",
              static_cast<long long>(map.rows), static_cast<long long>(map.cols), sum,
              map(side / 2, side / 2), map.values == again.values ? "yes" : "no");

  // Three points [x, y], zero-based, as an n x 2 column-major list: the x's, then the y's.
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

  // Bad input: an exception with the identifier and message of the other front ends.
  const std::vector<double> bad(side * side, 300.0); // no histogram bin
  try {
    planestat::vigorsheet(planestat::View<double>{bad.data(), side, side}, p1, p2, {1, 1, 1}, 0.5);
    std::printf("vigorsheet: no error\n");
    return 1;
  } catch (const planestat::Error &error) {
    std::printf("vigorsheet: %s: %s\n", error.identifier().c_str(), error.what());
  }

  // Ctrl-C: the handler sets the flag, the poll answers "stop", the call ends
  // with planestat:<function>:interrupted. raise() stands in for the key here.
  std::signal(SIGINT, on_sigint);
  std::raise(SIGINT);
  planestat::Options stoppable;
  stoppable.interrupt = {stop_now, nullptr};
  try {
    planestat::anchorfield(p0, p1, p2, {1.0, 0.5, 0.25}, 0.5, stoppable);
    std::printf("anchorfield: not interrupted\n");
    return 1;
  } catch (const planestat::Error &error) {
    std::printf("anchorfield: %s: %s\n", error.identifier().c_str(), error.what());
  }
  return 0;
}
