#pragma once
// Typed access to a plane of any class and layout (Plane), for the kernels:
// the pixel type as a template argument, and areas gathered as doubles into a
// small buffer of the caller's, one tile at a time, for the kernels that read
// runs of a column.
#include <algorithm>
#include <cstdint>
#include <cstdlib>

#include "core/planestat.h"

namespace planestat {

// Calls visit(pointer) with the plane's data as a pointer to its pixel type.
template <typename Visit> decltype(auto) with_pixels(const Plane &plane, Visit &&visit) {
  switch (plane.pixel_class) {
  case PixelClass::Single:
    return visit(static_cast<const float *>(plane.data));
  case PixelClass::Uint8:
    return visit(static_cast<const uint8_t *>(plane.data));
  case PixelClass::Uint16:
    return visit(static_cast<const uint16_t *>(plane.data));
  case PixelClass::Int16:
    return visit(static_cast<const int16_t *>(plane.data));
  case PixelClass::Double:
    break;
  }
  return visit(static_cast<const double *>(plane.data));
}

// Integer pixels: every value is a whole number, so a pixel with a histogram
// bin holds exactly its bin, and none is a fraction of 0..1.
inline bool holds_integers(PixelClass pixel_class) {
  return pixel_class == PixelClass::Uint8 || pixel_class == PixelClass::Uint16 ||
         pixel_class == PixelClass::Int16;
}

// Column-major doubles or bytes: the two layouts the kernels' column runs read
// where they lie. Any other plane is read through gather_columns.
inline bool read_as_columns(const Plane &plane, int64_t rows) {
  return plane.column_major(rows) &&
         (plane.pixel_class == PixelClass::Double || plane.pixel_class == PixelClass::Uint8);
}

// Rows r0..r1 of columns c0..c1 as doubles, column (c0 + j) at out + j * out_step.
// A plane whose columns are its shorter step is read a column at a time; any
// other (row-major, interleaved) in bands of kGatherBand rows, column by
// column, so that the band's lines stay in the cache while each column's
// stretch of the output is written whole.
constexpr int64_t kGatherBand = 8;

template <typename T>
void gather_columns(const T *pixels, int64_t row_step, int64_t col_step, int64_t r0, int64_t r1,
                    int64_t c0, int64_t c1, double *out, int64_t out_step) {
  if (std::llabs(row_step) <= std::llabs(col_step)) {
    for (int64_t c = c0; c <= c1; ++c) {
      double *to = out + (c - c0) * out_step;
      for (int64_t r = r0; r <= r1; ++r)
        to[r - r0] = static_cast<double>(pixels[r * row_step + c * col_step]);
    }
    return;
  }
  int64_t band = r0;
  for (; band + kGatherBand - 1 <= r1; band += kGatherBand)
    for (int64_t c = c0; c <= c1; ++c) {
      const T *from = pixels + band * row_step + c * col_step;
      double *to = out + (c - c0) * out_step + (band - r0);
      for (int64_t i = 0; i < kGatherBand; ++i)
        to[i] = static_cast<double>(from[i * row_step]);
    }
  for (int64_t c = c0; c <= c1; ++c)
    for (int64_t r = band; r <= r1; ++r)
      out[(c - c0) * out_step + (r - r0)] =
          static_cast<double>(pixels[r * row_step + c * col_step]);
}

// Rows r0..r1 of columns c0..c1 of `count` byte planes, pixel (r, c) of
// plane k to out[k][r * out_row_step + c * out_col_step], in tiles of
// kByteTile rows and columns that all planes copy in turn: the tile's lines,
// shared by the channels of one interleaved image, stay in the cache meanwhile.
constexpr int64_t kByteTile = 64;

inline void copy_byte_planes(const Plane *planes, int count, int64_t r0, int64_t r1, int64_t c0,
                             int64_t c1, uint8_t *const *out, int64_t out_row_step,
                             int64_t out_col_step) {
  for (int64_t tc = c0; tc <= c1; tc += kByteTile)
    for (int64_t tr = r0; tr <= r1; tr += kByteTile) {
      const int64_t tc1 = std::min(c1, tc + kByteTile - 1), tr1 = std::min(r1, tr + kByteTile - 1);
      for (int k = 0; k < count; ++k) {
        const uint8_t *pixels = static_cast<const uint8_t *>(planes[k].data);
        const int64_t row_step = planes[k].row_step, col_step = planes[k].col_step;
        for (int64_t c = tc; c <= tc1; ++c) {
          uint8_t *to = out[k] + c * out_col_step;
          const uint8_t *from = pixels + c * col_step;
          for (int64_t r = tr; r <= tr1; ++r)
            to[r * out_row_step] = from[r * row_step];
        }
      }
    }
}

inline void gather_columns(const Plane &plane, int64_t r0, int64_t r1, int64_t c0, int64_t c1,
                           double *out, int64_t out_step) {
  with_pixels(plane, [&](auto pixels) {
    gather_columns(pixels, plane.row_step, plane.col_step, r0, r1, c0, c1, out, out_step);
  });
}

} // namespace planestat
