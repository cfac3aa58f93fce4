// rimvane's pre-binning in SIMD lanes of single precision, as many vectors a
// lane as the widest registers hold. Every operation is an exact or IEEE one
// per lane, so each lane has the bits of the scalar steps: rounding to single
// (only of components within the single range: emulated targets saturate
// beyond it, so those vectors become NaN here and go to bin_of_vector),
// widening, absolute values, comparisons, one single division, a product by a
// power of two, truncation to int32 of values from 0 to 2 kRatioCells + 1, and
// sums, negations and shifts of whole numbers below 2^21.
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

using DF = hn::ScalableTag<float>;
using DI = hn::RebindToSigned<DF>;
using VF = hn::Vec<DF>;
using VI = hn::Vec<DI>;
using MF = hn::Mask<DF>;
using MI = hn::Mask<DI>;

// Components beyond the single range (an infinity, or a value that rounds to
// the largest single) and NaN become NaN.
template <class DD> HWY_INLINE hn::Vec<DD> within_single_range(DD dd, hn::Vec<DD> v) {
  const auto single_max = hn::Set(dd, static_cast<double>(std::numeric_limits<float>::max()));
  return hn::IfThenElse(hn::Le(hn::Abs(v), single_max), v,
                        hn::Set(dd, std::numeric_limits<double>::quiet_NaN()));
}

// Lanes(DF) components from p, rounded to single as the literal path does.
HWY_INLINE VF load_singles(const double *p) {
  const DF df;
#if HWY_TARGET == HWY_SCALAR
  const hn::Rebind<double, DF> dd;
  return hn::DemoteTo(df, within_single_range(dd, hn::LoadU(dd, p)));
#else
  const hn::Half<DF> dh;
  const hn::Rebind<double, decltype(dh)> dd;
  const auto lower = hn::DemoteTo(dh, within_single_range(dd, hn::LoadU(dd, p)));
  const auto upper = hn::DemoteTo(dh, within_single_range(dd, hn::LoadU(dd, p + hn::Lanes(dd))));
  return hn::Combine(df, upper, lower);
#endif
}

// The same for the last, partial vector, through a zero-padded copy: nothing
// past count is read (a masked load may read whole vectors).
HWY_INLINE VF load_singles_partial(const double *p, int remaining) {
  HWY_ALIGN double padded[HWY_MAX_BYTES / sizeof(float)] = {};
  for (int i = 0; i < remaining; ++i)
    padded[i] = p[i];
  return load_singles(padded);
}

// The length of each lane's vector, sqrt(x^2 + y^2) in double, stored at
// lengths[0..Lanes(DF)).
HWY_INLINE void store_lengths(VF fx, VF fy, double *lengths) {
#if HWY_TARGET == HWY_SCALAR
  const hn::Rebind<double, DF> dd;
  const auto x = hn::PromoteTo(dd, fx), y = hn::PromoteTo(dd, fy);
  hn::StoreU(hn::Sqrt(hn::Add(hn::Mul(x, x), hn::Mul(y, y))), dd, lengths);
#else
  const hn::Half<DF> dh;
  const hn::Rebind<double, decltype(dh)> dd;
  const auto xl = hn::PromoteTo(dd, hn::LowerHalf(dh, fx));
  const auto yl = hn::PromoteTo(dd, hn::LowerHalf(dh, fy));
  const auto xu = hn::PromoteTo(dd, hn::UpperHalf(dh, fx));
  const auto yu = hn::PromoteTo(dd, hn::UpperHalf(dh, fy));
  hn::StoreU(hn::Sqrt(hn::Add(hn::Mul(xl, xl), hn::Mul(yl, yl))), dd, lengths);
  hn::StoreU(hn::Sqrt(hn::Add(hn::Mul(xu, xu), hn::Mul(yu, yu))), dd, lengths + hn::Lanes(dd));
#endif
}

// floor(D) of each lane from its cell, or -1 where rho lies within a
// boundary's margin: there the lane's boundary decides, by rho against the
// interval's ends. Boundary cells are rare (under 1 % of directions).
HWY_INLINE VI whole_degrees(const PrebinTables &tables, VI cell_index, VF rho) {
  const DF df;
  const DI di;
  const hn::RebindToUnsigned<DI> du;
  const VI word = hn::GatherIndex(di, tables.cell_words, hn::ShiftRight<2>(cell_index));
  const auto shift = hn::BitCast(du, hn::ShiftLeft<3>(hn::And(cell_index, hn::Set(di, 3))));
  const VI content =
      hn::BitCast(di, hn::And(hn::Shr(hn::BitCast(du, word), shift), hn::Set(du, 0xFFu)));
  const MI at_boundary = hn::Gt(content, hn::Set(di, kBoundary - 1));
  if (hn::AllFalse(di, at_boundary))
    return content;
  const VI boundary = hn::IfThenElseZero(at_boundary, hn::Sub(content, hn::Set(di, kBoundary)));
  const VF lo = hn::GatherIndex(df, tables.lo, boundary);
  const VF hi = hn::GatherIndex(df, tables.hi, boundary);
  const VI below = hn::GatherIndex(di, tables.below, boundary);
  const VI above = hn::GatherIndex(di, tables.above, boundary);
  const VI decided =
      hn::IfThenElse(hn::RebindMask(di, hn::Lt(rho, lo)), below,
                     hn::IfThenElse(hn::RebindMask(di, hn::Gt(rho, hi)), above, hn::Set(di, -1)));
  return hn::IfThenElse(at_boundary, decided, content);
}

