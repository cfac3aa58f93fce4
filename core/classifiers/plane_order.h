#pragma once
// An order of windows that keeps neighbours together, so that a moving
// window (moving_counts.h) steps only a little from one to the next: strips
// of 16 lines, each walked along one way and the next the other way.
#include <cstdint>

namespace planestat {

// A window waiting for its turn: the caller's point index and its top-left.
struct QueuedWindow {
  uint64_t key;
  int64_t index;
  int32_t r0, c0;
};

// The sort key of a window at (strip_line, along): strips of 16 values of
// strip_line in ascending order, within each strip `along` ascending in even
// strips and descending in odd ones.
inline uint64_t serpentine_key(int32_t strip_line, int32_t along) {
  const uint32_t strip = static_cast<uint32_t>(strip_line) >> 4;
  const uint32_t walk =
      (strip & 1u) == 0 ? static_cast<uint32_t>(along) : ~static_cast<uint32_t>(along);
  return (static_cast<uint64_t>(strip) << 32) | walk;
}

} // namespace planestat
