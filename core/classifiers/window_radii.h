#pragma once
// The classifiers' windows, centred on each point: stillcull judges 41 x 41
// windows of plane 2, moodcull 21 x 21 windows of the three planes.
#include <cstdint>

namespace planestat {

constexpr int32_t kFitWindowRadius = 20;
constexpr int32_t kSimilarityWindowRadius = 10;

} // namespace planestat
