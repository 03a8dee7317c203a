// Pseudo-terminals: a program (the user's shell) started on the terminal
// side of a new pseudo-terminal pair, in a session of its own with the
// terminal as its controlling terminal; the application holds the other side
// and reads what the program prints and writes what the user types.
//
//   auto terminal = TRY(platform::PseudoTerminal::start({shell}, {80, 24}));
//   char buffer[1024];
//   while (auto n = terminal->read(buffer); n && *n > 0) ...   // 0: ended
//   terminal->write_all("ls\r");
//   terminal->end();   // hang-up, then kill; the program is reaped
//
// Reading, writing and the other calls may come from different threads. The
// descriptors are close-on-exec and the program inherits none of ours.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "foundation/result.h"

namespace vt::platform {

struct TerminalSize {
  std::uint16_t cols = 80;
  std::uint16_t rows = 24;
};

struct TerminalCommand {
  // argv[0] is the program's path.
  std::vector<std::string> argv;
  // Empty: the application's own working folder.
  std::filesystem::path working_directory;
  // Added to (or replacing entries of) the application's environment.
  std::vector<std::pair<std::string, std::string>> environment;
};

// The user's shell: $SHELL when it names an executable, else the one the
// password entry names, else /bin/bash, else /bin/sh.
std::filesystem::path user_shell();

class PseudoTerminal {
 public:
  struct StartError {
    enum class Stage { Open, Spawn };
    Stage stage;
    std::string reason;  // the system's
  };

  static Result<std::unique_ptr<PseudoTerminal>, StartError> start(const TerminalCommand& command, TerminalSize size);

  PseudoTerminal(const PseudoTerminal&) = delete;
  PseudoTerminal& operator=(const PseudoTerminal&) = delete;
  // Ends the program (see end) and closes the terminal.
  ~PseudoTerminal();

  pid_t pid() const { return pid_; }

  // Waits for output and reads at most `buffer.size()` bytes of it. 0 means
  // no more will come: every program holding the terminal has let go of it
  // (the shell ended), or interrupt() was called and what was waiting then
  // has been read.
  Result<std::size_t> read(std::span<char> buffer);

  // True once read() would not wait: output is there, the program has let go
  // of the terminal, or interrupt() was called. False when `patience` ran out.
  Result<bool> readable_within(std::chrono::milliseconds patience);

  // Writes every byte as typed input. Fails once interrupt() was called.
  Result<void> write_all(std::string_view bytes);

  // Gives the terminal a new size; the program is told (SIGWINCH).
  Result<void> resize(TerminalSize size);

  // Wakes a waiting read or write and makes every later one end at once.
  void interrupt();

  // Reaps the program when it has ended, waiting up to `patience` for that;
  // true once it has been reaped.
  bool reap_if_ended(std::chrono::milliseconds patience = std::chrono::milliseconds(0));

  // Hangs up on the program's process group (SIGHUP, with SIGCONT for a
  // stopped one), waits up to `grace` for the program to end, then kills the
  // group, and reaps the program. Nothing happens once it has been reaped.
  void end(std::chrono::milliseconds grace = std::chrono::seconds(2));

 private:
  PseudoTerminal(int master, int wake, pid_t pid) : master_(master), wake_(wake), pid_(pid) {}
  // Waits until the terminal is ready for `events`; false when interrupted.
  Result<bool> wait_for(short events);
  // Waits up to `timeout_ms` (-1: for good) for the terminal or the wake-up.
  Result<bool> poll_for(short events, int timeout_ms, bool* interrupted);

  int master_;
  int wake_;  // an eventfd that interrupt() makes readable for good
  std::atomic<bool> interrupted_{false};
  pid_t pid_;
  std::mutex reap_mutex_;
  bool reaped_ = false;
};

}  // namespace vt::platform
