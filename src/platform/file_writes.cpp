#include "platform/file_writes.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/descriptors.h"
#include "platform/loopback_guard.h"

namespace vt::platform {

namespace fs = std::filesystem;

namespace {

// A descriptor closed when it goes out of scope.
class OwnedFd {
 public:
  explicit OwnedFd(int fd = -1) : fd_(fd) {}
  OwnedFd(const OwnedFd&) = delete;
  OwnedFd& operator=(const OwnedFd&) = delete;
  ~OwnedFd() { close_fd(fd_); }
  int get() const { return fd_; }
  void reset(int fd) {
    close_fd(fd_);
    fd_ = fd;
  }
  // Closes now, reporting a failure (a write the disk refused shows up here too).
  Result<void> close() {
    int fd = std::exchange(fd_, -1);
    if (fd >= 0 && ::close(fd) != 0 && errno != EINTR) return fail(errno_text(errno));
    return {};
  }

 private:
  int fd_;
};

}  // namespace

Result<void> replace_file(const fs::path& target, std::string_view bytes, std::optional<unsigned> mode) {
  const std::string name = target.filename().string();
  if (name.empty() || name == "." || name == "..") return fail(errno_text(EISDIR));
  OwnedFd folder(
      ::open((target.parent_path().empty() ? fs::path(".") : target.parent_path()).c_str(),
             O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (folder.get() < 0) return fail(errno_text(errno));

  struct stat existing {};
  if (::fstatat(folder.get(), name.c_str(), &existing, AT_SYMLINK_NOFOLLOW) == 0) {
    if (S_ISDIR(existing.st_mode)) return fail(errno_text(EISDIR));
    if (!mode && S_ISREG(existing.st_mode)) mode = existing.st_mode & 07777;
  }

  // A name of our own beside the target; hidden, and short enough for any file system.
  std::string staged;
  OwnedFd file;
  for (int attempt = 0; attempt < 8 && file.get() < 0; ++attempt) {
    staged = "." + name.substr(0, 200) + "." + random_hex(8) + ".partial";
    file.reset(::openat(folder.get(), staged.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode.value_or(0666)));
    if (file.get() < 0 && errno != EEXIST) return fail(errno_text(errno));
  }
  if (file.get() < 0) return fail(errno_text(EEXIST));

  auto written = [&]() -> Result<void> {
    // The umask narrowed the mode at creation; an explicit mode is exact.
    if (mode && ::fchmod(file.get(), *mode) != 0) return fail(errno_text(errno));
    TRY(write_all(file.get(), bytes));
    if (::fsync(file.get()) != 0) return fail(errno_text(errno));
    TRY(file.close());
    if (::renameat(folder.get(), staged.c_str(), folder.get(), name.c_str()) != 0) return fail(errno_text(errno));
    return {};
  }();
  if (!written) {
    ::unlinkat(folder.get(), staged.c_str(), 0);
    return written;
  }
  ::fsync(folder.get());  // the rename itself, made durable
  return {};
}

Result<bool> create_new_file(const fs::path& path, std::string_view bytes) {
  OwnedFd file(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
  if (file.get() < 0) {
    if (errno == EEXIST) return false;
    return fail(errno_text(errno));
  }
  auto written = [&]() -> Result<void> {
    TRY(write_all(file.get(), bytes));
    return file.close();
  }();
  if (!written) {
    ::unlink(path.c_str());
    return fail(written.error());
  }
  return true;
}

Result<bool> rename_without_replacing(const fs::path& from, const fs::path& to) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
  if (errno == EEXIST) return false;
  return fail(errno_text(errno));
}

}  // namespace vt::platform