// The literal bin from floor(D) and the signs of the single components: with
// y > 0 the bin is +-floor(D), a negative one wrapped by 360; with y < 0 it is
// 180 +- floor(D), bin_of_vector's k = trunc(d) having the sign of x / y (x, y
// nonzero wherever floor(D) is decided here, but x = 0, where floor(D) = 0).
HWY_INLINE VI bin_from_whole(VI whole, VF fx, VF fy) {
  const DF df;
  const DI di;
  const VF zero = hn::Zero(df);
  const MF lower = hn::Lt(fy, zero);
  const MF negated = hn::Or(hn::And(lower, hn::Gt(fx, zero)), hn::AndNot(lower, hn::Lt(fx, zero)));
  const VI bin = hn::Add(hn::IfThenElse(hn::RebindMask(di, negated), hn::Neg(whole), whole),
                         hn::IfThenElseZero(hn::RebindMask(di, lower), hn::Set(di, 180)));
  return hn::IfThenElse(hn::Lt(bin, hn::Zero(di)), hn::Add(bin, hn::Set(di, 360)), bin);
}

// True in the lanes whose bin is open: compared with each open bin while few
// remain, else read off the closed bits held in one register where it holds
// them all (a permutation, no gather), else looked up. Every lane's bin lies
// in 0..359 (undecided lanes look up bin 0).
HWY_INLINE MI is_open(const OpenBins &open, VI bin, MI exact) {
  const DI di;
  if (open.count <= kFewOpen) {
    MI found = hn::FirstN(di, 0);
    for (int i = 0; i < open.count; ++i)
      found = hn::Or(found, hn::Eq(bin, hn::Set(di, open.few[i])));
    return found;
  }
#if HWY_TARGET != HWY_SCALAR
  if constexpr (hn::MaxLanes(DI()) >= kClosedWords) {
    const hn::RebindToUnsigned<DI> du;
    const auto bits = hn::LoadU(du, open.closed_bits);
    const auto word =
        hn::TableLookupLanes(bits, hn::IndicesFromVec(du, hn::BitCast(du, hn::ShiftRight<5>(bin))));
    const auto bit =
        hn::And(hn::Shr(word, hn::BitCast(du, hn::And(bin, hn::Set(di, 31)))), hn::Set(du, 1u));
    return hn::RebindMask(di, hn::Eq(bit, hn::Zero(du)));
  }
#endif
  const VI arrived = hn::GatherIndex(di, open.arrived, hn::IfThenZeroElse(exact, bin));
  return hn::Lt(arrived, hn::Set(di, kArrivalsToClose));
}

int PrebinVectors(const double *x, const double *y, int count, const PrebinTables &tables,
                  const OpenBins &open, int32_t *codes, double *lengths) {
  const DF df;
  const DI di;
  const int lanes = static_cast<int>(hn::Lanes(df));
  const VF zero = hn::Zero(df);
  const VF one = hn::Set(df, 1.0f);
  const VF cells = hn::Set(df, static_cast<float>(kRatioCells));
  const VI x_major_offset = hn::Set(di, kRatioCells + 1);
  const VI exact_bin = hn::Set(di, kDecideExactly);
  const VI places = hn::ShiftLeft<kCodeBinBits>(hn::Iota(di, 0));
  int kept = 0;
  for (int k = 0; k < count; k += lanes) {
    const int remaining = count - k;
    const VF fx = remaining >= lanes ? load_singles(x + k) : load_singles_partial(x + k, remaining);
    const VF fy = remaining >= lanes ? load_singles(y + k) : load_singles_partial(y + k, remaining);
    const MF in_range = hn::And(hn::Eq(fx, fx), hn::Eq(fy, fy)); // not NaN
    const VF ax = hn::Abs(fx), ay = hn::Abs(fy);
    const MF x_major = hn::Gt(ax, ay);
    const VF big = hn::IfThenElse(x_major, ax, ay), small = hn::IfThenElse(x_major, ay, ax);
    const MF has_direction = hn::And(in_range, hn::Gt(big, zero));
    const VF rho =
        hn::Div(hn::IfThenElseZero(has_direction, small), hn::IfThenElse(has_direction, big, one));
    // rho * kRatioCells is exact and truncated toward zero (rho >= 0).
    const VI cell_index = hn::Add(hn::IfThenElseZero(hn::RebindMask(di, x_major), x_major_offset),
                                  hn::ConvertTo(di, hn::Mul(rho, cells)));
    const VI whole = whole_degrees(tables, cell_index, rho);
    const MI has_direction_i = hn::RebindMask(di, has_direction);
    const MI exact = hn::Or(hn::RebindMask(di, hn::Not(in_range)),
                            hn::And(has_direction_i, hn::Lt(whole, hn::Zero(di))));
    const VI bin = bin_from_whole(whole, fx, fy);
    MI keep = hn::Or(exact, hn::And(has_direction_i, is_open(open, bin, exact)));
    if (remaining < lanes)
      keep = hn::And(keep, hn::FirstN(di, static_cast<size_t>(remaining)));
    if (hn::AllFalse(di, keep))
      continue;
    store_lengths(fx, fy, lengths + k);
    const VI code = hn::Add(hn::Add(places, hn::Set(di, k << kCodeBinBits)),
                            hn::Sub(hn::IfThenElse(exact, exact_bin, bin), exact_bin));
    kept += static_cast<int>(hn::CompressStore(code, keep, di, codes + kept));
  }
  return kept;
}

} // namespace HWY_NAMESPACE
} // namespace planestat::rimvane_bins
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace planestat::rimvane_bins {

HWY_EXPORT(PrebinVectors);

int prebin_vectors(const double *x, const double *y, int count, const PrebinTables &tables,
                   const OpenBins &open, int32_t *codes, double *lengths) {
  return HWY_DYNAMIC_DISPATCH(PrebinVectors)(x, y, count, tables, open, codes, lengths);
}

} // namespace planestat::rimvane_bins
#endif // HWY_ONCE
