// Entry points of the exp twins, compiled for every Highway target and
// dispatched at run time to the best one the CPU has.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "core/exponential/exp_lanes.cpp"
#include "hwy/foreach_target.h" // IWYU pragma: keep
#include "hwy/highway.h"

#include "core/exponential/exp_lanes-inl.h"

HWY_BEFORE_NAMESPACE();
namespace planestat {
namespace HWY_NAMESPACE {

ExpBuild ChosenBuild() {
  return ChosenExpBuild();
}

void ExpArrayChosen(const double *x, double *y, size_t n) {
  switch (ChosenExpBuild()) {
  case ExpBuild::Fused:
    return ExpArrayAs<ExpBuild::Fused>(x, y, n);
  case ExpBuild::Unfused:
    return ExpArrayAs<ExpBuild::Unfused>(x, y, n);
  case ExpBuild::Library:
    break;
  }
  for (size_t i = 0; i < n; ++i)
    y[i] = std::exp(x[i]);
}

bool ExpArrayBy(ExpBuild build, const double *x, double *y, size_t n) {
  switch (build) {
  case ExpBuild::Fused:
    if (!kTargetFusesMulAdd)
      return false;
    ExpArrayAs<ExpBuild::Fused>(x, y, n);
    return true;
  case ExpBuild::Unfused:
    ExpArrayAs<ExpBuild::Unfused>(x, y, n);
    return true;
  case ExpBuild::Library:
    ExpArrayAs<ExpBuild::Library>(x, y, n);
    return true;
  }
  return false;
}

} // namespace HWY_NAMESPACE
} // namespace planestat
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace planestat {

HWY_EXPORT(ChosenBuild);
HWY_EXPORT(ExpArrayChosen);
HWY_EXPORT(ExpArrayBy);

ExpBuild chosen_exp_build() {
  return HWY_DYNAMIC_DISPATCH(ChosenBuild)();
}

void exp_array(const double *x, double *y, size_t n) {
  HWY_DYNAMIC_DISPATCH(ExpArrayChosen)(x, y, n);
}

bool exp_array_by(ExpBuild build, const double *x, double *y, size_t n) {
  return HWY_DYNAMIC_DISPATCH(ExpArrayBy)(build, x, y, n);
}

} // namespace planestat
#endif // HWY_ONCE
