#pragma once
// The typed arguments of planestat's workers: planes, point lists, weights,
// and how a call is to be run. Every binding (the MEX gateway, Python) reads its
// host's arrays into these and calls the workers; nothing here knows a host.
#include <cstdint>

namespace planestat {

// How a plane's pixels are stored: doubles, or bytes (an image as read from a
// file). A byte plane gives exactly the results of its values as doubles.
enum class PixelClass : uint8_t { Double, Uint8 };

// A column-major plane: element (r, c) of a plane with `rows` rows at
// r + c * rows. Its dimensions travel beside it (in MapInput, PointInput).
struct Plane {
  const void *data = nullptr;
  PixelClass pixel_class = PixelClass::Double;

  double value(int64_t index) const {
    return pixel_class == PixelClass::Uint8 ? static_cast<const uint8_t *>(data)[index]
                                            : static_cast<const double *>(data)[index];
  }
};

inline Plane double_plane(const double *data) {
  return {data, PixelClass::Double};
}
inline Plane uint8_plane(const uint8_t *data) {
  return {data, PixelClass::Uint8};
}

// n points in a column-major n x 2 list: x of point i at i, y at count + i.
struct Points {
  const double *values = nullptr;
  int64_t count = 0;

  double x(int64_t i) const { return values[i]; }
  double y(int64_t i) const { return values[count + i]; }
};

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
// asked to stop throws Interrupted (core/parallel.h) once every thread of the
// call has finished its chunk, and the call's results are then not to be used.
struct InterruptPoll {
  bool (*requested)(void *context) = nullptr; // none: the call never stops early
  void *context = nullptr;

  bool operator()() const { return requested != nullptr && requested(context); }
};

struct Execution {
  Path path = Path::Fast;
  int threads = 1; // worker threads inside the call; results never depend on it
  InterruptPoll interrupt;

  Execution(Path path_ = Path::Fast, int threads_ = 1, InterruptPoll interrupt_ = {})
      : path(path_), threads(threads_), interrupt(interrupt_) {}
};

// The first pixel (in the order the checks visit them) whose value has no
// histogram bin; plane < 0 when every pixel read has one.
struct BadPixel {
  int plane = -1;
  int64_t row = 0, col = 0; // zero-based
  double value = 0.0;

  bool found() const { return plane >= 0; }
};

} // namespace planestat
