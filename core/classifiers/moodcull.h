#pragma once
// moodcull's window and its two paths (its worker, flag_points_by_similarity, is in
// point_windows.h).
#include "core/classifiers/point_windows.h"
#include "core/planestat.h"

namespace planestat {

constexpr int kSimilaritySide = 2 * kSimilarityWindowRadius + 1;

// The two paths of flag_points_by_similarity, with the same flags and the same first bad pixel:
// the literal one, the readable definition (moodcull.cpp), and the fast one
// (moodcull_fast.cpp).
BadPixel flag_points_by_similarity_literal(const CallArguments &input, double *flags,
                                           const Execution &execution);
BadPixel flag_points_by_similarity_fast(const CallArguments &input, double *flags,
                                        const Execution &execution);

} // namespace planestat
