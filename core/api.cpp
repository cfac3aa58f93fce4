// The C++ front end (core/api.h): views read into the core's arguments, the
// call run from its row of the table, errors thrown with the identifiers and
// texts of the other front ends.
#include "core/api.h"

#include <atomic>
#include <cstddef>
#include <cstdio>
#include <exception>
#include <initializer_list>
#include <limits>
#include <mutex>
#include <new>

#include "core/planestat.h"

namespace planestat {

namespace {

// The core's sizes and counts are 32-bit, as the other front ends read them
// (to_index): its windows and point lists index in int32.
constexpr int64_t kMaxExtent = std::numeric_limits<int32_t>::max();
// Every plane or result must be addressable as doubles: rows * cols * 8 bytes
// within ptrdiff_t, so that the core's products of sizes (3 * rows * cols bins
// of moodcull, 2 * rows * cols of stillcull's choice of bins) have no overflow.
constexpr int64_t kMaxValues = std::numeric_limits<std::ptrdiff_t>::max() / sizeof(double);

// One call: its row and the names of its inputs in this front end's order
// (the row's, without the sizes and counts the views carry, and without the
// planes the call never reads).
struct ApiCall {
  const CallDescription *call;
  std::vector<const char *> names; // input k + 1 is names[k]

  explicit ApiCall(const char *name) : call(find_call(name)) {}

  const char *name(int input) const { return names[input - 1]; }

