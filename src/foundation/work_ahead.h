// Pieces of work done ahead of their use, in order: a few threads compute
// results 0, 1, 2, ... at most `window` ahead of the one the caller takes
// next, so that a caller busy with something else (a database writer writing
// the rows before) finds them done when it gets to them, and never more than
// `window` of them are held at once.
//
//   WorkAhead<Blob> blobs(series.size(), 3, 64, [&](std::size_t i) { return encode(series[i]); });
//   ... write the other rows ...
//   for (std::size_t i = 0; i < series.size(); ++i) write(blobs.take(i));
//
// `work` must not throw (an exception escaping a thread would end the
// process): a piece that may run out of memory catches that itself. Dropped
// early, the object stops its threads once their current pieces are done;
// results not taken are dropped with it.
#pragma once

#include <algorithm>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace vt {

template <class T>
class WorkAhead {
 public:
  WorkAhead(std::size_t count, std::size_t threads, std::size_t window, std::function<T(std::size_t)> work)
      : count_(count), window_(std::max<std::size_t>(window, 1)), work_(std::move(work)), slots_(window_) {
    const std::size_t started = std::min(std::max<std::size_t>(threads, 1), count);
    try {
      threads_.reserve(started);
      for (std::size_t t = 0; t < started; ++t) threads_.emplace_back([this] { run(); });
    } catch (...) {
      // No destructor runs for an object not made: stop what did start.
      stop();
      throw;
    }
  }
  WorkAhead(const WorkAhead&) = delete;
  WorkAhead& operator=(const WorkAhead&) = delete;
  ~WorkAhead() { stop(); }

  // The result of piece `i`, waiting for it; pieces are taken in order, each
  // once, from 0 on.
  T take(std::size_t i) {
    std::unique_lock lock(mutex_);
    std::optional<T>& slot = slots_[i % window_];
    changed_.wait(lock, [&] { return slot.has_value(); });
    T out = std::move(*slot);
    slot.reset();
    taken_ = i + 1;
    lock.unlock();
    changed_.notify_all();
    return out;
  }

 private:
  void stop() {
    {
      std::lock_guard lock(mutex_);
      stop_ = true;
    }
    changed_.notify_all();
    for (std::thread& t : threads_) t.join();
  }

  void run() {
    for (;;) {
      std::size_t i = 0;
      {
        std::unique_lock lock(mutex_);
        // A piece starts only when its slot is free: the one `window`
        // before it has been taken.
        changed_.wait(lock, [&] { return stop_ || next_ >= count_ || next_ < taken_ + window_; });
        if (stop_ || next_ >= count_) return;
        i = next_++;
      }
      T result = work_(i);
      {
        std::lock_guard lock(mutex_);
        slots_[i % window_] = std::move(result);
      }
      changed_.notify_all();
    }
  }

  const std::size_t count_, window_;
  const std::function<T(std::size_t)> work_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::optional<T>> slots_;
  std::size_t next_ = 0, taken_ = 0;
  bool stop_ = false;
  std::vector<std::thread> threads_;
};

}  // namespace vt
