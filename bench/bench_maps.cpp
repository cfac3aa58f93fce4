// The three dense maps on 512 x 512 three-plane images of integer values:
// the literal path, the fast path on one thread, and the fast path on two
// threads (the same bits, tested in tests/unit). Images:
//   noise     uniform grey noise: every window wide, every density needs exp;
//   smooth    flat and gently varying patches: most densities vanish;
//   textured  a fine sinusoidal texture with noise, deviations of tens;
//   textured_uint8  the textured image as bytes, read natively;
//   photolike uint8 bytes as a photograph has them: smooth shading, objects
//                   with edges (discs and bars of their own levels and
//                   shading), and a little sensor grain.
// Named <function>/<image>/literal|fast|fast_threads:<n> for scripts/bench.sh.
// PLANESTAT_BENCH_SMOKE=1 shrinks the images to 64 x 64 for a quick check run.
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

int64_t image_side() {
  const char *smoke = std::getenv("PLANESTAT_BENCH_SMOKE");
  return smoke != nullptr && std::string(smoke) == "1" ? 64 : 512;
}

struct Image {
  int64_t side = 0;
  std::vector<double> planes[3];
  std::vector<uint8_t> bytes[3];
};

template <typename PixelAt> Image make_image(uint32_t seed, PixelAt pixel_at) {
  Image made;
  made.side = image_side();
  std::mt19937 random(seed);
  for (int p = 0; p < 3; ++p) {
    made.planes[p].resize(made.side * made.side);
    made.bytes[p].resize(made.side * made.side);
    for (int64_t c = 0; c < made.side; ++c)
      for (int64_t r = 0; r < made.side; ++r) {
        const double v = std::clamp(pixel_at(random, p, r, c), 0.0, 255.0);
        made.planes[p][r + c * made.side] = v;
        made.bytes[p][r + c * made.side] = static_cast<uint8_t>(v);
      }
  }
  return made;
}

const Image &noise_image() {
  static const Image image = make_image(1, [](std::mt19937 &random, int, int64_t, int64_t) {
    return std::floor(std::uniform_real_distribution<double>(0.0, 256.0)(random));
  });
  return image;
}

const Image &smooth_image() {
  static const Image image = make_image(2, [](std::mt19937 &random, int p, int64_t r, int64_t c) {
    const double base = 128.0 + 60.0 * std::sin(r * 0.02 + p) * std::cos(c * 0.015);
    const bool flat = (r / 64 + c / 64) % 3 == 0;
    return flat ? 100.0 : std::round(base + std::normal_distribution<double>(0.0, 1.5)(random));
  });
  return image;
}

const Image &textured_image() {
  static const Image image = make_image(3, [](std::mt19937 &random, int p, int64_t r, int64_t c) {
    const double texture = 30.0 * std::sin(r * 0.7 + p) * std::sin(c * 0.55) +
                           15.0 * std::sin((r + 2 * c) * 0.11 + 2 * p);
    return std::round(110.0 + 20.0 * p + texture +
                      std::normal_distribution<double>(0.0, 4.0)(random));
  });
  return image;
}

// The interrupt poll a host passes with every call (a flag read, never
// raised here), so that the fast runs cost what a call from Octave costs.
volatile int interrupt_flag = 0;
bool interrupt_flag_raised(void *) {
  return interrupt_flag != 0;
}
const InterruptPoll kHostPoll = {interrupt_flag_raised, nullptr};

const Image &photolike_image() {
  static const Image image = make_image(4, [](std::mt19937 &random, int p, int64_t r, int64_t c) {
    const double x = c / 512.0, y = r / 512.0;
    double v = 70.0 + 90.0 * x + 40.0 * y + 10.0 * p; // sky-like shading
    const double dx = x - 0.35, dy = y - 0.55;
    if (dx * dx + dy * dy < 0.04) // a disc with its own shading
      v = 180.0 - 120.0 * (dx * dx + dy * dy) / 0.04 - 15.0 * p;
    if (x > 0.7 && x < 0.8) // a dark bar
      v = 30.0 + 20.0 * y + 5.0 * p;
    if (y > 0.85) // textured ground
      v = 90.0 + 25.0 * std::sin(c * 0.9) * std::sin(r * 1.3) + 8.0 * p;
    return std::round(v + std::normal_distribution<double>(0.0, 2.0)(random));
  });
  return image;
}

void run_map(benchmark::State &state, CallWorker worker, const Image &image, bool bytes,
             Execution execution) {
  CallArguments input;
  for (int p = 0; p < 3; ++p)
    input.planes[p] =
        bytes ? uint8_plane(image.bytes[p].data()) : double_plane(image.planes[p].data());
  input.rows = input.cols = image.side;
  input.weights = {1.0, 1.0, 1.0};
  input.threshold = 1.5;
  std::vector<double> map(image.side * image.side);
  for (auto _ : state) {
    worker(input, map.data(), execution);
    benchmark::DoNotOptimize(map.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * image.side * image.side);
}

const bool registered = [] {
  const struct {
    const char *name;
    CallWorker worker;
  } maps[] = {{"anchorfield", build_anchor_map},
              {"vigorfield", build_vigor_map},
              {"vigorsheet", build_vigor_score_map}};
  const struct {
    const char *name;
    const Image &(*image)();
    bool bytes;
  } images[] = {{"noise", noise_image, false},
                {"smooth", smooth_image, false},
                {"textured", textured_image, false},
                {"textured_uint8", textured_image, true},
                {"photolike", photolike_image, true}};
  const bool smoke = image_side() < 512;
  const int threads = 2;
  for (const auto &map : maps)
    for (const auto &image : images) {
      const std::string prefix = std::string(map.name) + "/" + image.name + "/";
      const struct {
        std::string name;
        Execution execution;
      } runs[] = {
          {prefix + "literal", {Path::Literal, 1}},
          {prefix + "fast", {Path::Fast, 1, kHostPoll}},
          {prefix + "fast_threads:" + std::to_string(threads), {Path::Fast, threads, kHostPoll}}};
      for (const auto &run : runs) {
        benchmark::internal::Benchmark *b = benchmark::RegisterBenchmark(
            run.name.c_str(), [worker = map.worker, image = image.image, bytes = image.bytes,
                               execution = run.execution](benchmark::State &state) {
              run_map(state, worker, image(), bytes, execution);
            });
        // Wall time: the threaded runs are judged by it.
        b->Unit(benchmark::kMillisecond)->UseRealTime();
        if (!smoke)
          b->MinTime(0.5);
      }
    }
  return true;
}();

} // namespace
