#pragma once
// Inputs for any row of the call table, built from the row alone: its input
// kinds, the planes it reads, its window's radius and border and whether a
// point list may be empty. Shared by the row harness (tests/unit/check_rows.cpp),
// which runs each case on the literal and the fast path and wants the same
// bits, and by the benchmark that times the same cases (bench/bench_rows.cpp).
//
// Window rows get sizes about 2 * border + 1 (no centre, one centre, a few
// more, lane-odd widths, empty and negative sizes), images flat, in few levels,
// noisy and fractional, pixels without a histogram bin at random places and on
// the first window's corner, in every pixel class and column-major or
// row-major; point lists inside, outside and on the windows' edges, with
// coordinates that have no 32-bit integer, and empty where the row allows it.
// Rows without planes get point lists with exact ties, points at the origin,
// on the axes, bunched into a few directions, at every scale, with NaN and
// infinities, short and long.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "core/parallel.h"
#include "core/planestat.h"

namespace planestat::row_inputs {

const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

// The pixel classes a row's planes can take; a row that reads no plane is
// run once, its planes empty (Double stands for "no planes" there).
inline std::vector<PixelClass> pixel_classes(const CallDescription &row) {
  if (row.planes_read == 0)
    return {PixelClass::Double};
  return {PixelClass::Double, PixelClass::Single, PixelClass::Uint8, PixelClass::Uint16,
          PixelClass::Int16};
}

inline const char *class_name(PixelClass pixel_class) {
  switch (pixel_class) {
  case PixelClass::Single:
    return "single";
  case PixelClass::Uint8:
    return "uint8";
  case PixelClass::Uint16:
    return "uint16";
  case PixelClass::Int16:
    return "int16";
  case PixelClass::Double:
    break;
  }
  return "double";
}

// Values without a histogram bin that a class can hold (none for bytes).
inline std::vector<double> unbinnable_values(PixelClass pixel_class) {
  switch (pixel_class) {
  case PixelClass::Double:
    return {kNaN, kInf, -kInf, -1.0, 256.0, -2147483649.0};
  case PixelClass::Single:
    return {kNaN, -kInf, 256.0, -1.5};
  case PixelClass::Uint16:
    return {256.0, 65535.0};
  case PixelClass::Int16:
    return {-1.0, -32768.0, 300.0};
  case PixelClass::Uint8:
    break;
  }
  return {};
}

// One call of a row: its arguments and the storage they point into. Moved,
// never copied (the arguments point into the vectors, whose buffers a move keeps).
struct RowCall {
  std::string label;
  CallArguments arguments;
  std::vector<unsigned char> planes[3]; // pixels in their class, as the Plane reads them
  std::vector<double> lists[2];         // the point lists, n x 2 column-major

