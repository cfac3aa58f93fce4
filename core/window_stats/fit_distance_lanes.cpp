// Several windows' fit distances side by side in SIMD lanes (see the header).
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "core/window_stats/fit_distance_lanes.cpp"
#include "hwy/foreach_target.h" // IWYU pragma: keep
#include "hwy/highway.h"

#include <cmath>

#include "core/exp/exp_lanes-inl.h"
#include "core/window_stats/fit_distance_lanes.h"

HWY_BEFORE_NAMESPACE();
namespace planestat {
namespace HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

using DF = hn::ScalableTag<double>;
using VF = hn::Vec<DF>;

// Bin k's counts of the lanes' windows, widened exactly to doubles.
HWY_INLINE VF LoadCounts(DF d, const uint8_t *p) {
  const hn::Rebind<uint8_t, DF> d8;
  const hn::Rebind<int32_t, DF> d32;
  return hn::PromoteTo(d, hn::PromoteTo(d32, hn::LoadU(d8, p)));
}

// The distances of windows w0 .. w0 + lanes - 1 of the batch, whose mean and
// dev are given in full vectors (padded past the batch's end).
template <ExpBuild kBuild>
HWY_INLINE VF LaneDistances(DF d, const FitBatch &batch, int w0, VF mean, VF dev, double inv_n) {
  const VF two_var = hn::Add(hn::Mul(dev, dev), hn::Mul(dev, dev));
  const VF coef = hn::Div(hn::Set(d, 1.0), hn::Mul(hn::Set(d, std::sqrt(6.28318)), dev));
  const VF scale = hn::Set(d, inv_n);
  VF e = hn::Zero(d);
  for (int k = 0; k < kHistogramBins; ++k) {
    const VF dk = hn::Sub(hn::Set(d, static_cast<double>(k)), mean);
    const VF q = hn::Div(hn::Mul(dk, dk), two_var);
    const VF p = hn::Mul(ExpAs<kBuild>(d, hn::Neg(q)), coef);
    const VF h = hn::Mul(LoadCounts(d, batch.counts[k] + w0), scale);
    const VF diff = hn::Sub(p, h);
    e = hn::Add(e, hn::Mul(diff, diff));
  }
  return hn::Sqrt(e);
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
  for (int w0 = 0; w0 < batch.size; w0 += lanes)
    hn::Store(
        LaneDistances<kBuild>(d, batch, w0, hn::Load(d, mean + w0), hn::Load(d, dev + w0), inv_n),
        d, out + w0);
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
