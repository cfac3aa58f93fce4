// Bytes (pixels or counts) widened exactly to doubles in SIMD lanes. Include
// from a file that Highway compiles once per target.
#if defined(PLANESTAT_CORE_WINDOW_STATS_BYTE_LANES_INL_H_) == defined(HWY_TARGET_TOGGLE)
#ifdef PLANESTAT_CORE_WINDOW_STATS_BYTE_LANES_INL_H_
#undef PLANESTAT_CORE_WINDOW_STATS_BYTE_LANES_INL_H_
#else
#define PLANESTAT_CORE_WINDOW_STATS_BYTE_LANES_INL_H_
#endif

#include <cstdint>

#include "hwy/highway.h"

HWY_BEFORE_NAMESPACE();
namespace planestat {
namespace HWY_NAMESPACE {

// Lanes(d) bytes from p, each the double of its value.
template <class D> HWY_INLINE hwy::HWY_NAMESPACE::Vec<D> LoadBytesAsDoubles(D d, const uint8_t *p) {
  namespace hn = hwy::HWY_NAMESPACE;
  const hn::Rebind<uint8_t, D> d8;
  const hn::Rebind<int32_t, D> d32;
  return hn::PromoteTo(d, hn::PromoteTo(d32, hn::LoadU(d8, p)));
}

} // namespace HWY_NAMESPACE
} // namespace planestat
HWY_AFTER_NAMESPACE();

#endif // per-target include guard
