#include "platform/child_process.h"

#include <fcntl.h>
#include <linux/close_range.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <mutex>
#include <thread>

#include "platform/descriptors.h"
#include "platform/exec_image.h"

extern char** environ;

namespace vt::platform {

namespace {

ExitStatus status_of(int raw) {
  ExitStatus s;
  if (WIFEXITED(raw)) s.code = WEXITSTATUS(raw);
  if (WIFSIGNALED(raw)) s.signal = WTERMSIG(raw);
  return s;
}

// The thread every child of ours is forked on: it lasts as long as the
// process. Linux sends a child its parent-death signal (PR_SET_PDEATHSIG)
// when the thread that forked it ends, not when the process ends: a child
// forked on a thread that ends before the application (a task of its own,
// std::async, a worker pool that shrinks) would be sent SIGTERM while the
// application runs on, and a backend would be found ended a moment after
// its start.
class LastingThread {
 public:
  // The thread of this process, started on first use. Never destroyed: the
  // thread waits on it until the process ends.
  static LastingThread& get() {
    static std::mutex starting;
    static LastingThread* lasting = nullptr;
    std::lock_guard lock(starting);
    // A process forked without exec has none of its parent's threads.
    if (lasting == nullptr || lasting->owner_ != ::getpid()) lasting = new LastingThread;
    return *lasting;
  }

  // fork() on this thread. The child runs `in_child`, which does not
  // return; the caller gets the child's pid, or -1 and the reason in `error`.
  pid_t fork(const std::function<void()>& in_child, int& error) {
    std::lock_guard turn(turn_);
    std::unique_lock lock(mutex_);
    request_ = &in_child;
    answered_ = false;
    changed_.notify_all();
    changed_.wait(lock, [this] { return answered_; });
    error = error_;
    return pid_;
  }

 private:
  LastingThread() {
    // No signal is taken on this thread: those meant for the process go to
    // its other threads, and a child starts with every signal blocked until
    // it has reset them.
    sigset_t all, previous;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &previous);
    std::thread([this] { run(); }).detach();
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  }

  void run() {
    std::unique_lock lock(mutex_);
    while (true) {
      changed_.wait(lock, [this] { return request_ != nullptr; });
      const std::function<void()>* in_child = std::exchange(request_, nullptr);
      lock.unlock();
      const pid_t pid = ::fork();
      if (pid == 0) {
        (*in_child)();
        ::_exit(127);
      }
      const int error = errno;
      lock.lock();
      pid_ = pid;
      error_ = error;
      answered_ = true;
      changed_.notify_all();
    }
  }

  const pid_t owner_ = ::getpid();
  std::mutex turn_;  // one fork at a time
  std::mutex mutex_;
  std::condition_variable changed_;
  const std::function<void()>* request_ = nullptr;
  bool answered_ = false;
  pid_t pid_ = -1;
  int error_ = 0;
};

}  // namespace

bool is_executable_file(const std::filesystem::path& p) {
  struct stat st {};
  return ::stat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(p.c_str(), X_OK) == 0;
}

std::optional<std::filesystem::path> find_program_in_path(std::string_view name) {
  if (name.empty() || name.find('/') != std::string_view::npos) return std::nullopt;
  const char* path = std::getenv("PATH");
  if (path == nullptr) return std::nullopt;
  std::string_view rest(path);
  while (true) {
    const auto colon = rest.find(':');
    std::string_view folder = rest.substr(0, colon);
    // An empty entry means the current folder, an old convention we do not follow.
    if (!folder.empty()) {
      std::filesystem::path candidate = std::filesystem::path(folder) / name;
      if (is_executable_file(candidate)) return candidate;
    }
    if (colon == std::string_view::npos) break;
    rest.remove_prefix(colon + 1);
  }
  return std::nullopt;
}

Result<std::filesystem::path> current_executable() {
  std::error_code ec;
  auto p = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return fail(ec.message());
  return p;
}

