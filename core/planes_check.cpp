/*
 * Checks pixel areas for values with no histogram bin, sorts an area's values against [0, 1], and
 * gives planes as column-major doubles. The bin check and unit scan visit pixels column by column,
 * rows inner, and stop at the first pixel that decides the answer. DoublePlanes keeps per-plane
 * pointers that point into the caller's data or into its own copies.
 */
#include "core/planes_check.h"

#include "core/plane_pixels.h"
#include "core/planestat.h"

namespace planestat {

BadPixel find_unbinnable_pixel(const Plane &plane, int plane_number, int64_t rows, int64_t r0,
                               int64_t r1, int64_t c0, int64_t c1) {
  // Every byte 0..255 has a bin, so the area is not read.
  if (plane.pixel_class == PixelClass::Uint8)
    return {}; // every byte is a bin
  const Plane resolved = plane.with_rows(rows);
  return with_pixels(resolved, [&](auto pixels) -> BadPixel {
    for (int64_t c = c0; c <= c1; ++c)
      for (int64_t r = r0; r <= r1; ++r) {
        const double value = static_cast<double>(pixels[resolved.offset(r, c)]);
        if (!has_histogram_bin(value))
          return {plane_number, r, c, value};
      }
    return {};
  });
}

UnitScan scan_unit_interval(const Plane &plane, const PixelArea &area) {
  return with_pixels(plane, [&](auto pixels) {
    // NaN fails both comparisons, so it counts as outside; values 0, 0.5, 1 give Fraction.
    UnitScan found = UnitScan::Integers;
    for (int64_t c = area.c0; c <= area.c1; ++c)
      for (int64_t r = area.r0; r <= area.r1; ++r) {
        const double value = static_cast<double>(pixels[plane.offset(r, c)]);
        if (!(value >= 0.0 && value <= 1.0))
          return UnitScan::OutsideUnit;
        if (value != 0.0 && value != 1.0)
          found = UnitScan::Fraction;
      }
    return found;
  });
}

DoublePlanes::DoublePlanes(const Plane *planes, int count, int64_t rows, int64_t cols) {
  for (int p = 0; p < count; ++p) {
    const Plane plane = planes[p].with_rows(rows);
    // Used where it lies, with no copy.
    if (plane.pixel_class == PixelClass::Double && plane.column_major(rows)) {
      pointers_[p] = static_cast<const double *>(plane.data);
      continue;
    }
    // The copy has column stride rows; an empty plane skips the gather, whose r1 would be -1.
    copies_[p].resize(static_cast<size_t>(rows * cols));
    if (rows > 0 && cols > 0)
      gather_columns(plane, 0, rows - 1, 0, cols - 1, copies_[p].data(), rows);
    pointers_[p] = copies_[p].data();
  }
}

} // namespace planestat
