// Finds inputs on which a one-step variant of the exp routine differs from
// the form it comes from: for each of the library's two forms and each step
// where a product feeds a sum (exp_step bits), the form with that one step
// toggled (fused made unfused, or the reverse), as another compiler or other
// flags could build the C library's exp. The load-time check of
// core/exponential/exp_choice.cpp compares on the inputs found, so that such a
// library is refused.
//
// Usage: exp_step_search [seconds per step] [inputs per step] [cross]
// (defaults 120 and 3). Prints, per form and step, the inputs found, how many
// inputs were tried, and how long it took. With `cross`, it searches instead
// for inputs where each one-step variant of one form differs from the other
// form: the check must refuse those too, whichever form the library runs.
// These differ in seven steps or more, and plain random inputs find them.
//
// A variant and its form take the same path up to the toggled step; they can
// differ only where the two ways of rounding that step differ. So each input
// is first tried on that step alone (its operands taken from the form's own
// run), and only where the step's result differs are both routines run in
// full. Where the step's result differs only when some derived value lies on
// a tie, the inputs are drawn to make the tie likely (see each sampler).
// The run kept in exp_choice.cpp (`exp_step_search 200 3`, then
// `exp_step_search 60 2 cross`), on a 2-core machine shared with other work:
// 868 s in all, the cross search under a second. Inputs tried per step and
// form (fused / unfused), with how many of them the step alone rounded
// differently, and how long until three were found:
//   shift           26,928 / 9,567        (1,683 / 598)         0.0 s
//   reduce_hi       6.6e8 / 9.8e8         (1,550 / 2,209)       20 s, none: see kSteps
//   reduce_lo       1.6e6 / 7.8e5         (1.6e6 / 7.0e5)       0.1 s
//   c23             1.1e9 / 3.9e9         (4.1e5 / 1.5e6)       8 s / 19 s
//   c45             1.9e10 / 2.5e10       (4.7e6 / 6.2e6)       200 s, none
//   low_terms       4.2e6 / 3.4e6         (2,116 / 1,621)       0.1 s
//   tmp             1.7e10 / 3.2e10       (1 / 9)               200 s, none
//   scale           4,155 / 3,907         (3 / 3)               0.0 s
//   scale_up        4,139 / 11,030        (3 / 3)               0.0 s
//   scale_down      5,570 / 7,126         (6 / 5)               0.0 s
//   scale_down_low  2.0e5 / 5.0e5         (2.0e5 / 5.0e5)       0.1 s
// c45 and tmp: the step alone rounds differently about once in 2^12 and 2^32
// inputs (a tie in its sum), and its last-bit change then reaches the result
// about once in 2^39 and 2^9 (it must change tmp, then the final rounding):
// about one input in 2^51 and 2^41 separates those variants from their form,
// beyond a search of this kind (about 10^8 inputs a second). Inputs for them
// would need a construction rather than a search; until then the check cannot
// tell those two variants from their form.
#include <chrono>
#include <cinttypes>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "core/exponential/exp_data.h"
#include "core/exponential/exp_lanes.h"
#include "tests/exp_search/exp_step_model.h"

using namespace planestat;
using namespace planestat::exp_model;

