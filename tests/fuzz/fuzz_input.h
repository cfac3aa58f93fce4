#pragma once
// Decoding a fuzzer's bytes into the numbers planestat's functions take:
// sizes near the windows' limits, pixel values near the bin edges (-1, 0, 255,
// 256), coordinates near 2^31, the values with no integer (NaN, +-Inf) and -0.
// Every choice is read from the bytes, so the fuzzer steers it; a run of bytes
// too short for a choice reads zeros, which pick the plainest case.
#include <fuzzer/FuzzedDataProvider.h>

#include "core/planestat.h"

#include <cmath>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <vector>

namespace fuzz {

const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

// Values that sit on an edge somewhere: bins, windows, 32-bit truncation.
inline double edge_value(FuzzedDataProvider &in) {
  static const double values[] = {0.0,
                                  -0.0,
                                  kNaN,
                                  kInf,
                                  -kInf,
                                  -1.0,
                                  std::nextafter(-1.0, 0.0),
                                  -0.5,
                                  -std::numeric_limits<double>::denorm_min(),
                                  0.999999999,
                                  1.0,
                                  254.999,
                                  255.0,
                                  std::nextafter(256.0, 0.0),
                                  256.0,
                                  257.5,
                                  2147483647.0,
                                  2147483647.9,
                                  2147483648.0,
                                  -2147483648.0,
                                  -2147483648.9,
                                  -2147483649.0,
                                  4294967296.0,
                                  1e300,
                                  -1e300,
                                  std::numeric_limits<double>::denorm_min(),
                                  std::numeric_limits<double>::min(),
                                  1e-50};
  constexpr size_t count = sizeof values / sizeof values[0];
  return values[in.ConsumeIntegralInRange<size_t>(0, count - 1)];
}

// Any double, bit pattern straight from the bytes.
inline double raw_double(FuzzedDataProvider &in) {
  const uint64_t bits = in.ConsumeIntegral<uint64_t>();
  double value;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

// A grey level: mostly in [0, 256), whole or with a fraction; sometimes an
// edge value or any double.
inline double grey_value(FuzzedDataProvider &in) {
  switch (in.ConsumeIntegralInRange<int>(0, 7)) {
  case 0:
    return edge_value(in);
  case 1:
    return raw_double(in);
  case 2:
    return in.ConsumeIntegral<uint8_t>() + in.ConsumeIntegral<uint16_t>() / 65536.0;
  default:
    return in.ConsumeIntegral<uint8_t>();
  }
}

// A weight or a threshold: the usual ones, edges, fractions, anything.
inline double parameter(FuzzedDataProvider &in) {
  static const double usual[] = {0.0, 1.0, 0.5, -1.0, 1.0 / 3.0, 2.0, 3.0, 0.15, 0.9, 0.99};
  switch (in.ConsumeIntegralInRange<int>(0, 5)) {
  case 0:
    return edge_value(in);
  case 1:
    return raw_double(in);
  case 2:
    return in.ConsumeIntegral<int16_t>() / 8192.0; // within +-4, fine steps
  default:
    return usual[in.ConsumeIntegralInRange<size_t>(0, sizeof usual / sizeof usual[0] - 1)];
  }
}

// A small deterministic generator, seeded from the bytes, for the bulk of a
// plane or a point list; the bytes then poke single values into it.
class Stream {
public:
  explicit Stream(uint64_t seed) : state_(seed * 0x9E3779B97F4A7C15ull + 1) {}
  uint64_t next() {
    state_ ^= state_ << 13;
    state_ ^= state_ >> 7;
    state_ ^= state_ << 17;
    return state_;
  }
  int below(int n) { return static_cast<int>(next() % static_cast<uint64_t>(n)); }
  double unit() { return (next() >> 11) * 0x1p-53; }

private:
  uint64_t state_;
};

// An image plane of `count` pixels in one of several styles that reach the
// maps' and classifiers' branches: constant windows (deviation 0), a few
// levels (deviation below 2), a smooth ramp, noise, bytes near the ends of the
// range; then a few single pixels set to values from the bytes.
inline std::vector<double> plane_values(FuzzedDataProvider &in, int64_t count) {
  std::vector<double> plane(static_cast<size_t>(count < 0 ? 0 : count));
  const int style = in.ConsumeIntegralInRange<int>(0, 6);
  const double base = in.ConsumeIntegral<uint8_t>();
  const int spread = in.ConsumeIntegralInRange<int>(0, 255);
  Stream s(in.ConsumeIntegral<uint32_t>());
  for (size_t i = 0; i < plane.size(); ++i) {
    double v = base;
    switch (style) {
    case 0: // constant
      break;
    case 1: // two levels
      v = s.below(8) == 0 ? std::fmod(base + 1.0, 256.0) : base;
      break;
    case 2: // a few whole levels about the base
      v = std::fmin(255.0, std::fmax(0.0, base + s.below(spread % 5 + 1) - 2.0));
      break;
    case 3: // ramp
      v = std::fmod(base + static_cast<double>(i) * (spread / 64.0), 256.0);
      break;
    case 4: // whole noise
      v = s.below(256);
      break;
    case 5: // fractional noise over part of the range
      v = std::fmin(255.99, base + s.unit() * spread);
      break;
    default: // the ends of the range, fractions included
      v = s.below(2) == 0 ? s.unit() * 1.5 - 0.5 : 255.0 + s.unit() * 0.999;
      break;
    }
    plane[i] = v;
  }
  const int pokes = in.ConsumeIntegralInRange<int>(0, 8);
  for (int k = 0; k < pokes && !plane.empty(); ++k) {
    const size_t at = in.ConsumeIntegralInRange<size_t>(0, plane.size() - 1);
    plane[at] = grey_value(in);
  }
  return plane;
}

// Up to three pixels without a histogram bin (NaN, +-Inf, -1, 256, ...) at
// places the bytes choose, in about one plane in three: where the first one
// lies decides which pixel a call reports, and with several threads which
// block of work meets it first.
inline void poke_unbinnable(FuzzedDataProvider &in, std::vector<double> &plane) {
  static const double values[] = {kNaN, kInf, -kInf, -1.0, 256.0, 1e300, -2147483649.0};
  const int pokes = in.ConsumeIntegralInRange<int>(0, 8) - 5;
  for (int k = 0; k < pokes && !plane.empty(); ++k)
    plane[in.ConsumeIntegralInRange<size_t>(0, plane.size() - 1)] =
        values[in.ConsumeIntegralInRange<size_t>(0, sizeof values / sizeof values[0] - 1)];
}

// A plane's values held in a pixel class as an image of that class holds
// them: a value the class has no room for becomes one it has (a byte 0, a
// 16-bit word 256 or -1, a single +-Inf), so that a pixel without a bin keeps
// none wherever the class allows. `pixels` gets the class's bytes, `as_doubles`
// what they hold, read back as doubles.
template <typename T> T held_as(double v);
template <> inline double held_as<double>(double v) {
  return v;
}
template <> inline float held_as<float>(double v) {
  const double largest = std::numeric_limits<float>::max();
  if (v > largest || v < -largest) // a conversion out of range is undefined
    return v > 0.0 ? std::numeric_limits<float>::infinity()
                   : -std::numeric_limits<float>::infinity();
  return static_cast<float>(v);
}
template <> inline uint8_t held_as<uint8_t>(double v) {
  return v >= 0.0 && v < 256.0 ? static_cast<uint8_t>(v) : 0;
}
template <> inline uint16_t held_as<uint16_t>(double v) {
  return v >= 0.0 && v < 65536.0 ? static_cast<uint16_t>(v) : 256;
}
template <> inline int16_t held_as<int16_t>(double v) {
  return v > -32769.0 && v < 32768.0 ? static_cast<int16_t>(v) : -1;
}

template <typename T>
void hold_as(const std::vector<double> &plane, std::vector<unsigned char> *pixels,
             std::vector<double> *as_doubles) {
  pixels->resize(plane.size() * sizeof(T));
  as_doubles->resize(plane.size());
  for (size_t i = 0; i < plane.size(); ++i) {
    const T pixel = held_as<T>(plane[i]);
    std::memcpy(pixels->data() + i * sizeof(T), &pixel, sizeof(T));
    (*as_doubles)[i] = static_cast<double>(pixel);
  }
}

inline void hold_in_class(const std::vector<double> &plane, planestat::PixelClass pixel_class,
                          std::vector<unsigned char> *pixels, std::vector<double> *as_doubles) {
  using planestat::PixelClass;
  switch (pixel_class) {
  case PixelClass::Single:
    return hold_as<float>(plane, pixels, as_doubles);
  case PixelClass::Uint8:
    return hold_as<uint8_t>(plane, pixels, as_doubles);
  case PixelClass::Uint16:
    return hold_as<uint16_t>(plane, pixels, as_doubles);
  case PixelClass::Int16:
    return hold_as<int16_t>(plane, pixels, as_doubles);
  case PixelClass::Double:
    break;
  }
  hold_as<double>(plane, pixels, as_doubles);
}

// The three planes of a call held again in another layout, with the same
// values in the same pixel class: each plane row-major, with both steps
// negative, or as the channels of one interleaved image whose other pixels are
// never read (they hold 0xA5 bytes). `held` keeps the storage.
struct Relaid {
  std::vector<unsigned char> pixels[3];
  planestat::Plane planes[3];
};

inline void relay(FuzzedDataProvider &in, const planestat::Plane *planes, int64_t rows,
                  int64_t cols, Relaid *held) {
  const int layout = in.ConsumeIntegralInRange<int>(0, 2);
  const int64_t count = rows > 0 && cols > 0 ? rows * cols : 0;
  for (int p = 0; p < 3; ++p) {
    const planestat::Plane plane = planes[p].with_rows(rows);
    const int64_t bytes = planestat::pixel_bytes(plane.pixel_class);
    const int64_t size = layout == 2 ? 3 * count : count;
    int64_t first = 0, row_step = cols, col_step = 1; // row-major
    if (layout == 1)
      first = count - 1, row_step = -1, col_step = -rows;
    else if (layout == 2)
      first = p, row_step = 3 * cols, col_step = 3;
    held->pixels[p].assign(static_cast<size_t>(size * bytes), 0xA5);
    const bool unread = plane.data == nullptr; // a plane the call never reads stays empty
    for (int64_t c = 0; c < cols && count > 0 && !unread; ++c)
      for (int64_t r = 0; r < rows; ++r)
        std::memcpy(held->pixels[p].data() + (first + r * row_step + c * col_step) * bytes,
                    static_cast<const unsigned char *>(plane.data) + plane.offset(r, c) * bytes,
                    static_cast<size_t>(bytes));
    const void *base = nullptr; // an empty plane has no pixel to point at
    if (count > 0 && !unread)
      base = held->pixels[p].data() + first * bytes;
    held->planes[p] = {base, plane.pixel_class, row_step, col_step};
  }
}

// A call's input with its planes held again in another layout (relay).
template <typename Input> Input relaid(FuzzedDataProvider &in, const Input &input, Relaid *held) {
  relay(in, input.planes, input.rows, input.cols, held);
  Input other = input;
  for (int p = 0; p < 3; ++p)
    other.planes[p] = held->planes[p];
  return other;
}

// Equal bit patterns (NaN payloads and the sign of zero included).
inline bool same_bits(double a, double b) {
  return std::memcmp(&a, &b, sizeof a) == 0;
}

// Stops the run with a message: libFuzzer saves the input as a reproducer.
[[noreturn]] inline void fail(const char *format, ...) __attribute__((format(printf, 1, 2)));
inline void fail(const char *format, ...) {
  va_list arguments;
  va_start(arguments, format);
  std::fputs("FUZZ FINDING: ", stderr);
  std::vfprintf(stderr, format, arguments);
  std::fputc('\n', stderr);
  va_end(arguments);
  std::abort();
}

// The first element where two outputs differ in their bits, or -1.
inline int64_t first_difference(const double *a, const double *b, int64_t count) {
  for (int64_t i = 0; i < count; ++i)
    if (!same_bits(a[i], b[i]))
      return i;
  return -1;
}

} // namespace fuzz
