// The managed map of terminal sessions, from session identifier to the
// session's data, behind one mutex. The shell registers it empty at start-up.
//
// The mutex guards the map and the sizes recorded in it, and is held only to
// find, insert or remove a session: writing to a session, and ending one,
// happen outside it, so a slow session never holds up another.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

namespace vt::pty {

class PtySessionData;

struct PtyManager {
  static constexpr bool kManagedState = true;

  std::mutex mutex;
  std::unordered_map<std::string, std::shared_ptr<PtySessionData>> sessions;
};

}  // namespace vt::pty
