// An event sink that keeps every event it is given, in order, for tests.
#pragma once

#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "foundation/app_handle.h"

namespace vt::test {

class RecordingEvents : public EventSink {
 public:
  Result<void> emit(std::string_view name, std::string payload) override {
    std::lock_guard lock(mutex_);
    events_.emplace_back(std::string(name), std::move(payload));
    return {};
  }
  std::vector<std::pair<std::string, std::string>> events() const {
    std::lock_guard lock(mutex_);
    return events_;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<std::pair<std::string, std::string>> events_;
};

}  // namespace vt::test
