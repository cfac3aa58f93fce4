#pragma once
// Pixel checks and plane copies shared by the window functions.
#include <cstdint>
#include <vector>

#include "core/types.h"

namespace planestat {

// The first pixel of rows r0..r1, columns c0..c1 (column by column, rows
// inner) of a plane with `rows` rows whose value has no histogram bin.
BadPixel find_unbinnable_pixel(const Plane &plane, int plane_number, int64_t rows, int64_t r0,
                               int64_t r1, int64_t c0, int64_t c1);

// Planes as doubles for the kernels that read doubles: a double plane as it
// is, a byte plane through a copy of its first `values` pixels.
class DoublePlanes {
public:
  DoublePlanes(const Plane *planes, int count, int64_t values);
  const double *const *data() const { return pointers_; }

private:
  std::vector<double> copies_[3];
  const double *pointers_[3] = {nullptr, nullptr, nullptr};
};

} // namespace planestat
