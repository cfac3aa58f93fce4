#pragma once
// rimvane's pre-binning of a block of vectors at once, in SIMD lanes (runtime
// dispatch to the best instruction set of the machine): each vector's bin from
// the direction-ratio table, and only the vectors the bins still need kept.
#include <cstdint>

namespace planestat::rimvane_bins {

// Cells of equal width over rho in [0, 1]; cell kRatioCells holds rho = 1.
constexpr int kRatioCells = 8192;
// Vectors pre-binned per call; a multiple of every SIMD width.
constexpr int kBlock = 1024;
// Room past a block's codes that a compressing store may write over.
constexpr int kCodeSlack = 64;

// A cell's content, one byte: floor(D) when no boundary interval touches the
// cell, otherwise kBoundary + the index of the one that does.
constexpr int32_t kBoundary = 128;
// A kept vector's bin when the pre-binning cannot decide it: bin_of_vector's.
constexpr int kDecideExactly = -2;

// The direction-ratio table (see rimvane_fast.cpp): 2 * (kRatioCells + 1)
// cells, y-major octant first, four to a 32-bit word (cell c in bits 8 (c % 4)
// up of word c / 4: 8 KiB, a small part of the first-level cache), and per
// boundary (both octants numbered together) its interval of rho [lo, hi], in
// single precision, and floor(D) below and above it.
constexpr int kCellsPerWord = 4;
constexpr int kCellWords = (2 * (kRatioCells + 1) + kCellsPerWord - 1) / kCellsPerWord;
struct PrebinTables {
  const int32_t *cell_words = nullptr;
  const float *lo = nullptr, *hi = nullptr;
  const int32_t *below = nullptr, *above = nullptr;
};

// How many vectors arrived in each bin (a bin closes at the 30th, which it
// does not store) and, while at most kFewOpen remain open, the open ones.
constexpr int kArrivalsToClose = 30;
constexpr int kFewOpen = 8;
constexpr int kClosedWords = 16; // 360 bits, padded to a 512-bit register
struct OpenBins {
  int32_t arrived[360] = {};
  int32_t few[kFewOpen] = {};
  int count = 360;
  uint32_t closed_bits[kClosedWords] = {}; // bin b at bit b % 32 of word b / 32

  // After bin's arrivals reached kArrivalsToClose.
  void close(int bin) {
    closed_bits[bin / 32] |= 1u << (bin % 32);
    if (--count > kFewOpen)
      return;
    int listed = 0;
    for (int b = 0; b < 360; ++b)
      if (arrived[b] < kArrivalsToClose)
        few[listed++] = b;
  }
};

// A kept vector as one number: its place k in the block and its bin (or
// kDecideExactly).
constexpr int kCodeBinBits = 10;
inline int code_place(int code) {
  return code >> kCodeBinBits;
}
inline int code_bin(int code) {
  return (code & ((1 << kCodeBinBits) - 1)) + kDecideExactly;
}

// For the vectors k < count (count <= kBlock) with components x[k], y[k] (in
// double, rounded to single here as the literal path does), writes the codes
// of those the bins still need, in order, to codes (kBlock + kCodeSlack
// values), and returns how many: every vector whose bin is decided and open,
// and every vector left to bin_of_vector (a direction ratio too close to a bin
// boundary, or a component beyond the single range or NaN). A vector of length
// zero, or bound for a closed bin, is left out. For every kept vector k whose
// bin is decided, lengths[k] (kBlock values) is sqrt(x^2 + y^2) in double of
// its single components, not yet rounded to single.
int prebin_vectors(const double *x, const double *y, int count, const PrebinTables &tables,
                   const OpenBins &open, int32_t *codes, double *lengths);

} // namespace planestat::rimvane_bins
