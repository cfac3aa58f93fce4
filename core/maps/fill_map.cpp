// The fill both map paths start from.
#include <algorithm>

#include "core/maps/map_windows.h"
#include "core/parallel.h"

namespace planestat {

void fill_map(double *output, int64_t rows, int64_t cols, double value,
              const Execution &execution) {
  // Each chunk is a disjoint range of columns, so no two threads write the same element.
  parallel_for_blocks(cols, execution, indices_per_chunk(rows, kPixelsPerChunk),
                      [&](int64_t begin, int64_t end) {
                        // The output is column-major, so columns begin to end - 1 are one
                        // contiguous run: with 100 rows, columns 3 and 4 fill elements 300 to 499.
                        std::fill(output + begin * rows, output + end * rows, value);
                      });
}

} // namespace planestat
