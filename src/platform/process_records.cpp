/*
 * Keeps a file per application instance naming its child and itself, and later uses files left
 * behind to end children whose application is gone. The clean-up skips a record while its owner
 * runs, and signals a child only after start time, user and executable all match. Pids are paired
 * with start times throughout, because the system may give an old pid to another process.
 */
#include "platform/process_records.h"

#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <thread>

#include "platform/processes.h"

namespace vt::platform {

namespace {

struct Record {
  pid_t child = 0;
  std::uint64_t child_start = 0;
  pid_t owner = 0;
  std::uint64_t owner_start = 0;
};

std::optional<Record> read_record(const std::filesystem::path& file) {
  std::ifstream in(file);
  Record r;
  if (!(in >> r.child >> r.child_start >> r.owner >> r.owner_start)) return std::nullopt;
  // To kill, zero and negative numbers mean process groups, so such a record counts as unreadable
  // and never reaches a signal.
  if (r.child <= 0 || r.owner <= 0) return std::nullopt;
  return r;
}

// Still the process recorded, and not just waiting to be reaped.
bool same_process(pid_t pid, std::uint64_t start) {
  auto now = process_start_time(pid);
  return now && *now == start && !process_is_zombie(pid);
}

// /proc shows a replaced executable as "{path} (deleted)": still ours.
bool runs(pid_t pid, const std::filesystem::path& executable) {
  auto exe = process_executable(pid);
  if (!exe) return false;
  std::error_code ec;
  // The /proc link holds a resolved path, so links in the expected one are resolved too; the weak
  // form also works when the file no longer exists.
  auto expected = std::filesystem::weakly_canonical(executable, ec);
  if (ec) expected = executable;
  const std::string actual = exe->string();
  return actual == expected.string() || actual == expected.string() + " (deleted)";
}

void signal_process(pid_t pid, int sig) {
  // Our children lead a process group of their own; their helpers go with them.
  if (::getpgid(pid) == pid)
    ::kill(-pid, sig);
  else
    ::kill(pid, sig);
}

// Polls because the child belonged to another instance, so waitpid cannot be counted on here. A
// zombie or a reused pid counts as ended.
bool ended_within(pid_t pid, std::uint64_t start, std::chrono::milliseconds grace) {
  const auto deadline = std::chrono::steady_clock::now() + grace;
  while (same_process(pid, start)) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

}  // namespace

std::filesystem::path ProcessRecords::own_file() const {
  return folder / (name + "-" + std::to_string(::getpid()) + ".pid");
}

Result<void> ProcessRecords::record(pid_t child) const {
  auto child_start = process_start_time(child);
  auto own_start = process_start_time(::getpid());
  if (!child_start || !own_start) return fail("the process has ended");
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  if (ec) return fail(ec.message());
  // Written beside and renamed into place, so that a reader never sees half a record.
  const auto target = own_file();
  auto staging = target;
  // The clean-up takes only names ending in ".pid", so it passes over a staging file.
  staging += ".new";
  {
    std::ofstream out(staging, std::ios::trunc);
    out << child << ' ' << *child_start << ' ' << ::getpid() << ' ' << *own_start << '\n';
    // Flushing brings a write error out before the rename, and the end of this block closes the
    // file.
    if (!out.flush()) return fail("cannot write " + staging.string());
  }
  std::filesystem::rename(staging, target, ec);
  if (ec) return fail(ec.message());
  return {};
}

void ProcessRecords::forget() const {
  std::error_code ec;
  std::filesystem::remove(own_file(), ec);
}

int ProcessRecords::end_orphans(const std::filesystem::path& executable, std::chrono::milliseconds grace) const {
  int ended = 0;
  std::error_code ec;
  std::filesystem::directory_iterator it(folder, ec);
  if (ec) return 0;
  const std::string prefix = name + "-";
  for (; it != std::filesystem::directory_iterator(); it.increment(ec)) {
    if (ec) break;
    const std::string file_name = it->path().filename().string();
    if (!file_name.starts_with(prefix) || !file_name.ends_with(".pid")) continue;
    auto record = read_record(it->path());
    // An unreadable record does not stop here: it skips the signalling below and is just removed.
    if (record && same_process(record->owner, record->owner_start)) continue;  // its application runs
    std::error_code remove_ec;
    if (record && same_process(record->child, record->child_start) && process_owner(record->child) == ::getuid() &&
        runs(record->child, executable)) {
      signal_process(record->child, SIGTERM);
      if (!ended_within(record->child, record->child_start, grace)) {
        signal_process(record->child, SIGKILL);
        // This wait can last `grace` once more, so with 2 seconds one stubborn child may hold the
        // loop for about 4.
        ended_within(record->child, record->child_start, grace);
      }
      ++ended;
    }
    // A separate error code keeps a failed removal from ending the loop, which tests `ec`.
    std::filesystem::remove(it->path(), remove_ec);
  }
  return ended;
}

}  // namespace vt::platform
