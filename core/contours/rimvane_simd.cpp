// rimvane's pre-binning in SIMD lanes. Every operation is an exact or IEEE one
// per lane, so each lane has the bits of the scalar steps: rounding to single
// (only of components within the single range: emulated targets saturate
// beyond it, so those vectors go to bin_of_vector), widening, absolute values,
// comparisons, one division, a product by a power of two, truncation to int32
// of values from 0 to 2 kRatioCells + 2, and sums and negations of whole numbers
// below 2^21.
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

using D = hn::ScalableTag<double>;
using DF = hn::Rebind<float, D>;
using DI = hn::Rebind<int32_t, D>;
using DI64 = hn::RebindToSigned<D>;
using V = hn::Vec<D>;
using M = hn::Mask<D>;

// floor(D) of each lane from its cell, or -1 where rho lies within a
// boundary's margin: there the lane's boundary decides, by rho against the
// interval's ends. Boundary cells are rare (about 1.5 % of directions).
HWY_INLINE V whole_degrees(const PrebinTables &tables, hn::Vec<DI> cell_index, V rho) {
  const D d;
  const DI di;
  const hn::RebindToUnsigned<DI> du;
  const auto word = hn::GatherIndex(di, tables.cell_words, hn::ShiftRight<2>(cell_index));
  const auto shift = hn::BitCast(du, hn::ShiftLeft<3>(hn::And(cell_index, hn::Set(di, 3))));
  const auto content =
      hn::BitCast(di, hn::And(hn::Shr(hn::BitCast(du, word), shift), hn::Set(du, 0xFFu)));
  const auto at_boundary = hn::Gt(content, hn::Set(di, kBoundary - 1));
  const V whole = hn::PromoteTo(d, content);
  if (hn::AllFalse(di, at_boundary))
    return whole;
  const auto boundary = hn::IfThenElseZero(at_boundary, hn::Sub(content, hn::Set(di, kBoundary)));
  const auto boundary64 = hn::PromoteTo(DI64(), boundary);
  const V lo = hn::GatherIndex(d, tables.lo, boundary64);
  const V hi = hn::GatherIndex(d, tables.hi, boundary64);
  const V below = hn::PromoteTo(d, hn::GatherIndex(di, tables.below, boundary));
  const V above = hn::PromoteTo(d, hn::GatherIndex(di, tables.above, boundary));
  const V decided = hn::IfThenElse(hn::Lt(rho, lo), below,
                                   hn::IfThenElse(hn::Gt(rho, hi), above, hn::Set(d, -1.0)));
  return hn::IfThenElse(hn::Ge(whole, hn::Set(d, kBoundary)), decided, whole);
}

// The literal bin from floor(D) and the signs of the single components: with
// y > 0 the bin is +-floor(D), a negative one wrapped by 360; with y < 0 it is
// 180 +- floor(D), bin_of_vector's k = trunc(d) having the sign of x / y (x, y
// nonzero wherever floor(D) is decided here, but x = 0, where floor(D) = 0).
HWY_INLINE V bin_from_whole(V whole, V fx, V fy) {
  const D d;
  const V zero = hn::Zero(d);
  const M lower = hn::Lt(fy, zero);
  const M negated = hn::Or(hn::And(lower, hn::Gt(fx, zero)), hn::AndNot(lower, hn::Lt(fx, zero)));
  V bin = hn::Add(hn::IfThenElse(negated, hn::Neg(whole), whole),
                  hn::IfThenElseZero(lower, hn::Set(d, 180.0)));
  return hn::IfThenElse(hn::Lt(bin, zero), hn::Add(bin, hn::Set(d, 360.0)), bin);
}

// Loads count - k < Lanes values through a zero-padded copy: nothing past
// count is read (a masked load may read whole vectors).
HWY_INLINE V load_partial(const double *p, int remaining) {
  HWY_ALIGN double padded[HWY_MAX_BYTES / sizeof(double)] = {};
  for (int i = 0; i < remaining; ++i)
    padded[i] = p[i];
  return hn::Load(D(), padded);
}

