// The two point classifiers, literal path against fast path (the same bits,
// tested in tests/unit/test_classifiers*.cpp), on 20,000 points over a
// 1024 x 1024 three-plane textured image of whole grey levels: gently varying
// shading with grainy texture, as a photograph. Cases:
//   random20k          points spread uniformly (a few near the border are not judged)
//   clustered20k       points in 40 tight clusters, so windows overlap heavily
//   random20k_uint8    the random points on the same image stored as bytes
//   random20k_fraction the random points on the image plus fractions (x.3, x.7):
//                      window sums can no longer come from the counts
// and on a 4096 x 4096 image of the same kind (built on first use, 400 MB):
//   large_random50k    50,000 points spread uniformly, listed in random order
//   large_sorted50k    the same points listed in strips of 16 columns, each
//                      strip top to bottom: the fast path's order should make
//                      the list order cost (next to) nothing
// Names are <function>/<case>/literal|fast|fast_threads:2.
// PLANESTAT_BENCH_SMOKE=1 shrinks the image and the point list so that each
// benchmark runs once quickly.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "core/planestat.h"

using namespace planestat;

namespace {

// The interrupt poll a host passes with every call (a flag read, never
// raised here), so that the fast runs cost what a call from Octave costs.
volatile int interrupt_flag = 0;
bool interrupt_flag_raised(void *) {
  return interrupt_flag != 0;
}
const InterruptPoll kHostPoll = {interrupt_flag_raised, nullptr};

bool smoke() {
  const char *text = std::getenv("PLANESTAT_BENCH_SMOKE");
  return text != nullptr && std::string(text) == "1";
}

struct Scene {
  int64_t side;
  int64_t points;
  std::vector<double> planes[3];
  std::vector<uint8_t> bytes[3];
  std::vector<double> fractions[3];
  std::vector<double> random_list;    // points x 2, column-major
  std::vector<double> clustered_list; // likewise
};

std::vector<double> uniform_points(int64_t count, int64_t side, std::mt19937 &random) {
  std::uniform_real_distribution<double> coordinate(0.0, static_cast<double>(side));
  std::vector<double> list(2 * count);
  for (double &v : list)
    v = coordinate(random);
  return list;
}

std::vector<double> clustered_points(int64_t count, int64_t side, std::mt19937 &random) {
  const int clusters = 40;
  std::uniform_real_distribution<double> centre(40.0, static_cast<double>(side) - 40.0);
  std::normal_distribution<double> spread(0.0, 6.0);
  std::vector<double> cx(clusters), cy(clusters);
  for (int c = 0; c < clusters; ++c) {
    cx[c] = centre(random);
    cy[c] = centre(random);
  }
  std::vector<double> list(2 * count);
  for (int64_t i = 0; i < count; ++i) {
    const int c = static_cast<int>(i % clusters);
    list[i] = cx[c] + spread(random);
    list[count + i] = cy[c] + spread(random);
  }
  return list;
}

// The points of a list in strips of 16 columns, each strip top to bottom.
std::vector<double> sorted_points(const std::vector<double> &list) {
  const size_t count = list.size() / 2;
  std::vector<size_t> order(count);
  for (size_t i = 0; i < count; ++i)
    order[i] = i;
  const auto strip = [&](size_t i) { return static_cast<int64_t>(list[i]) / 16; };
  std::sort(order.begin(), order.end(), [&](size_t a, size_t b) {
    return strip(a) != strip(b) ? strip(a) < strip(b) : list[count + a] < list[count + b];
  });
  std::vector<double> sorted(list.size());
  for (size_t k = 0; k < count; ++k) {
    sorted[k] = list[order[k]];
    sorted[count + k] = list[count + order[k]];
  }
  return sorted;
}

// variants: also the image as bytes and with fractions.
Scene make_scene(int64_t side, int64_t points, bool variants) {
  Scene s;
  s.side = side;
  s.points = points;
  std::mt19937 random(11);
  std::normal_distribution<double> grain(0.0, 14.0);
  const int64_t n = s.side * s.side;
  for (int p = 0; p < 3; ++p) {
    s.planes[p].resize(n);
    if (variants) {
      s.bytes[p].resize(n);
      s.fractions[p].resize(n);
    }
    for (int64_t c = 0; c < s.side; ++c)
      for (int64_t r = 0; r < s.side; ++r) {
        const double shade = 128.0 + 70.0 * std::sin(r * 0.011 + p) * std::cos(c * 0.007 - 0.5 * p);
        const double v = std::clamp(std::round(shade + grain(random)), 0.0, 255.0);
        s.planes[p][r + c * s.side] = v;
        if (!variants)
          continue;
        s.bytes[p][r + c * s.side] = static_cast<uint8_t>(v);
        s.fractions[p][r + c * s.side] = std::min(v + ((r + c) % 2 ? 0.3 : 0.7), 255.9);
      }
  }
  s.random_list = uniform_points(s.points, s.side, random);
  s.clustered_list = clustered_points(s.points, s.side, random);
  return s;
}

const Scene &scene() {
  static const Scene made = make_scene(smoke() ? 128 : 1024, smoke() ? 300 : 20000, true);
  return made;
}

// The large image: the clustered list holds the random points sorted.
const Scene &large_scene() {
  static const Scene made = [] {
    Scene s = make_scene(smoke() ? 256 : 4096, smoke() ? 600 : 50000, false);
    s.clustered_list = sorted_points(s.random_list);
    return s;
  }();
  return made;
}

enum class Case { Random, Clustered, RandomUint8, RandomFraction, LargeRandom, LargeSorted };

CallArguments case_input(Case which) {
  const bool large = which == Case::LargeRandom || which == Case::LargeSorted;
  const Scene &s = large ? large_scene() : scene();
  CallArguments input;
  const bool listed_second = which == Case::Clustered || which == Case::LargeSorted;
  input.points[0] = {listed_second ? s.clustered_list.data() : s.random_list.data(), s.points};
  for (int p = 0; p < 3; ++p) {
    if (which == Case::RandomUint8)
      input.planes[p] = uint8_plane(s.bytes[p].data());
    else if (which == Case::RandomFraction)
      input.planes[p] = double_plane(s.fractions[p].data());
    else
      input.planes[p] = double_plane(s.planes[p].data());
  }
  input.rows = input.cols = s.side;
  return input;
}

// Thresholds near the middle of each function's values on this image, so that
// both flags are common.
constexpr double kFitThreshold = 0.0238;
constexpr double kSimilarityThreshold = 0.484;

void run(benchmark::State &state, CallWorker worker, CallArguments input, Execution execution) {
  std::vector<double> flags(static_cast<size_t>(input.points[0].count));
  for (auto _ : state) {
    const BadPixel bad = worker(input, flags.data(), execution);
    benchmark::DoNotOptimize(bad);
    benchmark::DoNotOptimize(flags.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * input.points[0].count);
  int64_t ones = 0;
  for (double f : flags)
    ones += f == 1.0;
  state.counters["flagged_1"] = static_cast<double>(ones) / static_cast<double>(flags.size());
}

void register_function(const char *name, CallWorker worker, double threshold,
                       const Weights &weights) {
  const struct {
    const char *name;
    Case which;
  } cases[] = {{"random20k", Case::Random},
               {"clustered20k", Case::Clustered},
               {"random20k_uint8", Case::RandomUint8},
               {"random20k_fraction", Case::RandomFraction},
               {"large_random50k", Case::LargeRandom},
               {"large_sorted50k", Case::LargeSorted}};
  const struct {
    const char *name;
    Execution execution;
  } paths[] = {{"literal", {Path::Literal, 1}},
               {"fast", {Path::Fast, 1, kHostPoll}},
               {"fast_threads:2", {Path::Fast, 2, kHostPoll}}};
  for (const auto &c : cases)
    for (const auto &path : paths) {
      const std::string full = std::string(name) + "/" + c.name + "/" + path.name;
      const Case which = c.which;
      const Execution execution = path.execution;
      benchmark::RegisterBenchmark(full.c_str(),
                                   [=](benchmark::State &state) {
                                     CallArguments input = case_input(which);
                                     input.threshold = threshold;
                                     input.weights = weights;
                                     run(state, worker, input, execution);
                                   })
          ->Unit(benchmark::kMillisecond)
          ->UseRealTime();
    }
}

const bool registered = [] {
  register_function("stillcull", flag_points_by_fit, kFitThreshold, {});
  register_function("moodcull", flag_points_by_similarity, kSimilarityThreshold, {0.5, 0.5, 0.5});
  return true;
}();

} // namespace
