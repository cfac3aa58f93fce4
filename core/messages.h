#pragma once
// Message texts that both front ends write, the MEX gateway
// (gateway/input_checks.cpp) and the Python module (python/src/bindings.cpp),
// so that a bad call reads the same from Octave and from Python. Each text is
// built in a fixed buffer, with no allocation: the gateway hands it to the
// host's error call, which does not return.
#include <cstdint>

namespace planestat {

template <int Size> struct FixedText {
  char text[Size];
  const char *c_str() const { return text; }
};
using ValueText = FixedText<40>;
using MessageText = FixedText<512>;

// Shortest text that reads back as the same double, in Octave's spelling of
// the special values: NaN, Inf, -Inf.
ValueText value_text(double value);

// badPixel: plane `plane` (input first_plane_input + plane) holds `value` at
// the zero-based `row` and `col` (the message counts from 1).
MessageText bad_pixel_message(int plane, int first_plane_input, int64_t row, int64_t col,
                              double value);

// tooFewValues: input `input` (`name`) holds `held` values where `why` needs `needed`.
MessageText too_few_values_message(int input, const char *name, int64_t held, int64_t needed,
                                   const char *why);

// notRealScalar, for an array that is not one real number.
MessageText not_real_scalar_message(int input, const char *name, const char *class_name,
                                    int64_t count);

// valuesScaled: every pixel read from `which` (e.g. "plane 2 (input 5)") lies within [0, 1].
MessageText values_scaled_message(const char *which);

} // namespace planestat