  RowCall() = default;
  RowCall(RowCall &&) = default;
  RowCall &operator=(RowCall &&) = default;
  RowCall(const RowCall &) = delete;
  RowCall &operator=(const RowCall &) = delete;
};

// Grey images of doubles, column-major, before they take a class.
enum class Image { Noise, Flat, FewLevels, Fractional };

// Where a case puts pixels without a bin besides its random ones: on the
// first window's top-left pixel of every plane; or, in a plane wider than one
// chunk of binning (core/parallel.h), the first plane's in the first chunk
// and every later plane's in the last, so that the chunks' own first bad
// pixels must be ordered by plane before column.
enum class BadPlace { None, Corner, AcrossChunks };

struct WindowCase {
  int64_t rows, cols;
  Image image;
  bool row_major;
  int bad_pixels;      // pixels without a bin poked at random places
  BadPlace bad_place;  // crafted places of pixels without a bin
  int points_style;    // for rows with point lists: see window_points
  int64_t many_points; // beyond the styled ones: random points inside
};

inline double grey(std::mt19937 &random, Image image, PixelClass pixel_class, double base) {
  std::uniform_int_distribution<int> level(0, 255);
  switch (image) {
  case Image::Flat:
    return base;
  case Image::FewLevels:
    return base + std::uniform_int_distribution<int>(0, 2)(random);
  case Image::Fractional:
    // Fractions a single holds exactly, so that every class sees the same value.
    if (pixel_class == PixelClass::Double || pixel_class == PixelClass::Single)
      return level(random) + std::uniform_int_distribution<int>(0, 255)(random) / 256.0;
    return level(random);
  case Image::Noise:
    break;
  }
  return level(random);
}

template <typename T> void store_pixels(const std::vector<double> &values, RowCall *call, int p) {
  call->planes[p].resize(values.size() * sizeof(T));
  for (size_t i = 0; i < values.size(); ++i) {
    const T pixel = static_cast<T>(values[i]);
    std::memcpy(call->planes[p].data() + i * sizeof(T), &pixel, sizeof(T));
  }
}

// Plane p of a case: its values column-major, then held in the class and layout.
inline Plane make_plane(const std::vector<double> &column_major, int64_t rows, int64_t cols,
                        PixelClass pixel_class, bool row_major, RowCall *call, int p) {
  std::vector<double> values = column_major;
  if (row_major)
    for (int64_t r = 0; r < rows; ++r)
      for (int64_t c = 0; c < cols; ++c)
        values[r * cols + c] = column_major[r + c * rows];
  switch (pixel_class) {
  case PixelClass::Double:
    store_pixels<double>(values, call, p);
    break;
  case PixelClass::Single:
    store_pixels<float>(values, call, p);
    break;
  case PixelClass::Uint8:
    store_pixels<uint8_t>(values, call, p);
    break;
  case PixelClass::Uint16:
    store_pixels<uint16_t>(values, call, p);
    break;
  case PixelClass::Int16:
    store_pixels<int16_t>(values, call, p);
    break;
  }
  Plane plane{call->planes[p].empty() ? nullptr : call->planes[p].data(), pixel_class};
  if (row_major) {
    plane.row_step = cols;
    plane.col_step = 1;
  }
  return plane;
}

// Points of a window row (x a column, y a row): style 0 on and about the
// edges a window of `radius` reaches, and coordinates with no 32-bit integer;
// style 1 random inside, fractions included; style 2 none.
inline std::vector<double> window_points(std::mt19937 &random, int style, int64_t rows,
                                         int64_t cols, int32_t radius, int64_t many) {
  std::vector<double> xs, ys;
  const double r = radius, last_x = static_cast<double>(cols) - 1.0 - r,
               last_y = static_cast<double>(rows) - 1.0 - r;
  if (style == 0) {
    const double edge_x[] = {
        r,    r - 1.0, last_x,       last_x + 1.0, -1.0,          r + .9,       -0.5,
        kNaN, kInf,    2147483648.0, last_x,       -2147483649.0, double(cols), r};
    const double edge_y[] = {r, r, last_y, last_y,       r,      r + .5, r,
                             r, r, r,      last_y + 1.0, last_y, r,      r - 1.0};
    xs.assign(std::begin(edge_x), std::end(edge_x));
    ys.assign(std::begin(edge_y), std::end(edge_y));
  }
  const int64_t random_count = style == 1 ? 60 : 0;
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  for (int64_t i = 0; i < random_count + many; ++i) {
    const double x = std::floor(unit(random) * static_cast<double>(cols > 0 ? cols : 1));
    const double y = std::floor(unit(random) * static_cast<double>(rows > 0 ? rows : 1));
    const bool fraction = i % 4 == 0;
    xs.push_back(x + (fraction ? unit(random) : 0.0));
    ys.push_back(y + (fraction ? unit(random) : 0.0));
  }
  std::vector<double> list = xs;
  list.insert(list.end(), ys.begin(), ys.end());
  return list;
}

// Shapes of point lists for rows without planes (contours, vectors).
enum class Shape { Grid, Circle, Axes, Bunched, Anywhere, EdgeValues };

inline std::vector<double> shaped_points(std::mt19937 &random, Shape shape, int64_t n) {
  std::vector<double> list(static_cast<size_t>(2 * n));
  std::uniform_int_distribution<int> small(-3, 3), degree(0, 359);
  std::uniform_real_distribution<double> unit(-1.0, 1.0);
  const int bunch[] = {degree(random), degree(random), degree(random)};
  const double pi = 3.141592653589793;
  for (int64_t i = 0; i < n; ++i) {
    double x = 0.0, y = 0.0;
    switch (shape) {
    case Shape::Grid: // small integers: exact ties and repeated points
      x = small(random);
      y = small(random);
      break;
    case Shape::Circle: { // whole and half degrees about the origin
      const double a = pi * (std::uniform_int_distribution<int>(0, 719)(random) / 360.0);
      x = 10.0 * std::cos(a);
      y = 10.0 * std::sin(a);
      break;
    }
    case Shape::Axes: { // the axes and diagonals, either sign of zero
      const double axis[][2] = {{1, 0},  {0, 1},  {-1, 0},  {0, -1},     {1, 1},
                                {-1, 1}, {1, -1}, {-1, -1}, {0.0, -0.0}, {-0.0, 1}};
      const auto &a = axis[std::uniform_int_distribution<int>(0, 9)(random)];
      const double m = 1.0 + std::uniform_int_distribution<int>(0, 7)(random) / 4.0;
      x = a[0] * m;
      y = a[1] * m;
      break;
    }
    case Shape::Bunched: { // a few directions, many vectors each: bins that fill up
      const double a = (bunch[i % 3] + 0.5) * (pi / 180.0);
      const double m = 1.0 + std::uniform_int_distribution<int>(0, 15)(random) / 4.0;
      x = m * std::sin(a);
      y = m * std::cos(a);
      break;
    }
    case Shape::Anywhere: { // any direction, at scales from 2^-30 to 2^30
      const double scale = std::ldexp(1.0, std::uniform_int_distribution<int>(-30, 30)(random));
      x = unit(random) * scale;
      y = unit(random) * scale;
      break;
    }
    case Shape::EdgeValues: {
      const double values[] = {kNaN, kInf, -kInf, 0.0, -0.0, 1e300, -1e-300, 2147483648.0, 1.0};
      x = i % 3 == 0 ? values[std::uniform_int_distribution<int>(0, 8)(random)] : small(random);
      y = i % 3 == 1 ? values[std::uniform_int_distribution<int>(0, 8)(random)] : small(random);
      break;
    }
    }
    list[i] = x;
    list[n + i] = y;
  }
  return list;
}

// The number of points after which a classifier call through run_call leaves
// the calling thread (calls.cpp: about 2^21 pixel reads), so that the threaded
// fast path is reached: each point reads a side x side window of every plane.
inline int64_t points_for_threads(const CallDescription &row) {
  int planes[3];
  const int64_t side = 2 * int64_t{row.radius} + 1;
  return (int64_t{1} << 21) / (side * side * row.read_planes(planes)) + int64_t{3} * 64;
}

inline int points_inputs(const CallDescription &row) {
  int count = 0;
  for (int i = 0; i < row.input_count; ++i)
    count += row.inputs[i].kind == InputKind::Points;
  return count;
}

inline bool takes(const CallDescription &row, InputKind kind) {
  return row.input_number(kind) != 0;
}

// Weights and thresholds that send decisions both ways, NaN and infinities among them.
inline Weights weights_for(int n) {
  const Weights table[] = {{1.0 / 3, 1.0 / 3, 1.0 / 3},
                           {0.5, 0.25, 0.25},
                           {1.0, 0.0, 0.0},
                           {0.2, 0.3, 0.5},
                           {kNaN, 0.5, 0.5},
                           {2.0, -1.0, 0.0}};
  return table[n % 6];
}
inline double threshold_for(int n) {
  const double table[] = {0.5, 0.15, 0.9, 2.0, 0.0, 1e-3, 40.0, kNaN, kInf, -1.0};
  return table[n % 10];
}

inline uint32_t seed_of(const CallDescription &row, PixelClass pixel_class, int n) {
  uint32_t seed = 2166136261u;
  for (const char *c = row.name; *c != '\0'; ++c)
    seed = (seed ^ static_cast<unsigned char>(*c)) * 16777619u;
  return seed ^ (static_cast<uint32_t>(pixel_class) << 24) ^ static_cast<uint32_t>(n);
}

// The window cases of a row that reads planes, derived from its border and radius.
inline std::vector<WindowCase> window_cases(const CallDescription &row, bool has_points,
                                            PixelClass pixel_class) {
  const int64_t b = 2 * int64_t{row.border};
  const int64_t many = has_points ? points_for_threads(row) : 0;
  // A plane wide enough for three chunks of centre columns (core/parallel.h),
  // so that a map's columns are dealt to the threads.
  const int64_t tall = b + 31;
  const int64_t wide = b + 3 * indices_per_chunk(tall, kWindowsPerChunk) + 5;
  const BadPlace corner = BadPlace::Corner, none = BadPlace::None;
  std::vector<WindowCase> cases = {
      // rows, cols, image, row-major, bad, crafted bad, points style, many points
      {b, b + 3, Image::Noise, false, 1, corner, 0, 0},   // no centre: nothing read
      {b + 1, b + 1, Image::Noise, false, 0, none, 0, 0}, // one centre
      {b + 1, b + 1, Image::Flat, false, 0, none, 1, 0},  // deviation 0
      {b + 2, b + 9, Image::FewLevels, false, 0, none, 0, 0},
      {b + 13, b + 6, Image::Noise, false, 0, none, 1, 0}, // widths odd to every lane count
      {b + 5, b + 17, Image::Fractional, true, 0, none, 1, 0},
      {b + 9, b + 4, Image::Noise, false, 2, none, 1, 0},      // bad pixels somewhere
      {b + 4, b + 7, Image::FewLevels, true, 1, corner, 0, 0}, // on the first window's corner
      {tall, wide, Image::Noise, false, 0, none, 2, many},     // threaded work
      {0, 0, Image::Noise, false, 0, none, 1, 0},
      {-3, b + 2, Image::Noise, false, 0, none, 0, 0},
  };
  if (row.min_points == 0 && has_points)
    cases.push_back({b + 3, b + 3, Image::Noise, false, 0, none, 2, 0}); // no points
  // One row of centres across several chunks of binning; a call with a bad
  // pixel evaluates no window, so its size costs only the check (doubles only).
  if (pixel_class == PixelClass::Double)
    cases.push_back({b + 1, b + 1 + 2 * indices_per_chunk(b + 1, kPixelsPerChunk) + 7, Image::Noise,
                     false, 0, BadPlace::AcrossChunks, 1, 0});
  return cases;
}

inline RowCall window_call(const CallDescription &row, PixelClass pixel_class,
                           const WindowCase &shape, int n) {
  RowCall call;
  std::mt19937 random(seed_of(row, pixel_class, n));
  CallArguments &a = call.arguments;
  a.rows = shape.rows;
  a.cols = shape.cols;
  a.weights = weights_for(n);
  a.threshold = threshold_for(n);
  const int64_t pixels = shape.rows > 0 && shape.cols > 0 ? shape.rows * shape.cols : 0;
  const std::vector<double> bad = unbinnable_values(pixel_class);
  int read_planes = 0;
  for (int p = 0; p < 3; ++p) {
    if (!row.reads_plane(p))
      continue; // an unread plane stays empty
    const double base = std::uniform_int_distribution<int>(0, 253)(random);
    std::vector<double> values(static_cast<size_t>(pixels));
    for (double &v : values)
      v = grey(random, shape.image, pixel_class, base);
    for (int k = 0; k < shape.bad_pixels && !bad.empty() && pixels > 0; ++k)
      values[std::uniform_int_distribution<int64_t>(0, pixels - 1)(random)] =
          bad[static_cast<size_t>(k + n) % bad.size()];
    const int64_t corner = row.border - row.radius; // the first window's top-left pixel
    if (shape.bad_place == BadPlace::Corner && !bad.empty() && corner < shape.rows &&
        corner < shape.cols)
      values[static_cast<size_t>(corner + corner * shape.rows)] =
          bad[static_cast<size_t>(n + p) % bad.size()];
    if (shape.bad_place == BadPlace::AcrossChunks && !bad.empty()) {
      const int64_t col = read_planes == 0 ? shape.cols / 4 : shape.cols - 1 - row.border;
      values[static_cast<size_t>(row.border + col * shape.rows)] =
          bad[static_cast<size_t>(p) % bad.size()];
    }
    ++read_planes;
    a.planes[p] =
        make_plane(values, shape.rows, shape.cols, pixel_class, shape.row_major, &call, p);
  }
  if (takes(row, InputKind::Points)) {
    call.lists[0] = window_points(random, shape.points_style, shape.rows, shape.cols, row.radius,
                                  shape.many_points);
    a.points[0] = {call.lists[0].data(), static_cast<int64_t>(call.lists[0].size() / 2)};
  }
  call.label =
      std::string(class_name(pixel_class)) + " " + std::to_string(shape.rows) + " x " +
      std::to_string(shape.cols) + (shape.row_major ? " row-major" : "") +
      (shape.bad_pixels > 0 || shape.bad_place != BadPlace::None ? " with bad pixels" : "") + ", " +
      std::to_string(a.points[0].count) + " points";
  return call;
}

// The point-list cases of a row that reads no planes: each shape at lengths
// about the short lists' whole scan and the long ones', and none where allowed.
inline std::vector<RowCall> point_calls(const CallDescription &row) {
  const Shape shapes[] = {Shape::Grid,    Shape::Circle,   Shape::Axes,
                          Shape::Bunched, Shape::Anywhere, Shape::EdgeValues};
  const int64_t lengths[] = {1, 2, 7, 12, 13, 40, 200, 1500};
  std::vector<RowCall> calls;
  int n = 0;
  const int lists = points_inputs(row);
  auto add = [&](Shape shape, int64_t length) {
    RowCall call;
    std::mt19937 random(seed_of(row, PixelClass::Double, n));
    for (int k = 0; k < lists; ++k) {
      // The second list takes another shape and length, so the pair varies too.
      const Shape own = k == 0 ? shape : shapes[(n + 3) % 6];
      const int64_t own_length = k == 0 ? length : lengths[(n + 5) % 8];
      call.lists[k] = shaped_points(random, own, own_length);
      call.arguments.points[k] = {call.lists[k].data(), own_length};
    }
    if (takes(row, InputKind::Threshold))
      call.arguments.threshold = threshold_for(n);
    call.label = "shape " + std::to_string(static_cast<int>(shape)) + ", " +
                 std::to_string(length) + " points, threshold " +
                 std::to_string(call.arguments.threshold);
    calls.push_back(std::move(call));
    ++n;
  };
  for (Shape shape : shapes)
    for (int64_t length : lengths)
      add(shape, length);
  if (row.min_points == 0)
    add(Shape::Grid, 0);
  return calls;
}

// Every case of a row in one pixel class.
inline std::vector<RowCall> row_calls(const CallDescription &row, PixelClass pixel_class) {
  if (row.planes_read == 0)
    return point_calls(row);
  std::vector<RowCall> calls;
  const std::vector<WindowCase> cases =
      window_cases(row, takes(row, InputKind::Points), pixel_class);
  for (size_t n = 0; n < cases.size(); ++n)
    calls.push_back(window_call(row, pixel_class, cases[n], static_cast<int>(n)));
  return calls;
}

// The number of output elements for these arguments.
inline int64_t output_size(const CallDescription &row, const CallArguments &arguments) {
  int64_t rows = 0, cols = 0;
  output_shape(row, arguments, &rows, &cols);
  return rows * cols;
}

} // namespace planestat::row_inputs
