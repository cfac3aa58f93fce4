// Several windows' fit distances side by side in SIMD lanes (see the header).
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "core/window_stats/fit_distance_lanes.cpp"
#include "hwy/foreach_target.h" // IWYU pragma: keep
#include "hwy/highway.h"

#include <cmath>

#include "core/exponential/exp_lanes-inl.h"
#include "core/window_stats/byte_lanes-inl.h"
#include "core/window_stats/fit_distance_lanes.h"

HWY_BEFORE_NAMESPACE();
namespace planestat {
namespace HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

using DF = hn::ScalableTag<double>;
using VF = hn::Vec<DF>;

// Bin k's counts of the lanes' windows, widened exactly to doubles.
HWY_INLINE VF LoadCounts(DF d, const uint8_t *p) {
  return LoadBytesAsDoubles(d, p);
}

// -(numerator / denominator) in the literal path's order: the quotient first,
// then its negation, which flips a NaN quotient's sign too (0/0 gives the
// processor's default NaN, whose negation is the NaN the literal path has).
// Clang folds Neg(Div(a, b)) into Div(Neg(a), b), which for 0/0 gives the
// default NaN unflipped; so the quotient passes through an empty asm that
// "may change" it, and no rewrite can reach across.
HWY_INLINE VF NegatedQuotient(DF d, VF numerator, VF denominator) {
  VF quotient = hn::Div(numerator, denominator);
#if defined(__GNUC__) && HWY_ARCH_X86 && HWY_TARGET != HWY_EMU128 && HWY_TARGET != HWY_SCALAR
  (void)d;
  asm("" : "+v"(quotient.raw));
#else
  HWY_ALIGN double lanes[hn::MaxLanes(DF())];
  hn::Store(quotient, d, lanes);
  asm volatile("" : : "r"(lanes) : "memory");
  quotient = hn::Load(d, lanes);
#endif
  return hn::Neg(quotient);
}

// The distances of two vectors of windows, w0 .. and w1 .. (each lanes
// long), in flight together; w1 may repeat w0 (the same bits twice). Mean and
// dev come padded past the batch's end.
template <ExpBuild kBuild>
HWY_INLINE void TwoLaneDistances(DF d, const FitBatch &batch, int w0, int w1, const double *mean,
                                 const double *dev, double inv_n, double *out) {
  const VF mean0 = hn::Load(d, mean + w0), mean1 = hn::Load(d, mean + w1);
  const VF dev0 = hn::Load(d, dev + w0), dev1 = hn::Load(d, dev + w1);
  const VF two_var0 = hn::Add(hn::Mul(dev0, dev0), hn::Mul(dev0, dev0));
  const VF two_var1 = hn::Add(hn::Mul(dev1, dev1), hn::Mul(dev1, dev1));
  const VF root = hn::Set(d, std::sqrt(6.28318));
  const VF coef0 = hn::Div(hn::Set(d, 1.0), hn::Mul(root, dev0));
  const VF coef1 = hn::Div(hn::Set(d, 1.0), hn::Mul(root, dev1));
  const VF scale = hn::Set(d, inv_n);
  VF e0 = hn::Zero(d), e1 = hn::Zero(d);
  for (int k = 0; k < kHistogramBins; ++k) {
    const VF kk = hn::Set(d, static_cast<double>(k));
    const VF dk0 = hn::Sub(kk, mean0), dk1 = hn::Sub(kk, mean1);
    const VF p0 = hn::Mul(ExpAs<kBuild>(d, NegatedQuotient(d, hn::Mul(dk0, dk0), two_var0)), coef0);
    const VF p1 = hn::Mul(ExpAs<kBuild>(d, NegatedQuotient(d, hn::Mul(dk1, dk1), two_var1)), coef1);
    const VF diff0 = hn::Sub(p0, hn::Mul(LoadCounts(d, batch.counts[k] + w0), scale));
    const VF diff1 = hn::Sub(p1, hn::Mul(LoadCounts(d, batch.counts[k] + w1), scale));
    e0 = hn::Add(e0, hn::Mul(diff0, diff0));
    e1 = hn::Add(e1, hn::Mul(diff1, diff1));
  }
  hn::Store(hn::Sqrt(e0), d, out + w0);
  hn::Store(hn::Sqrt(e1), d, out + w1);
}

template <ExpBuild kBuild> void DistancesAs(const FitBatch &batch, double inv_n, double *distance) {
  const DF d;
  const int lanes = static_cast<int>(hn::Lanes(d));
  // Lanes past the batch's end take a harmless window (mean 0, dev 1) and are
  // not stored; their counts are whatever the slots hold.
  HWY_ALIGN double mean[FitBatch::kCapacity + hn::MaxLanes(d)];
  HWY_ALIGN double dev[FitBatch::kCapacity + hn::MaxLanes(d)];
  HWY_ALIGN double out[FitBatch::kCapacity + hn::MaxLanes(d)];
  for (int w = 0; w < FitBatch::kCapacity + lanes; ++w) {
    mean[w] = w < batch.size ? batch.mean[w] : 0.0;
    dev[w] = w < batch.size ? batch.dev[w] : 1.0;
  }
  // A lone last vector goes as its own pair.
  for (int w0 = 0; w0 < batch.size; w0 += 2 * lanes) {
    const int w1 = w0 + lanes < batch.size ? w0 + lanes : w0;
    TwoLaneDistances<kBuild>(d, batch, w0, w1, mean, dev, inv_n, out);
  }
  for (int w = 0; w < batch.size; ++w)
    distance[w] = out[w];
}

void FitDistances(const FitBatch &batch, double inv_n, double *distance) {
  switch (ChosenExpBuild()) {
  case ExpBuild::Fused:
    if constexpr (kTargetFusesMulAdd)
      return DistancesAs<ExpBuild::Fused>(batch, inv_n, distance);
    break;
  case ExpBuild::Unfused:
    return DistancesAs<ExpBuild::Unfused>(batch, inv_n, distance);
  case ExpBuild::Library:
    break;
  }
  DistancesAs<ExpBuild::Library>(batch, inv_n, distance);
}

} // namespace HWY_NAMESPACE
} // namespace planestat
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace planestat {

HWY_EXPORT(FitDistances);

void fit_distances(const FitBatch &batch, double inv_n, double *distance) {
  HWY_DYNAMIC_DISPATCH(FitDistances)(batch, inv_n, distance);
}

} // namespace planestat
#endif // HWY_ONCE
