#pragma once
// planestat for C++ programs: the eight functions over plain views of the
// caller's arrays (pointer, rows, columns), each returning its result, and
// errors as exceptions that carry the identifiers and texts of the other front
// ends ("planestat:anchorfield:badPixel", ...). Installed with libplanestat as
// <planestat/api.h>; link planestat::planestat (CMake) or `pkg-config planestat`.
//
// Results are column-major, as in Octave: element (r, c) at data[r + c * rows].
// Inputs are views of the caller's arrays, read where they lie: column-major
// unless their steps say otherwise (View). A point list is an n x 2 view, x of
// point i in column 0 and y in column 1.
//
// This header and <planestat/api_types.h> are all that is installed; they
// declare no internals and may be included by code built with any flags.
//
// Sizes are those the other front ends take: a plane's rows and columns, and a
// list's points, each at most 2^31 - 1, and a plane at most 2^60 - 1 pixels
// (its result as doubles must be addressable); larger views fail with
// "planestat:<function>:tooLarge" before anything is read or allocated. A view
// with values must have data (else "...:nullData"); a null pointer is fine
// for an empty view. A result that cannot be allocated, or scratch the call
// cannot have, fails with "...:outOfMemory".
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "api_types.h"

namespace planestat {

// A read-only matrix the caller holds, read where it lies: element (r, c) at
// data[r * row_step + c * col_step]. Column-major unless the steps are given
// (kColumnMajor stands for a col_step of `rows`); a row-major matrix has steps
// (cols, 1), channel k of an interleaved rows x cols x 3 image starts at
// data + k with steps (3 * cols, 3); steps may be negative, or 0 to repeat
// one row or column.
constexpr int64_t kColumnMajor = Plane::kColumnLength;

template <typename Value> struct View {
  const Value *data = nullptr;
  int64_t rows = 0;
  int64_t cols = 0;
  int64_t row_step = 1;
  int64_t col_step = kColumnMajor;
};

template <typename Value>
View<Value> row_major_view(const Value *data, int64_t rows, int64_t cols) {
  return {data, rows, cols, cols, 1};
}
// Channel `channel` of a row-major rows x cols image of `channels` interleaved channels.
template <typename Value>
View<Value> channel_view(const Value *data, int64_t rows, int64_t cols, int64_t channels,
                         int64_t channel) {
  return {data + channel, rows, cols, channels * cols, channels};
}

// An image plane: doubles, singles, bytes or 16-bit integers, each read as its
// value (as a double), in any layout a View describes.
struct PlaneView {
  Plane plane;
  int64_t rows = 0;
  int64_t cols = 0;

  template <typename Value>
  PlaneView(View<Value> view) // NOLINT(google-explicit-constructor): a view is a plane
      : plane(strided_plane(view.data, view.row_step, view.col_step)), rows(view.rows),
        cols(view.cols) {}
  // {data, rows, cols} (column-major) or {data, rows, cols, row_step, col_step}.
  template <typename Value>
  PlaneView(const Value *data, int64_t rows_, int64_t cols_, int64_t row_step = 1,
            int64_t col_step = kColumnMajor)
      : PlaneView(View<Value>{data, rows_, cols_, row_step, col_step}) {}
};

// A result: rows x cols doubles, column-major.
struct Matrix {
  int64_t rows = 0;
  int64_t cols = 0;
  std::vector<double> values;

  double operator()(int64_t row, int64_t col) const { return values[row + col * rows]; }
};

// A call that could not be made: identifier() is "planestat:<function>:<reason>"
// and what() the message, as the Octave and Python front ends give them.
class PLANESTAT_API Error : public std::runtime_error {
public:
  Error(std::string identifier, const std::string &message)
      : std::runtime_error(message), identifier_(std::move(identifier)) {}
  const std::string &identifier() const noexcept { return identifier_; }

private:
  std::string identifier_;
};

// How a call runs: threads 0 takes default_thread_count(); the interrupt poll,
// when given, may stop it (Error "planestat:<function>:interrupted"). The poll
// is asked on the calling thread only; when it throws, the call stops as if
// asked to, and once every thread of the call has finished the poll's own
// exception is rethrown from the call.
struct Options {
  int threads = 0;
  Path path = Path::Fast;
  InterruptPoll interrupt;
};

// The maps: three planes of one shape, the similarity weights and the threshold.
PLANESTAT_API Matrix anchorfield(PlaneView plane0, PlaneView plane1, PlaneView plane2,
                                 const Weights &weights, double threshold,
                                 const Options &options = {});
PLANESTAT_API Matrix vigorfield(PlaneView plane0, PlaneView plane1, PlaneView plane2,
                                const Weights &weights, double threshold,
                                const Options &options = {});
PLANESTAT_API Matrix vigorsheet(PlaneView plane0, PlaneView plane1, PlaneView plane2,
                                const Weights &weights, double threshold,
                                const Options &options = {});

// The classifiers: one flag a point (an n x 1 result). stillcull reads plane 2 only.
PLANESTAT_API Matrix stillcull(View<double> points, PlaneView plane2, double threshold,
                               const Options &options = {});
PLANESTAT_API Matrix moodcull(View<double> points, PlaneView plane0, PlaneView plane1,
                              PlaneView plane2, const Weights &weights, double threshold,
                              const Options &options = {});

// The direction functions: 360 x 2 tables, and one number.
PLANESTAT_API Matrix ringsample(View<double> contour, const Options &options = {});
PLANESTAT_API double driftgauge(View<double> first, View<double> second,
                                const Options &options = {});
PLANESTAT_API Matrix rimvane(View<double> edgels, double threshold, const Options &options = {});

} // namespace planestat
