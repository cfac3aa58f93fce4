// The dense maps' fast path: every pixel binned once, integer counts that slide
// down each column of centres, the similarity from those counts, plane 2's
// sums for many windows at once, and the normal fit only when the decision
// asks for it. Every result has the literal path's bits.
#include "core/maps/map_windows.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "core/maps/window_sums.h"
#include "core/parallel.h"
#include "core/plane_pixels.h"
#include "core/planestat.h"
#include "core/pooled_buffer.h"
#include "core/window_stats/counts.h"
#include "core/window_stats/fit_distance_lanes.h"
#include "core/window_stats/moving_counts.h"

namespace planestat {

namespace {

// Each plane's histogram bin of every pixel the evaluated windows read, found
// in one pass that also checks the pixels: a byte is its own bin, a double
// plane gets a byte image of bins. When a pixel has no bin, bad() is the first
// (plane 0, 1, 2 in turn, each column by column, as find_unbinnable_pixel
// visits them) and the bins are not to be used.
class MapBins {
public:
  MapBins(const MapShape &shape, const CallArguments &input, const Execution &execution);
  const uint8_t *plane(int p) const { return bins_[p]; }
  const BadPixel &bad() const { return bad_; }

private:
  std::vector<uint8_t> storage_[3];
  const uint8_t *bins_[3] = {nullptr, nullptr, nullptr};
  BadPixel bad_;
};

// --- One pass that checks and bins ---------------------------------------------

// Bins rows r0..r1 of one column of doubles; returns the first row whose value
// has no bin, or -1. The loop has no early exit, so that it vectorizes; only a
// column with a bad pixel is read again to find it.
int64_t bin_column(const double *values, uint8_t *bins, int64_t r0, int64_t r1) {
  bool all_binned = true;
  for (int64_t r = r0; r <= r1; ++r) {
    const double v = values[r];
    const bool binned = has_histogram_bin(v);
    all_binned &= binned;
    // In (-1, 256) the conversion truncates toward zero, as to_index does.
    bins[r] = static_cast<uint8_t>(static_cast<int32_t>(binned ? v : 0.0));
  }
  if (all_binned)
    return -1;
  for (int64_t r = r0; r <= r1; ++r)
    if (!has_histogram_bin(values[r]))
      return r;
  return -1;
}

// The earlier of two bad pixels in the order of the checks.
bool checked_before(const BadPixel &a, const BadPixel &b) {
  if (!b.found())
    return a.found();
  if (!a.found())
    return false;
  if (a.plane != b.plane)
    return a.plane < b.plane;
  if (a.col != b.col)
    return a.col < b.col;
  return a.row < b.row;
}

// Columns gathered as doubles at a time from a plane read through
// gather_columns: a row-major plane's rows give this many pixels each.
constexpr int64_t kGatheredColumns = 8;

MapBins::MapBins(const MapShape &shape, const CallArguments &input, const Execution &execution) {
  const int64_t m = input.rows, n = input.cols;
  const int64_t first = first_read_line(shape);
  const int64_t last_row = m - 1 - first, last_col = n - 1 - first;
  for (int p = 0; p < 3; ++p) {
    if (input.planes[p].pixel_class == PixelClass::Uint8 && input.planes[p].column_major(m)) {
      bins_[p] = static_cast<const uint8_t *>(input.planes[p].data);
    } else {
      storage_[p].resize(static_cast<size_t>(m * n));
      bins_[p] = storage_[p].data();
    }
  }
  const int64_t columns = last_col - first + 1;
  // Each block of columns keeps its own first bad pixel; the earliest of those
  // in check order is the first of the whole plane set. A block stops at its
  // first: its later pixels cannot come first.
  std::vector<BadPixel> block_bad(static_cast<size_t>(columns));
  const int64_t chunk = indices_per_chunk(m, kPixelsPerChunk);
  // Byte planes of another layout: their bytes are their bins, only moved.
  Plane byte_planes[3];
  uint8_t *byte_bins[3] = {};
  int byte_count = 0;
  for (int p = 0; p < 3; ++p)
    if (input.planes[p].pixel_class == PixelClass::Uint8 && bins_[p] != input.planes[p].data) {
      byte_planes[byte_count] = input.planes[p];
      byte_bins[byte_count++] = storage_[p].data();
    }
  parallel_for_blocks(columns, execution, chunk, [&](int64_t begin, int64_t end) {
    if (byte_count > 0) // all of them together: the channels of one image share their lines
      copy_byte_planes(byte_planes, byte_count, first, last_row, first + begin, first + end - 1,
                       byte_bins, 1, m);
    PooledBuffer<double> gathered; // columns of a plane read elsewhere, as doubles
    for (int p = 0; p < 3; ++p) {
      const Plane &plane = input.planes[p];
      if (plane.pixel_class == PixelClass::Uint8)
        continue; // every byte is a bin
      uint8_t *bins = storage_[p].data();
      const bool in_place = read_as_columns(plane, m);
      if (!in_place)
        gathered.resize(static_cast<size_t>(kGatheredColumns * m)); // stale bytes: written first
      for (int64_t c0 = first + begin; c0 < first + end; c0 += kGatheredColumns) {
        const int64_t c1 = std::min(first + end, c0 + kGatheredColumns) - 1;
        if (!in_place)
          gather_columns(plane, first, last_row, c0, c1, gathered.data() + first, m);
        for (int64_t c = c0; c <= c1; ++c) {
          const double *values = in_place ? static_cast<const double *>(plane.data) + c * m
                                          : gathered.data() + (c - c0) * m;
          const int64_t bad_row = bin_column(values, bins + c * m, first, last_row);
          if (bad_row >= 0) {
            block_bad[static_cast<size_t>(begin)] = {p, bad_row, c, values[bad_row]};
            return;
          }
        }
      }
    }
  });
  for (const BadPixel &bad : block_bad)
    if (checked_before(bad, bad_))
      bad_ = bad;
}

// --- Counts that slide down a column of centres --------------------------------
// Counts are whole numbers, so they can be kept as integers and updated as the
// window slides down a column: one row leaves, one row enters. A window holds
// at most 121 pixels, so a byte holds a count.

struct PlaneCounts {
  uint8_t count[kHistogramBins];
};

// One row of the three planes' bins (column-major: a row steps by the
// column length) as runs of a moving window.
struct MapRowRuns {
  struct Counts {
    PlaneCounts plane[3];
  };
  const MapBins *bins;
  int64_t rows;

