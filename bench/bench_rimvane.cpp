// rimvane's worker, literal against fast, on three edge sets:
//   random:     10^6 normally distributed vectors (directions uniform; every
//               bin but the two hair-wide ones next to the x axis closes early);
//   image_like: the gradients above a threshold of a synthetic 512 x 512
//               photograph-like image (a disc, a tilted bar, a thin line and a
//               soft ellipse, a row of blobs and a woven patch on a noisy,
//               shaded background): tens of thousands
//               of vectors whose directions bunch along the edges;
//   image_like_large: the same picture at 2048 x 2048, some 300 thousand
//               vectors: far more than the bins can hold, so most go to
//               closed bins, as in a real photograph.
// PLANESTAT_BENCH_SMOKE=1 shrinks every set for a quick run.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "core/planestat.h"

using namespace planestat;

namespace {

bool smoke_run() {
  const char *value = std::getenv("PLANESTAT_BENCH_SMOKE");
  return value != nullptr && std::string(value) == "1";
}

// Vectors in the n x 2 layout: x of vector i at i, y at n + i.
std::vector<double> as_list(const std::vector<double> &xs, const std::vector<double> &ys) {
  std::vector<double> list(xs);
  list.insert(list.end(), ys.begin(), ys.end());
  return list;
}

std::vector<double> random_edgels(int64_t n) {
  std::mt19937 rng(12345);
  std::normal_distribution<double> component(0.0, 10.0);
  std::vector<double> edgels(2 * static_cast<size_t>(n));
  for (double &value : edgels)
    value = component(rng);
  return edgels;
}

// A smooth step from 0 (t << 0) to 1 (t >> 0) over about two pixels.
double step(double t) {
  return 1.0 / (1.0 + std::exp(-t / 0.8));
}

// Central-difference gradients of a size x size synthetic image, kept where
// their length exceeds 0.025 (the image spans about 0 to 1).
std::vector<double> image_like_edgels(int size) {
  std::mt19937 rng(4242);
  std::normal_distribution<double> noise(0.0, 0.01);
  const double s = size;
  std::vector<double> image(static_cast<size_t>(size) * size);
  for (int r = 0; r < size; ++r)
    for (int c = 0; c < size; ++c) {
      double v = 0.15 + 0.1 * (c / s) + noise(rng); // shaded, noisy background
      const double dx = c - 0.35 * s, dy = r - 0.6 * s;
      v += 0.5 * step(0.2 * s - std::sqrt(dx * dx + dy * dy)); // disc
      const double along = 0.8 * (c - 0.7 * s) + 0.6 * (r - 0.3 * s);
      const double across = -0.6 * (c - 0.7 * s) + 0.8 * (r - 0.3 * s);
      v += 0.3 * step(0.18 * s - std::fabs(along)) * step(0.06 * s - std::fabs(across)); // bar
      v += 0.25 * step(1.5 - std::fabs(c - 0.3 * r - 0.05 * s)); // thin line
      const double ex = (c - 0.75 * s) / (0.12 * s), ey = (r - 0.8 * s) / (0.07 * s);
      v += 0.2 * step(4.0 * (1.0 - std::sqrt(ex * ex + ey * ey))); // soft ellipse
      for (int k = 0; k < 12; ++k) {                               // small blobs in a row
        const double bx = c - (0.08 + 0.07 * k) * s, by = r - (0.12 + 0.01 * k) * s;
        v += 0.3 * step(0.025 * s - std::sqrt(bx * bx + by * by));
      }
      if (c > 0.55 * s && c < 0.95 * s && r > 0.45 * s && r < 0.65 * s) // woven texture
        v += 0.08 * std::sin(0.7 * c + 0.2 * r) * std::sin(0.5 * r);
      image[static_cast<size_t>(r) * size + c] = v;
    }
  std::vector<double> xs, ys;
  for (int r = 1; r + 1 < size; ++r)
    for (int c = 1; c + 1 < size; ++c) {
      const size_t at = static_cast<size_t>(r) * size + c;
      const double gx = 0.5 * (image[at + 1] - image[at - 1]);
      const double gy = 0.5 * (image[at + size] - image[at - size]);
      if (gx * gx + gy * gy > 0.025 * 0.025) {
        xs.push_back(gx);
        ys.push_back(gy);
      }
    }
  return as_list(xs, ys);
}

void bin_edgels(benchmark::State &state, const std::vector<double> *edgels, Path path) {
  const int64_t n = static_cast<int64_t>(edgels->size() / 2);
  std::vector<double> table(720);
  for (auto _ : state) {
    bin_edgel_directions({edgels->data(), n}, 0.5, table.data(), path);
    benchmark::DoNotOptimize(table.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * n);
  state.counters["vectors"] = static_cast<double>(n);
}

// rimvane/<set>/<path>.
const bool registered = [] {
  const bool smoke = smoke_run();
  static const std::vector<double> random = random_edgels(smoke ? 20000 : 1000000);
  static const std::vector<double> image_like = image_like_edgels(smoke ? 96 : 512);
  static const std::vector<double> image_like_large = image_like_edgels(smoke ? 128 : 2048);
  for (Path path : {Path::Literal, Path::Fast}) {
    const std::string name = path == Path::Literal ? "literal" : "fast";
    benchmark::RegisterBenchmark(("rimvane/random/" + name).c_str(), bin_edgels, &random, path)
        ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark(("rimvane/image_like/" + name).c_str(), bin_edgels, &image_like,
                                 path)
        ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark(("rimvane/image_like_large/" + name).c_str(), bin_edgels,
                                 &image_like_large, path)
        ->Unit(benchmark::kMicrosecond);
  }
  return true;
}();

} // namespace