  [[noreturn]] void fail(const char *reason, const std::string &message) const {
    throw Error(std::string("planestat:") + call->name + ":" + reason, message);
  }
};

long long as_long(int64_t value) {
  return static_cast<long long>(value);
}

// rows * cols when both are positive and the product is at most kMaxValues;
// 0 when either is 0 or less (an empty array); -1 when it is larger.
int64_t value_count(int64_t rows, int64_t cols) {
  if (rows <= 0 || cols <= 0)
    return 0;
  return rows > kMaxValues / cols ? -1 : rows * cols;
}

// True when the offset of every pixel of a rows x cols view, and its bytes,
// fit the address space: the core forms each as r * row_step + c * col_step.
bool offsets_fit(const Plane &plane, int64_t rows, int64_t cols) {
  const int64_t limit = kMaxValues; // pixels of at most 8 bytes
  const auto reach = [limit](int64_t step, int64_t count) -> int64_t {
    if (step == std::numeric_limits<int64_t>::min())
      return -1;
    const int64_t size = step < 0 ? -step : step;
    return count <= 1 || size <= limit / (count - 1) ? size * (count - 1) : -1;
  };
  const int64_t down = reach(plane.row_step, rows), across = reach(plane.col_step, cols);
  return down >= 0 && across >= 0 && down <= limit - across;
}

// A plane's size within the core's, and data behind any pixel.
void check_plane(const ApiCall &api, const PlaneView &plane, int input) {
  char text[256];
  if (plane.rows > kMaxExtent || plane.cols > kMaxExtent) {
    std::snprintf(text, sizeof text,
                  "input %d (%s) is %lld x %lld; its rows and columns may each be at most %lld",
                  input, api.name(input), as_long(plane.rows), as_long(plane.cols),
                  as_long(kMaxExtent));
    api.fail("tooLarge", text);
  }
  const int64_t count = value_count(plane.rows, plane.cols);
  if (count < 0) {
    std::snprintf(text, sizeof text,
                  "input %d (%s) is %lld x %lld: more than the %lld pixels a plane may hold", input,
                  api.name(input), as_long(plane.rows), as_long(plane.cols), as_long(kMaxValues));
    api.fail("tooLarge", text);
  }
  if (count > 0 && plane.plane.data == nullptr) {
    std::snprintf(text, sizeof text, "input %d (%s) is %lld x %lld but its data pointer is null",
                  input, api.name(input), as_long(plane.rows), as_long(plane.cols));
    api.fail("nullData", text);
  }
  if (count > 0 && !offsets_fit(plane.plane.with_rows(plane.rows), plane.rows, plane.cols)) {
    std::snprintf(text, sizeof text,
                  "input %d (%s) is %lld x %lld with steps %lld and %lld: its pixels lie farther "
                  "apart than memory reaches",
                  input, api.name(input), as_long(plane.rows), as_long(plane.cols),
                  as_long(plane.plane.row_step),
                  as_long(plane.plane.with_rows(plane.rows).col_step));
    api.fail("tooLarge", text);
  }
}

// Every plane in `inputs` has the shape of the first.
void require_same_shape(const ApiCall &api, const PlaneView *const *planes, const int *inputs,
                        int count) {
  for (int k = 1; k < count; ++k) {
    const PlaneView &plane = *planes[k], &first = *planes[0];
    if (plane.rows == first.rows && plane.cols == first.cols)
      continue;
    api.fail("shapeMismatch",
             shape_mismatch_message(inputs[k], api.name(inputs[k]), plane.rows, plane.cols,
                                    first.rows, first.cols, inputs[0], api.name(inputs[0]))
                 .c_str());
  }
}

// An n x 2 list (an empty view is no point).
Points read_points(const ApiCall &api, const View<double> &view, int input,
                   std::vector<double> *copy) {
  if (view.rows == 0 || view.cols == 0)
    return {};
  char text[256];
  if (view.cols != 2 || view.rows < 0) {
    char given[64];
    std::snprintf(given, sizeof given, "%lld x %lld", as_long(view.rows), as_long(view.cols));
    api.fail("badShape", points_shape_message(input, api.name(input), given).c_str());
  }
  if (view.rows > kMaxExtent) {
    std::snprintf(text, sizeof text, "input %d (%s) holds %lld points; at most %lld may be given",
                  input, api.name(input), as_long(view.rows), as_long(kMaxExtent));
    api.fail("tooLarge", text);
  }
  if (view.data == nullptr) {
    std::snprintf(text, sizeof text, "input %d (%s) is %lld x 2 but its data pointer is null",
                  input, api.name(input), as_long(view.rows));
    api.fail("nullData", text);
  }
  if (view.row_step == 1 && (view.col_step == kColumnMajor || view.col_step == view.rows))
    return {view.data, view.rows};
  // Another layout: the list (not an image) copied into the core's.
  const Plane steps = strided_plane(view.data, view.row_step, view.col_step).with_rows(view.rows);
  if (!offsets_fit(steps, view.rows, 2)) {
    std::snprintf(text, sizeof text,
                  "input %d (%s) has steps %lld and %lld: its values lie farther apart than "
                  "memory reaches",
                  input, api.name(input), as_long(view.row_step), as_long(steps.col_step));
    api.fail("tooLarge", text);
  }
  copy->resize(static_cast<size_t>(2 * view.rows));
  for (int64_t c = 0; c < 2; ++c)
    for (int64_t r = 0; r < view.rows; ++r)
      (*copy)[static_cast<size_t>(r + c * view.rows)] = view.data[steps.offset(r, c)];
  return {copy->data(), view.rows};
}

// The caller's interrupt poll, asked through one that never throws: the core
// asks it while helper threads run, where an exception would leave them
// running (and end the process). An exception of the caller's poll is kept,
// the core is asked to stop, and the exception is rethrown from the call once
// every thread has finished.
class GuardedPoll {
public:
  explicit GuardedPoll(InterruptPoll caller) : caller_(caller) {}
  GuardedPoll(const GuardedPoll &) = delete;
  GuardedPoll &operator=(const GuardedPoll &) = delete;