  void clear(Counts *counts) const { std::memset(counts->plane, 0, sizeof counts->plane); }
  void add(int64_t r, int64_t c0, int64_t c1, int delta, Counts *counts) const {
    for (int p = 0; p < 3; ++p) {
      const uint8_t *row = bins->plane(p) + r;
      uint8_t *count = counts->plane[p].count;
      for (int64_t c = c0; c <= c1; ++c)
        count[row[c * rows]] = static_cast<uint8_t>(count[row[c * rows]] + delta);
    }
  }
};

// Windows whose 1 - distance a decision asked for, with the elements that
// take it: their distances are taken side by side (fit_distances) once the
// batch is full or the column ends.
class PendingDistances {
public:
  explicit PendingDistances(double inv_n) : inv_n_(inv_n) {}

  void add(const uint8_t *counts, double mean, double dev, double *element) {
    elements_[batch_.size] = element;
    batch_.add(counts, mean, dev);
    if (batch_.full())
      flush();
  }
  void flush() {
    if (batch_.size == 0)
      return;
    double distance[FitBatch::kCapacity];
    fit_distances(batch_, inv_n_, distance);
    for (int w = 0; w < batch_.size; ++w)
      *elements_[w] = 1.0 - distance[w];
    batch_.size = 0;
  }

private:
  double inv_n_;
  FitBatch batch_;
  double *elements_[FitBatch::kCapacity] = {};
};

// A window of the fast path: the similarity and the fit computed from the
// sliding counts when the decision asks.
class FastWindow final : public MapWindow {
public:
  const PlaneCounts *counts = nullptr;
  const Weights *weights = nullptr;
  double inv_n = 0.0;
  PendingDistances *pending = nullptr;

