// What the system says of a running process, read from /proc: enough to tell
// whether a process recorded earlier (in a pid file, say) is still the same
// program of the same user, before anything signals it.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <optional>

namespace vt::platform {

// The executable the process runs; none when it has ended or is not ours to see.
std::optional<std::filesystem::path> process_executable(pid_t pid);

// The real user that owns the process.
std::optional<uid_t> process_owner(pid_t pid);

// When the process started, in clock ticks since boot: with the pid, it
// names one process for the life of the system (a pid alone may be reused).
std::optional<std::uint64_t> process_start_time(pid_t pid);

// Whether the process has ended and waits only for its parent to reap it.
bool process_is_zombie(pid_t pid);

// Whether the process is stopped by a signal (SIGSTOP, SIGTSTP): it runs
// again only when continued.
bool process_is_stopped(pid_t pid);

}  // namespace vt::platform
