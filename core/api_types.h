#pragma once
// The types planestat's C++ functions take, shared by the library's own
// front ends and installed beside <planestat/api.h>: planes as the caller
// holds them, the similarity weights, the path, the interrupt poll and the
// default thread count. Plain data and inline helpers only; it may be
// included by code built with any flags.
#include <cstdint>
#include <limits>

// What libplanestat exports: the C++ functions and their error, nothing else
// (the library is built with hidden visibility).
#define PLANESTAT_API __attribute__((visibility("default")))

namespace planestat {

// How a plane's pixels are stored: doubles, singles, or the integers image
// files hold (bytes, 16-bit words). Every class gives exactly the results of
// its values as doubles.
enum class PixelClass : uint8_t { Double, Single, Uint8, Uint16, Int16 };

// The bytes of one pixel of a class.
inline int pixel_bytes(PixelClass pixel_class) {
  switch (pixel_class) {
  case PixelClass::Double:
    return 8;
  case PixelClass::Single:
    return 4;
  case PixelClass::Uint8:
    return 1;
  case PixelClass::Uint16:
  case PixelClass::Int16:
    return 2;
  }
  return 8;
}

// A plane as the caller holds it, read where it lies: element (r, c) is
// r * row_step + c * col_step pixels from data. Column-major by default (a
// col_step of kColumnLength stands for the plane's rows, which travel beside
// it in CallArguments); a row-major plane, one channel of an
// interleaved image (steps of 3 * cols and 3) or a broadcast view (a step of
// 0) only set the steps, which may be negative.
struct Plane {
  static constexpr int64_t kColumnLength = std::numeric_limits<int64_t>::min();

  const void *data = nullptr;
  PixelClass pixel_class = PixelClass::Double;
  int64_t row_step = 1;
  int64_t col_step = kColumnLength;

  int64_t offset(int64_t r, int64_t c) const { return r * row_step + c * col_step; }
  // Column-major with columns of `rows` pixels: the layout the kernels read
  // as runs of a column.
  bool column_major(int64_t rows) const { return row_step == 1 && col_step == rows; }
  // The same plane with kColumnLength resolved for planes of `rows` rows.
  Plane with_rows(int64_t rows) const {
    Plane resolved = *this;
    if (col_step == kColumnLength)
      resolved.col_step = rows;
    return resolved;
  }
};

// Column-major planes (element (r, c) at r + c * rows).
inline Plane double_plane(const double *data) {
  return {data, PixelClass::Double};
}
inline Plane uint8_plane(const uint8_t *data) {
  return {data, PixelClass::Uint8};
}
// Planes of any layout, their steps in pixels.
inline Plane strided_plane(const double *data, int64_t row_step, int64_t col_step) {
  return {data, PixelClass::Double, row_step, col_step};
}
inline Plane strided_plane(const float *data, int64_t row_step, int64_t col_step) {
  return {data, PixelClass::Single, row_step, col_step};
}
inline Plane strided_plane(const uint8_t *data, int64_t row_step, int64_t col_step) {
  return {data, PixelClass::Uint8, row_step, col_step};
}
inline Plane strided_plane(const uint16_t *data, int64_t row_step, int64_t col_step) {
  return {data, PixelClass::Uint16, row_step, col_step};
}
inline Plane strided_plane(const int16_t *data, int64_t row_step, int64_t col_step) {
  return {data, PixelClass::Int16, row_step, col_step};
}

// The caller's weights of the similarities of planes (0, 1), (0, 2), (1, 2).
struct Weights {
  double w0 = 0.0, w1 = 0.0, w2 = 0.0;
};

// How a worker evaluates. Both paths give the same bits: the literal one is the
// readable definition, and the oracle every faster path is tested against.
enum class Path { Literal, Fast };

// The caller's question "stop now?", asked only on the calling thread, between
// chunks of work of a few milliseconds and while it waits for the other
// threads, so that a host may answer it from its own signal flags. A worker
// asked to stop throws Interrupted once every thread of the call has finished
// its chunk, and the call's results are then not to be used.
struct InterruptPoll {
  bool (*requested)(void *context) = nullptr; // none: the call never stops early
  void *context = nullptr;

  bool operator()() const { return requested != nullptr && requested(context); }
};

// The number of threads a call uses by default: PLANESTAT_THREADS when it is
// set to a positive integer, else every core the process may run on. Bindings
// read it once per call and pass it to the workers in Execution::threads.
PLANESTAT_API int default_thread_count();

} // namespace planestat
