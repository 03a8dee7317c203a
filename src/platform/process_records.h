// Records of the child processes that an application instance has started
// and that must not outlive it: one small file per instance in a folder of
// ours, "{name}-{application pid}.pid", holding the child's pid and start
// time and the application's own. An application that ended without
// stopping its child (killed, crashed) leaves its record behind; the next
// clean-up ends that child, and only when it is really the one recorded:
// the same process (pid and start time), this user's, running the expected
// executable. Processes are never looked for by name.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "foundation/result.h"

namespace vt::platform {

struct ProcessRecords {
  std::filesystem::path folder;
  std::string name;  // "voltaryne-backend"

  // Records `child` as this instance's child (replacing an earlier record of ours).
  Result<void> record(pid_t child) const;
  // Removes this instance's record.
  void forget() const;
  // Ends the recorded children of instances that are gone and removes their
  // records; a record whose process has ended, or is no longer the process
  // recorded, is only removed. Children of running instances (this one
  // included) are left alone. Each is sent SIGTERM (its process group, when
  // it leads one), then SIGKILL after `grace`. Gives how many were ended.
  int end_orphans(const std::filesystem::path& executable, std::chrono::milliseconds grace) const;

  std::filesystem::path own_file() const;
};

}  // namespace vt::platform