Result<ChildProcess> ChildProcess::spawn(const ChildOptions& options) {
  if (options.argv.empty()) return fail("no program given");
  for (const auto& arg : options.argv)
    if (arg.find('\0') != std::string::npos) return fail("an argument holds a NUL character");

  std::string program = options.argv[0];
  if (options.search_path && program.find('/') == std::string::npos) {
    auto found = find_program_in_path(program);
    if (!found) return fail(errno_text(ENOENT));
    program = found->string();
  }

  const ExecImage image(program, options.argv, options.environment);
  const std::string cwd = options.working_directory.string();

  int in[2] = {-1, -1}, out[2] = {-1, -1}, err[2] = {-1, -1}, report[2] = {-1, -1};
  auto close_all = [&] {
    for (int* p : {in, out, err, report}) {
      close_fd(p[0]);
      close_fd(p[1]);
    }
  };
  if ((options.stdin_pipe && ::pipe2(in, O_CLOEXEC) != 0) || (options.stdout_pipe && ::pipe2(out, O_CLOEXEC) != 0) ||
      (options.stderr_pipe && ::pipe2(err, O_CLOEXEC) != 0) || ::pipe2(report, O_CLOEXEC) != 0) {
    const int e = errno;
    close_all();
    return fail(errno_text(e));
  }

  // The child: a failure is reported through `report`.
  const pid_t parent = ::getpid();
  const std::function<void()> in_child = [&] {
    auto die = [&](int e) { report_exec_failure(report[1], e); };
    if (options.own_process_group && ::setpgid(0, 0) != 0) die(errno);
    if (options.end_with_parent) {
      if (::prctl(PR_SET_PDEATHSIG, SIGTERM) != 0) die(errno);
      if (::getppid() != parent) ::_exit(127);  // the parent is already gone
    }
    reset_signals();
    if (in[0] >= 0 && ::dup2(in[0], STDIN_FILENO) < 0) die(errno);
    if (out[1] >= 0 && ::dup2(out[1], STDOUT_FILENO) < 0) die(errno);
    if (err[1] >= 0 && ::dup2(err[1], STDERR_FILENO) < 0) die(errno);
    if (!cwd.empty() && ::chdir(cwd.c_str()) != 0) die(errno);
    // Nothing of ours but the three standard streams reaches the program
    // (a server socket, another child's pipes, a descriptor duplicated
    // without the close-on-exec flag).
    ::close_range(3, ~0U, CLOSE_RANGE_CLOEXEC);
    image.exec(report[1]);
  };
  int fork_error = 0;
  const pid_t pid = LastingThread::get().fork(in_child, fork_error);
  if (pid < 0) {
    close_all();
    return fail(errno_text(fork_error));
  }

  // The parent.
  if (options.own_process_group) ::setpgid(pid, pid);  // whichever of the two runs first
  close_fd(in[0]);
  close_fd(out[1]);
  close_fd(err[1]);
  close_fd(report[1]);
  const int child_error = read_exec_report(std::exchange(report[0], -1));
  if (child_error != 0) {
    int raw = 0;
    while (::waitpid(pid, &raw, 0) < 0 && errno == EINTR) {
    }
    close_all();
    return fail(errno_text(child_error));
  }

  ChildProcess child;
  child.pid_ = pid;
  child.own_group_ = options.own_process_group;
  child.stdin_fd_ = in[1];
  child.stdout_fd_ = out[0];
  child.stderr_fd_ = err[0];
  return child;
}

ChildProcess::ChildProcess(ChildProcess&& other) noexcept { *this = std::move(other); }

ChildProcess& ChildProcess::operator=(ChildProcess&& other) noexcept {
  if (this != &other) {
    close_pipes();
    pid_ = std::exchange(other.pid_, -1);
    own_group_ = other.own_group_;
    exit_ = std::exchange(other.exit_, std::nullopt);
    stdin_fd_ = std::exchange(other.stdin_fd_, -1);
    stdout_fd_ = std::exchange(other.stdout_fd_, -1);
    stderr_fd_ = std::exchange(other.stderr_fd_, -1);
  }
  return *this;
}

ChildProcess::~ChildProcess() {
  close_pipes();
  // Reaps a child that has ended; one still running is left alone.
  if (pid_ > 0 && !exit_) try_wait();
}

void ChildProcess::close_pipes() {
  close_fd(stdin_fd_);
  close_fd(stdout_fd_);
  close_fd(stderr_fd_);
}

Result<void> ChildProcess::write_stdin(std::string_view data) {
  if (stdin_fd_ < 0) return fail("standard input is not a pipe");
  // A child that has ended has closed its input: the write fails with EPIPE
  // and the SIGPIPE it raises is taken here, whatever the process does with
  // that signal, so a child's early end never ends the caller.
  sigset_t pipe_signal, previous, pending;
  sigemptyset(&pipe_signal);
  sigaddset(&pipe_signal, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &pipe_signal, &previous);
  sigpending(&pending);
  const bool was_pending = sigismember(&pending, SIGPIPE) == 1;
  auto written = write_all(stdin_fd_, data);
  if (!written && !was_pending) {
    const timespec now{};
    while (sigtimedwait(&pipe_signal, nullptr, &now) < 0 && errno == EINTR) {
    }
  }
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  return written;
}

