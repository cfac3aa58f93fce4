#pragma once
// The point loop the classifiers' fast paths share, as the maps share
// build_window_map: each classifier is a kernel that bins the planes once when
// many points make it worthwhile and judges a run of windows; the loop orders
// the windows by the plane (strips of 16 columns walked along the rows, so
// that the moving window steps along the bins' lines), deals runs of them out
// to the threads and keeps the first bad pixel in list order. A window listed
// more than once (points clustered on a feature) is judged once.
#include <cstdint>
#include <memory>
#include <vector>

#include "core/classifiers/plane_order.h"
#include "core/classifiers/point_windows.h"
#include "core/planestat.h"

namespace planestat {

// Kernel provides:
//   static constexpr int32_t kRadius;              the window's radius
//   using Bins = ...;                              what it bins once a call
//   static std::unique_ptr<Bins> bins(const CallArguments &, const Execution &);
//                                                  nullptr where too few points
//   static BadPoint judge(const CallArguments &, const Bins *, const QueuedWindow *windows,
//                         int64_t count, double *flags);
template <typename Kernel>
BadPixel judge_points_in_plane_order(const CallArguments &input, double *flags,
                                     const Execution &execution) {
  const std::unique_ptr<typename Kernel::Bins> bins = Kernel::bins(input, execution);
  std::vector<QueuedWindow> windows =
      windows_in_plane_order(input.points[0], Kernel::kRadius, input.rows, input.cols, true, flags);
  const std::vector<RepeatedWindow> repeats = set_aside_repeats(&windows);
  const BadPixel bad = run_point_blocks(
      static_cast<int64_t>(windows.size()), execution, [&](int64_t begin, int64_t end) {
        return Kernel::judge(input, bins.get(), windows.data() + begin, end - begin, flags);
      });
  if (!bad.found())
    for (const RepeatedWindow &repeat : repeats)
      flags[repeat.index] = flags[repeat.first];
  return bad;
}

} // namespace planestat
