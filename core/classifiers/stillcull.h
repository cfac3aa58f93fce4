#pragma once
// stillcull's window and its two paths (its worker, flag_points_by_fit, is in point_windows.h).
#include "core/classifiers/point_windows.h"
#include "core/planestat.h"

namespace planestat {

constexpr int kFitSide = 2 * kFitWindowRadius + 1;
constexpr double kFitInvN = 0.000594883997620464;   // 1/1681
constexpr double kFitInvN1 = 0.0005952380952380953; // 1/1680

// The two paths of flag_points_by_fit, with the same flags and the same first bad pixel:
// the literal one, the readable definition (stillcull.cpp), and the fast one
// (stillcull_fast.cpp).
BadPixel flag_points_by_fit_literal(const CallArguments &input, double *flags,
                                    const Execution &execution);
BadPixel flag_points_by_fit_fast(const CallArguments &input, double *flags,
                                 const Execution &execution);

} // namespace planestat
