#include "core/planes_check.h"

#include "core/planestat.h"

namespace planestat {

BadPixel find_unbinnable_pixel(const Plane &plane, int plane_number, int64_t rows, int64_t r0,
                               int64_t r1, int64_t c0, int64_t c1) {
  if (plane.pixel_class == PixelClass::Uint8)
    return {}; // every byte is a bin
  const double *values = static_cast<const double *>(plane.data);
  for (int64_t c = c0; c <= c1; ++c)
    for (int64_t r = r0; r <= r1; ++r) {
      const double value = values[r + c * rows];
      if (!has_histogram_bin(value))
        return {plane_number, r, c, value};
    }
  return {};
}

UnitScan scan_unit_interval(const double *plane, int64_t rows, const PixelArea &area) {
  UnitScan found = UnitScan::Integers;
  for (int64_t c = area.c0; c <= area.c1; ++c)
    for (int64_t r = area.r0; r <= area.r1; ++r) {
      const double value = plane[r + c * rows];
      if (!(value >= 0.0 && value <= 1.0))
        return UnitScan::OutsideUnit;
      if (value != 0.0 && value != 1.0)
        found = UnitScan::Fraction;
    }
  return found;
}

DoublePlanes::DoublePlanes(const Plane *planes, int count, int64_t values) {
  for (int p = 0; p < count; ++p) {
    if (planes[p].pixel_class == PixelClass::Double) {
      pointers_[p] = static_cast<const double *>(planes[p].data);
      continue;
    }
    const uint8_t *bytes = static_cast<const uint8_t *>(planes[p].data);
    copies_[p].assign(bytes, bytes + values);
    pointers_[p] = copies_[p].data();
  }
}

} // namespace planestat
