#include "platform/pseudo_terminal.h"

#include <fcntl.h>
#include <linux/close_range.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "platform/child_process.h"
#include "platform/descriptors.h"
#include "platform/exec_image.h"

namespace vt::platform {

namespace {

using Stage = PseudoTerminal::StartError::Stage;

// Makes sure `fd` is not one of the standard descriptors, which the child
// replaces with the terminal.
int above_standard(int fd) {
  if (fd < 0 || fd > STDERR_FILENO) return fd;
  int moved = ::fcntl(fd, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
  ::close(fd);
  return moved;
}

// Reaps the child if it has ended; true once it is gone.
bool reap_now(pid_t pid) {
  pid_t r;
  do {
    r = ::waitpid(pid, nullptr, WNOHANG);
  } while (r < 0 && errno == EINTR);
  return r == pid || (r < 0 && errno == ECHILD);
}

}  // namespace

std::filesystem::path user_shell() {
  if (const char* shell = std::getenv("SHELL"); shell != nullptr && shell[0] == '/' && is_executable_file(shell))
    return shell;
  if (const passwd* pw = ::getpwuid(::getuid());
      pw != nullptr && pw->pw_shell != nullptr && pw->pw_shell[0] == '/' && is_executable_file(pw->pw_shell))
    return pw->pw_shell;
  if (is_executable_file("/bin/bash")) return "/bin/bash";
  return "/bin/sh";
}

Result<std::unique_ptr<PseudoTerminal>, PseudoTerminal::StartError> PseudoTerminal::start(
    const TerminalCommand& command, TerminalSize size) {
  auto failure = [](Stage stage, int error_number) { return fail(StartError{stage, errno_text(error_number)}); };
  if (command.argv.empty()) return failure(Stage::Spawn, ENOENT);

  int master = -1, terminal = -1, wake = -1, report[2] = {-1, -1};
  auto close_all = [&] {
    for (int* fd : {&master, &terminal, &wake, &report[0], &report[1]}) close_fd(*fd);
  };

  // The pair: our side (non-blocking, so that a read or write can be woken)
  // and the terminal side, with its size and UTF-8 aware line editing.
  master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  char terminal_name[128];
  if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0 ||
      ::ptsname_r(master, terminal_name, sizeof terminal_name) != 0 ||
      ::fcntl(master, F_SETFL, ::fcntl(master, F_GETFL) | O_NONBLOCK) != 0) {
    const int e = errno;
    close_all();
    return failure(Stage::Open, e);
  }
  terminal = above_standard(::open(terminal_name, O_RDWR | O_NOCTTY | O_CLOEXEC));
  winsize ws{};
  ws.ws_col = size.cols;
  ws.ws_row = size.rows;
  termios modes{};
  if (terminal < 0 || ::ioctl(terminal, TIOCSWINSZ, &ws) != 0 || ::tcgetattr(terminal, &modes) != 0) {
    const int e = errno;
    close_all();
    return failure(Stage::Open, e);
  }
  modes.c_iflag |= IUTF8;
  ::tcsetattr(terminal, TCSANOW, &modes);
  wake = above_standard(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
  if (wake < 0 || ::pipe2(report, O_CLOEXEC) != 0) {
    const int e = errno;
    close_all();
    return failure(Stage::Open, e);
  }
  report[1] = above_standard(report[1]);

  const ExecImage image(command.argv[0], command.argv, command.environment);
  const std::string cwd = command.working_directory.string();

  const pid_t pid = ::fork();
  if (pid < 0) {
    const int e = errno;
    close_all();
    return failure(Stage::Spawn, e);
  }
  if (pid == 0) {
    auto die = [&](int e) { report_exec_failure(report[1], e); };
    // A session of its own, led by the program, with the terminal as its
    // controlling terminal and standard streams.
    if (::setsid() < 0 || ::ioctl(terminal, TIOCSCTTY, 0) != 0) die(errno);
    for (int stream : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO})
      if (::dup2(terminal, stream) < 0) die(errno);
    // Nothing of ours but the terminal reaches the program.
    ::close_range(STDERR_FILENO + 1, ~0U, CLOSE_RANGE_CLOEXEC);
    reset_signals();
    if (!cwd.empty()) (void)!::chdir(cwd.c_str());  // a missing folder: start where we are
    image.exec(report[1]);
  }

