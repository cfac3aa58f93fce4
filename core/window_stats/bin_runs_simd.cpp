// bin_runs.h in SIMD lanes: each lane checks its value's range, truncates it
// and compares the bin with the value; the run's verdicts are the lanes' AND.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "core/window_stats/bin_runs_simd.cpp"
#include "hwy/foreach_target.h" // IWYU pragma: keep
#include "hwy/highway.h"

#include "core/window_stats/bin_runs.h"

HWY_BEFORE_NAMESPACE();
namespace planestat {
namespace HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

using DF = hn::ScalableTag<double>;
using DI = hn::Rebind<int32_t, DF>;

// Folds one vector of values into the run's verdicts and returns their bins
// (0 for a value without a bin, so that no conversion leaves the int32 range).
HWY_INLINE hn::Vec<DI> BinsOf(DF d, hn::Vec<DF> v, hn::Mask<DF> *binned, hn::Mask<DF> *whole) {
  const DI di;
  const hn::Mask<DF> in_range = hn::And(hn::Gt(v, hn::Set(d, -1.0)), hn::Lt(v, hn::Set(d, 256.0)));
  const hn::Vec<DF> safe = hn::IfThenElseZero(in_range, v);
  const hn::Vec<DI> bins = hn::DemoteTo(di, safe); // truncates toward zero
  *binned = hn::And(*binned, in_range);
  *whole = hn::And(*whole, hn::Eq(hn::PromoteTo(d, bins), v));
  return bins;
}

// One value, as BinsOf does it.
HWY_INLINE int32_t BinOf(double v, bool *binned, bool *whole) {
  const bool in_range = v > -1.0 && v < 256.0;
  const int32_t bin = static_cast<int32_t>(in_range ? v : 0.0);
  *binned = *binned && in_range;
  *whole = *whole && static_cast<double>(bin) == v;
  return bin;
}

RunBins BinRunToBytes(const double *values, int64_t n, uint8_t *bins, int64_t stride) {
  const DF d;
  const hn::Rebind<uint8_t, DF> d8;
  const int64_t lanes = static_cast<int64_t>(hn::Lanes(d));
  hn::Mask<DF> binned = hn::Eq(hn::Zero(d), hn::Zero(d)), whole = binned;
  int64_t i = 0;
  HWY_ALIGN uint8_t bytes[hn::MaxLanes(d8)];
  for (; i + lanes <= n; i += lanes) {
    const hn::Vec<DI> b = BinsOf(d, hn::LoadU(d, values + i), &binned, &whole);
    const hn::Vec<decltype(d8)> packed = hn::DemoteTo(d8, b); // 0 .. 255 exactly
    if (stride == 1) {
      hn::StoreU(packed, d8, bins + i);
    } else {
      hn::Store(packed, d8, bytes);
      for (int64_t l = 0; l < lanes; ++l)
        bins[(i + l) * stride] = bytes[l];
    }
  }
  RunBins run = {hn::AllTrue(d, binned), hn::AllTrue(d, whole)};
  for (; i < n; ++i)
    bins[i * stride] = static_cast<uint8_t>(BinOf(values[i], &run.binned, &run.whole));
  return run;
}

RunBins BinRunToInts(const double *values, int64_t n, int32_t *bins, double *copy,
                     int64_t copy_stride) {
  const DF d;
  const DI di;
  const int64_t lanes = static_cast<int64_t>(hn::Lanes(d));
  hn::Mask<DF> binned = hn::Eq(hn::Zero(d), hn::Zero(d)), whole = binned;
  int64_t i = 0;
  for (; i + lanes <= n; i += lanes) {
    const hn::Vec<DF> v = hn::LoadU(d, values + i);
    hn::StoreU(BinsOf(d, v, &binned, &whole), di, bins + i);
    if (copy != nullptr)
      for (int64_t l = 0; l < lanes; ++l)
        copy[(i + l) * copy_stride] = values[i + l];
  }
  RunBins run = {hn::AllTrue(d, binned), hn::AllTrue(d, whole)};
  for (; i < n; ++i) {
    bins[i] = BinOf(values[i], &run.binned, &run.whole);
    if (copy != nullptr)
      copy[i * copy_stride] = values[i];
  }
  return run;
}

} // namespace HWY_NAMESPACE
} // namespace planestat
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace planestat {

HWY_EXPORT(BinRunToBytes);
HWY_EXPORT(BinRunToInts);

RunBins bin_run(const double *values, int64_t n, uint8_t *bins, int64_t stride) {
  return HWY_DYNAMIC_DISPATCH(BinRunToBytes)(values, n, bins, stride);
}

RunBins bin_run(const double *values, int64_t n, int32_t *bins, double *copy, int64_t copy_stride) {
  return HWY_DYNAMIC_DISPATCH(BinRunToInts)(values, n, bins, copy, copy_stride);
}

} // namespace planestat
#endif // HWY_ONCE
