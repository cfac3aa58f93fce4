// Window-order sums of many neighbouring windows at once. Lane l of a vector
// holds the window one row below lane l - 1's: in a column-major plane, the
// pixels at the same place of consecutive windows are consecutive in memory,
// so one load feeds every lane. Each lane adds its own window's values in its
// own window order, from 0.0, with IEEE adds and multiplies (no fused
// multiply-add), so each lane's result has the bits of the scalar sum.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "core/maps/window_sums.cpp"
#include "hwy/foreach_target.h" // IWYU pragma: keep
#include "hwy/highway.h"

#include <cmath>

#include "core/maps/window_sums.h"
#include "core/window_stats/byte_lanes-inl.h"

HWY_BEFORE_NAMESPACE();
namespace planestat {
namespace HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

using DF = hn::ScalableTag<double>;
using VF = hn::Vec<DF>;

HWY_INLINE VF LoadValues(DF d, const double *p) {
  return hn::LoadU(d, p);
}

// Bytes widen exactly to doubles.
HWY_INLINE VF LoadValues(DF d, const uint8_t *p) {
  return LoadBytesAsDoubles(d, p);
}

// Four vectors of windows in flight, so that the adds of one window do not
// wait on each other's latency: windows top .. top + 4 * lanes - 1.
template <typename T>
void FourVectorsOfWindows(const T *plane, int64_t rows, int64_t top, int64_t c0, int side,
                          double inv_n, double inv_n1, double *mean, double *dev) {
  const DF d;
  const size_t n = hn::Lanes(d);
  VF s0 = hn::Zero(d), s1 = hn::Zero(d), s2 = hn::Zero(d), s3 = hn::Zero(d);
  for (int dr = 0; dr < side; ++dr)
    for (int dc = 0; dc < side; ++dc) {
      const T *p = plane + (top + dr) + (c0 + dc) * rows;
      s0 = hn::Add(s0, LoadValues(d, p));
      s1 = hn::Add(s1, LoadValues(d, p + n));
      s2 = hn::Add(s2, LoadValues(d, p + 2 * n));
      s3 = hn::Add(s3, LoadValues(d, p + 3 * n));
    }
  const VF scale = hn::Set(d, inv_n);
  const VF m0 = hn::Mul(s0, scale), m1 = hn::Mul(s1, scale);
  const VF m2 = hn::Mul(s2, scale), m3 = hn::Mul(s3, scale);
  VF q0 = hn::Zero(d), q1 = hn::Zero(d), q2 = hn::Zero(d), q3 = hn::Zero(d);
  for (int dr = 0; dr < side; ++dr)
    for (int dc = 0; dc < side; ++dc) {
      const T *p = plane + (top + dr) + (c0 + dc) * rows;
      const VF d0 = hn::Sub(LoadValues(d, p), m0);
      const VF d1 = hn::Sub(LoadValues(d, p + n), m1);
      const VF d2 = hn::Sub(LoadValues(d, p + 2 * n), m2);
      const VF d3 = hn::Sub(LoadValues(d, p + 3 * n), m3);
      q0 = hn::Add(q0, hn::Mul(d0, d0));
      q1 = hn::Add(q1, hn::Mul(d1, d1));
      q2 = hn::Add(q2, hn::Mul(d2, d2));
      q3 = hn::Add(q3, hn::Mul(d3, d3));
    }
  const VF scale1 = hn::Set(d, inv_n1);
  hn::StoreU(m0, d, mean);
  hn::StoreU(m1, d, mean + n);
  hn::StoreU(m2, d, mean + 2 * n);
  hn::StoreU(m3, d, mean + 3 * n);
  hn::StoreU(hn::Sqrt(hn::Mul(q0, scale1)), d, dev);
  hn::StoreU(hn::Sqrt(hn::Mul(q1, scale1)), d, dev + n);
  hn::StoreU(hn::Sqrt(hn::Mul(q2, scale1)), d, dev + 2 * n);
  hn::StoreU(hn::Sqrt(hn::Mul(q3, scale1)), d, dev + 3 * n);
}

// One vector of windows: top .. top + lanes - 1.
template <typename T>
void OneVectorOfWindows(const T *plane, int64_t rows, int64_t top, int64_t c0, int side,
                        double inv_n, double inv_n1, double *mean, double *dev) {
  const DF d;
  VF s = hn::Zero(d);
  for (int dr = 0; dr < side; ++dr)
    for (int dc = 0; dc < side; ++dc)
      s = hn::Add(s, LoadValues(d, plane + (top + dr) + (c0 + dc) * rows));
  const VF m = hn::Mul(s, hn::Set(d, inv_n));
  VF q = hn::Zero(d);
  for (int dr = 0; dr < side; ++dr)
    for (int dc = 0; dc < side; ++dc) {
      const VF diff = hn::Sub(LoadValues(d, plane + (top + dr) + (c0 + dc) * rows), m);
      q = hn::Add(q, hn::Mul(diff, diff));
    }
  hn::StoreU(m, d, mean);
  hn::StoreU(hn::Sqrt(hn::Mul(q, hn::Set(d, inv_n1))), d, dev);
}

// One window, scalar: window_mean_deviation on any pixel type.
template <typename T>
void OneWindow(const T *plane, int64_t rows, int64_t top, int64_t c0, int side, double inv_n,
               double inv_n1, double *mean, double *dev) {
  double s = 0.0;
  for (int dr = 0; dr < side; ++dr)
    for (int dc = 0; dc < side; ++dc)
      s = s + static_cast<double>(plane[(top + dr) + (c0 + dc) * rows]);
  const double m = s * inv_n;
  double q = 0.0;
  for (int dr = 0; dr < side; ++dr)
    for (int dc = 0; dc < side; ++dc) {
      const double diff = static_cast<double>(plane[(top + dr) + (c0 + dc) * rows]) - m;
      q = q + diff * diff;
    }
  *mean = m;
  *dev = std::sqrt(q * inv_n1);
}

template <typename T>
void ColumnOfWindows(const T *plane, int64_t rows, int64_t top, int64_t count, int64_t c0, int side,
                     double inv_n, double inv_n1, double *mean, double *dev) {
  const int64_t lanes = static_cast<int64_t>(hn::Lanes(DF()));
  int64_t w = 0;
  for (; w + 4 * lanes <= count; w += 4 * lanes)
    FourVectorsOfWindows(plane, rows, top + w, c0, side, inv_n, inv_n1, mean + w, dev + w);
  for (; w + lanes <= count; w += lanes)
    OneVectorOfWindows(plane, rows, top + w, c0, side, inv_n, inv_n1, mean + w, dev + w);
  if (w == count)
    return;
  if (count >= lanes) {
    // The last vector ends at the last window and overlaps the one before:
    // the windows it recomputes get the same bits again.
    const int64_t last = count - lanes;
    OneVectorOfWindows(plane, rows, top + last, c0, side, inv_n, inv_n1, mean + last, dev + last);
    return;
  }
  for (; w < count; ++w)
    OneWindow(plane, rows, top + w, c0, side, inv_n, inv_n1, mean + w, dev + w);
}

void ColumnOfDoubleWindows(const double *plane, int64_t rows, int64_t top, int64_t count,
                           int64_t c0, int side, double inv_n, double inv_n1, double *mean,
                           double *dev) {
  ColumnOfWindows(plane, rows, top, count, c0, side, inv_n, inv_n1, mean, dev);
}

void ColumnOfByteWindows(const uint8_t *plane, int64_t rows, int64_t top, int64_t count, int64_t c0,
                         int side, double inv_n, double inv_n1, double *mean, double *dev) {
  ColumnOfWindows(plane, rows, top, count, c0, side, inv_n, inv_n1, mean, dev);
}

} // namespace HWY_NAMESPACE
} // namespace planestat
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace planestat {

HWY_EXPORT(ColumnOfDoubleWindows);
HWY_EXPORT(ColumnOfByteWindows);

void column_mean_deviation(const Plane &plane, int64_t rows, int64_t top, int64_t count, int64_t c0,
                           int side, double inv_n, double inv_n1, double *mean, double *dev) {
  if (plane.pixel_class == PixelClass::Uint8)
    HWY_DYNAMIC_DISPATCH(ColumnOfByteWindows)
  (static_cast<const uint8_t *>(plane.data), rows, top, count, c0, side, inv_n, inv_n1, mean, dev);
  else HWY_DYNAMIC_DISPATCH(ColumnOfDoubleWindows)(static_cast<const double *>(plane.data), rows,
                                                   top, count, c0, side, inv_n, inv_n1, mean, dev);
}

} // namespace planestat
#endif // HWY_ONCE