  InterruptPoll poll() {
    return caller_.requested != nullptr ? InterruptPoll{&GuardedPoll::ask, this} : InterruptPoll{};
  }
  void rethrow_caller_exception() const {
    if (failed_.load(std::memory_order_acquire))
      std::rethrow_exception(failure_);
  }

private:
  static bool ask(void *context) noexcept {
    auto *self = static_cast<GuardedPoll *>(context);
    if (self->failed_.load(std::memory_order_acquire))
      return true;
    try {
      return self->caller_();
    } catch (...) {
      std::lock_guard<std::mutex> hold(self->lock_);
      if (!self->failed_.load(std::memory_order_relaxed)) {
        self->failure_ = std::current_exception();
        self->failed_.store(true, std::memory_order_release);
      }
      return true;
    }
  }

  InterruptPoll caller_;
  std::mutex lock_;
  std::exception_ptr failure_;
  std::atomic<bool> failed_{false};
};

Execution execution_of(const Options &options, GuardedPoll &poll) {
  return {options.path, options.threads > 0 ? options.threads : default_thread_count(),
          poll.poll()};
}

[[noreturn]] void fail_out_of_memory(const ApiCall &api) {
  api.fail("outOfMemory", "not enough memory for this call");
}

// A result of the row's shape, all zeros.
Matrix allocate_result(const ApiCall &api, const CallArguments &arguments) {
  Matrix result;
  output_shape(*api.call, arguments, &result.rows, &result.cols);
  const int64_t count = value_count(result.rows, result.cols);
  if (count < 0) {
    char text[256];
    std::snprintf(text, sizeof text,
                  "its result of %lld x %lld values is larger than the %lld an array may hold",
                  as_long(result.rows), as_long(result.cols), as_long(kMaxValues));
    api.fail("tooLarge", text);
  }
  try {
    result.values.assign(static_cast<size_t>(count), 0.0);
  } catch (const std::bad_alloc &) {
    fail_out_of_memory(api);
  } catch (const std::length_error &) {
    fail_out_of_memory(api);
  }
  return result;
}

// Runs the row's worker into a result of its shape. first_plane_input: the
// input number of plane 0 in this front end's order, for the badPixel message.
Matrix run(const ApiCall &api, const CallArguments &arguments, int first_plane_input,
           const Options &options) {
  Matrix result = allocate_result(api, arguments);
  if (result.values.empty())
    return result;
  GuardedPoll poll(options.interrupt);
  BadPixel bad;
  try {
    bad = run_call(*api.call, arguments, result.values.data(), execution_of(options, poll));
  } catch (const std::bad_alloc &) {
    fail_out_of_memory(api);
  } catch (const std::length_error &) {
    fail_out_of_memory(api);
  } catch (const Interrupted &) {
    poll.rethrow_caller_exception();
    api.fail("interrupted", "interrupted");
  }
  poll.rethrow_caller_exception();
  if (bad.found())
    api.fail("badPixel",
             bad_pixel_message(bad.plane, first_plane_input, bad.row, bad.col, bad.value).c_str());
  return result;
}

// A point list that the row needs to hold a point.
void require_points(const ApiCall &api, const Points &points, int input) {
  if (points.count >= api.call->min_points)
    return;
  api.fail("badCount", no_points_message(input, api.name(input)).c_str());
}

// One argument of a call as the caller gave it: a point list, a plane, the
// weights or the threshold, in the order of its row's inputs.
struct Given {
  const View<double> *points = nullptr;
  const PlaneView *plane = nullptr;
  const Weights *weights = nullptr;
  double threshold = 0.0;

