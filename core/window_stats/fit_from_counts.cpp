#include "core/window_stats/fit_from_counts.h"

#include <cfloat>
#include <cmath>
#include <cstring>
#include <initializer_list>
#include <limits>

#include "core/exponential/exp_lanes.h"

#include "core/window_stats/counts.h"
#include "core/window_stats/window_stats.h"

namespace planestat {

// What gaussian_fit_distance computes, on h_k = counts[k] * inv_n:
//
//   p_k = exp(-((d_k * d_k) / two_var)) * coef,  d_k = k - mean,
//   E   = sum over k = 0..255 ascending of (p_k - h_k)^2,  distance = sqrt(E).
//
// Below, "regular" windows are those with 0 < dev, 2^-65 < dev (so that
// coef <= 2^64 and two_var is a positive normal number), a finite mean,
// 2^-64 <= inv_n <= 2^64 and counts 0 <= c < 2^15. Every window of binnable
// pixels with a deviation above 0 is regular, except one whose deviation is
// below about 3e-20; anything else takes the plain sum, every exponential
// taken. In a regular window every p_k is finite and >= 0, every term is a
// number >= 0, so the rounded running sum never decreases.
//
// (1) Exponentials left out: p_k is taken as +0 where a bound proves that the
// term then adds exactly what the true density adds. With q_k the rounded
// quotient, p_k <= e^-q_k * coef * (1 + 2^-51) (exp and the product each round
// within an ulp; e^-q_k is normal for the q_k compared below, and beyond 708
// p_k < 2^-957, below every P used). Comparing q_k with ln(coef / P) + 1 gives
// p_k < P with a factor e^-1 to spare for the rounding of the cut itself:
//  (occupied) counts[k] > 0, P = inv_n * 2^-56 <= h_k * 2^-56: p_k is below a
//             quarter of h_k's ulp, so p_k - h_k rounds to -h_k, as with p_k = 0.
//  (empty)    counts[k] = 0, P = 2^-539: p_k^2 < 2^-1078 rounds to +0, so the
//             term is +0 and adding it leaves E as it is.
//  (absorbed) counts[k] = 0 and E >= 2^x is normal, P = 2^(x/2 - 28):
//             p_k^2 < 2^(x - 56), under half an ulp of E, so E + p_k^2 rounds
//             to E. E only grows, so a cut taken from an earlier E stays sound.
// Every cut is compared on d_k^2 rather than on q_k, to spare the division of
// the bins left out: d_k^2 >= cut * two_var * (1 + 2^-40), formed in doubles,
// implies q_k >= cut.
//
// (2) Stopping early, upwards: E never decreases, so once the running sum
// reaches the least sum whose root exceeds the limit, the final one does too.
//
// (3) Deciding early, downwards as well as upwards: before the sum, bounds on
// the final E from the counts and the shape of the density (see
// decide_by_bounds) settle every window whose sum is not within a hair of the
// limit's; only the others run the sum.

namespace {

constexpr double kLn2 = 0.6931471805599453;
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr int kWords = kCountWords;

// floor(log2(e)) for a positive normal e, from its exponent bits.
int binary_exponent(double e) {
  uint64_t bits;
  std::memcpy(&bits, &e, sizeof bits);
  return static_cast<int>((bits >> 52) & 0x7ff) - 1023;
}

// The window's density and its cuts (see (1) above), for a regular window.
struct Density {
  double mean, two_var, coef, inv_n;
  double log_coef;
  double occupied_cut; // d^2 at and beyond which an occupied bin's density is 0 for its term
  double empty_cut;    // d^2 at and beyond which an empty bin's term is +0

