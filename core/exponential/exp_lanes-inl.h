// The C library's exp in SIMD lanes (Highway): the library's operations in
// the library's order, so that each lane has the bits of its exp. Include
// this from a file that Highway compiles once per target (foreach_target);
// see exp_lanes.h for how a form is chosen.
//
// The routine, per value x (N = 128 table entries):
//   kd = x * N/ln2 + Shift             (kd's low bits: k = round(x * N/ln2))
//   r  = x + kd * -ln2/N (hi) + kd * -ln2/N (lo)
//   tmp = tail_j + r + r^2 (C2 + r C3) + r^4 (C4 + r C5),  j = k mod N
//   exp(x) = scale + scale * tmp,      scale = 2^(k/N) from the table
// with special cases for |x| < 2^-54, 512 <= |x| < 1024 (results near the
// ends of the double range, where the last step is rescaled) and |x| >= 1024,
// Inf and NaN.

// Per-target include guard, as Highway's own -inl.h headers have.
#if defined(PLANESTAT_CORE_EXP_EXP_LANES_INL_H_) == defined(HWY_TARGET_TOGGLE)
#ifdef PLANESTAT_CORE_EXP_EXP_LANES_INL_H_
#undef PLANESTAT_CORE_EXP_EXP_LANES_INL_H_
#else
#define PLANESTAT_CORE_EXP_EXP_LANES_INL_H_
#endif

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "hwy/highway.h"

#include "core/exponential/exp_data.h"
#include "core/exponential/exp_lanes.h"

