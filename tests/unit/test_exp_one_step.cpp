// The exp routine with one step where a product feeds a sum toggled (fused
// made unfused or the reverse), as a C library built by another compiler or
// with other flags could compute it: the load-time check must refuse each such
// variant of either form, since its bits differ from the library's. And the
// scalar model that the search for the check's inputs uses
// (tests/exp_search/) has the lane routine's bits, step by step. On every
// Highway target with a fused multiply-add.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "tests/unit/test_exp_one_step.cpp"
#include "hwy/foreach_target.h" // IWYU pragma: keep
#include "hwy/highway.h"

#include "core/exponential/exp_lanes-inl.h"

#include <cstddef>
#include <utility>

HWY_BEFORE_NAMESPACE();
namespace planestat {
namespace HWY_NAMESPACE {

template <unsigned kForm, size_t... kStep>
ExpArrayRoutine OneStepRoutine(int step, std::index_sequence<kStep...>) {
  static constexpr ExpArrayRoutine routines[] = {&ExpArrayOf<ExpOfSteps<kForm ^ (1u << kStep)>>...};
  return routines[step];
}

// exp on arrays on this target by a form (step < 0) or by its variant with
// `step` (an exp_step bit's index) toggled.
ExpArrayRoutine ExpRoutineWithSteps(bool fused_form, int step) {
  constexpr auto steps = std::make_index_sequence<exp_step::kCount>();
  if (step < 0)
    return fused_form ? &ExpArrayOf<ExpOfSteps<exp_step::kFusedForm>>
                      : &ExpArrayOf<ExpOfSteps<exp_step::kUnfusedForm>>;
  return fused_form ? OneStepRoutine<exp_step::kFusedForm>(step, steps)
                    : OneStepRoutine<exp_step::kUnfusedForm>(step, steps);
}

bool FusesMulAdd() {
  return kTargetFusesMulAdd;
}

} // namespace HWY_NAMESPACE
} // namespace planestat
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "core/exponential/exp_lanes.h"
#include "hwy/tests/hwy_gtest.h"
#include "tests/exp_search/exp_step_model.h"

namespace planestat {

HWY_EXPORT(ExpRoutineWithSteps);
HWY_EXPORT(FusesMulAdd);

namespace {

using exp_model::bits_of;
using exp_model::exp_with_steps;

constexpr unsigned kForms[] = {exp_step::kFusedForm, exp_step::kUnfusedForm};

const char *form_name(unsigned form) {
  return form == exp_step::kFusedForm ? "fused" : "unfused";
}

ExpArrayRoutine routine(unsigned form, int step) {
  return HWY_DYNAMIC_DISPATCH(ExpRoutineWithSteps)(form == exp_step::kFusedForm, step);
}

// Steps for which the check has no input that separates the variant from its
// own form (see tests/exp_search/exp_step_search.cpp for why and how long it
// was searched): kd * hi is exact, so that variant is its form bit for bit;
// the two others differ from it on about one input in 2^51 and 2^41.
constexpr unsigned kIdenticalSteps = exp_step::kReduceHi;
constexpr unsigned kUnseparatedSteps = exp_step::kC45 | exp_step::kTmp;

// Inputs of every kind: the check's own, each threshold of the routine with
// its neighbours, special values, and seeded random ones across the range of
// finite results and of all bits.
std::vector<double> inputs_of_every_kind() {
  std::vector<double> x = exp_check_inputs();
  for (const double edge :
       {0x1p-54, 512.0, 1024.0, 708.3964185322641, 709.782712893384, 745.1332191019411})
    for (const double sign : {1.0, -1.0}) {
      double below = sign * edge, above = sign * edge;
      for (int i = 0; i < 256; ++i) {
        x.push_back(below = std::nextafter(below, -HUGE_VAL));
        x.push_back(above = std::nextafter(above, HUGE_VAL));
      }
    }
  const double inf = std::numeric_limits<double>::infinity();
  for (const double special : {0.0, -0.0, inf, -inf, std::numeric_limits<double>::quiet_NaN()})
    x.push_back(special);
  std::mt19937_64 random(2612);
  std::uniform_real_distribution<double> finite(-746.0, 710.0), rescaled(512.0, 746.0);
  for (int i = 0; i < 60000; ++i)
    x.push_back(finite(random));
  for (int i = 0; i < 20000; ++i)
    x.push_back((i % 2 ? -1.0 : 1.0) * rescaled(random));
  for (int i = 0; i < 20000; ++i)
    x.push_back(exp_model::from_bits(random()));
  return x;
}

// The index of the first input where `candidate` and the model with
// `fused_steps` differ, or -1.
int64_t first_difference_from_model(ExpArrayRoutine candidate, unsigned fused_steps,
                                    const std::vector<double> &x) {
  std::vector<double> y(x.size());
  candidate(x.data(), y.data(), x.size());
  for (size_t i = 0; i < x.size(); ++i)
    if (bits_of(y[i]) != bits_of(exp_with_steps(fused_steps, x[i])))
      return static_cast<int64_t>(i);
  return -1;
}

class ExpOneStepVariants : public hwy::TestWithParamTarget {
protected:
  void SetUp() override {
    hwy::TestWithParamTarget::SetUp();
    if (!HWY_DYNAMIC_DISPATCH(FusesMulAdd)())
      GTEST_SKIP() << "this target has no fused multiply-add";
  }
};
HWY_TARGET_INSTANTIATE_TEST_SUITE_P(ExpOneStepVariants);

// The model has the lanes' bits for both forms and every one-step variant, so
// the inputs it found separate the lane variants too.
TEST_P(ExpOneStepVariants, ScalarModelHasTheLanesBits) {
  const std::vector<double> x = inputs_of_every_kind();
  for (const unsigned form : kForms)
    for (int step = -1; step < exp_step::kCount; ++step) {
      const unsigned steps = step < 0 ? form : form ^ (1u << step);
      const int64_t at = first_difference_from_model(routine(form, step), steps, x);
      EXPECT_EQ(at, -1) << form_name(form) << " form, step " << step
                        << " toggled, at x = " << (at >= 0 ? x[at] : 0.0);
    }
}

// The library runs one of the two forms; the check accepts that form and
// refuses every one-step variant of either form, except where no input is
// known to separate the variant from the library's own form (above).
TEST_P(ExpOneStepVariants, CheckRefusesEveryOneStepVariant) {
  unsigned library = 0;
  bool library_is_a_form = false;
  for (const unsigned form : kForms)
    if (matches_library_on_checks(routine(form, -1))) {
      library = form;
      library_is_a_form = true;
    }
  if (!library_is_a_form)
    GTEST_SKIP() << "this C library's exp is neither form";
  for (const unsigned form : kForms)
    for (int step = 0; step < exp_step::kCount; ++step) {
      const unsigned bit = 1u << step;
      const bool refused = !matches_library_on_checks(routine(form, step));
      if (form == library && (bit & kIdenticalSteps) != 0) {
        // The same function: accepted like its form, and equal to it everywhere.
        EXPECT_FALSE(refused) << form_name(form) << " step " << step;
        EXPECT_EQ(first_difference_from_model(routine(form, step), form, inputs_of_every_kind()),
                  -1);
      } else if (form == library && (bit & kUnseparatedSteps) != 0) {
        continue; // no separating input known
      } else {
        EXPECT_TRUE(refused) << form_name(form) << " form with step " << step
                             << " toggled passes the check; library: " << form_name(library);
      }
    }
}

} // namespace
} // namespace planestat
#endif // HWY_ONCE