  Given(const View<double> &list) : points(&list) {} // NOLINT: an argument list
  Given(const PlaneView &view) : plane(&view) {}     // NOLINT
  Given(const Weights &three) : weights(&three) {}   // NOLINT
  Given(double number) : threshold(number) {}        // NOLINT
};

constexpr size_t kPointLists = sizeof(CallArguments::points) / sizeof(Points);

// A call's arguments as the core takes them.
struct ReadCall {
  CallArguments arguments;
  std::vector<double> lists[kPointLists]; // copies of lists laid out otherwise
  int first_plane_input = 0;              // the input number plane 0 would have, for badPixel
};

bool taken_by_api(const CallInput &input) {
  return input.kind != InputKind::Count && input.kind != InputKind::Rows &&
         input.kind != InputKind::Cols && input.kind != InputKind::UnreadPlane;
}

// Reads the given arguments as the row's inputs say: each input the call
// takes, in order, names the next argument. Planes are checked and must share
// one shape; point lists are checked, and copied when laid out otherwise.
void read_call(ApiCall &api, std::initializer_list<Given> given, ReadCall *read) {
  const Given *next = given.begin();
  const PlaneView *planes[3] = {};
  int plane_inputs[3], plane_count = 0, plane = 0, list = 0;
  for (int i = 0; i < api.call->input_count; ++i) {
    const CallInput &input = api.call->inputs[i];
    if (taken_by_api(input))
      api.names.push_back(input.name);
  }
  for (int i = 0, number = 0; i < api.call->input_count; ++i) {
    const CallInput &input = api.call->inputs[i];
    if (input.kind == InputKind::UnreadPlane)
      ++plane;
    if (!taken_by_api(input))
      continue;
    const Given &argument = *next++;
    ++number;
    switch (input.kind) {
    case InputKind::Points:
      read->arguments.points[list] = read_points(api, *argument.points, number, &read->lists[list]);
      require_points(api, read->arguments.points[list], number);
      ++list;
      break;
    case InputKind::Plane:
      check_plane(api, *argument.plane, number);
      if (plane_count == 0)
        read->first_plane_input = number - plane;
      planes[plane_count] = argument.plane;
      plane_inputs[plane_count++] = number;
      read->arguments.planes[plane++] = argument.plane->plane;
      break;
    case InputKind::Weights:
      read->arguments.weights = *argument.weights;
      break;
    case InputKind::Threshold:
      read->arguments.threshold = argument.threshold;
      break;
    default:
      break;
    }
  }
  require_same_shape(api, planes, plane_inputs, plane_count);
  if (plane_count > 0) {
    read->arguments.rows = planes[0]->rows;
    read->arguments.cols = planes[0]->cols;
  }
}

// The call of that row with these arguments, in the order of the row's inputs.
Matrix call_row(const char *name, std::initializer_list<Given> given, const Options &options) {
  ApiCall api(name);
  ReadCall read;
  read_call(api, given, &read);
  return run(api, read.arguments, read.first_plane_input, options);
}

} // namespace

Matrix anchorfield(PlaneView plane0, PlaneView plane1, PlaneView plane2, const Weights &weights,
                   double threshold, const Options &options) {
  return call_row("anchorfield", {plane0, plane1, plane2, weights, threshold}, options);
}

Matrix vigorfield(PlaneView plane0, PlaneView plane1, PlaneView plane2, const Weights &weights,
                  double threshold, const Options &options) {
  return call_row("vigorfield", {plane0, plane1, plane2, weights, threshold}, options);
}

Matrix vigorsheet(PlaneView plane0, PlaneView plane1, PlaneView plane2, const Weights &weights,
                  double threshold, const Options &options) {
  return call_row("vigorsheet", {plane0, plane1, plane2, weights, threshold}, options);
}

Matrix stillcull(View<double> points, PlaneView plane2, double threshold, const Options &options) {
  return call_row("stillcull", {points, plane2, threshold}, options);
}

Matrix moodcull(View<double> points, PlaneView plane0, PlaneView plane1, PlaneView plane2,
                const Weights &weights, double threshold, const Options &options) {
  return call_row("moodcull", {points, plane0, plane1, plane2, weights, threshold}, options);
}

Matrix ringsample(View<double> contour, const Options &options) {
  return call_row("ringsample", {contour}, options);
}

double driftgauge(View<double> first, View<double> second, const Options &options) {
  return call_row("driftgauge", {first, second}, options).values[0];
}

Matrix rimvane(View<double> edgels, double threshold, const Options &options) {
  return call_row("rimvane", {edgels, threshold}, options);
}

} // namespace planestat
