// Several callers in one process at once (Python threads, Dask workers): each
// call's result is the one a lone call gives. The threads start before any
// other call in this test, so they also meet the fast paths' lazily built
// tables for the first time together (the ThreadSanitizer run checks that).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <thread>
#include <vector>

#include "core/contours/resample_by_direction.h"
#include "core/contours/rimvane.h"
#include "core/planestat.h"
#include "core_calls.h"

using namespace planestat;

namespace {

// Callers 0 and 2 build the map on one thread and callers 1 and 3 on two (1 + c % 2), so both
// thread counts run at the same time.
constexpr int kCallers = 4;

struct Results {
  std::vector<double> resampled = std::vector<double>(720);
  std::vector<double> binned = std::vector<double>(720);
  std::vector<double> map;
};

// Inputs are built once and only read afterwards, so every caller shares them through the const
// run().
struct Inputs {
  std::vector<double> contour, edgels, planes[3];
  int64_t side = 40;

  Inputs() {
    // Points are stored as all x values followed by all y values, so point i is (contour[i],
    // contour[n + i]).
    const int64_t n = 3000;
    contour.resize(2 * n);
    edgels.resize(2 * n);
    for (int64_t i = 0; i < n; ++i) {
      const double t = 6.283185307179586 * static_cast<double>(i) / n;
      // The radius swings between 40 and 60 (50 × (1 ± 0.2)), giving a seven-armed star around the
      // origin.
      const double r = 50.0 * (1.0 + 0.2 * std::sin(7.0 * t));
      contour[i] = r * std::cos(t);
      contour[n + i] = r * std::sin(t);
      edgels[i] = std::sin(0.37 * i) * (1 + i % 13);
      edgels[n + i] = std::cos(0.91 * i) * (1 + i % 7);
    }
    for (int p = 0; p < 3; ++p) {
      planes[p].resize(side * side);
      for (int64_t k = 0; k < side * side; ++k)
        planes[p][k] = static_cast<double>((k * (37 + 8 * p) + k / 7) % 256);
    }
  }

  Results run(int map_threads) const {
    Results out;
    // Halving the stored length recovers the point count: 6000 values give n = 3000.
    const int64_t n = static_cast<int64_t>(contour.size() / 2);
    resample_by_direction({contour.data(), n}, out.resampled.data(), Path::Fast);
    bin_edgel_directions({edgels.data(), n}, 0.05, out.binned.data(), Path::Fast);
    out.map.resize(side * side);
    const double weights[3] = {1.0, 0.5, 0.25};
    test_calls::map_on<build_anchor_map>(Path::Fast, planes[0].data(), planes[1].data(),
                                         planes[2].data(), side, side, weights, 0.9, out.map.data(),
                                         map_threads);
    return out;
  }
};

// Comparing bytes rather than using == makes NaNs compare equal to identical NaNs, and it tells
// 0.0 apart from -0.0.
bool same_bits(const std::vector<double> &a, const std::vector<double> &b) {
  return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0;
}

TEST(ConcurrentCallers, EachCallGivesTheResultOfALoneCall) {
  const Inputs inputs;
  std::vector<Results> concurrent(kCallers);
  std::vector<std::thread> callers;
  for (int c = 0; c < kCallers; ++c)
    callers.emplace_back([&, c] { concurrent[c] = inputs.run(1 + c % 2); });
  for (std::thread &caller : callers)
    caller.join();
  // The lone call runs only after every thread has joined. That way the threads are the first to
  // meet the lazily built tables.
  const Results lone = inputs.run(1);
  for (int c = 0; c < kCallers; ++c) {
    EXPECT_TRUE(same_bits(concurrent[c].resampled, lone.resampled)) << "caller " << c;
    EXPECT_TRUE(same_bits(concurrent[c].binned, lone.binned)) << "caller " << c;
    EXPECT_TRUE(same_bits(concurrent[c].map, lone.map)) << "caller " << c;
  }
}

} // namespace
