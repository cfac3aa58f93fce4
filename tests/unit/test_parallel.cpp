// parallel_for_blocks: every index once whatever the threads and chunks, the
// interrupt poll asked on the calling thread only, a stop that lets no further
// chunk start and joins every thread, and a task's exception passed on; chunk
// sizes that deal the work out evenly to the threads.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

#include "core/parallel.h"

using namespace planestat;

namespace {

// A poll that asks to stop from its poll number `stop_at` + 1 on, and records
// whether any thread but the test's asked it.
struct CountingPoll {
  int64_t stop_at = -1; // -1: never
  std::atomic<int64_t> asked{0};
  std::thread::id caller = std::this_thread::get_id();
  std::atomic<bool> asked_elsewhere{false};
  std::atomic<bool> said_stop{false};

  static bool requested(void *context) {
    CountingPoll *poll = static_cast<CountingPoll *>(context);
    if (std::this_thread::get_id() != poll->caller)
      poll->asked_elsewhere = true;
    const int64_t n = poll->asked++;
    if (poll->stop_at >= 0 && n >= poll->stop_at)
      poll->said_stop = true;
    return poll->said_stop;
  }
  InterruptPoll interrupt() { return {requested, this}; }
};

TEST(ParallelForBlocks, EveryIndexOnceWhateverTheThreadsAndChunks) {
  const struct {
    int64_t count;
    int threads;
    int64_t chunk;
  } cases[] = {{1, 1, 1},   {1, 4, 8},    {10, 1, 3},  {10, 3, 3},  {97, 2, 1},
               {97, 4, 10}, {1000, 3, 7}, {64, 8, 64}, {64, 2, 65}, {5, 2, 0}};
  for (const auto &c : cases) {
    CountingPoll poll;
    std::vector<std::atomic<int>> seen(static_cast<size_t>(c.count));
    parallel_for_blocks(c.count, Execution(Path::Fast, c.threads, poll.interrupt()), c.chunk,
                        [&](int64_t begin, int64_t end) {
                          ASSERT_LT(begin, end);
                          ASSERT_LE(end - begin, std::max<int64_t>(1, c.chunk));
                          for (int64_t i = begin; i < end; ++i)
                            ++seen[static_cast<size_t>(i)];
                        });
    for (int64_t i = 0; i < c.count; ++i)
      EXPECT_EQ(seen[static_cast<size_t>(i)], 1) << c.count << " " << c.threads << " " << i;
    EXPECT_GE(poll.asked, 1);
    EXPECT_FALSE(poll.asked_elsewhere);
  }
}

// On one thread the poll comes before every chunk and once more at the end;
// a stop at poll k + 1 leaves exactly the first k chunks run.
TEST(ParallelForBlocks, OnOneThreadAStopLetsNoFurtherChunkStart) {
  const int64_t chunks = 12;
  for (int64_t k = 0; k <= chunks; ++k) {
    CountingPoll poll;
    poll.stop_at = k;
    int64_t ran = 0;
    bool stopped = false;
    try {
      parallel_for_blocks(chunks * 5, Execution(Path::Fast, 1, poll.interrupt()), 5,
                          [&](int64_t, int64_t) { ++ran; });
    } catch (const Interrupted &) {
      stopped = true;
    }
    EXPECT_TRUE(stopped) << k;
    EXPECT_EQ(ran, k);
    EXPECT_EQ(poll.asked, k + 1);
  }
}

// On several threads a stop ends the call once every running chunk has
// ended: none is running when Interrupted arrives, and no chunk starts after
// the poll that asked to stop.
TEST(ParallelForBlocks, OnSeveralThreadsAStopJoinsEveryThread) {
  for (int threads : {2, 4}) {
    for (int64_t k : {0, 1, 5, 20}) {
      CountingPoll poll;
      poll.stop_at = k;
      std::atomic<int> running{0};
      std::atomic<int64_t> started_after_stop{0};
      auto task = [&](int64_t, int64_t) {
        if (poll.said_stop)
          ++started_after_stop;
        ++running;
        std::this_thread::sleep_for(std::chrono::microseconds(200));
        --running;
      };
      bool stopped = false;
      try {
        parallel_for_blocks(100000, Execution(Path::Fast, threads, poll.interrupt()), 1, task);
      } catch (const Interrupted &) {
        stopped = true;
        EXPECT_EQ(running, 0);
      }
      EXPECT_TRUE(stopped);
      EXPECT_EQ(poll.asked, k + 1) << "no poll after the stop";
      // A chunk taken just before the stop was seen may start just after it,
      // one per helper at most.
      EXPECT_LE(started_after_stop, threads - 1);
      EXPECT_FALSE(poll.asked_elsewhere);
    }
  }
}

// While the calling thread waits for a helper's chunk it keeps polling, and a
// stop asked for then ends the call once that chunk is done.
TEST(ParallelForBlocks, TheCallingThreadPollsWhileItWaits) {
  CountingPoll poll;
  const std::thread::id caller = std::this_thread::get_id();
  std::atomic<bool> helper_started{false};
  auto task = [&](int64_t, int64_t) {
    if (std::this_thread::get_id() == caller) {
      while (!helper_started)
        std::this_thread::yield();
      return;
    }
    helper_started = true;
    std::this_thread::sleep_for(std::chrono::milliseconds(60));
  };
  parallel_for_blocks(2, Execution(Path::Fast, 2, poll.interrupt()), 1, task);
  EXPECT_GE(poll.asked, 4) << "polls before the chunk, at the end and while waiting";

  CountingPoll stopping;
  const int64_t before_waiting = 2; // before its chunk and when none was left
  stopping.stop_at = before_waiting;
  helper_started = false;
  EXPECT_THROW(parallel_for_blocks(2, Execution(Path::Fast, 2, stopping.interrupt()), 1, task),
               Interrupted);
  EXPECT_EQ(stopping.asked, before_waiting + 1);
}

TEST(ParallelForBlocks, ATaskExceptionIsRethrownTheEarliestChunks) {
  for (int threads : {1, 2, 4}) {
    try {
      parallel_for_blocks(64, Execution(Path::Fast, threads), 4, [](int64_t begin, int64_t) {
        throw std::runtime_error(std::to_string(begin));
      });
      ADD_FAILURE() << "no exception";
    } catch (const std::runtime_error &error) {
      EXPECT_STREQ(error.what(), "0") << threads; // chunk 0 is always taken, and first
    }
  }
}

TEST(ParallelForBlocks, StopIfInterruptedAsksOnce) {
  CountingPoll poll;
  stop_if_interrupted(Execution(Path::Fast, 1, poll.interrupt()));
  EXPECT_EQ(poll.asked, 1);
  poll.stop_at = 1;
  EXPECT_THROW(stop_if_interrupted(Execution(Path::Fast, 1, poll.interrupt())), Interrupted);
  stop_if_interrupted(Execution()); // no poll: never stops
}

TEST(BalancedChunk, DealsWholeRoundsOfNearlyEqualChunks) {
  struct Case {
    int64_t count, largest;
    int threads;
    int64_t chunk;
  } cases[] = {
      {20000, 8192, 2, 5000}, // four chunks, not 8,192 + 8,192 + 3,616
      {20000, 8192, 1, 6667}, // three nearly equal chunks on one thread
      {16384, 8192, 2, 8192}, // already even
      {16385, 8192, 2, 4097}, // one index more: a second round
      {3, 8192, 4, 1},        // fewer indices than threads
      {100, 8192, 0, 100},    // a thread count below one counts as one
      {0, 8192, 2, 8192},     // nothing to deal
      {int64_t{1} << 40, 8192, 3, 8192},
  };
  for (const Case &c : cases)
    EXPECT_EQ(balanced_chunk(c.count, c.largest, c.threads), c.chunk)
        << c.count << " " << c.largest << " " << c.threads;
  // Never above the largest, and enough chunks to cover the count in whole
  // rounds.
  for (int64_t count = 1; count <= 5000; count += 7)
    for (int threads = 1; threads <= 8; ++threads) {
      const int64_t chunk = balanced_chunk(count, 64, threads);
      const int64_t rounds = ((count + 63) / 64 + threads - 1) / threads;
      EXPECT_GE(chunk, 1);
      EXPECT_LE(chunk, 64);
      EXPECT_GE(chunk * rounds * threads, count) << count << " " << threads;
    }
}

} // namespace