namespace {

constexpr double kLn2OverN = 0x1.62e42fefa39efp-1 / exp_data::kTableSize;

// The operands of one step in the run of `fused` on x, or false when x does
// not reach that step.
struct Operands {
  double a, b, c;
};

bool step_operands(unsigned fused, unsigned step, double x, Operands *op) {
  using namespace exp_data;
  namespace s = exp_step;
  const uint64_t abstop = (bits_of(x) >> 52) & 0x7ff;
  if (abstop < 0x3c9 || abstop > 0x408)
    return false;
  if (step == s::kShift) {
    *op = {x, kInvLn2N, kShift};
    return true;
  }
  const double shifted = mul_add(fused, s::kShift, x, kInvLn2N, kShift);
  const double kd = shifted - kShift;
  if (step == s::kReduceHi) {
    *op = {kd, kNegLn2HiN, x};
    return true;
  }
  double r = mul_add(fused, s::kReduceHi, kd, kNegLn2HiN, x);
  if (step == s::kReduceLo) {
    *op = {kd, kNegLn2LoN, r};
    return true;
  }
  r = mul_add(fused, s::kReduceLo, kd, kNegLn2LoN, r);
  if (step == s::kC23) {
    *op = {r, kC3, kC2};
    return true;
  }
  if (step == s::kC45) {
    *op = {r, kC5, kC4};
    return true;
  }
  const uint64_t ki = bits_of(shifted);
  const double tail = from_bits(kExpTable[2 * (ki & (kTableSize - 1))]);
  const double r2 = r * r;
  const double p23 = mul_add(fused, s::kC23, r, kC3, kC2);
  if (step == s::kLowTerms) {
    *op = {p23, r2, tail + r};
    return true;
  }
  const double p45 = mul_add(fused, s::kC45, r, kC5, kC4);
  const double low_terms = mul_add(fused, s::kLowTerms, p23, r2, tail + r);
  if (step == s::kTmp) {
    *op = {r2 * r2, p45, low_terms};
    return true;
  }
  // The last steps: the whole main path is cheap enough from here.
  const MainPath m = main_path(fused, x);
  const double scale = from_bits(m.sbits);
  if (step == s::kScale) {
    *op = {scale, m.tmp, scale};
    return abstop < 0x408;
  }
  if (abstop != 0x408)
    return false;
  const bool k_negative = (m.ki & 0x80000000) != 0;
  if (step == s::kScaleUp) {
    const double up = from_bits(m.sbits - (uint64_t{1009} << 52));
    *op = {up, m.tmp, up};
    return !k_negative;
  }
  const double down = from_bits(m.sbits + (uint64_t{1022} << 52));
  if (step == s::kScaleDown) {
    *op = {down, m.tmp, down};
    return k_negative;
  }
  const double y = mul_add(fused, s::kScaleDown, down, m.tmp, down);
  *op = {down, m.tmp, down - y};
  return k_negative && y < 1.0;
}

bool step_rounds_differently(const Operands &op) {
  const double product = op.a * op.b;
  const double unfused = product + op.c;
  return bits_of(std::fma(op.a, op.b, op.c)) != bits_of(unfused);
}

double uniform(std::mt19937_64 &random, double low, double high) {
  return std::uniform_real_distribution<double>(low, high)(random);
}

// x with k = round(x N/ln2) drawn from the whole main path and r near an end
// of its range (|r| near ln2/2N), where the terms in r^2 and r^4 weigh most.
double large_r(std::mt19937_64 &random) {
  const double k = std::floor(uniform(random, -510.0, 510.0) / kLn2OverN);
  const double side = random() % 2 ? 1.0 : -1.0;
  return (k + side * uniform(random, 0.4, 0.5)) * kLn2OverN;
}

// A search for one step of one form.
struct StepSearch {
  const char *name;
  unsigned step;
  // Whether a difference is possible at all (see the note at each false).
  bool possible;
};

// Counts and inputs of one search.
struct Found {
  std::vector<double> inputs;
  uint64_t tried = 0, step_differs = 0;
  double seconds = 0.0;
};

class Searcher {
public:
  Searcher(unsigned form, unsigned step, double seconds, size_t wanted, uint64_t seed)
      : form_(form), variant_(form ^ step), step_(step), seconds_(seconds), wanted_(wanted),
        random_(seed) {}

  Found run() {
    start_ = std::chrono::steady_clock::now();
    while (found_.inputs.size() < wanted_ && !out_of_time())
      for (int i = 0; i < 4096 && found_.inputs.size() < wanted_; ++i)
        sample_once();
    found_.seconds = elapsed();
    return found_;
  }

private:
  // Tries x; true when the step's result differs there.
  bool try_input(double x) {
    ++found_.tried;
    Operands op;
    if (!step_operands(form_, step_, x, &op) || !step_rounds_differently(op))
      return false;
    ++found_.step_differs;
    if (bits_of(exp_with_steps(form_, x)) != bits_of(exp_with_steps(variant_, x))) {
      for (const double seen : found_.inputs)
        if (seen == x)
          return true;
      found_.inputs.push_back(x);
    }
    return true;
  }

  void sample_once() {
    namespace s = exp_step;
    switch (step_) {
    case s::kShift:
      // x N/ln2 next to k + 1/2: the rounding of the product decides k.
      return sample_near_half_integers();
    case s::kReduceLo:
      return sample_reduce_lo();
    case s::kC23:
    case s::kC45:
    case s::kLowTerms:
    case s::kTmp: {
      // A run of consecutive doubles: as good as random ones for the
      // roundings after the reduction, and cheaper to draw.
      const uint64_t start = bits_of(large_r(random_));
      for (uint64_t i = 0; i < 1024; ++i)
        try_input(from_bits(start + i));
      return;
    }
    case s::kScale:
      try_input(uniform(random_, -512.0, 512.0));
      return;
    case s::kScaleUp:
      try_input(uniform(random_, 512.0, 709.79));
      return;
    case s::kScaleDown:
      try_input(uniform(random_, -745.2, -512.0));
      return;
    case s::kScaleDownLow:
      // Subnormal results only.
      try_input(uniform(random_, -745.2, -708.3));
      return;
    default:
      try_input(uniform(random_, -1024.0, 1024.0));
      return;
    }
  }

  void sample_near_half_integers() {
    const double k = std::floor(uniform(random_, -512.0, 512.0) / kLn2OverN);
    double x = (k + 0.5) / exp_data::kInvLn2N;
    for (int i = 0; i < 4; ++i)
      x = std::nextafter(x, -HUGE_VAL);
    for (int i = 0; i < 9; ++i, x = std::nextafter(x, HUGE_VAL))
      try_input(x);
  }

