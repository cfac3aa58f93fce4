#pragma once
// planestat's public C++ interface, and the one header of core/ that front ends
// (the MEX gateway, the Python module, the C++ library's users) include: the
// typed arguments, the eight workers, the table that describes each call, the
// thread count and the interrupt poll, and the texts every front end writes.
// It includes no other header of core/; the kernels behind it are internal.
#include <cstdint>
#include <exception>
#include <limits>

#include "api_types.h"

// Every result is defined by IEEE double operations in a stated order; fast-math
// lets the compiler reorder, contract and drop them (see exactness_flags.txt).
#ifdef __FAST_MATH__
#error "planestat needs exact IEEE arithmetic: build it without -ffast-math or -Ofast"
#endif

namespace planestat {

// --- The typed arguments -----------------------------------------------------------

// n points in a column-major n x 2 list: x of point i at i, y at count + i.
struct Points {
  const double *values = nullptr;
  int64_t count = 0;

  double x(int64_t i) const { return values[i]; }
  double y(int64_t i) const { return values[count + i]; }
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

// A call's arguments in the core's types, as any front end reads them and
// every worker takes them. Planes a call does not read, and point lists it
// does not take, stay empty.
struct CallArguments {
  Plane planes[3];
  int64_t rows = 0; // to_index of M, and of N or K
  int64_t cols = 0;
  Points points[2]; // the first and the second point list (driftgauge)
  Weights weights;
  double threshold = 0.0;

