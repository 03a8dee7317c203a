#include "platform/processes.h"

#include <sys/stat.h>

#include <fstream>
#include <sstream>
#include <string>

namespace vt::platform {

namespace {
std::filesystem::path proc_dir(pid_t pid) { return std::filesystem::path("/proc") / std::to_string(pid); }
}  // namespace

std::optional<std::filesystem::path> process_executable(pid_t pid) {
  if (pid <= 0) return std::nullopt;
  std::error_code ec;
  auto exe = std::filesystem::read_symlink(proc_dir(pid) / "exe", ec);
  if (ec) return std::nullopt;
  return exe;
}

std::optional<uid_t> process_owner(pid_t pid) {
  if (pid <= 0) return std::nullopt;
  struct stat st {};
  if (::stat(proc_dir(pid).c_str(), &st) != 0) return std::nullopt;
  return st.st_uid;
}

namespace {
// The fields of /proc/PID/stat after the command name (from field 3, the state).
std::optional<std::string> stat_fields(pid_t pid) {
  if (pid <= 0) return std::nullopt;
  std::ifstream in(proc_dir(pid) / "stat");
  std::string line;
  if (!std::getline(in, line)) return std::nullopt;
  // The command name (field 2) is in parentheses and may hold blanks and
  // parentheses itself: the fields after it start past the last ')'.
  const auto close = line.rfind(')');
  if (close == std::string::npos) return std::nullopt;
  return line.substr(close + 1);
}
}  // namespace

namespace {
// The one-letter state of field 3 ("R", "S", "Z", "T" ...), if the process is there.
std::string process_state(pid_t pid) {
  auto fields = stat_fields(pid);
  if (!fields) return {};
  std::istringstream rest(*fields);
  std::string state;
  rest >> state;
  return state;
}
}  // namespace

bool process_is_zombie(pid_t pid) { return process_state(pid) == "Z"; }

bool process_is_stopped(pid_t pid) { return process_state(pid) == "T"; }

std::optional<std::uint64_t> process_start_time(pid_t pid) {
  auto fields = stat_fields(pid);
  if (!fields) return std::nullopt;
  std::istringstream rest(*fields);
  std::string field;
  // Fields 3 to 21, then the start time (field 22).
  for (int i = 3; i <= 21; ++i)
    if (!(rest >> field)) return std::nullopt;
  std::uint64_t start = 0;
  if (!(rest >> start)) return std::nullopt;
  return start;
}

}  // namespace vt::platform
