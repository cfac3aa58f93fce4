#pragma once
// Worker threads inside one call. An index range (columns of window centres,
// points) is dealt out in small chunks of contiguous indices to the calling
// thread and up to threads - 1 helpers; each chunk writes only its own outputs,
// so no result depends on the number of threads or on which thread takes which
// chunk. The threads never call a host: errors are found before or reported
// after, and only the calling thread asks the caller's interrupt poll.
#include <cstdint>
#include <functional>

#include "core/planestat.h"

namespace planestat {

// Interrupted and default_thread_count are public (core/planestat.h).

// Runs task(begin, end) over [0, count) in chunks of `chunk` indices (the last
// may be shorter), on the calling thread and up to execution.threads - 1 more,
// each taking the next chunk as it finishes one; `chunk` should be a few
// milliseconds of work. The calling thread asks execution.interrupt before
// each of its chunks and every few milliseconds while it waits for the others;
// on a request no further chunk starts and, once all have ended, Interrupted is
// thrown. Otherwise returns when all chunks are done; an exception thrown by a
// task stops the chunks not yet started and is rethrown here (the earliest
// chunk's, when several throw).
void parallel_for_blocks(int64_t count, const Execution &execution, int64_t chunk,
                         const std::function<void(int64_t begin, int64_t end)> &task);

// Indices per chunk when each index costs `per_index` units of work and a
// chunk should hold about `per_chunk` (at least one index).
inline int64_t indices_per_chunk(int64_t per_index, int64_t per_chunk) {
  return per_index >= per_chunk ? 1 : per_chunk / (per_index > 0 ? per_index : 1);
}
// A chunk of at most `largest` indices that deals [0, count) out in a whole
// number of rounds of `threads` chunks of nearly equal size, so that no thread
// is left alone with a last chunk (20,000 points in chunks of 8,192 on two
// threads: four chunks of 5,000 rather than 8,192, 8,192 and 3,616).
inline int64_t balanced_chunk(int64_t count, int64_t largest, int threads) {
  if (count <= 0 || largest <= 0)
    return largest > 0 ? largest : 1;
  const int64_t team = threads > 1 ? threads : 1;
  const int64_t rounds = (count / largest + (count % largest != 0) + team - 1) / team;
  const int64_t chunks = rounds * team;
  return count / chunks + (count % chunks != 0);
}
// Chunks of work of a few milliseconds, or well below: windows judged (the
// slowest map window costs a few microseconds), and pixels binned or copied.
constexpr int64_t kWindowsPerChunk = 2048;
constexpr int64_t kPixelsPerChunk = int64_t{1} << 18;

// The execution of a call of `work` units: on its threads, or on the calling
// thread alone when the work is below `enough_for_threads` units. A helper
// thread costs tens of microseconds to start and join, and on a loaded
// machine the caller may wait far longer for it to be scheduled: a good part
// of a small call (a Dask block, a small image). No result depends on it.
Execution threads_for_work(const Execution &execution, int64_t work, int64_t enough_for_threads);

// Helper threads parallel_for_blocks has started in this process (for tests).
int64_t helper_threads_started();

// Asks execution.interrupt on the calling thread and throws Interrupted when
// it asks to stop: for the serial steps of a worker between its parallel ones.
void stop_if_interrupted(const Execution &execution);

} // namespace planestat
