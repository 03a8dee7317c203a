#include "foundation/task_pool.h"

#include <algorithm>
#include <thread>

#include <boost/asio/post.hpp>
#include <boost/asio/thread_pool.hpp>

namespace vt {

std::size_t TaskPool::default_thread_count() {
  // Commands block on the database, files and HTTP, so keep more workers than cores.
  return std::max<std::size_t>(8, 2 * std::thread::hardware_concurrency());
}

struct TaskPool::Threads {
  explicit Threads(std::size_t count) : pool(count) {}
  boost::asio::thread_pool pool;
};

TaskPool::TaskPool(std::size_t threads) : threads_(std::make_unique<Threads>(threads)) {}

TaskPool::~TaskPool() { threads_->pool.join(); }

void TaskPool::spawn(std::function<void()> task) { boost::asio::post(threads_->pool, std::move(task)); }

void TaskPool::join() { threads_->pool.join(); }

}  // namespace vt
