// Child processes: started from an argument vector (never through a shell),
// watched, signalled and reaped. The analysis backend and the notebook server
// are started this way; terminal sessions have their own pseudo-terminal
// layer (pty).
//
//   platform::ChildOptions options;
//   options.argv = {exe.string(), "--host", "127.0.0.1", "--port", "8000"};
//   options.stdout_pipe = options.stderr_pipe = true;
//   auto child = TRY(platform::ChildProcess::spawn(options));
//   platform::read_output_lines(child, [](platform::ChildOutput event) { ... });
//
// A ChildProcess owns its pipes. Its destructor reaps an exited child and
// never kills one: ending a process is always an explicit terminate().
#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "foundation/result.h"

namespace vt::platform {

struct ChildOptions {
  // argv[0] is the program: a path, or a bare name looked up on PATH when
  // `search_path` is set.
  std::vector<std::string> argv;
  bool search_path = false;
  // Empty: the application's own working folder.
  std::filesystem::path working_directory;
  // Added to (or replacing entries of) the application's own environment.
  std::vector<std::pair<std::string, std::string>> environment;
  // A pipe for each stream that asks for one; the others are the
  // application's own standard streams.
  bool stdin_pipe = false;
  bool stdout_pipe = false;
  bool stderr_pipe = false;
  // A process group of its own, so that terminate() reaches its children too.
  bool own_process_group = true;
  // The child is sent SIGTERM when the application ends, however it ends,
  // and only then: whichever thread started it may end before it.
  bool end_with_parent = true;
};

// How a child ended: its exit code, or the signal that killed it.
struct ExitStatus {
  std::optional<int> code;
  std::optional<int> signal;
};

class ChildProcess {
 public:
  // Starts the program. The error is the system's reason, such as
  // "No such file or directory" for a missing program.
  static Result<ChildProcess> spawn(const ChildOptions& options);

  ChildProcess(ChildProcess&& other) noexcept;
  ChildProcess& operator=(ChildProcess&& other) noexcept;
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;
  ~ChildProcess();

  pid_t pid() const { return pid_; }
  // The ends of the output pipes the options asked for; -1 otherwise (the
  // input pipe is written through write_stdin).
  int stdout_fd() const { return stdout_fd_; }
  int stderr_fd() const { return stderr_fd_; }

  // Writes all of `data` to the child's standard input; a child that has
  // ended fails the write without raising SIGPIPE in the caller.
  Result<void> write_stdin(std::string_view data);
  void close_stdin();

  // The exit status once the child has ended (reaping it); none while it runs.
  std::optional<ExitStatus> try_wait();
  // Waits for the child to end, at most `timeout` when one is given.
  std::optional<ExitStatus> wait(std::optional<std::chrono::milliseconds> timeout = std::nullopt);

  // Blocks until the child has ended but leaves it unreaped: its pid stays
  // taken, so signals sent to it cannot reach another process until
  // try_wait() or wait() reaps it. The one call that may run on another
  // thread while the owner signals or reaps the child (under its own lock).
  void wait_until_ended() const;

  // Sends SIGTERM to the child (its whole group when it has one), waits up
  // to `grace` for it to end, then sends SIGKILL and reaps it.
  ExitStatus terminate(std::chrono::milliseconds grace = std::chrono::seconds(3));

  // Gives up ownership: the process runs on and is no longer reaped here
  // (its pipes are closed).
  void release();

 private:
  ChildProcess() = default;
  void close_pipes();

  pid_t pid_ = -1;
  bool own_group_ = false;
  std::optional<ExitStatus> exit_;
  int stdin_fd_ = -1;
  int stdout_fd_ = -1;
  int stderr_fd_ = -1;
};

// One event of a child's output: a line of standard output or standard
// error (its ending kept), or a failure while reading.
struct ChildOutput {
  enum class Kind { Stdout, Stderr, Error };
  Kind kind;
  std::string text;
};

// Reads the child's piped standard output and standard error until both
// have ended, handing each line to `on_output` in the order read. A line ends
// after a line feed; when the buffered output holds no line feed, after a
// carriage return; what is left at the end of a stream is a last line.
// Blocks the calling thread; run it on a thread or task of its own.
void read_output_lines(const ChildProcess& child, const std::function<void(ChildOutput)>& on_output);

// Whether `path` is a regular file (links followed) that we may execute.
bool is_executable_file(const std::filesystem::path& path);

// The program `name` as PATH finds it (an executable regular file), searched
// in-process; none when no folder of PATH holds one.
std::optional<std::filesystem::path> find_program_in_path(std::string_view name);

// The running application's own executable.
Result<std::filesystem::path> current_executable();

}  // namespace vt::platform
