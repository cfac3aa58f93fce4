#pragma once
// Worker threads inside one call. Work is split into contiguous blocks of an
// index range (columns of window centres, blocks of points); each block writes
// only its own outputs, so no result depends on the number of threads. The
// threads never call a host: errors are found before or reported after.
#include <cstdint>
#include <functional>

namespace planestat {

// The number of threads a call uses by default: PLANESTAT_THREADS when it is
// set to a positive integer, else every core the process may run on. Bindings
// read it once per call and pass it to the workers in Execution::threads.
int default_thread_count();

// Runs task(begin, end) over [0, count) cut into at most `threads` contiguous
// blocks of near-equal size, each at least `min_block` long, the first on the
// calling thread. Returns when all are done; an exception thrown by a task is
// rethrown here (the earliest block's, when several throw).
void parallel_for_blocks(int64_t count, int threads, int64_t min_block,
                         const std::function<void(int64_t begin, int64_t end)> &task);

} // namespace planestat