  // The planes' column-major steps made explicit (see Plane::with_rows).
  CallArguments resolved() const {
    CallArguments copy = *this;
    for (Plane &plane : copy.planes)
      plane = plane.with_rows(rows);
    return copy;
  }
};

// --- Sizes, counts and coordinates as the workers read them -----------------------

// Every double-to-integer conversion in planestat: truncation toward zero into
// a 32-bit signed integer (3.9 -> 3, -3.9 -> -3, -0.5 -> 0). Values with no
// 32-bit truncation are made safe rather than undefined:
//   NaN          -> 0            (sizes and counts become empty, and a
//                                 coordinate of 0 fails every window test,
//                                 since every window reaches at least one
//                                 pixel beyond its centre)
//   >= 2^31      -> INT32_MAX    (+Inf included; fails "centre + radius < size")
//   <= -2^31 - 1 -> INT32_MIN    (-Inf included; fails "centre - radius >= 0")
// Inline: the window functions call it once per pixel.
inline int32_t to_index(double value) {
  if (value != value) // NaN
    return 0;
  // Compare before converting: a double-to-int cast outside the range is undefined.
  if (value >= 2147483648.0)
    return std::numeric_limits<int32_t>::max();
  if (value <= -2147483649.0)
    return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(value); // the cast truncates toward zero
}

// True when to_index(value) is a histogram bin 0..255: above -1 and below 256
// (NaN and the infinities have no bin).
inline bool has_histogram_bin(double value) {
  return value > -1.0 && value < 256.0;
}

// --- Threads and interrupts --------------------------------------------------------

// The caller asked a worker to stop (Execution::interrupt): every thread of
// the call has finished and what it allocated is freed; its results are not
// to be used.
struct Interrupted : std::exception {
  const char *what() const noexcept override { return "interrupted"; }
};

// --- The dense maps: anchorfield, vigorfield, vigorsheet ---------------------------

// A map reads three planes of rows x cols pixels, the similarity weights and
// the map's threshold from its CallArguments. rows and cols are the caller's M
// and N already truncated; a size of 0 or less gives an empty map.

// A map's window and fill. A map first fills every element with `fill`, then
// lets each evaluated centre's window decide that centre's element.
struct MapShape {
  int32_t radius; // the window reaches this far from its centre: side 2*radius + 1
  int32_t border; // centres lie at least this many rows and columns from every edge
  double inv_n;   // stored 1/(side*side): fit histogram and mean
  double inv_n1;  // stored 1/(side*side - 1): sample deviation
  double fill;    // every element before any window is evaluated
};
extern const MapShape kAnchorFieldShape;
extern const MapShape kVigorFieldShape;
extern const MapShape kVigorSheetShape;

// The workers. Each writes all rows * cols elements of the output, or returns
// the first pixel an evaluated window reads without a histogram bin (plane 0,
// 1, 2 in turn, each column by column) and writes nothing.
// anchorfield: 11 x 11 windows; 1.0 flat, -1.0 textured and unlike or not
// normal, 0.5 elsewhere.
BadPixel build_anchor_map(const CallArguments &input, double *output,
                          const Execution &execution = {});
// vigorfield: 7 x 7 windows, border 10; 0.5 where unlike, not normal and
// deviation above 2, else 1.0.
BadPixel build_vigor_map(const CallArguments &input, double *output,
                         const Execution &execution = {});
// vigorsheet: 11 x 11 windows; 1 - distance where unlike, else 1.0.
BadPixel build_vigor_score_map(const CallArguments &input, double *output,
                               const Execution &execution = {});

// True when the pixels a rows x cols map reads look scaled to 0..1 rather than
// grey levels 0..255: every one lies within [0, 1] and some are fractions (an
// image through im2double, say). Byte planes are grey levels by their class;
// false when no window is evaluated. Stops at the first pixel outside [0, 1].
bool map_values_look_scaled(const MapShape &shape, const Plane *planes, int64_t rows, int64_t cols);

// --- The point classifiers: stillcull, moodcull -------------------------------------

// A classifier judges the points of its CallArguments' first list, points[0].
// rows and cols are to_index of the caller's M and K and may be 0 or negative
// (then no window fits). stillcull reads plane 2 only and no weights. Point i
// has its x (a zero-based column) at index i and its y (a zero-based row) at
// index n + i; both are truncated toward zero.

// The windows centred on each point and the planes they read: stillcull
// judges 41 x 41 windows of plane 2, moodcull 21 x 21 windows of the three
// planes. The table of calls takes each row's window and planes from here.
constexpr int32_t kFitWindowRadius = 20;
constexpr int32_t kSimilarityWindowRadius = 10;
inline constexpr int kFitPlanes[] = {2};
inline constexpr int kSimilarityPlanes[] = {0, 1, 2};

// The two workers. Each writes flags[i] = 1.0 or 2.0 for every listed point, or
// returns the first pixel without a histogram bin (points in order, planes in
// order, each window column by column) that a judged window reads; the flags
// are then incomplete. Both paths and every thread count give the same flags
// and the same pixel.
BadPixel flag_points_by_fit(const CallArguments &input, double *flags,
                            const Execution &execution = {});
BadPixel flag_points_by_similarity(const CallArguments &input, double *flags,
                                   const Execution &execution = {});

// True when a rows x cols plane admits a window of this radius at all (so some
// point may be judged and the planes are read).
inline bool plane_admits_window(int64_t rows, int64_t cols, int32_t radius) {
  const int64_t side = 2 * static_cast<int64_t>(radius) + 1;
  return rows >= side && cols >= side;
}

// As map_values_look_scaled, over the windows of the judged points (those
// whose window of this radius fits the rows x cols planes), in `count` planes.
bool point_values_look_scaled(const Plane *planes, int count, int64_t rows, int64_t cols,
                              const Points &points, int32_t radius);

// --- The direction functions: ringsample, driftgauge, rimvane -----------------------

// The 360 whole-degree directions of the tables.
constexpr int kDirections = 360;

// ringsample: for each whole degree j (0..359) the contour point whose
// direction, seen from the origin, lies nearest to j degrees, copied into row j
// of a 360x2 table (x at table[j], y at table[360 + j]). Ties keep the earlier
// point; a point at the origin is never chosen, unless it is point 0, in which
// case every row holds it. With no points every row is (0, 0). Scratch of 16
// bytes a point: std::bad_alloc when it cannot be had.
void resample_by_direction(const Points &contour, double *table, const Execution &execution = {});

// driftgauge: a quarter of the mean distance between two contours' points of
// equal whole degree, after resampling each by direction: 0.25 * (sum / 360).
double contour_gap(const Points &first, const Points &second, const Execution &execution = {});

// rimvane: edgels are n vectors, x of vector i at i, y at n + i. Row j of the
// 360x2 table (table[j], table[360 + j]) gets the longest vector of bin j laid
// along direction j when the bin holds 1 to 29 vectors whose largest gap
// between neighbouring magnitudes is at most the threshold, and (0, 0)
// otherwise. All 720 values are written.
void bin_edgel_directions(const Points &edgels, double threshold, double *table,
                          const Execution &execution = {});

// --- The texts every front end writes -----------------------------------------------
// Each built in a fixed buffer, with no allocation: the gateway hands it to the
// host's error call, which does not return.

template <int Size> struct FixedText {
  char text[Size];
  const char *c_str() const { return text; }
};
using ValueText = FixedText<40>;
using MessageText = FixedText<512>;

// Shortest text that reads back as the same double, in Octave's spelling of
// the special values: NaN, Inf, -Inf.
ValueText value_text(double value);

// badPixel: plane `plane` (input first_plane_input + plane) holds `value` at
// the zero-based `row` and `col` (the message counts from 1).
MessageText bad_pixel_message(int plane, int first_plane_input, int64_t row, int64_t col,
                              double value);

// tooFewValues: input `input` (`name`) holds `held` values where `why` needs `needed`.
MessageText too_few_values_message(int input, const char *name, int64_t held, int64_t needed,
                                   const char *why);

// notRealScalar, for an array that is not one real number.
MessageText not_real_scalar_message(int input, const char *name, const char *class_name,
                                    int64_t count);
// notRealScalar, in a front end's own words for what was given ("a str").
MessageText not_one_number_message(int input, const char *name, const char *given);

// badPixel, where a front end says itself where the pixel is ("plane 2
// (input 3) holds NaN at [2, 3]"): the text that follows it.
MessageText unbinnable_pixel_message(const char *where);

// valuesScaled: every pixel read from `which` (e.g. "plane 2 (input 5)") lies within [0, 1].
MessageText values_scaled_message(const char *which);

// tooManyValues: input `input` (`name`) holds `held` values where `why` takes `taken`.
MessageText too_many_values_message(int input, const char *name, int64_t held, int64_t taken,
                                    const char *why);

// shapeMismatch: input `input` (`name`) is rows x cols, not the shape of the
// first plane, input `first_input` (`first_name`).
MessageText shape_mismatch_message(int input, const char *name, int64_t rows, int64_t cols,
                                   int64_t first_rows, int64_t first_cols, int first_input,
                                   const char *first_name);

// badShape of a point list; `given` is the front end's own words for what was
// given ("5 x 3", "an array of shape (5, 3)").
MessageText points_shape_message(int input, const char *name, const char *given);

// badCount: a point list that must hold a point holds none.
MessageText no_points_message(int input, const char *name);

// --- The table of calls -------------------------------------------------------------
// What each call is, in one place: its inputs in the MEX call
// order, the planes it reads, its window, its output's shape, its two workers,
// its scaled-value scan and its two argument-count messages. Front ends read
// it and only convert their host's arrays and report errors. (The Python
// functions take the same inputs without the counts and sizes, which come from
// their arrays' shapes.)

// What an input is.
enum class InputKind : uint8_t {
  Plane,       // an image plane the call reads: rows x cols pixels, column-major
  UnreadPlane, // a plane the call form takes and the call never reads
  Points,      // an n x 2 list of points [x y], column-major
  Count,       // n: the number of points of the nearest Points input before it
  Rows,        // M: the planes' rows
  Cols,        // N (or K): the planes' columns
  Weights,     // the three similarity weights
  Threshold,   // one number
};

struct CallInput {
  InputKind kind;
  const char *name;    // as the messages name it: "plane 2", "M", "contour points"
  const char *keyword; // as a front end with named arguments spells it: "plane2", "points"
};

// Where an output dimension comes from.
enum class Extent : uint8_t {
  Fixed,  // a fixed number
  Rows,   // the planes' rows (a map's M)
  Cols,   // the planes' columns
  Points, // the number of points of the first list (one flag a point)
};
struct OutputExtent {
  Extent from;
  int32_t fixed; // for Extent::Fixed
};

// A worker: writes the whole output (its shape from output_shape), or returns
// the first pixel a window reads without a histogram bin.
using CallWorker = BadPixel (*)(const CallArguments &arguments, double *output,
                                const Execution &execution);
// True when the pixels the call reads look scaled to 0..1 (see
// map_values_look_scaled); only meaningful once the planes are known to hold
// rows * cols values.
using ScaledScan = bool (*)(const CallArguments &arguments);

// The three kinds of call, which front ends check alike.
enum class CallFamily : uint8_t { Map, Classifier, Contour };

constexpr int kMaxCallInputs = 9;

struct CallDescription {
  const char *name;
  CallFamily family;
  const CallInput *inputs; // in call order; messages number them from 1
  int input_count;
  uint8_t planes_read; // bit p set: plane p is read (when some window fits)
  int32_t radius;      // windows reach this far from their centre (0: no windows)
  int32_t border;      // centres lie at least this far from every edge
  int32_t min_points;  // 1: each point list must hold a point; 0: it may be empty
  bool half_steps;     // every output value is a multiple of 1/2 in [-64, 63.5], so that
                       // float32 and int8 (twice the value) store it exactly
  OutputExtent output_rows;
  OutputExtent output_cols;
  CallWorker literal;               // the readable definition
  CallWorker fast;                  // the same bits, faster
  ScaledScan values_look_scaled;    // nullptr for the calls that read no planes
  const char *input_count_message;  // the call has the wrong number of inputs
  const char *output_count_message; // the call asks for other than 1 output

