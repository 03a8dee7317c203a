// The worker pool on which every command except the three synchronous ones
// runs, together with the application's background tasks.
#pragma once

#include <memory>
#include <cstddef>
#include <functional>

namespace vt {

class TaskPool {
 public:
  explicit TaskPool(std::size_t threads = default_thread_count());
  ~TaskPool();
  TaskPool(const TaskPool&) = delete;
  TaskPool& operator=(const TaskPool&) = delete;

  // Runs the task on a worker thread; nothing waits for it.
  void spawn(std::function<void()> task);
  // Waits for every queued and running task to finish.
  void join();

  static std::size_t default_thread_count();

 private:
  // Boost.Asio's thread pool, kept out of this header.
  struct Threads;
  std::unique_ptr<Threads> threads_;
};

}  // namespace vt
