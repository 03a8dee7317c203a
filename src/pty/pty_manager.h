// The managed map of terminal sessions, from session identifier to the
// session's data, behind one mutex. The shell registers it empty at start-up.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

namespace vt::pty {

struct PtySessionData;

struct PtyManager {
  static constexpr bool kManagedState = true;

  std::mutex mutex;
  std::unordered_map<std::string, std::shared_ptr<PtySessionData>> sessions;
};

}  // namespace vt::pty