  double score() const override {
    const uint8_t *const planes[3] = {counts[0].count, counts[1].count, counts[2].count};
    const Census census[3] = {take_census(planes[0]), take_census(planes[1]),
                              take_census(planes[2])};
    return similarity_from_counts(planes, census, *weights);
  }
  // From the exact dot products first, the literal score only for a window
  // within a hair of the threshold (similarity_at_least).
  bool score_at_least(double threshold) const override {
    const uint8_t *const planes[3] = {counts[0].count, counts[1].count, counts[2].count};
    return similarity_at_least(planes, *weights, threshold);
  }
  double fit_distance() const override {
    return fit_distance_from_counts(counts[2].count, inv_n, mean, dev);
  }
  bool fit_distance_above_limit() const override {
    return fit_distance_exceeds(counts[2].count, inv_n, mean, dev, kFitLimit);
  }
  void write_one_minus_fit_distance(double *element) const override {
    pending->add(counts[2].count, mean, dev, element);
  }
};

// Where plane 2's window sums read its values: the plane itself when its
// columns are runs of doubles or bytes; the bins of an integer plane (once
// every pixel has a bin, each holds exactly its bin); else columns gathered
// as doubles into a tile of the block's own (Plane2Tile).
struct Plane2Source {
  Plane plane; // column-major, rows m
  bool tiled;  // gathered a tile at a time
};

Plane2Source plane2_source(const CallArguments &input, const MapBins &bins) {
  const Plane &plane = input.planes[2];
  if (read_as_columns(plane, input.rows))
    return {plane, false};
  if (holds_integers(plane.pixel_class))
    return {uint8_plane(bins.plane(2)), false};
  return {plane, true};
}

// The centre columns of a tile of gathered plane 2 columns.
constexpr int64_t kTileCentres = 32;

// Centre columns j0..j1 - 1, whose plane 2 columns the caller made readable
// as `plane2` (column-major, rows m): plane 2's column c at plane2's column
// c - plane2_c0.
void scan_columns(const MapShape &shape, MapDecision decide, const CallArguments &input,
                  const MapBins &bins, const Plane &plane2, int64_t plane2_c0, int64_t j0,
                  int64_t j1, double *output) {
  const int64_t m = input.rows;
  const int64_t radius = shape.radius;
  const int side = 2 * shape.radius + 1;
  const int64_t centre_rows = m - 2 * static_cast<int64_t>(shape.border);
  std::vector<double> mean(static_cast<size_t>(centre_rows)), dev(mean.size());
  PendingDistances pending(shape.inv_n);
  FastWindow window;
  window.pending = &pending;
  window.weights = &input.weights;
  window.inv_n = shape.inv_n;
  for (int64_t j = j0; j < j1; ++j) {
    const int64_t c0 = j - radius;
    column_mean_deviation(plane2, m, shape.border - radius, centre_rows, c0 - plane2_c0, side,
                          shape.inv_n, shape.inv_n1, mean.data(), dev.data());
    // Down the column, one row leaves and one enters from centre to centre.
    MovingCounts<MapRowRuns> moving(MapRowRuns{&bins, m}, side);
    for (int64_t w = 0; w < centre_rows; ++w) {
      const int64_t i = shape.border + w;
      window.counts = moving.move_to(i - radius, c0).plane;
      if (dev[w] == 0.0)
        continue;
      window.mean = mean[w];
      window.dev = dev[w];
      decide(window, input.threshold, &output[i + j * m]);
    }
    pending.flush();
  }
}

// Centre columns j0..j1 - 1 with plane 2 gathered as doubles, kTileCentres
// centre columns (and the columns their windows reach) at a time, into a
// buffer that stays in the block's thread.
void scan_tiled_columns(const MapShape &shape, MapDecision decide, const CallArguments &input,
                        const MapBins &bins, int64_t j0, int64_t j1, double *output) {
  const int64_t m = input.rows;
  const int64_t radius = shape.radius;
  const int64_t first = first_read_line(shape);
  PooledBuffer<double> tile(static_cast<size_t>(m * (kTileCentres + 2 * radius)));
  for (int64_t t0 = j0; t0 < j1; t0 += kTileCentres) {
    const int64_t t1 = std::min(j1, t0 + kTileCentres);
    gather_columns(input.planes[2], first, m - 1 - first, t0 - radius, t1 - 1 + radius,
                   tile.data() + first, m);
    scan_columns(shape, decide, input, bins, double_plane(tile.data()), t0 - radius, t0, t1,
                 output);
  }
}

void scan_fast(const MapShape &shape, MapDecision decide, const CallArguments &input,
               const MapBins &bins, double *output, const Execution &execution) {
  const Plane2Source source = plane2_source(input, bins);
  int64_t chunk = indices_per_chunk(input.rows, kWindowsPerChunk);
  if (source.tiled) // a tile's edge columns are gathered twice: keep tiles whole
    chunk = std::max(chunk, kTileCentres);
  parallel_for_blocks(input.cols - 2 * static_cast<int64_t>(shape.border), execution, chunk,
                      [&](int64_t begin, int64_t end) {
                        const int64_t j0 = shape.border + begin, j1 = shape.border + end;
                        if (source.tiled)
                          scan_tiled_columns(shape, decide, input, bins, j0, j1, output);
                        else
                          scan_columns(shape, decide, input, bins, source.plane, 0, j0, j1, output);
                      });
}

} // namespace

BadPixel build_window_map_fast(const MapShape &shape, MapDecision decide,
                               const CallArguments &input, double *output,
                               const Execution &execution) {
  const MapBins bins(shape, input, execution);
  if (bins.bad().found())
    return bins.bad();
  fill_map(output, input.rows, input.cols, shape.fill, execution);
  scan_fast(shape, decide, input, bins, output, execution);
  return {};
}

} // namespace planestat
