/*
 * Splits an index range into chunks that the calling thread and its helper threads take one at a
 * time from a shared atomic counter. The caller runs chunks between interrupt polls, then waits
 * for the helpers in 2 ms slices, still polling, and joins them all before it reports. An
 * interrupt wins over a task's exception; among task exceptions, the one from the lowest-numbered
 * chunk is rethrown. helpers_started counts helpers over all calls.
 */
#include "core/parallel.h"

#include <sched.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

namespace planestat {

// A PLANESTAT_THREADS value that is a whole number of at least 1 wins, capped at 1024. "8" gives
// 8, while "0" or "8x" falls through to the CPUs this process may run on, then to the hardware
// count, then to 1.
int default_thread_count() {
  if (const char *text = std::getenv("PLANESTAT_THREADS")) {
    char *end = nullptr;
    const long value = std::strtol(text, &end, 10);
    if (end != text && *end == '\0' && value >= 1)
      return static_cast<int>(std::min<long>(value, 1024));
  }
  cpu_set_t allowed;
  if (sched_getaffinity(0, sizeof allowed, &allowed) == 0) {
    const int count = CPU_COUNT(&allowed);
    if (count >= 1)
      return count;
  }
  const unsigned hardware = std::thread::hardware_concurrency();
  return hardware >= 1 ? static_cast<int>(hardware) : 1;
}

namespace {

// The chunks of one call, taken in index order by whichever thread is free.
class ChunkDealer {
public:
  // chunks_ rounds up: count 10 with chunk 4 gives 3 chunks, [0,4), [4,8) and [8,10).
  ChunkDealer(int64_t count, int64_t chunk, const std::function<void(int64_t, int64_t)> &task)
      : count_(count), chunk_(chunk), chunks_((count + chunk - 1) / chunk), task_(task) {}

  int64_t chunks() const { return chunks_; }

  // Runs the next chunk not yet taken; false when none is left or the chunks
  // are stopped.
  bool run_next() {
    // Stopping only keeps new chunks from being taken; a chunk already running finishes.
    if (stopped_.load(std::memory_order_relaxed))
      return false;
    // fetch_add gives each chunk number to one thread only; numbers past the last one end the
    // caller's loop.
    const int64_t k = next_.fetch_add(1, std::memory_order_relaxed);
    if (k >= chunks_)
      return false;
    try {
      task_(k * chunk_, std::min(count_, (k + 1) * chunk_));
    } catch (...) {
      std::lock_guard<std::mutex> hold(lock_);
      // The exception kept is the one from the lowest chunk number, not whichever thread failed
      // first in time.
      if (!failure_ || k < failed_chunk_) {
        failure_ = std::current_exception();
        failed_chunk_ = k;
      }
      stop();
    }
    // Returns true even after a failure; the next call sees the stop and returns false.
    return true;
  }

  void stop() { stopped_.store(true, std::memory_order_relaxed); }

  // A helper thread: chunks until none is left, then it says it is done.
  void help() {
    while (run_next()) {
    }
    // The count drops under the lock before the notify, so the predicate in wait_for cannot miss
    // it.
    std::lock_guard<std::mutex> hold(lock_);
    --helpers_running_;
    helper_done_.notify_one();
  }

  void add_helper() {
    std::lock_guard<std::mutex> hold(lock_);
    ++helpers_running_;
  }
  void remove_helper() {
    std::lock_guard<std::mutex> hold(lock_);
    --helpers_running_;
  }

  // Waits up to `period` for every helper to be done; true when they are.
  bool wait_for_helpers(std::chrono::milliseconds period) {
    std::unique_lock<std::mutex> hold(lock_);
    return helper_done_.wait_for(hold, period, [&] { return helpers_running_ == 0; });
  }

  void rethrow_failure() const {
    if (failure_)
      std::rethrow_exception(failure_);
  }

private:
  const int64_t count_, chunk_, chunks_;
  // A reference to the caller's task: the dealer lives on parallel_for_blocks' stack, and every
  // helper is joined before that call returns.
  const std::function<void(int64_t, int64_t)> &task_;
  std::atomic<int64_t> next_{0};
  std::atomic<bool> stopped_{false};
  std::mutex lock_;
  std::condition_variable helper_done_;
  int64_t helpers_running_ = 0;
  std::exception_ptr failure_;
  int64_t failed_chunk_ = 0;
};

std::atomic<int64_t> helpers_started{0};

// How often the calling thread asks the interrupt poll while it waits.
constexpr std::chrono::milliseconds kPollWhileWaiting{2};

} // namespace

void parallel_for_blocks(int64_t count, const Execution &execution, int64_t chunk,
                         const std::function<void(int64_t, int64_t)> &task) {
  if (count <= 0)
    return;
  ChunkDealer dealer(count, std::max<int64_t>(1, chunk), task);
  // The caller works too, so helpers are threads minus one, and never more than chunks minus one:
  // 8 threads for 3 chunks start 2 helpers.
  const int64_t helpers =
      std::max<int64_t>(0, std::min<int64_t>(execution.threads, dealer.chunks()) - 1);
  std::vector<std::thread> workers;
  workers.reserve(static_cast<size_t>(helpers));
  for (int64_t h = 0; h < helpers; ++h) {
    // The helper is counted before its thread exists, so a helper that finishes at once cannot
    // drive the count below zero.
    dealer.add_helper();
    try {
      workers.emplace_back(&ChunkDealer::help, &dealer);
      helpers_started.fetch_add(1, std::memory_order_relaxed);
    } catch (...) {
      dealer.remove_helper(); // no thread to be had: the others take its chunks
      break;
    }
  }
  bool interrupted = false;
  // The interrupt is polled before each chunk the caller takes.
  for (;;) {
    if (execution.interrupt()) {
      interrupted = true;
      dealer.stop();
      break;
    }
    if (!dealer.run_next())
      break;
  }
  // While the helpers finish, the interrupt is still polled every 2 ms; an interrupt here stops
  // any chunk not yet taken.
  while (!dealer.wait_for_helpers(kPollWhileWaiting))
    if (!interrupted && execution.interrupt()) {
      interrupted = true;
      dealer.stop();
    }
  for (std::thread &worker : workers)
    worker.join();
  // Interrupted is thrown even when a task also failed.
  if (interrupted)
    throw Interrupted();
  dealer.rethrow_failure();
}

Execution threads_for_work(const Execution &execution, int64_t work, int64_t enough_for_threads) {
  Execution chosen = execution;
  // Work below the threshold runs on the caller alone: work 500 with a threshold of 1000 starts no
  // helpers.
  if (work < enough_for_threads)
    chosen.threads = 1;
  return chosen;
}

int64_t helper_threads_started() {
  return helpers_started.load(std::memory_order_relaxed);
}

void stop_if_interrupted(const Execution &execution) {
  if (execution.interrupt())
    throw Interrupted();
}

} // namespace planestat
