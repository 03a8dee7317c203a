// `voltaryne invoke --session` driven from a test, one command at a time,
// and the application placed in a folder of its own beside the backend a
// test chooses.
#pragma once

#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "platform/child_process.h"

namespace vt::test {

// A folder under the build tree with the voltaryne executable (a hard link,
// or a copy) and, when given, a program placed beside it as
// "voltaryne-backend": the application finds its backend there.
class LinkedApp {
 public:
  explicit LinkedApp(const std::optional<std::filesystem::path>& backend);
  ~LinkedApp();
  LinkedApp(const LinkedApp&) = delete;
  LinkedApp& operator=(const LinkedApp&) = delete;
  std::filesystem::path binary() const { return folder_ / "voltaryne"; }
  std::filesystem::path backend() const { return folder_ / "voltaryne-backend"; }

 private:
  std::filesystem::path folder_;
};

class InvokeSession {
 public:
  InvokeSession(const std::filesystem::path& binary, const std::map<std::string, std::string>& env);
  ~InvokeSession();

  pid_t pid() const { return child_->pid(); }
  // Sends one line and gives the answer line (without its line feed); empty
  // when none came within two minutes.
  std::string send(const std::string& line);
  // Everything written to standard error so far.
  std::string err() const;
  // Waits (at most 10 seconds) until standard error holds `text`.
  bool wait_for_err(const std::string& text) const;
  // Closes standard input and waits for the session to end; its exit code.
  int finish();

 private:
  std::optional<platform::ChildProcess> child_;
  std::string out_buffer_;
  mutable std::mutex mutex_;
  std::string err_;
  std::thread err_reader_;
};

// How many processes of this machine run `program`.
// Processes running `program` (children of `parent` only, when given).
int count_processes_running(const std::filesystem::path& program, std::optional<pid_t> parent = std::nullopt);

}  // namespace vt::test
