/*
 * Each text is built in a fixed buffer with snprintf, so a text too long for its buffer is cut
 * short but still ends in a terminator. bad_pixel_message nests a location phrase inside
 * unbinnable_pixel_message, and not_real_scalar_message nests a description inside
 * not_one_number_message, so each pair shares one wording.
 */
#include "core/planestat.h"

#include <charconv>
#include <cmath>
#include <cstdio>

namespace planestat {

// NaN and the infinities are handled before to_chars, which would spell them in lower case; here
// they get the NaN, Inf and -Inf spellings.
ValueText value_text(double value) {
  ValueText text = {};
  if (std::isnan(value)) {
    std::snprintf(text.text, sizeof text.text, "NaN");
    return text;
  }
  if (std::isinf(value)) {
    std::snprintf(text.text, sizeof text.text, "%s", value > 0 ? "Inf" : "-Inf");
    return text;
  }
  // The output range stops one byte short of the buffer, so end.ptr, just past the last character
  // written, still has room for the terminator.
  const std::to_chars_result end =
      std::to_chars(text.text, text.text + sizeof text.text - 1, value);
  *end.ptr = '\0';
  return text;
}

MessageText unbinnable_pixel_message(const char *where) {
  MessageText message = {};
  std::snprintf(message.text, sizeof message.text,
                "%s; pixel values must lie above -1 and below 256", where);
  return message;
}

// Row and column are zero-based and printed plus one: row 0, column 4 reads "row 1, column 5". The
// input is first_plane_input + plane, so plane 2 with first_plane_input 3 reads "plane 2 (input
// 5)". The casts to long long match %lld however int64_t is defined.
MessageText bad_pixel_message(int plane, int first_plane_input, int64_t row, int64_t col,
                              double value) {
  // The location phrase is capped at 159 characters, so it and the fixed suffix together stay
  // under the 512 bytes of MessageText.
  char where[160];
  std::snprintf(where, sizeof where, "plane %d (input %d) holds %s at row %lld, column %lld", plane,
                first_plane_input + plane, value_text(value).c_str(),
                static_cast<long long>(row) + 1, static_cast<long long>(col) + 1);
  return unbinnable_pixel_message(where);
}

// `why` names what needs the values and fills the end of the sentence.
MessageText too_few_values_message(int input, const char *name, int64_t held, int64_t needed,
                                   const char *why) {
  MessageText message = {};
  std::snprintf(message.text, sizeof message.text,
                "input %d (%s) holds %lld values, fewer than the %lld that %s needs", input, name,
                static_cast<long long>(held), static_cast<long long>(needed), why);
  return message;
}

MessageText not_one_number_message(int input, const char *name, const char *given) {
  MessageText message = {};
  std::snprintf(message.text, sizeof message.text, "input %d (%s) must be one real number, not %s",
                input, name, given);
  return message;
}

// class_name and count become "a <class> array of <count> values", which fills the "not %s" slot
// of not_one_number_message.
MessageText not_real_scalar_message(int input, const char *name, const char *class_name,
                                    int64_t count) {
  char given[96];
  std::snprintf(given, sizeof given, "a %s array of %lld values", class_name,
                static_cast<long long>(count));
  return not_one_number_message(input, name, given);
}

MessageText values_scaled_message(const char *which) {
  MessageText message = {};
  std::snprintf(message.text, sizeof message.text,
                "every pixel read from %s lies within [0, 1]: the values look scaled to 0..1; "
                "the functions expect grey levels 0..255 (multiply by 255, or pass the uint8 "
                "image).",
                which);
  return message;
}

// `taken` is how many values `why` uses, so the text states both counts.
MessageText too_many_values_message(int input, const char *name, int64_t held, int64_t taken,
                                    const char *why) {
  MessageText message = {};
  std::snprintf(message.text, sizeof message.text,
                "input %d (%s) holds %lld values, more than the %lld of %s", input, name,
                static_cast<long long>(held), static_cast<long long>(taken), why);
  return message;
}

// Both shapes and the reference input's number and name are given, so the reader sees which input
// fixed the expected size.
MessageText shape_mismatch_message(int input, const char *name, int64_t rows, int64_t cols,
                                   int64_t first_rows, int64_t first_cols, int first_input,
                                   const char *first_name) {
  MessageText message = {};
  std::snprintf(message.text, sizeof message.text,
                "input %d (%s) is %lld x %lld, not the %lld x %lld of input %d (%s)", input, name,
                static_cast<long long>(rows), static_cast<long long>(cols),
                static_cast<long long>(first_rows), static_cast<long long>(first_cols), first_input,
                first_name);
  return message;
}

MessageText points_shape_message(int input, const char *name, const char *given) {
  MessageText message = {};
  std::snprintf(message.text, sizeof message.text,
                "input %d (%s) must be an n x 2 array of [x, y] rows, not %s", input, name, given);
  return message;
}

MessageText no_points_message(int input, const char *name) {
  MessageText message = {};
  std::snprintf(message.text, sizeof message.text,
                "input %d (%s) holds 0 points; the point count must be at least 1", input, name);
  return message;
}

} // namespace planestat
