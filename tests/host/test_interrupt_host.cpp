// A call the user interrupts (Ctrl-C): our host raises its interrupt flag after
// a given number of polls; every long worker then stops, frees what it took,
// raises planestat:<fn>:interrupted, and the next call gives the same bits as
// before.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "host_fixture.h"

namespace {

using host::make_matrix;
using host::make_scalar;

// Grey levels that vary from pixel to pixel and plane to plane (whole values
// and some fractions), so that every map and classifier decides both ways.
std::vector<double> varied_plane(int64_t rows, int64_t cols, int plane) {
  std::vector<double> values(static_cast<size_t>(rows * cols));
  for (int64_t c = 0; c < cols; ++c)
    for (int64_t r = 0; r < rows; ++r) {
      const int64_t e = r + c * rows;
      const double texture = static_cast<double>((r * 7 + c * 13 + plane * 29) % 23);
      const double patch = ((r / 9 + c / 7 + plane) % 3 == 0) ? 90.0 : 40.0 + 5.0 * plane;
      values[static_cast<size_t>(e)] =
          patch + texture * ((e % 5 == 0) ? 4.0 : 1.0) + ((e % 11 == 0) ? 0.5 : 0.0);
    }
  return values;
}

// The inputs of one call, owned, and their handles in call order.
struct OwnedCall {
  std::string function;
  std::vector<host::Array> arrays;
  std::vector<const mxArray *> list() const { return handles(arrays); }
};

// A map over rows x cols planes: many chunks of centre columns.
OwnedCall map_call(const std::string &function, int64_t rows, int64_t cols, double threshold) {
  OwnedCall call{function, {}};
  for (int p = 0; p < 3; ++p)
    call.arrays.push_back(make_matrix(rows, cols, varied_plane(rows, cols, p)));
  call.arrays.push_back(make_scalar(static_cast<double>(rows)));
  call.arrays.push_back(make_scalar(static_cast<double>(cols)));
  call.arrays.push_back(make_matrix(1, 3, {0.5, 0.25, 0.25}));
  call.arrays.push_back(make_scalar(threshold));
  return call;
}

// A classifier with `count` points: enough for the planes to be binned first
// and for several chunks of points. One in four is spread over the plane (some
// near or past its edges); the others lie far outside, and cost little.
OwnedCall point_call(const std::string &function, int64_t count, double threshold) {
  const int64_t side = 120;
  std::vector<double> points(static_cast<size_t>(2 * count));
  for (int64_t i = 0; i < count; ++i) {
    const bool spread = i % 4 == 0;
    points[static_cast<size_t>(i)] =
        spread ? static_cast<double>((i * 37) % (side + 6)) - 3.0 : -1000.0;
    points[static_cast<size_t>(count + i)] = static_cast<double>((i * 53) % (side + 6)) - 3.0;
  }
  OwnedCall call{function, {}};
  call.arrays.push_back(make_matrix(count, 2, points));
  call.arrays.push_back(make_scalar(static_cast<double>(count)));
  for (int p = 0; p < 3; ++p)
    call.arrays.push_back(make_matrix(side, side, varied_plane(side, side, p)));
  call.arrays.push_back(make_scalar(static_cast<double>(side)));
  call.arrays.push_back(make_scalar(static_cast<double>(side)));
  if (function == "moodcull")
    call.arrays.push_back(make_matrix(1, 3, {0.5, 0.25, 0.25}));
  call.arrays.push_back(make_scalar(threshold));
  return call;
}

std::vector<OwnedCall> long_calls() {
  std::vector<OwnedCall> calls;
  calls.push_back(map_call("anchorfield", 300, 80, 0.3));
  calls.push_back(map_call("vigorfield", 300, 80, 0.9));
  calls.push_back(map_call("vigorsheet", 300, 80, 0.9));
  calls.push_back(point_call("stillcull", 40000, 0.05));
  calls.push_back(point_call("moodcull", 40000, 0.9));
  return calls;
}

// `count` points around the origin at angles that wander, so that the
// resampling's buckets fill unevenly, and vectors of every direction.
std::vector<double> ring_points(int64_t count, double radius) {
  std::vector<double> points(static_cast<size_t>(2 * count));
  for (int64_t i = 0; i < count; ++i) {
    const double angle = 0.001 * static_cast<double>((i * 7919) % 6283);
    const double r = radius * (1.0 + 0.1 * static_cast<double>(i % 13));
    points[static_cast<size_t>(i)] = r * std::cos(angle);
    points[static_cast<size_t>(count + i)] = r * std::sin(angle);
  }
  return points;
}

// The direction functions on long lists: several interrupt polls in each pass
// over the points (and one before each direction in the resampling).
std::vector<OwnedCall> long_contour_calls() {
  const int64_t n = 300000;
  const double count = static_cast<double>(n);
  std::vector<OwnedCall> calls(3);
  calls[0].function = "ringsample";
  calls[0].arrays.push_back(make_matrix(n, 2, ring_points(n, 5.0)));
  calls[0].arrays.push_back(make_scalar(count));
  calls[1].function = "driftgauge";
  calls[1].arrays.push_back(make_matrix(n, 2, ring_points(n, 5.0)));
  calls[1].arrays.push_back(make_scalar(count));
  calls[1].arrays.push_back(make_matrix(n, 2, ring_points(n, 6.5)));
  calls[1].arrays.push_back(make_scalar(count));
  calls[2].function = "rimvane";
  calls[2].arrays.push_back(make_matrix(n, 2, ring_points(n, 1.0)));
  calls[2].arrays.push_back(make_scalar(count));
  calls[2].arrays.push_back(make_scalar(0.5));
  return calls;
}

bool same_bits(const host::Matrix &a, const host::Matrix &b) {
  return a.rows == b.rows && a.cols == b.cols && a.values.size() == b.values.size() &&
         std::memcmp(a.values.data(), b.values.data(), a.values.size() * sizeof(double)) == 0;
}

// Runs body with PLANESTAT_THREADS set to `threads`, then restores it.
void with_threads(const char *threads, const std::function<void()> &body) {
  const char *old = std::getenv("PLANESTAT_THREADS");
  const std::string saved = old != nullptr ? old : "";
  setenv("PLANESTAT_THREADS", threads, 1);
  body();
  if (old != nullptr)
    setenv("PLANESTAT_THREADS", saved.c_str(), 1);
  else
    unsetenv("PLANESTAT_THREADS");
}

// Every chunk of work starts with a poll on the calling thread: on one thread
// a call polls once per chunk and more, the same count every time, and a
// stop after any k of them (k below that count) ends the call at poll k + 1.
TEST(InterruptHost, OnOneThreadEveryPollCanStopTheCall) {
  with_threads("1", [] {
    for (const OwnedCall &call : long_calls()) {
      SCOPED_TRACE(call.function);
      const host::Matrix reference = call1(call.function, call.list());
      const int64_t polls = host::interrupt_polls();
      ASSERT_GE(polls, 8) << "too few chunks to test stops between them";
      EXPECT_TRUE(same_bits(call1(call.function, call.list()), reference));
      EXPECT_EQ(host::interrupt_polls(), polls);
      for (int64_t k = 0; k < polls; ++k) {
        host::request_interrupt_after(k);
        const RaisedError raised = call_error(call.function, 1, call.list());
        EXPECT_EQ(raised.id, error_id(call.function, "interrupted")) << "k = " << k;
        EXPECT_EQ(raised.message, "interrupted");
        EXPECT_EQ(host::interrupt_polls(), k + 1) << "no poll after the stop";
        // The request ended with the call: the next one runs whole, same bits.
        EXPECT_TRUE(same_bits(call1(call.function, call.list()), reference)) << "k = " << k;
      }
      // A stop asked for after the last poll never comes.
      host::request_interrupt_after(polls);
      EXPECT_TRUE(same_bits(call1(call.function, call.list()), reference));
    }
  });
}

// On two threads the calling thread polls before each of its chunks and while
// it waits for the other thread; a stop ends the call all the same, with
// every thread joined and every block freed, and changes no later result.
TEST(InterruptHost, OnTwoThreadsAStopEndsTheCallAndChangesNoLaterResult) {
  with_threads("2", [] {
    for (const OwnedCall &call : long_calls()) {
      SCOPED_TRACE(call.function);
      const host::Matrix reference = call1(call.function, call.list());
      // Each of the worker's parallel steps polls at least twice (before its
      // first chunk and before finding none left).
      for (int64_t k : {0, 1, 2, 3}) {
        host::request_interrupt_after(k);
        const RaisedError raised = call_error(call.function, 1, call.list());
        EXPECT_EQ(raised.id, error_id(call.function, "interrupted")) << "k = " << k;
        EXPECT_EQ(host::interrupt_polls(), k + 1);
        EXPECT_TRUE(same_bits(call1(call.function, call.list()), reference)) << "k = " << k;
      }
    }
  });
}

// The direction functions run on the calling thread alone and poll between
// stretches of points: a stop at the first, second, a middle or the last poll
// ends the call with the error, and the next call has the same bits.
TEST(InterruptHost, DirectionFunctionsStopBetweenStretchesOfPoints) {
  for (const OwnedCall &call : long_contour_calls()) {
    SCOPED_TRACE(call.function);
    const host::Matrix reference = call1(call.function, call.list());
    const int64_t polls = host::interrupt_polls();
    ASSERT_GE(polls, 4) << "too few polls to test stops between them";
    for (const int64_t k : {int64_t{0}, int64_t{1}, polls / 2, polls - 1}) {
      host::request_interrupt_after(k);
      const RaisedError raised = call_error(call.function, 1, call.list());
      EXPECT_EQ(raised.id, error_id(call.function, "interrupted")) << "k = " << k;
      EXPECT_EQ(host::interrupt_polls(), k + 1) << "no poll after the stop";
      EXPECT_TRUE(same_bits(call1(call.function, call.list()), reference)) << "k = " << k;
    }
  }
}

} // namespace
