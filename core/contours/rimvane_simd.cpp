// rimvane's pre-binning arithmetic in SIMD lanes. Every operation is an exact
// or IEEE one per lane (widening from single, absolute value, comparisons, one
// division, a product by a power of two, truncation to int32 of values from 0
// to 8194), so each lane has the bits of the scalar steps. The rounding to
// single is left to the caller: emulated targets may saturate it.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "core/contours/rimvane_simd.cpp"
#include "hwy/foreach_target.h" // IWYU pragma: keep
#include "hwy/highway.h"

#include <limits>

#include "core/contours/rimvane_simd.h"

HWY_BEFORE_NAMESPACE();
namespace planestat::rimvane_bins {
namespace HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

void MeasureVectors(const float *x, const float *y, int count, double *rho, int32_t *cell) {
  const hn::ScalableTag<double> d;
  const hn::Rebind<float, decltype(d)> df;
  const hn::Rebind<int32_t, decltype(d)> di;
  const int lanes = static_cast<int>(hn::Lanes(d));
  const auto single_max = hn::Set(d, static_cast<double>(std::numeric_limits<float>::max()));
  const auto zero = hn::Zero(d);
  const auto one = hn::Set(d, 1.0);
  const auto cells = hn::Set(d, static_cast<double>(kRatioCells));
  const auto x_major_offset = hn::Set(d, static_cast<double>(kRatioCells + 1));
  for (int k = 0; k < count; k += lanes) {
    auto fx = hn::Zero(df), fy = hn::Zero(df);
    if (count - k >= lanes) {
      fx = hn::LoadU(df, x + k);
      fy = hn::LoadU(df, y + k);
    } else { // the last, partial vector, through zero-padded copies: nothing
             // past count is read (a masked load may read whole vectors)
      HWY_ALIGN float px[HWY_MAX_BYTES / sizeof(float)] = {};
      HWY_ALIGN float py[HWY_MAX_BYTES / sizeof(float)] = {};
      for (int i = 0; i < count - k; ++i) {
        px[i] = x[k + i];
        py[i] = y[k + i];
      }
      fx = hn::LoadU(df, px);
      fy = hn::LoadU(df, py);
    }
    const auto ax = hn::Abs(hn::PromoteTo(d, fx)), ay = hn::Abs(hn::PromoteTo(d, fy));
    const auto x_major = hn::Gt(ax, ay);
    const auto big = hn::IfThenElse(x_major, ax, ay), small = hn::IfThenElse(x_major, ay, ax);
    // False for NaN components.
    const auto has_direction =
        hn::And(hn::And(hn::Le(ax, single_max), hn::Le(ay, single_max)), hn::Gt(big, zero));
    const auto r =
        hn::Div(hn::IfThenElseZero(has_direction, small), hn::IfThenElse(has_direction, big, one));
    hn::StoreU(r, d, rho + k);
    // Both converted exactly or by truncation toward zero (r >= 0), then
    // added as integers.
    const auto offset = hn::DemoteTo(di, hn::IfThenElseZero(x_major, x_major_offset));
    const auto index = hn::DemoteTo(di, hn::Mul(r, cells));
    hn::StoreU(hn::Add(offset, index), di, cell + k);
  }
}

} // namespace HWY_NAMESPACE
} // namespace planestat::rimvane_bins
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace planestat::rimvane_bins {

HWY_EXPORT(MeasureVectors);

void measure_vectors(const float *x, const float *y, int count, double *rho, int32_t *cell) {
  HWY_DYNAMIC_DISPATCH(MeasureVectors)(x, y, count, rho, cell);
}

} // namespace planestat::rimvane_bins
#endif // HWY_ONCE