// True in the lanes whose bin is open: compared with each open bin while few
// remain (no gather), else looked up. Every lane's bin lies in 0..359
// (undecided lanes look up bin 0).
HWY_INLINE M is_open(const OpenBins &open, V bin, M exact) {
  const D d;
  if (open.count <= kFewOpen) {
    M found = hn::FirstN(d, 0);
    for (int i = 0; i < open.count; ++i)
      found = hn::Or(found, hn::Eq(bin, hn::Set(d, static_cast<double>(open.few[i]))));
    return found;
  }
  const DI di;
  const auto bin_index = hn::DemoteTo(di, hn::IfThenElseZero(hn::Not(exact), bin));
  const V closed = hn::PromoteTo(d, hn::GatherIndex(di, open.closed, bin_index));
  return hn::Eq(closed, hn::Zero(d));
}

int PrebinVectors(const double *x, const double *y, int count, const PrebinTables &tables,
                  const OpenBins &open, double *codes, double *lengths) {
  const D d;
  const DF df;
  const DI di;
  const int lanes = static_cast<int>(hn::Lanes(d));
  const V single_max = hn::Set(d, static_cast<double>(std::numeric_limits<float>::max()));
  const V zero = hn::Zero(d);
  const V one = hn::Set(d, 1.0);
  const V cells = hn::Set(d, static_cast<double>(kRatioCells));
  const V x_major_offset = hn::Set(d, static_cast<double>(kRatioCells + 1));
  const V exact_bin = hn::Set(d, static_cast<double>(kDecideExactly));
  const V code_step = hn::Set(d, static_cast<double>(1 << kCodeBinBits));
  int kept = 0;
  for (int k = 0; k < count; k += lanes) {
    const int remaining = count - k;
    const V vx = remaining >= lanes ? hn::LoadU(d, x + k) : load_partial(x + k, remaining);
    const V vy = remaining >= lanes ? hn::LoadU(d, y + k) : load_partial(y + k, remaining);
    // False for NaN and for components that round to an infinity, or to the
    // largest single: those go to bin_of_vector.
    const M in_range = hn::And(hn::Le(hn::Abs(vx), single_max), hn::Le(hn::Abs(vy), single_max));
    // IEEE rounding to single, as the literal path does, and back (exact).
    const V fx = hn::PromoteTo(d, hn::DemoteTo(df, vx));
    const V fy = hn::PromoteTo(d, hn::DemoteTo(df, vy));
    const V ax = hn::Abs(fx), ay = hn::Abs(fy);
    const M x_major = hn::Gt(ax, ay);
    const V big = hn::IfThenElse(x_major, ax, ay), small = hn::IfThenElse(x_major, ay, ax);
    const M has_direction = hn::And(in_range, hn::Gt(big, zero));
    const V rho =
        hn::Div(hn::IfThenElseZero(has_direction, small), hn::IfThenElse(has_direction, big, one));
    // Both converted exactly or by truncation toward zero (rho >= 0), then
    // added as integers.
    const auto cell_index = hn::Add(hn::DemoteTo(di, hn::IfThenElseZero(x_major, x_major_offset)),
                                    hn::DemoteTo(di, hn::Mul(rho, cells)));
    const V whole = whole_degrees(tables, cell_index, rho);
    const M exact = hn::Or(hn::Not(in_range), hn::And(has_direction, hn::Lt(whole, zero)));
    const V bin = bin_from_whole(whole, fx, fy);
    M keep = hn::Or(exact, hn::And(has_direction, is_open(open, bin, exact)));
    if (remaining < lanes)
      keep = hn::And(keep, hn::FirstN(d, static_cast<size_t>(remaining)));
    // Whole numbers below 2^21: every step exact.
    const V code = hn::Add(hn::Mul(hn::Iota(d, static_cast<double>(k)), code_step),
                           hn::Sub(hn::IfThenElse(exact, exact_bin, bin), exact_bin));
    if (hn::AllFalse(d, keep))
      continue;
    // The length before its rounding to single, as the literal path forms it.
    const V length = hn::Sqrt(hn::Add(hn::Mul(fx, fx), hn::Mul(fy, fy)));
    hn::CompressStore(length, keep, d, lengths + kept);
    kept += static_cast<int>(hn::CompressStore(code, keep, d, codes + kept));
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
                   const OpenBins &open, double *codes, double *lengths) {
  return HWY_DYNAMIC_DISPATCH(PrebinVectors)(x, y, count, tables, open, codes, lengths);
}

} // namespace planestat::rimvane_bins
#endif // HWY_ONCE
