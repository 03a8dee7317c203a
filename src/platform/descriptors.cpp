/*
 * Wraps the blocking read, write and close calls so that callers get a Result with the system's
 * text instead of errno. The two transfer loops carry on after partial transfers and interrupted
 * calls. Closing by path works differently: it finds its descriptors through the links in
 * /proc/self/fd.
 */
#include "platform/descriptors.h"

#include <dirent.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace vt::platform {

std::string errno_text(int error) { return std::strerror(error); }

Result<void> write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail(errno_text(errno));
    }
    // A write may take only a part: of 10 bytes with n = 4, the last 6 go round again.
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return {};
}

Result<std::string> read_all(int fd, std::size_t expected_bytes) {
  std::string out;
  out.reserve(expected_bytes);
  char buffer[1 << 16];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n == 0) return out;
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail(errno_text(errno));
    }
    out.append(buffer, static_cast<std::size_t>(n));
  }
}

void close_fd(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

void close_descriptors_left_on(const std::filesystem::path& path) {
  std::error_code ec;
  const std::string file = std::filesystem::weakly_canonical(std::filesystem::absolute(path, ec), ec).string();
  if (ec || file.empty()) return;
  DIR* fds = ::opendir("/proc/self/fd");
  if (fds == nullptr) return;
  std::vector<int> left;
  while (const dirent* entry = ::readdir(fds)) {
    char* end = nullptr;
    const long fd = std::strtol(entry->d_name, &end, 10);
    if (end == entry->d_name || *end != '\0' || fd == ::dirfd(fds)) continue;
    char target[4096];
    const ssize_t n = ::readlinkat(::dirfd(fds), entry->d_name, target, sizeof target);
    // A target that fills the buffer may have been cut short, so it is not compared.
    if (n <= 0 || static_cast<std::size_t>(n) >= sizeof target) continue;
    const std::string_view open_on(target, static_cast<std::size_t>(n));
    if (open_on == file || open_on == file + " (deleted)" || open_on.starts_with(file + "/"))
      left.push_back(static_cast<int>(fd));
  }
  ::closedir(fds);
  // Closed only after the listing has ended, so the folder does not change while readdir walks it.
  for (int fd : left) ::close(fd);
}

}  // namespace vt::platform
