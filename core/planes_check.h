#pragma once
// Pixel checks and plane copies shared by the window functions.
#include <cstdint>
#include <vector>

#include "core/plane_pixels.h"
#include "core/planestat.h"

namespace planestat {

// The first pixel of rows r0..r1, columns c0..c1 (column by column, rows
// inner) of a plane with `rows` rows whose value has no histogram bin.
BadPixel find_unbinnable_pixel(const Plane &plane, int plane_number, int64_t rows, int64_t r0,
                               int64_t r1, int64_t c0, int64_t c1);

// Rows r0..r1 and columns c0..c1 of a plane, bounds included.
struct PixelArea {
  int64_t r0, r1, c0, c1;
};

// How the pixels of an area of a plane lie against [0, 1].
enum class UnitScan { OutsideUnit, Fraction, Integers };
UnitScan scan_unit_interval(const Plane &plane, const PixelArea &area);

// True when the pixels a call reads look scaled to 0..1 rather than grey
// levels 0..255: every one lies within [0, 1] and some are fractions (an image
// through im2double, say). `next_area(&area)` gives the areas read, one at a
// time, until it returns false. Integer planes (bytes, 16-bit words) are grey
// levels by their class.
// The scan stops at the first pixel outside [0, 1], so on a 0..255 image it
// costs next to nothing.
template <typename NextArea>
bool values_look_scaled(const Plane *planes, int count, int64_t rows, NextArea &&next_area) {
  for (int p = 0; p < count; ++p)
    if (holds_integers(planes[p].pixel_class))
      return false;
  bool any = false, fraction = false;
  PixelArea area;
  while (next_area(&area)) {
    for (int p = 0; p < count; ++p) {
      const UnitScan scan = scan_unit_interval(planes[p].with_rows(rows), area);
      if (scan == UnitScan::OutsideUnit)
        return false;
      fraction = fraction || scan == UnitScan::Fraction;
      any = true;
    }
  }
  return any && fraction;
}

// Planes as column-major doubles for the literal path, the readable
// definition: a column-major double plane as it is, any other through a copy
// of its rows x cols pixels. (The fast paths read every plane where it lies.)
class DoublePlanes {
public:
  DoublePlanes(const Plane *planes, int count, int64_t rows, int64_t cols);
  const double *const *data() const { return pointers_; }

private:
  std::vector<double> copies_[3];
  const double *pointers_[3] = {nullptr, nullptr, nullptr};
};

} // namespace planestat