  bool reads_plane(int plane) const { return ((planes_read >> plane) & 1u) != 0; }
  // The planes read, as plane numbers in order; returns how many.
  int read_planes(int (&planes)[3]) const {
    int count = 0;
    for (int p = 0; p < 3; ++p)
      if (reads_plane(p))
        planes[count++] = p;
    return count;
  }
  // True when a rows x cols plane holds some window centre, so that the planes
  // and the weights are read.
  bool windows_fit(int64_t rows, int64_t cols) const {
    return radius > 0 && rows > 2 * static_cast<int64_t>(border) &&
           cols > 2 * static_cast<int64_t>(border);
  }
  // The 1-based number of the `nth` (from 0) input of this kind; 0 for none.
  int input_number(InputKind kind, int nth = 0) const {
    for (int i = 0; i < input_count; ++i)
      if (inputs[i].kind == kind && nth-- == 0)
        return i + 1;
    return 0;
  }
};

// The calls, in the order of functions.txt.
struct CallTable {
  const CallDescription *calls;
  int count;
  const CallDescription *begin() const { return calls; }
  const CallDescription *end() const { return calls + count; }
};
CallTable call_table();

// The call of that name; nullptr for none.
const CallDescription *find_call(const char *name);

// The output's rows and columns for these arguments (0 for a negative size).
void output_shape(const CallDescription &call, const CallArguments &arguments, int64_t *rows,
                  int64_t *cols);

// Runs the call's literal or fast worker, as execution.path says, as a front
// end makes the call: a classifier call of less than about a millisecond of
// work runs on the calling thread whatever execution.threads says (a helper
// thread costs tens of microseconds to start); the workers called directly
// take the threads they are given. No result depends on it.
BadPixel run_call(const CallDescription &call, const CallArguments &arguments, double *output,
                  const Execution &execution);

} // namespace planestat