void ChildProcess::close_stdin() { close_fd(stdin_fd_); }

std::optional<ExitStatus> ChildProcess::try_wait() {
  if (exit_ || pid_ <= 0) return exit_;
  int raw = 0;
  pid_t r;
  do {
    r = ::waitpid(pid_, &raw, WNOHANG);
  } while (r < 0 && errno == EINTR);
  if (r == pid_) exit_ = status_of(raw);
  if (r < 0 && errno == ECHILD) exit_ = ExitStatus{};  // reaped elsewhere
  return exit_;
}

std::optional<ExitStatus> ChildProcess::wait(std::optional<std::chrono::milliseconds> timeout) {
  if (exit_ || pid_ <= 0) return exit_;
  if (!timeout) {
    int raw = 0;
    pid_t r;
    do {
      r = ::waitpid(pid_, &raw, 0);
    } while (r < 0 && errno == EINTR);
    exit_ = r == pid_ ? status_of(raw) : ExitStatus{};
    return exit_;
  }
  const auto deadline = std::chrono::steady_clock::now() + *timeout;
  while (!try_wait()) {
    if (std::chrono::steady_clock::now() >= deadline) return std::nullopt;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return exit_;
}

void ChildProcess::wait_until_ended() const {
  if (pid_ <= 0) return;
  siginfo_t info{};
  while (::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOWAIT) < 0 && errno == EINTR) {
  }
}

ExitStatus ChildProcess::terminate(std::chrono::milliseconds grace) {
  if (pid_ <= 0) return exit_.value_or(ExitStatus{});  // never ours to signal: -1 would reach every process
  if (try_wait()) return *exit_;
  const pid_t target = own_group_ ? -pid_ : pid_;
  ::kill(target, SIGTERM);
  // A stopped child acts on SIGTERM only once continued.
  ::kill(target, SIGCONT);
  if (auto s = wait(grace)) return *s;
  ::kill(target, SIGKILL);
  return *wait();
}

void ChildProcess::release() {
  close_pipes();
  pid_ = -1;
}

void read_output_lines(const ChildProcess& child, const std::function<void(ChildOutput)>& on_output) {
  struct Stream {
    int fd;
    ChildOutput::Kind kind;
    std::string buffer;
  };
  std::vector<Stream> streams;
  if (child.stdout_fd() >= 0) streams.push_back({child.stdout_fd(), ChildOutput::Kind::Stdout, {}});
  if (child.stderr_fd() >= 0) streams.push_back({child.stderr_fd(), ChildOutput::Kind::Stderr, {}});

  // Hands on every complete line of the buffer.
  auto flush_lines = [&](Stream& s) {
    while (true) {
      auto end = s.buffer.find('\n');
      if (end == std::string::npos) end = s.buffer.find('\r');
      if (end == std::string::npos) return;
      on_output({s.kind, s.buffer.substr(0, end + 1)});
      s.buffer.erase(0, end + 1);
    }
  };

  std::vector<pollfd> fds;
  while (true) {
    fds.clear();
    for (const auto& s : streams)
      if (s.fd >= 0) fds.push_back({s.fd, POLLIN, 0});
    if (fds.empty()) return;
    if (::poll(fds.data(), fds.size(), -1) < 0) {
      if (errno == EINTR) continue;
      on_output({ChildOutput::Kind::Error, errno_text(errno)});
      return;
    }
    for (const auto& p : fds) {
      if (p.revents == 0) continue;
      Stream* s = nullptr;
      for (auto& candidate : streams)
        if (candidate.fd == p.fd) s = &candidate;
      char chunk[4096];
      ssize_t n = ::read(s->fd, chunk, sizeof chunk);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) on_output({ChildOutput::Kind::Error, errno_text(errno)});
      if (n <= 0) {
        if (!s->buffer.empty()) on_output({s->kind, std::exchange(s->buffer, {})});
        s->fd = -1;  // the ChildProcess keeps ownership of the descriptor
        continue;
      }
      s->buffer.append(chunk, static_cast<std::size_t>(n));
      flush_lines(*s);
    }
  }
}

}  // namespace vt::platform