  // d^2 at and beyond which q >= cut.
  double squared_cut(double cut) const { return cut <= 0.0 ? -1.0 : cut * two_var * (1 + 0x1p-40); }
  // d^2 at and beyond which an empty bin adds nothing to a running sum e.
  double absorbed_cut(double e) const {
    if (!(e >= DBL_MIN))
      return kInf;
    return squared_cut(log_coef + 28.0 * kLn2 + 1.0 - 0.5 * kLn2 * binary_exponent(e));
  }
};

bool regular(double inv_n, double mean, double dev, const Census &census) {
  return dev > 0x1p-65 && dev < 0x1p500 && std::fabs(mean) < kInf && inv_n >= 0x1p-64 &&
         inv_n <= 0x1p64 && census.small;
}

// The density of a regular window; its cuts only once a sum is to run.
Density density_of(double inv_n, double mean, double dev) {
  Density f;
  f.mean = mean;
  f.two_var = dev * dev + dev * dev;
  f.coef = 1.0 / (std::sqrt(6.28318) * dev);
  f.inv_n = inv_n;
  f.log_coef = f.occupied_cut = f.empty_cut = 0.0;
  return f;
}

Density with_cuts(Density f) {
  f.log_coef = std::log(f.coef);
  f.occupied_cut = f.squared_cut(f.log_coef - std::log(f.inv_n) + 56.0 * kLn2 + 1.0);
  f.empty_cut = f.squared_cut(f.log_coef + 539.0 * kLn2 + 1.0);
  return f;
}

// The literal distance, every exponential taken: for windows that are not
// regular. h[k] = counts[k] * inv_n is the literal normalized histogram.
template <typename Count>
double plain_distance(const Count *counts, double inv_n, double mean, double dev) {
  double h[kHistogramBins];
  for (int k = 0; k < kHistogramBins; ++k)
    h[k] = static_cast<double>(counts[k]) * inv_n;
  return gaussian_fit_distance(h, mean, dev);
}

// The sum E of a regular window, term by term in ascending k, with the
// exponentials of (1) left out. Returns as soon as E reaches stop_at (2), else
// the whole sum. known, when given, holds the literal density of every
// occupied bin.
template <typename Count>
double regular_sum(const Count *counts, const Density &f, const double *known, double stop_at) {
  double e = 0.0;
  double absorbed = kInf;
  for (int k0 = 0; k0 < kHistogramBins; k0 += 8) {
    for (int k = k0; k < k0 + 8; ++k) {
      const int32_t c = counts[k];
      const double d = static_cast<double>(k) - f.mean;
      const double dd = d * d;
      if (c != 0) {
        double p;
        if (known != nullptr)
          p = known[k];
        else
          p = dd >= f.occupied_cut ? 0.0 : std::exp(-(dd / f.two_var)) * f.coef;
        const double h = static_cast<double>(c) * f.inv_n;
        e = e + (p - h) * (p - h);
      } else if (dd < f.empty_cut && dd < absorbed) {
        // h = 0 * inv_n = +0, and p - (+0) is p.
        const double p = std::exp(-(dd / f.two_var)) * f.coef;
        e = e + p * p;
      }
    }
    if (e >= stop_at)
      return e;
    absorbed = f.absorbed_cut(e);
  }
  return e;
}

// --- (3) Bounds on the final sum before it is run ---------------------------------
//
// With real arithmetic on the doubles p_k and h_k the literal terms stand for,
//   R = sum (p_k - h_k)^2 = Shh - 2 Sph + Spp,
//   Shh = sum h_k^2, Sph = sum over occupied k of p_k h_k, Spp = sum p_k^2.
// The literal E is within 258 ulps of R relatively (each term rounds within 3
// ulps, and each of the 255 additions of terms >= 0 within an ulp of the sum).
// Shh comes exactly from the integer sum of squared counts, up to a few ulps;
// Sph needs the densities of the occupied bins only, and first only bounds on
// them (exp_bounds: no exponential at all); Spp is bounded without the
// densities:
//  - p_k is coef * g(k) within 6002 ulps, g(x) = exp(-(x - mean)^2 / s^2),
//    s^2 = dev * dev = two_var / 2 (q_k rounds within 4 ulps of a value up to
//    746, exp and the product within one each), up to p_k < 2^-957 beyond.
//  - By Poisson summation, the sum of g over all integers is
//    s * sqrt(pi) * (1 + 2 sum_m exp(-pi^2 m^2 s^2) cos(2 pi m mean)), within a
//    relative 2.01 * exp(-9.8 s^2) of s * sqrt(pi) for s >= 1.
//  - The sum over 0..255 leaves out the tails k <= -1 and k >= 256, where g
//    falls: with a = 256 - mean > 0, g(256 + j) <= g(256) r^j for
//    r = exp(-(2a + 1) / s^2), since (a + j)^2 >= a^2 + j (2a + 1); so that
//    tail is at most g(256) / (1 - r), and likewise below with a = mean + 1.
// All these are formed with relative margins of 2^-36 or more, far above the
// rounding they cover; a margin of 2^-30 of the magnitudes involved then covers
// the last additions and the 258 ulps between R and E.
//
// Two forms of the bound: by the triangle inequality in R^256,
// (|h| - |p|)^2 <= R <= (|h| + |p|)^2, which needs no density at all; and the
// expansion above with the occupied densities, which are kept for the sum.
enum class Verdict { Above, NotAbove, Open };

// Bounds on e^-x for x >= 0 without calling exp: e^-x lies between
// e^-i * e^-(j+1)/1024 and e^-i * e^-j/1024 for i + j/1024 <= x <
// i + (j+1)/1024, with the two factors from tables of the library's exp
// (within an ulp of e^-i and e^-j/1024, all normal numbers) and a relative margin of 2^-30 for
// their rounding, the products' and that of x itself (x within a few ulps of
// an exponent below 746). Beyond 700 the lower bound is 0 and the upper
// e^-700's, so that no subnormal enters.
struct ExpTables {
  double whole[701];
  double part[1025];
};

const ExpTables &exp_tables() {
  static const ExpTables tables = [] {
    ExpTables t;
    for (int i = 0; i <= 700; ++i)
      t.whole[i] = std::exp(-static_cast<double>(i));
    for (int j = 0; j <= 1024; ++j)
      t.part[j] = std::exp(-j / 1024.0);
    return t;
  }();
  return tables;
}

struct Range {
  double low, high;
};

inline Range exp_bounds(const ExpTables &t, double x) {
  if (!(x < 700.0))
    return {0.0, t.whole[700] * (1 + 0x1p-30)};
  // n = floor(1024 x) (the product is exact): i = n / 1024, j = n % 1024.
  const int n = static_cast<int>(x * 1024.0);
  const double whole = t.whole[n >> 10];
  return {whole * t.part[(n & 1023) + 1] * (1 - 0x1p-30), whole * t.part[n & 1023] * (1 + 0x1p-30)};
}

struct SquareBounds {
  double low, high;
};

// Spp within [low, high], or an empty pair when the window gives no bound.
bool density_square_bounds(const Density &f, SquareBounds *out) {
  const double s2 = f.two_var * 0.5;
  if (!(s2 >= 1.0) || !(f.mean > -1.0 && f.mean < 256.0))
    return false;
  const ExpTables &t = exp_tables();
  const double full = std::sqrt(s2) * 1.7724538509055159; // s * sqrt(pi)
  const double poisson = 2.01 * exp_bounds(t, 9.8 * s2).high;
  double tails = 0.0;
  for (const double a : {256.0 - f.mean, f.mean + 1.0}) {
    const double start = exp_bounds(t, (a * a / s2) * (1 - 0x1p-40)).high;
    const double ratio = exp_bounds(t, ((2.0 * a + 1.0) / s2) * (1 - 0x1p-40)).high;
    if (!(ratio < 1.0))
      return false;
    tails += start / (1.0 - ratio) * (1 + 0x1p-40);
  }
  const double coef2 = f.coef * f.coef;
  const double low_g = full * (1 - 0x1p-40) * (1.0 - poisson) - tails * (1 + 0x1p-40);
  const double high_g = full * (1 + 0x1p-40) * (1.0 + poisson);
  out->low = low_g > 0.0 ? coef2 * low_g * (1 - 0x1p-36) : 0.0;
  out->high = coef2 * high_g * (1 + 0x1p-36) + 1e-300;
  return true;
}

// Decides E >= least (the root above the limit) from bounds when they allow;
// fills known[] with the occupied densities once it has taken them.
//
// Over a range of deviations: with f_low and f_high in place of f, the
// verdict holds for every deviation between two doubles dev_low <= dev_high,
// where f_low takes two_var of dev_low and coef of dev_high, and f_high the
// other way round (the literal two_var = dev*dev + dev*dev rises and coef =
// 1 / (sqrt(6.28318) * dev) falls with dev, as rounded operations are
// monotone). For each k, e^-(d_k^2 / two_var) rises with two_var, so the real
// coef * g(k) of any deviation between lies between f_low's and f_high's, and
// so does the sum of g over 0..255 (each term rises with s); every bound below
// takes its lower side from f_low and its upper side from f_high, and the
// margins that cover the literal rounding about the real values are the same.
// The last step needs the literal densities of one deviation: only when
// f_low and f_high are the same.
template <typename Count>
Verdict decide_by_bounds(const Census &census, const Density &f_low, const Density &f_high,
                         const Count *counts, double least, double *known, bool *known_filled) {
  *known_filled = false;
  const Density &f = f_low;
  SquareBounds pp, pp_high;
  if (!density_square_bounds(f_low, &pp) || !density_square_bounds(f_high, &pp_high))
    return Verdict::Open;
  pp.high = pp_high.high;
  const double hh = static_cast<double>(census.squares) * f.inv_n * f.inv_n;
  const double hh_low = hh * (1 - 0x1p-40), hh_high = hh * (1 + 0x1p-40);
  // Triangle inequality: no density needed.
  {
    const double norm_h_low = std::sqrt(hh_low), norm_h_high = std::sqrt(hh_high);
    const double norm_p_low = std::sqrt(pp.low), norm_p_high = std::sqrt(pp.high);
    const double sum = norm_h_high + norm_p_high;
    if (sum * sum * (1 + 0x1p-30) < least)
      return Verdict::NotAbove;
    const double gap = norm_h_low > norm_p_high   ? norm_h_low - norm_p_high
                       : norm_p_low > norm_h_high ? norm_p_low - norm_h_high
                                                  : 0.0;
    if (gap * gap * (1 - 0x1p-30) >= least)
      return Verdict::Above;
  }
  // The expansion, first with bounds on the occupied densities from the
  // tables, then with the densities themselves. Below, q_k is taken as d^2
  // times the reciprocal of two_var, within a few ulps of the literal quotient
  // (a factor within 2^-40 on e^-q_k for q_k < 746; beyond, the literal
  // density is 0 and its term below 1e-300). (A lower bound from the
  // convexity of e^-x alone, C e^-(sum c_k q_k / C), is no tighter than the
  // tables' to within 2^-10 of each term: it settled no window of the
  // benchmarks' that the tables left open, and cost a fifth of this decision.)
  {
    const ExpTables &t = exp_tables();
    const double inv_two_var = 1.0 / f_low.two_var;
    const double inv_two_var_high = &f_low == &f_high ? inv_two_var : 1.0 / f_high.two_var;
    // Sums of count times the bounds of e^-q; coef * inv_n once at the end.
    // Bins of even and odd place add into their own sums, so that one
    // addition need not wait for the last: the sums are bounds, and their
    // rounding in any order is what the margin covers.
    double low[2] = {0.0, 0.0}, high[2] = {0.0, 0.0};
    int place = 0;
    for (int w = 0; w < kWords; ++w)
      for (uint64_t bits = census.occupied[w]; bits != 0; bits &= bits - 1, place ^= 1) {
        const int k = 64 * w + __builtin_ctzll(bits);
        const double d = static_cast<double>(k) - f.mean;
        const double c = counts[k];
        low[place] = low[place] + exp_bounds(t, (d * d) * inv_two_var).low * c;
        high[place] = high[place] + exp_bounds(t, (d * d) * inv_two_var_high).high * c;
      }
    const double ph_low = (low[0] + low[1]) * (f_low.coef * f.inv_n);
    const double ph_high = (high[0] + high[1]) * (f_high.coef * f.inv_n);
    // Those sums and products round within 260 ulps; 2^-30 covers them.
    const double margin = (hh + 2.0 * ph_high + pp.high) * 0x1p-30;
    if (hh - 2.0 * ph_low + pp.high + margin < least)
      return Verdict::NotAbove;
    if (hh - 2.0 * ph_high + pp.low - margin >= least)
      return Verdict::Above;
  }
  if (&f_low != &f_high)
    return Verdict::Open;
  // The literal densities of the occupied bins, their exponentials taken
  // together (exp_array: the library's bits, in SIMD lanes where it can).
  int occupied[kHistogramBins];
  double exponent[kHistogramBins];
  int taken = 0;
  for (int w = 0; w < kWords; ++w)
    for (uint64_t bits = census.occupied[w]; bits != 0; bits &= bits - 1) {
      const int k = 64 * w + __builtin_ctzll(bits);
      const double d = static_cast<double>(k) - f.mean;
      occupied[taken] = k;
      exponent[taken++] = -((d * d) / f.two_var);
    }
  exp_array(exponent, exponent, static_cast<size_t>(taken));
  double ph = 0.0;
  for (int i = 0; i < taken; ++i) {
    const int k = occupied[i];
    const double p = exponent[i] * f.coef; // the literal density
    known[k] = p;
    const int32_t c = counts[k];
    ph = ph + p * (static_cast<double>(c) * f.inv_n);
  }
  *known_filled = true;
  const double middle = hh - 2.0 * ph;
  const double margin = (hh + 2.0 * ph + pp.high) * 0x1p-30;
  if (middle + pp.high + margin < least)
    return Verdict::NotAbove;
  if (middle + pp.low - margin >= least)
    return Verdict::Above;
  return Verdict::Open;
}

template <typename Count>
double distance_of(const Count *counts, double inv_n, double mean, double dev) {
  const Census census = take_census(counts);
  if (!regular(inv_n, mean, dev, census))
    return plain_distance(counts, inv_n, mean, dev);
  return std::sqrt(regular_sum(counts, with_cuts(density_of(inv_n, mean, dev)), nullptr, kInf));
}

template <typename Count>
bool exceeds(const Count *counts, double inv_n, double mean, double dev, double limit) {
  // No distance (at most +inf, or NaN) exceeds a NaN or infinite limit.
  if (std::isnan(limit) || limit == kInf)
    return false;
  const Census census = take_census(counts);
  // Windows that are not regular (dev = 0 among them: a NaN distance) compare
  // the whole distance. A regular window's distance is a number >= 0, above
  // every negative limit.
  if (!regular(inv_n, mean, dev, census))
    return plain_distance(counts, inv_n, mean, dev) > limit;
  if (limit < 0.0)
    return true;
  const double least = least_sum_with_root_above(limit);
  const Density f = density_of(inv_n, mean, dev);
  double known[kHistogramBins];
  bool known_filled;
  switch (decide_by_bounds(census, f, f, counts, least, known, &known_filled)) {
  case Verdict::Above:
    return true;
  case Verdict::NotAbove:
    return false;
  case Verdict::Open:
    break;
  }
  return regular_sum(counts, with_cuts(f), known_filled ? known : nullptr, least) >= least;
}

template <typename Count>
int exceeds_for_devs(const Count *counts, double inv_n, double mean, double dev_low,
                     double dev_high, double limit) {
  if (std::isnan(limit) || limit == kInf)
    return 0;
  const Census census = take_census(counts);
  // Every deviation between is regular when both ends are (the conditions
  // are bounds on dev); the others are left to the caller.
  if (!(dev_low <= dev_high) || !regular(inv_n, mean, dev_low, census) ||
      !regular(inv_n, mean, dev_high, census))
    return -1;
  if (limit < 0.0)
    return 1;
  const double least = least_sum_with_root_above(limit);
  const Density at_low = density_of(inv_n, mean, dev_low);
  const Density at_high = density_of(inv_n, mean, dev_high);
  Density f_low = at_low, f_high = at_high;
  f_low.coef = at_high.coef;
  f_high.coef = at_low.coef;
  double known[kHistogramBins];
  bool known_filled;
  switch (decide_by_bounds(census, f_low, f_high, counts, least, known, &known_filled)) {
  case Verdict::Above:
    return 1;
  case Verdict::NotAbove:
    return 0;
  case Verdict::Open:
    break;
  }
  return -1;
}

} // namespace

int fit_distance_exceeds_for_devs(const int32_t *counts, double inv_n, double mean, double dev_low,
                                  double dev_high, double limit) {
  return exceeds_for_devs(counts, inv_n, mean, dev_low, dev_high, limit);
}

double least_sum_with_root_above(double limit) {
  // limit * limit lies within an ulp or two of the answer: a few steps find it.
  double sum = limit * limit;
  while (sum > 0.0 && std::sqrt(sum) > limit)
    sum = std::nextafter(sum, 0.0);
  while (!(std::sqrt(sum) > limit))
    sum = std::nextafter(sum, kInf);
  return sum;
}

double fit_distance_from_counts(const int32_t *counts, double inv_n, double mean, double dev) {
  return distance_of(counts, inv_n, mean, dev);
}
double fit_distance_from_counts(const uint8_t *counts, double inv_n, double mean, double dev) {
  return distance_of(counts, inv_n, mean, dev);
}

bool fit_distance_exceeds(const int32_t *counts, double inv_n, double mean, double dev,
                          double limit) {
  return exceeds(counts, inv_n, mean, dev, limit);
}
bool fit_distance_exceeds(const uint8_t *counts, double inv_n, double mean, double dev,
                          double limit) {
  return exceeds(counts, inv_n, mean, dev, limit);
}

} // namespace planestat
