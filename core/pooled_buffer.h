#pragma once
// Scratch buffers that a thread keeps from call to call.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace planestat {

// A scratch buffer of one call, taken from the calling thread's pool and
// given back to it at the end, so that the next call on the thread writes
// pages already mapped instead of faulting in (and clearing) fresh ones. Each
// thread has its own pool, so concurrent callers never share a buffer; the
// threads of a call only write into their caller's. Its contents are stale
// bytes of earlier calls wherever this call writes none (and reads none). A
// buffer larger than kKeptBytes is freed, not kept.
template <typename T> class PooledBuffer {
public:
  PooledBuffer() = default;
  explicit PooledBuffer(size_t size) { resize(size); }
  PooledBuffer(const PooledBuffer &) = delete;
  PooledBuffer &operator=(const PooledBuffer &) = delete;
  ~PooledBuffer();

  void resize(size_t size);
  T *data() { return buffer_.data(); }
  const T *data() const { return buffer_.data(); }
  bool empty() const { return size_ == 0; }

  static constexpr size_t kKeptBytes = size_t{16} << 20;

private:
  std::vector<T> buffer_;
  size_t size_ = 0;
};

} // namespace planestat