  // r = (x - k hi) + k lo: the first sum is exact, and so on a coarse grid;
  // the rounding of r depends on the bits of k lo below r's last bit, which
  // are those of k alone. The product's rounding matters only when its bits
  // there are a tie, more often the smaller |r| is; and a change in the last
  // bit of r reaches the result more often the larger |r| is. So: k and a
  // binade of r at random, and once a pair makes the step differ, many x
  // with that k and r in that binade.
  void sample_reduce_lo() {
    const double k = std::floor(uniform(random_, -708.0, 709.0) / kLn2OverN);
    if (k == 0.0)
      return;
    const int binade = -static_cast<int>(random_() % 8) - 12; // |r| in [2^-19, 2^-11)
    const double side = random_() % 2 ? 1.0 : -1.0;
    auto draw = [&] {
      return k * kLn2OverN + side * std::ldexp(uniform(random_, 1.0, 2.0), binade);
    };
    if (!try_input(draw()))
      return;
    for (int i = 0; i < (1 << 22) && found_.inputs.size() < wanted_; ++i)
      try_input(draw());
  }

  double elapsed() const {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
  }
  bool out_of_time() const { return elapsed() > seconds_; }

  unsigned form_, variant_, step_;
  double seconds_;
  size_t wanted_;
  std::mt19937_64 random_;
  std::chrono::steady_clock::time_point start_;
  Found found_;
};

// Inputs where `variant` differs from `form`, drawn across the range of
// finite results and, a quarter of them, with |r| large.
Found search_cross(unsigned form, unsigned variant, double seconds, size_t wanted, uint64_t seed) {
  std::mt19937_64 random(seed);
  Found found;
  const auto start = std::chrono::steady_clock::now();
  auto elapsed = [&] {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  };
  while (found.inputs.size() < wanted && elapsed() < seconds)
    for (int i = 0; i < 4096 && found.inputs.size() < wanted; ++i) {
      const double x = i % 4 == 0 ? large_r(random) : uniform(random, -745.2, 709.8);
      ++found.tried;
      if (bits_of(exp_with_steps(form, x)) != bits_of(exp_with_steps(variant, x)))
        found.inputs.push_back(x);
    }
  found.seconds = elapsed();
  return found;
}

const StepSearch kSteps[] = {
    {"shift", exp_step::kShift, true},
    // kd * hi is exact wherever the result depends on it: hi is a multiple
    // of 2^-43 and kd an integer, so while |kd hi| < 1024 the product is a
    // multiple of 2^-43 below 2^10, a double. It is 1024 or more only for x
    // within ln2/256 of +-1024, whose results are +Inf and 0 whatever r is.
    // So no input can separate the variant from its form; the search only
    // confirms it.
    {"reduce_hi", exp_step::kReduceHi, false},
    {"reduce_lo", exp_step::kReduceLo, true},
    {"c23", exp_step::kC23, true},
    {"c45", exp_step::kC45, true},
    {"low_terms", exp_step::kLowTerms, true},
    {"tmp", exp_step::kTmp, true},
    {"scale", exp_step::kScale, true},
    {"scale_up", exp_step::kScaleUp, true},
    {"scale_down", exp_step::kScaleDown, true},
    {"scale_down_low", exp_step::kScaleDownLow, true},
};

} // namespace

int main(int argc, char **argv) {
  const double seconds = argc > 1 ? std::atof(argv[1]) : 120.0;
  const size_t wanted = argc > 2 ? std::strtoul(argv[2], nullptr, 10) : 3;
  const struct {
    const char *name;
    unsigned steps;
  } forms[] = {{"fused", exp_step::kFusedForm}, {"unfused", exp_step::kUnfusedForm}};
  uint64_t seed = 20261213;
  const auto start = std::chrono::steady_clock::now();
  const bool cross = argc > 3 && std::string(argv[3]) == "cross";
  for (const auto &form : forms) {
    if (cross) {
      const unsigned other = form.steps ^ exp_step::kFusedForm;
      for (const StepSearch &step : kSteps) {
        const Found found = search_cross(form.steps, other ^ step.step, seconds, wanted, ++seed);
        std::printf("%s library, other form with %s toggled: %zu found in %.1f s, %" PRIu64
                    " inputs tried\n",
                    form.name, step.name, found.inputs.size(), found.seconds, found.tried);
        for (const double x : found.inputs)
          std::printf("  %a\n", x);
      }
      continue;
    }
    for (const StepSearch &step : kSteps) {
      const double budget = step.possible ? seconds : std::fmin(seconds, 20.0);
      const Found found = Searcher(form.steps, step.step, budget, wanted, ++seed).run();
      std::printf("%s %s: %zu found in %.1f s, %" PRIu64 " inputs tried, %" PRIu64
                  " where the step rounds differently\n",
                  form.name, step.name, found.inputs.size(), found.seconds, found.tried,
                  found.step_differs);
      for (const double x : found.inputs)
        std::printf("  %a\n", x);
      std::fflush(stdout);
    }
  }
  std::printf("%.0f s in all\n",
              std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  return 0;
}