HWY_BEFORE_NAMESPACE();
namespace planestat {
namespace HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

// Whether this target's MulAdd rounds once (a real fused multiply-add). Where
// it does not, the fused form cannot be performed.
constexpr bool kTargetFusesMulAdd = HWY_NATIVE_FMA != 0;

// a * b + c as the library's build computes it at this step: fused (one
// rounding, as its FMA build's vfmadd) or a rounded product then a rounded sum.
template <bool kFused, class V> HWY_INLINE V LibraryMulAdd(V a, V b, V c) {
  if constexpr (kFused)
    return hn::MulAdd(a, b, c);
  else
    return hn::Add(hn::Mul(a, b), c);
}

// exp(x) in each lane, with the steps in kFusedSteps (exp_step bits) fused
// and the others unfused: exp_step::kFusedForm and kUnfusedForm are the
// library's two builds; the other sets are for tests.
template <unsigned kFusedSteps, class D> HWY_INLINE hn::Vec<D> ExpLanes(D d, hn::Vec<D> x) {
  using namespace exp_data;
  namespace step = exp_step;
  const hn::RebindToUnsigned<D> du;
  const hn::RebindToSigned<D> di;
  using VU = hn::Vec<decltype(du)>;
  using VI = hn::Vec<decltype(di)>;
  const VI top = hn::BitCast(di, hn::ShiftRight<52>(hn::BitCast(du, x)));
  const VI abstop = hn::And(top, hn::Set(di, 0x7ff));

  // The main path, taken in every lane; the special lanes are replaced below.
  const hn::Vec<D> shifted =
      LibraryMulAdd<(kFusedSteps & step::kShift) != 0>(x, hn::Set(d, kInvLn2N), hn::Set(d, kShift));
  const VU ki = hn::BitCast(du, shifted);
  const hn::Vec<D> kd = hn::Sub(shifted, hn::Set(d, kShift));
  hn::Vec<D> r = LibraryMulAdd<(kFusedSteps & step::kReduceHi) != 0>(kd, hn::Set(d, kNegLn2HiN), x);
  r = LibraryMulAdd<(kFusedSteps & step::kReduceLo) != 0>(kd, hn::Set(d, kNegLn2LoN), r);
  const VI index = hn::BitCast(di, hn::ShiftLeft<1>(hn::And(ki, hn::Set(du, kTableSize - 1))));
  const VU tail_bits = hn::GatherIndex(du, kExpTable, index);
  const VU scale_base = hn::GatherIndex(du, kExpTable, hn::Add(index, hn::Set(di, 1)));
  const VU sbits = hn::Add(scale_base, hn::ShiftLeft<45>(ki)); // wraps, as the library's does
  const hn::Vec<D> tail = hn::BitCast(d, tail_bits);
  const hn::Vec<D> r2 = hn::Mul(r, r);
  const hn::Vec<D> p23 =
      LibraryMulAdd<(kFusedSteps & step::kC23) != 0>(r, hn::Set(d, kC3), hn::Set(d, kC2));
  const hn::Vec<D> p45 =
      LibraryMulAdd<(kFusedSteps & step::kC45) != 0>(r, hn::Set(d, kC5), hn::Set(d, kC4));
  const hn::Vec<D> low_terms =
      LibraryMulAdd<(kFusedSteps & step::kLowTerms) != 0>(p23, r2, hn::Add(tail, r));
  const hn::Vec<D> tmp =
      LibraryMulAdd<(kFusedSteps & step::kTmp) != 0>(hn::Mul(r2, r2), p45, low_terms);
  const hn::Vec<D> scale = hn::BitCast(d, sbits);
  hn::Vec<D> result = LibraryMulAdd<(kFusedSteps & step::kScale) != 0>(scale, tmp, scale);

  // Lanes outside 2^-54 <= |x| < 512 (and NaN).
  const auto tiny = hn::Lt(abstop, hn::Set(di, 0x3c9));
  const auto rescaled = hn::Eq(abstop, hn::Set(di, 0x408));
  const auto huge = hn::Gt(abstop, hn::Set(di, 0x408));
  if (HWY_LIKELY(hn::AllFalse(di, hn::Or(tiny, hn::Or(rescaled, huge)))))
    return result;
  const hn::Vec<D> one = hn::Set(d, 1.0);

  // 512 <= |x| < 1024: the scale alone would overflow or underflow.
  if (!hn::AllFalse(di, rescaled)) {
    // k >= 0: the result is computed 2^1009 lower, then scaled up.
    const hn::Vec<D> scale_up = hn::BitCast(d, hn::Sub(sbits, hn::Set(du, uint64_t{1009} << 52)));
    const hn::Vec<D> above =
        hn::Mul(LibraryMulAdd<(kFusedSteps & step::kScaleUp) != 0>(scale_up, tmp, scale_up),
                hn::Set(d, 0x1p1009));
    // k < 0: computed 2^1022 higher, with the library's extra step against a
    // double rounding where the result is subnormal. Unfused in both builds.
    const hn::Vec<D> scale_down = hn::BitCast(d, hn::Add(sbits, hn::Set(du, uint64_t{1022} << 52)));
    const hn::Vec<D> y =
        LibraryMulAdd<(kFusedSteps & step::kScaleDown) != 0>(scale_down, tmp, scale_down);
    const hn::Vec<D> hi = hn::Add(y, one);
    hn::Vec<D> lo = LibraryMulAdd<(kFusedSteps & step::kScaleDownLow) != 0>(scale_down, tmp,
                                                                            hn::Sub(scale_down, y));
    lo = hn::Add(hn::Add(hn::Sub(one, hi), y), lo);
    hn::Vec<D> y_small = hn::Sub(hn::Add(lo, hi), one);
    y_small = hn::IfThenZeroElse(hn::Eq(y_small, hn::Zero(d)), y_small); // -0 becomes +0
    const hn::Vec<D> below =
        hn::Mul(hn::IfThenElse(hn::Lt(y, one), y_small, y), hn::Set(d, 0x1p-1022));
    const auto k_negative =
        hn::RebindMask(d, hn::TestBit(hn::BitCast(di, ki), hn::Set(di, int64_t{0x80000000})));
    const hn::Vec<D> special = hn::IfThenElse(k_negative, below, above);
    result = hn::IfThenElse(hn::RebindMask(d, rescaled), special, result);
  }
  // |x| < 2^-54 (0 and subnormals among them): 1 + x.
  result = hn::IfThenElse(hn::RebindMask(d, tiny), hn::Add(x, one), result);
  // |x| >= 1024: +0 below, +Inf above; NaN and +Inf give x + 1; -Inf gives +0.
  if (!hn::AllFalse(di, huge)) {
    const hn::Vec<D> inf = hn::Set(d, HUGE_VAL);
    const auto negative = hn::RebindMask(d, hn::Lt(hn::BitCast(di, x), hn::Zero(di)));
    const auto nan_or_plus_inf =
        hn::AndNot(hn::Eq(x, hn::Neg(inf)), hn::RebindMask(d, hn::Eq(abstop, hn::Set(di, 0x7ff))));
    hn::Vec<D> beyond = hn::IfThenZeroElse(negative, inf);
    beyond = hn::IfThenElse(nan_or_plus_inf, hn::Add(x, one), beyond);
    result = hn::IfThenElse(hn::RebindMask(d, huge), beyond, result);
  }
  return result;
}

// exp(x) in each lane as the form kBuild computes it; Library calls the C
// library once per lane.
template <ExpBuild kBuild, class D> HWY_INLINE hn::Vec<D> ExpAs(D d, hn::Vec<D> x) {
  if constexpr (kBuild == ExpBuild::Fused) {
    return ExpLanes<exp_step::kFusedForm>(d, x);
  } else if constexpr (kBuild == ExpBuild::Unfused) {
    return ExpLanes<exp_step::kUnfusedForm>(d, x);
  } else {
    HWY_ALIGN double lanes[hn::MaxLanes(d)];
    hn::Store(x, d, lanes);
    for (size_t i = 0; i < hn::Lanes(d); ++i)
      lanes[i] = std::exp(lanes[i]);
    return hn::Load(d, lanes);
  }
}

// exp in lanes by the form kBuild, and by a set of fused steps (for tests).
template <ExpBuild kBuild> struct ExpOfBuild {
  template <class D> static HWY_INLINE hn::Vec<D> Of(D d, hn::Vec<D> x) {
    return ExpAs<kBuild>(d, x);
  }
};
template <unsigned kFusedSteps> struct ExpOfSteps {
  template <class D> static HWY_INLINE hn::Vec<D> Of(D d, hn::Vec<D> x) {
    return ExpLanes<kFusedSteps>(d, x);
  }
};

// y[i] = exp(x[i]) by ExpVector::Of; the last partial vector is padded.
template <class ExpVector> void ExpArrayOf(const double *x, double *y, size_t n) {
  const hn::ScalableTag<double> d;
  const size_t lanes = hn::Lanes(d);
  size_t i = 0;
  for (; i + lanes <= n; i += lanes)
    hn::StoreU(ExpVector::Of(d, hn::LoadU(d, x + i)), d, y + i);
  if (i == n)
    return;
  HWY_ALIGN double part[hn::MaxLanes(d)] = {};
  std::memcpy(part, x + i, (n - i) * sizeof(double));
  hn::Store(ExpVector::Of(d, hn::Load(d, part)), d, part);
  std::memcpy(y + i, part, (n - i) * sizeof(double));
}

template <ExpBuild kBuild> void ExpArrayAs(const double *x, double *y, size_t n) {
  ExpArrayOf<ExpOfBuild<kBuild>>(x, y, n);
}

// Whether the form kBuild gives the library's bits on every check input.
template <ExpBuild kBuild> bool MatchesLibraryOnChecks() {
  return matches_library_on_checks(&ExpArrayAs<kBuild>);
}

// The form this target uses: chosen at first use, once per process (a static
// local: thread-safe), as exp_lanes.h describes.
inline ExpBuild ChosenExpBuild() {
  static const ExpBuild chosen = [] {
    if (!vector_exp_permitted())
      return ExpBuild::Library;
    if (kTargetFusesMulAdd && MatchesLibraryOnChecks<ExpBuild::Fused>())
      return ExpBuild::Fused;
    if (MatchesLibraryOnChecks<ExpBuild::Unfused>())
      return ExpBuild::Unfused;
    return ExpBuild::Library;
  }();
  return chosen;
}

} // namespace HWY_NAMESPACE
} // namespace planestat
HWY_AFTER_NAMESPACE();

#endif // per-target include guard
