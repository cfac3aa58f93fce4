// _planestat.runtime_config(): the core's report of the SIMD target, the
// exponential's form and why, the C library and the default thread count,
// as a dict of str, int and list of str (planestat.config() adds the version).
#include "python/src/config_binding.h"

#include <pybind11/stl.h>

#include "core/runtime_config.h"

namespace py = pybind11;

void register_config(py::module_ &module) {
  module.def(
      "runtime_config",
      [] {
        // The load-time check of the exponential runs here on first use.
        const planestat::RuntimeConfig config = planestat::runtime_config();
        py::dict facts;
        facts["simd_target"] = config.simd_target;
        facts["simd_compiled"] = config.simd_compiled;
        facts["simd_supported"] = config.simd_supported;
        facts["exp_form"] = config.exp_form;
        facts["exp_reason"] = config.exp_reason;
        facts["c_library"] = config.c_library;
        facts["threads"] = config.threads;
        facts["threads_source"] = config.threads_source;
        return facts;
      },
      "What this process runs: SIMD target, exp form and why, C library, default threads.");
}
