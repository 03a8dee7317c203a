#include "db_utils/writer_turns.h"

#include <sys/stat.h>

#include <map>
#include <utility>

namespace vt::sqlite {

namespace {

// A file by its identity: the device and the inode.
using FileIdentity = std::pair<dev_t, ino_t>;

struct Registry {
  std::mutex mutex;
  std::map<FileIdentity, std::weak_ptr<WriterTurns>> queues;
};

Registry& registry() {
  static Registry* const instance = new Registry();  // never destroyed: connections may close during exit
  return *instance;
}

}  // namespace

std::shared_ptr<WriterTurns> WriterTurns::of_file(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return nullptr;
  Registry& r = registry();
  std::lock_guard lock(r.mutex);
  // Queues of files no connection holds any more go as others are looked up.
  for (auto it = r.queues.begin(); it != r.queues.end();) it = it->second.expired() ? r.queues.erase(it) : std::next(it);
  auto& slot = r.queues[{st.st_dev, st.st_ino}];
  auto queue = slot.lock();
  if (!queue) {
    queue = std::make_shared<WriterTurns>();
    slot = queue;
  }
  return queue;
}

bool WriterTurns::take() {
  std::unique_lock lock(mutex_);
  if (serving_ != next_ticket_ && holder_ == std::this_thread::get_id()) return false;
  const std::uint64_t ticket = next_ticket_++;
  turn_changed_.wait(lock, [&] { return serving_ == ticket; });
  holder_ = std::this_thread::get_id();
  return true;
}

bool WriterTurns::try_take() {
  std::lock_guard lock(mutex_);
  if (serving_ != next_ticket_) return false;
  ++next_ticket_;
  holder_ = std::this_thread::get_id();
  return true;
}

void WriterTurns::give_back() {
  {
    std::lock_guard lock(mutex_);
    ++serving_;
    holder_ = {};
  }
  turn_changed_.notify_all();
}

}  // namespace vt::sqlite
