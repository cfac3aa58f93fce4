// What threads cost a call: anchorfield and vigorsheet on square byte planes
// of 16, 64, 256 and 1024 pixels a side (a small call, Dask-sized blocks, a
// large image) on one thread and on two, as front ends call them (run_call,
// which keeps small calls on the calling thread) and as the workers run when
// told to use both threads; and the bare cost of one parallel_for_blocks that
// starts a helper thread for a trivial task. Named
// threads/<function>[_worker]/<side>/<threads> and threads/start/<threads>;
// compare the 1 and 2 rows of one size (wall time).
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "core/parallel.h"
#include "core/planestat.h"

using namespace planestat;

namespace {

// A textured image with grain, as bytes: three planes of side x side.
struct BytePlanes {
  int64_t side = 0;
  std::vector<uint8_t> planes[3];
};

const BytePlanes &planes_of_side(int64_t side) {
  static std::vector<BytePlanes> made;
  for (const BytePlanes &p : made)
    if (p.side == side)
      return p;
  BytePlanes p;
  p.side = side;
  std::mt19937 random(static_cast<uint32_t>(side));
  std::normal_distribution<double> grain(0.0, 6.0);
  for (int k = 0; k < 3; ++k) {
    p.planes[k].resize(static_cast<size_t>(side * side));
    for (int64_t c = 0; c < side; ++c)
      for (int64_t r = 0; r < side; ++r) {
        const double v =
            120.0 + 60.0 * std::sin(0.21 * r + 0.05 * k) * std::cos(0.17 * c) + grain(random);
        p.planes[k][static_cast<size_t>(r + c * side)] =
            static_cast<uint8_t>(std::fmin(255.0, std::fmax(0.0, v)));
      }
  }
  made.push_back(std::move(p));
  return made.back();
}

void run_front_end(benchmark::State &state, const char *name, int64_t side, int threads) {
  const BytePlanes &image = planes_of_side(side);
  CallArguments arguments;
  for (int k = 0; k < 3; ++k)
    arguments.planes[k] = uint8_plane(image.planes[k].data());
  arguments.rows = side;
  arguments.cols = side;
  arguments.weights = {1.0, 0.5, 0.25};
  arguments.threshold = 1.2;
  std::vector<double> output(static_cast<size_t>(side * side));
  const CallDescription &call = *find_call(name);
  const Execution execution(Path::Fast, threads);
  for (auto _ : state) {
    run_call(call, arguments, output.data(), execution);
    benchmark::DoNotOptimize(output.data());
  }
}

void run_map(benchmark::State &state, CallWorker worker, int64_t side, int threads) {
  const BytePlanes &image = planes_of_side(side);
  CallArguments input;
  for (int k = 0; k < 3; ++k)
    input.planes[k] = uint8_plane(image.planes[k].data());
  input.rows = side;
  input.cols = side;
  input.weights = {1.0, 0.5, 0.25};
  input.threshold = 1.2;
  std::vector<double> output(static_cast<size_t>(side * side));
  const Execution execution(Path::Fast, threads);
  for (auto _ : state) {
    worker(input, output.data(), execution);
    benchmark::DoNotOptimize(output.data());
  }
}

// A classifier on `count` points scattered over a side x side plane, called
// through its worker with the threads given, or through run_call.
void run_classifier(benchmark::State &state, const char *name, int64_t side, int64_t count,
                    int threads, bool front_end) {
  const BytePlanes &image = planes_of_side(side);
  std::vector<double> points(static_cast<size_t>(2 * count));
  for (int64_t i = 0; i < 2 * count; ++i)
    points[static_cast<size_t>(i)] = static_cast<double>((i * 7919) % side);
  CallArguments arguments;
  for (int k = 0; k < 3; ++k)
    arguments.planes[k] = uint8_plane(image.planes[k].data());
  arguments.rows = side;
  arguments.cols = side;
  arguments.points[0] = {points.data(), count};
  arguments.weights = {1.0, 0.5, 0.25};
  arguments.threshold = 1.5;
  const bool fit = std::string(name) == "stillcull";
  std::vector<double> flags(static_cast<size_t>(count));
  const CallDescription &call = *find_call(name);
  const Execution execution(Path::Fast, threads);
  for (auto _ : state) {
    if (front_end)
      run_call(call, arguments, flags.data(), execution);
    else if (fit)
      flag_points_by_fit(arguments, flags.data(), execution);
    else
      flag_points_by_similarity(arguments, flags.data(), execution);
    benchmark::DoNotOptimize(flags.data());
  }
}

// One parallel_for_blocks of two trivial chunks: on two threads it starts
// (and joins) a helper; on one it runs both chunks itself.
void run_start(benchmark::State &state, int threads) {
  const Execution execution(Path::Fast, threads);
  int64_t sink = 0;
  for (auto _ : state) {
    parallel_for_blocks(2, execution, 1, [&](int64_t begin, int64_t) {
      if (begin == 0)
        ++sink;
    });
    benchmark::DoNotOptimize(sink);
  }
}

// PLANESTAT_BENCH_SMOKE=1 (a check that every benchmark runs) leaves out the
// large planes.
std::vector<int64_t> sides() {
  const char *smoke = std::getenv("PLANESTAT_BENCH_SMOKE");
  if (smoke != nullptr && std::string(smoke) == "1")
    return {16, 64};
  return {16, 64, 256, 1024};
}

const bool registered = [] {
  const struct {
    const char *name;
    CallWorker worker;
  } maps[] = {{"anchorfield", build_anchor_map}, {"vigorsheet", build_vigor_score_map}};
  for (const auto &map : maps)
    for (const int64_t side : sides())
      for (const int threads : {1, 2}) {
        const std::string size = "/" + std::to_string(side) + "/" + std::to_string(threads);
        benchmark::RegisterBenchmark((std::string("threads/") + map.name + size).c_str(),
                                     [name = map.name, side, threads](benchmark::State &state) {
                                       run_front_end(state, name, side, threads);
                                     })
            ->Unit(benchmark::kMicrosecond)
            ->UseRealTime();
        benchmark::RegisterBenchmark(
            (std::string("threads/") + map.name + "_worker" + size).c_str(),
            [worker = map.worker, side, threads](benchmark::State &state) {
              run_map(state, worker, side, threads);
            })
            ->Unit(benchmark::kMicrosecond)
            ->UseRealTime();
      }
  for (const char *name : {"stillcull", "moodcull"})
    for (const int64_t count : {10, 100, 1000})
      for (const int threads : {1, 2})
        for (const bool front_end : {true, false}) {
          const std::string bench_name = std::string("threads/") + name +
                                         (front_end ? "" : "_worker") + "/64x64p" +
                                         std::to_string(count) + "/" + std::to_string(threads);
          benchmark::RegisterBenchmark(bench_name.c_str(),
                                       [=](benchmark::State &state) {
                                         run_classifier(state, name, 64, count, threads, front_end);
                                       })
              ->Unit(benchmark::kMicrosecond)
              ->UseRealTime();
        }
  for (const int threads : {1, 2})
    benchmark::RegisterBenchmark(("threads/start/" + std::to_string(threads)).c_str(),
                                 [threads](benchmark::State &state) { run_start(state, threads); })
        ->Unit(benchmark::kMicrosecond)
        ->UseRealTime();
  return true;
}();

} // namespace