  close_fd(terminal);
  close_fd(report[1]);
  const int child_error = read_exec_report(std::exchange(report[0], -1));
  if (child_error != 0) {
    while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
    close_all();
    return failure(Stage::Spawn, child_error);
  }
  return std::unique_ptr<PseudoTerminal>(new PseudoTerminal(master, wake, pid));
}

PseudoTerminal::~PseudoTerminal() {
  end();
  ::close(master_);
  ::close(wake_);
}

Result<bool> PseudoTerminal::poll_for(short events, int timeout_ms, bool* interrupted) {
  pollfd fds[2] = {{master_, events, 0}, {wake_, POLLIN, 0}};
  while (true) {
    const int ready = ::poll(fds, 2, timeout_ms);
    if (ready < 0) {
      if (errno == EINTR) continue;
      return fail(errno_text(errno));
    }
    *interrupted = fds[1].revents != 0;
    return ready > 0;
  }
}

Result<bool> PseudoTerminal::wait_for(short events) {
  bool interrupted = false;
  TRY(poll_for(events, -1, &interrupted));
  return !interrupted;
}

Result<bool> PseudoTerminal::readable_within(std::chrono::milliseconds patience) {
  bool interrupted = false;
  return TRY(poll_for(POLLIN, static_cast<int>(patience.count()), &interrupted));
}

Result<std::size_t> PseudoTerminal::read(std::span<char> buffer) {
  while (true) {
    // Once interrupted, what is waiting already is still read; then no more.
    const bool interrupted = !TRY(wait_for(POLLIN));
    ssize_t n = ::read(master_, buffer.data(), buffer.size());
    if (n >= 0) return static_cast<std::size_t>(n);
    if (interrupted && errno != EINTR) return std::size_t{0};
    if (errno == EINTR || errno == EAGAIN) continue;
    // EIO: the terminal side is closed by everyone; what was printed before
    // has been read already.
    if (errno == EIO) return std::size_t{0};
    return fail(errno_text(errno));
  }
}

Result<void> PseudoTerminal::write_all(std::string_view bytes) {
  constexpr const char* kClosed = "the terminal has been closed";
  if (interrupted_) return fail(kClosed);
  while (!bytes.empty()) {
    ssize_t n = ::write(master_, bytes.data(), bytes.size());
    if (n > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno != EAGAIN) return fail(errno_text(errno));
    // The program has not read its input yet: wait for room.
    if (!TRY(wait_for(POLLOUT))) return fail(kClosed);
  }
  return {};
}

Result<void> PseudoTerminal::resize(TerminalSize size) {
  winsize ws{};
  ws.ws_col = size.cols;
  ws.ws_row = size.rows;
  if (::ioctl(master_, TIOCSWINSZ, &ws) != 0) return fail(errno_text(errno));
  return {};
}

void PseudoTerminal::interrupt() {
  interrupted_ = true;
  const std::uint64_t one = 1;
  (void)!::write(wake_, &one, sizeof one);
}

bool PseudoTerminal::reap_if_ended(std::chrono::milliseconds patience) {
  const auto deadline = std::chrono::steady_clock::now() + patience;
  while (true) {
    {
      std::lock_guard lock(reap_mutex_);
      if (!reaped_) reaped_ = reap_now(pid_);
      if (reaped_) return true;
    }
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

void PseudoTerminal::end(std::chrono::milliseconds grace) {
  // Held throughout, so that the program is never signalled after it was
  // reaped (its process id could belong to another process by then).
  std::lock_guard lock(reap_mutex_);
  if (reaped_) return;
  // The program leads its own session and process group.
  ::kill(-pid_, SIGHUP);
  ::kill(-pid_, SIGCONT);
  const auto deadline = std::chrono::steady_clock::now() + grace;
  while (!reap_now(pid_)) {
    if (std::chrono::steady_clock::now() >= deadline) {
      ::kill(-pid_, SIGKILL);
      while (::waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {
      }
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  reaped_ = true;
}

}  // namespace vt::platform
