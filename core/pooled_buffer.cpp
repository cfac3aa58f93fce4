#include "core/pooled_buffer.h"

#include <algorithm>
#include <utility>

namespace planestat {

namespace {

// The buffers a thread keeps between calls: a few, as a call takes at most three.
template <typename T> std::vector<std::vector<T>> &thread_pool() {
  thread_local std::vector<std::vector<T>> pool;
  return pool;
}
constexpr size_t kPooledBuffers = 4;

} // namespace

template <typename T> void PooledBuffer<T>::resize(size_t size) {
  if (buffer_.empty() && size > 0) {
    // The largest kept buffer, so that calls on planes of one size reuse theirs.
    std::vector<std::vector<T>> &pool = thread_pool<T>();
    auto largest = std::max_element(
        pool.begin(), pool.end(),
        [](const std::vector<T> &a, const std::vector<T> &b) { return a.size() < b.size(); });
    if (largest != pool.end()) {
      buffer_.swap(*largest);
      pool.erase(largest);
    }
  }
  if (buffer_.size() < size)
    buffer_.resize(size);
  size_ = size;
}

template <typename T> PooledBuffer<T>::~PooledBuffer() {
  std::vector<std::vector<T>> &pool = thread_pool<T>();
  if (!buffer_.empty() && buffer_.size() * sizeof(T) <= kKeptBytes && pool.size() < kPooledBuffers)
    pool.push_back(std::move(buffer_));
}

template class PooledBuffer<uint8_t>;
template class PooledBuffer<double>;

} // namespace planestat
