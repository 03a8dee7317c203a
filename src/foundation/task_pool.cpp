#include "foundation/task_pool.h"

#include <algorithm>
#include <thread>

#include <boost/asio/post.hpp>

namespace vt {

std::size_t TaskPool::default_thread_count() {
  // Commands block on the database, files and HTTP, so keep more workers than cores.
  return std::max<std::size_t>(8, 2 * std::thread::hardware_concurrency());
}

TaskPool::TaskPool(std::size_t threads) : pool_(threads) {}

TaskPool::~TaskPool() { pool_.join(); }

void TaskPool::spawn(std::function<void()> task) { boost::asio::post(pool_, std::move(task)); }

void TaskPool::join() { pool_.join(); }

}  // namespace vt
