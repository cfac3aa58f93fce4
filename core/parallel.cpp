#include "core/parallel.h"

#include <sched.h>

#include <algorithm>
#include <cstdlib>
#include <exception>
#include <thread>
#include <vector>

namespace planestat {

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

void parallel_for_blocks(int64_t count, int threads, int64_t min_block,
                         const std::function<void(int64_t, int64_t)> &task) {
  if (count <= 0)
    return;
  const int64_t most_blocks = std::max<int64_t>(1, count / std::max<int64_t>(1, min_block));
  const int64_t blocks = std::max<int64_t>(1, std::min<int64_t>(threads, most_blocks));
  if (blocks == 1) {
    task(0, count);
    return;
  }
  std::vector<std::exception_ptr> failures(static_cast<size_t>(blocks));
  auto run_block = [&](int64_t b) {
    try {
      task(count * b / blocks, count * (b + 1) / blocks);
    } catch (...) {
      failures[static_cast<size_t>(b)] = std::current_exception();
    }
  };
  std::vector<std::thread> workers;
  workers.reserve(static_cast<size_t>(blocks - 1));
  try {
    for (int64_t b = 1; b < blocks; ++b)
      workers.emplace_back(run_block, b);
  } catch (...) {
    // No thread to be had: the blocks that did not start run here.
    for (int64_t b = static_cast<int64_t>(workers.size()) + 1; b < blocks; ++b)
      run_block(b);
  }
  run_block(0);
  for (std::thread &worker : workers)
    worker.join();
  for (const std::exception_ptr &failure : failures)
    if (failure)
      std::rethrow_exception(failure);
}

} // namespace planestat
