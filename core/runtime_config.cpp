// The facts runtime_config() reports, each read from the code that decides it.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "core/runtime_config.cpp"
#include "hwy/foreach_target.h" // IWYU pragma: keep
#include "hwy/highway.h"

HWY_BEFORE_NAMESPACE();
namespace planestat {
namespace HWY_NAMESPACE {

// The target this copy was compiled for: dispatch picks the copy every
// kernel's dispatch picks, so this names the target the kernels run.
int64_t CompiledTarget() {
  return HWY_TARGET;
}

} // namespace HWY_NAMESPACE
} // namespace planestat
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "core/exponential/exp_lanes.h"
#include "core/parallel.h"
#include "core/runtime_config.h"

#if defined(__GLIBC__)
#include <gnu/libc-version.h>
#endif

namespace planestat {

HWY_EXPORT(CompiledTarget);

namespace {

// Lower bits are the better targets in Highway's numbering.
std::vector<std::string> target_names(int64_t targets) {
  std::vector<std::string> names;
  for (int bit = 0; bit < 63; ++bit) {
    const int64_t target = int64_t{1} << bit;
    if ((targets & target) != 0)
      names.emplace_back(hwy::TargetName(target));
  }
  return names;
}

std::string c_library_name() {
#if defined(__GLIBC__)
  return std::string("glibc ") + gnu_get_libc_version();
#elif defined(__linux__)
  return "musl (or another non-glibc C library)";
#else
  return "the platform's C library";
#endif
}

// On how many check inputs a form differs from the library's exp in any bit;
// -1 where the dispatched target cannot perform the form.
long differing_inputs(ExpBuild build) {
  const std::vector<double> &inputs = exp_check_inputs();
  std::vector<double> twin(inputs.size());
  if (!exp_array_by(build, inputs.data(), twin.data(), inputs.size()))
    return -1;
  long differing = 0;
  for (size_t i = 0; i < inputs.size(); ++i) {
    const double library = std::exp(inputs[i]);
    if (std::memcmp(&library, &twin[i], sizeof library) != 0)
      ++differing;
  }
  return differing;
}

std::string exp_reason(ExpBuild chosen) {
  if (scalar_exp_forced())
    return "PLANESTAT_SCALAR_EXP=1 forces the C library's call";
  if (!exp_library_known_to_use_routine())
    return c_library_name() + " is not a C library known to compute exp by the routine the "
                              "SIMD forms perform, so every exp is its call";
  const std::string checks = std::to_string(exp_check_inputs().size()) + " check inputs";
  const long fused = differing_inputs(ExpBuild::Fused);
  const std::string fused_result = fused < 0 ? "the target has no fused multiply-add"
                                             : "the fused form differs from the C library on " +
                                                   std::to_string(fused) + " of the " + checks;
  switch (chosen) {
  case ExpBuild::Fused:
    return "the fused form (the C library's FMA build) gives the C library's bits on all " + checks;
  case ExpBuild::Unfused:
    return fused_result + "; the unfused form gives the C library's bits on all of them";
  case ExpBuild::Library:
    break;
  }
  return fused_result + " and the unfused form on " +
         std::to_string(differing_inputs(ExpBuild::Unfused)) +
         ", so every exp is the C library's call";
}

std::string threads_source() {
  const std::string cores = "the cores this process may run on";
  const char *text = std::getenv("PLANESTAT_THREADS");
  if (text == nullptr)
    return cores + " (PLANESTAT_THREADS is not set)";
  char *end = nullptr;
  const long value = std::strtol(text, &end, 10);
  if (end != text && *end == '\0' && value >= 1)
    return std::string("PLANESTAT_THREADS=") + text;
  return cores + " (PLANESTAT_THREADS=" + text + " is not a positive integer)";
}

} // namespace

RuntimeConfig runtime_config() {
  RuntimeConfig config;
  config.simd_target = hwy::TargetName(HWY_DYNAMIC_DISPATCH(CompiledTarget)());
  config.simd_compiled = target_names(HWY_TARGETS);
  config.simd_supported = target_names(HWY_TARGETS & hwy::SupportedTargets());
  const ExpBuild chosen = chosen_exp_build();
  config.exp_form = exp_build_name(chosen);
  config.exp_reason = exp_reason(chosen);
  config.c_library = c_library_name();
  config.threads = default_thread_count();
  config.threads_source = threads_source();
  return config;
}

} // namespace planestat
#endif // HWY_ONCE
