#pragma once
// Every double-to-integer conversion in planestat: truncation toward zero into
// a 32-bit signed integer (3.9 -> 3, -3.9 -> -3, -0.5 -> 0).
#include <cstdint>
#include <limits>

namespace planestat {

// Values with no 32-bit truncation are made safe rather than undefined:
//   NaN          -> 0            (sizes and counts become empty, and a
//                                 coordinate of 0 fails every window test,
//                                 since every window reaches at least one
//                                 pixel beyond its centre)
//   >= 2^31      -> INT32_MAX    (+Inf included; fails "centre + radius < size")
//   <= -2^31 - 1 -> INT32_MIN    (-Inf included; fails "centre - radius >= 0")
// Inline: the window functions call it once per pixel.
inline int32_t to_index(double value) {
  if (value != value) // NaN
    return 0;
  // Compare before converting: a double-to-int cast outside the range is undefined.
  if (value >= 2147483648.0)
    return std::numeric_limits<int32_t>::max();
  if (value <= -2147483649.0)
    return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(value); // the cast truncates toward zero
}

// True when to_index(value) is a histogram bin 0..255: above -1 and below 256
// (NaN and the infinities have no bin).
inline bool has_histogram_bin(double value) {
  return value > -1.0 && value < 256.0;
}

} // namespace planestat
