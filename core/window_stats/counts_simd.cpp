// The count kernels of counts.h in SIMD lanes (Highway, every target), each
// an exact integer result.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "core/window_stats/counts_simd.cpp"
#include "hwy/foreach_target.h" // IWYU pragma: keep
#include "hwy/highway.h"

#include <cstring>

#include "core/window_stats/counts.h"

HWY_BEFORE_NAMESPACE();
namespace planestat {
namespace HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

using D32 = hn::ScalableTag<int32_t>;
#if HWY_TARGET == HWY_SCALAR
using D16 = hn::Rebind<int16_t, D32>; // one lane, as D32's
#else
using D16 = hn::Repartition<int16_t, D32>; // twice D32's lanes
#endif

// Lanes(D16) counts from p as 16-bit integers (exact: bytes, or 16-bit
// counts below 2^15).
HWY_INLINE hn::Vec<D16> LoadCounts16(D16 d16, const uint8_t *p) {
  const hn::Rebind<uint8_t, D16> d8;
  return hn::PromoteTo(d16, hn::LoadU(d8, p));
}
HWY_INLINE hn::Vec<D16> LoadCounts16(D16 d16, const uint16_t *p) {
  const hn::RebindToUnsigned<D16> du16;
  return hn::BitCast(d16, hn::LoadU(du16, p));
}

// The 256 occupied flags (bytes, nonzero where the bin is occupied) as bits.
void BitsOfFlags(const uint8_t *flags, uint64_t occupied[kCountWords]) {
#if HWY_TARGET == HWY_SCALAR
  for (int w = 0; w < kCountWords; ++w) {
    uint64_t bits = 0;
    for (int b = 0; b < 64; ++b)
      bits |= static_cast<uint64_t>(flags[64 * w + b] != 0) << b;
    occupied[w] = bits;
  }
#else
  // A mask of N >= 16 bytes stores as N / 8 whole bytes, bin k at bit k % 8
  // of byte k / 8: little-endian words of 64 bins.
  const hn::ScalableTag<uint8_t> d8;
  const size_t lanes = hn::Lanes(d8);
  uint8_t bytes[kHistogramBins / 8];
  for (size_t k = 0; k < kHistogramBins; k += lanes)
    hn::StoreMaskBits(d8, hn::Ne(hn::LoadU(d8, flags + k), hn::Zero(d8)), bytes + k / 8);
  for (int w = 0; w < kCountWords; ++w) {
    uint64_t bits = 0;
    for (int i = 7; i >= 0; --i)
      bits = (bits << 8) | bytes[8 * w + i];
    occupied[w] = bits;
  }
#endif
}

// Sum over the bins of a[k] * b[k], counts of 16 bits at most 2^15 - 1 whose
// sum fits 32 bits.
template <typename Count> int64_t SumOfProducts(const Count *a, const Count *b) {
  const D32 d32;
  const D16 d16;
  hn::Vec<D32> sum0 = hn::Zero(d32), sum1 = hn::Zero(d32);
  for (size_t k = 0; k < kHistogramBins; k += hn::Lanes(d16))
    sum0 = hn::ReorderWidenMulAccumulate(d32, LoadCounts16(d16, a + k), LoadCounts16(d16, b + k),
                                         sum0, sum1);
  return hn::GetLane(hn::SumOfLanes(d32, hn::Add(sum0, sum1)));
}

Census CensusOfBytes(const uint8_t *counts) {
  Census census;
  BitsOfFlags(counts, census.occupied);
  census.squares = SumOfProducts(counts, counts);
  census.small = true;
  return census;
}

Census CensusOf16(const uint16_t *counts) {
  Census census;
  uint8_t flags[kHistogramBins];
  for (int k = 0; k < kHistogramBins; ++k)
    flags[k] = counts[k] != 0;
  BitsOfFlags(flags, census.occupied);
  census.squares = SumOfProducts(counts, counts);
  census.small = true;
  return census;
}

// Sum of the squared counts in 64-bit lanes, for counts below 2^15 (each
// square below 2^30, their sum below 2^38).
int64_t SumOfSquares64(const int32_t *counts) {
#if HWY_TARGET == HWY_SCALAR
  int64_t sum = 0;
  for (int k = 0; k < kHistogramBins; ++k)
    sum += static_cast<int64_t>(counts[k]) * counts[k];
  return sum;
#else
  const D32 d32;
  const hn::Repartition<int64_t, D32> d64;
  hn::Vec<decltype(d64)> sum = hn::Zero(d64);
  for (size_t k = 0; k < kHistogramBins; k += hn::Lanes(d32)) {
    const hn::Vec<D32> v = hn::LoadU(d32, counts + k);
    const hn::Vec<D32> odd = hn::BitCast(d32, hn::ShiftRight<32>(hn::BitCast(d64, v)));
    sum = hn::Add(sum, hn::Add(hn::MulEven(v, v), hn::MulEven(odd, odd)));
  }
  return hn::GetLane(hn::SumOfLanes(d64, sum));
#endif
}

Census CensusOf32(const int32_t *counts) {
  Census census;
  const D32 d32;
  const hn::Rebind<uint8_t, D32> d8;
  uint8_t flags[kHistogramBins];
  hn::Vec<D32> any = hn::Zero(d32);
  for (size_t k = 0; k < kHistogramBins; k += hn::Lanes(d32)) {
    const hn::Vec<D32> v = hn::LoadU(d32, counts + k);
    any = hn::Or(any, v);
    hn::StoreU(hn::DemoteTo(d8, hn::IfThenElseZero(hn::Ne(v, hn::Zero(d32)), hn::Set(d32, 1))), d8,
               flags + k);
  }
  BitsOfFlags(flags, census.occupied);
  // Every count in 0 .. 2^15 - 1: no bit above the 15th in any of them (a
  // negative count has its sign bit).
  census.small = hn::AllTrue(d32, hn::Eq(hn::ShiftRight<15>(any), hn::Zero(d32)));
  census.squares = census.small ? SumOfSquares64(counts) : 0;
  return census;
}

template <typename Count> CountProducts ProductsOf(const Count *const counts[3]) {
  CountProducts products;
  for (int p = 0; p < 3; ++p)
    products.squares[p] = SumOfProducts(counts[p], counts[p]);
  products.dot[0] = SumOfProducts(counts[0], counts[1]);
  products.dot[1] = SumOfProducts(counts[0], counts[2]);
  products.dot[2] = SumOfProducts(counts[1], counts[2]);
  return products;
}

CountProducts ProductsOfBytes(const uint8_t *const counts[3]) {
  return ProductsOf(counts);
}
CountProducts ProductsOf16(const uint16_t *const counts[3]) {
  return ProductsOf(counts);
}

} // namespace HWY_NAMESPACE
} // namespace planestat
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace planestat {

HWY_EXPORT(CensusOfBytes);
HWY_EXPORT(CensusOf16);
HWY_EXPORT(CensusOf32);
HWY_EXPORT(ProductsOfBytes);
HWY_EXPORT(ProductsOf16);

Census take_census(const uint8_t *counts) {
  return HWY_DYNAMIC_DISPATCH(CensusOfBytes)(counts);
}
Census take_census(const uint16_t *counts) {
  return HWY_DYNAMIC_DISPATCH(CensusOf16)(counts);
}
Census take_census(const int32_t *counts) {
  return HWY_DYNAMIC_DISPATCH(CensusOf32)(counts);
}
CountProducts count_products(const uint8_t *const counts[3]) {
  return HWY_DYNAMIC_DISPATCH(ProductsOfBytes)(counts);
}
CountProducts count_products(const uint16_t *const counts[3]) {
  return HWY_DYNAMIC_DISPATCH(ProductsOf16)(counts);
}

} // namespace planestat
#endif // HWY_ONCE
