#pragma once
// What this process runs: the SIMD target Highway dispatches to, the form of
// the exponential and why it was taken, the C library, and the default thread
// count. Read by planestat.config() in Python and planestat_config in Octave.
#include <string>
#include <vector>

namespace planestat {

struct RuntimeConfig {
  std::string simd_target;                 // the target every kernel dispatches to
  std::vector<std::string> simd_compiled;  // targets this build carries, best first
  std::vector<std::string> simd_supported; // of those, the ones this CPU can run
  std::string exp_form;                    // "fused", "unfused" or "library"
  std::string exp_reason;                  // why that form stands for the library's exp
  std::string c_library;                   // e.g. "glibc 2.36"
  int threads = 1;                         // a call's default thread count
  std::string threads_source;              // where that count comes from
};

// Runs the exponential's load-time choice if no call has yet, so that the
// form reported is the one every call of this process uses.
RuntimeConfig runtime_config();

} // namespace planestat
