#include "platform/file_writes.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <string>
#include <vector>

#include "platform/descriptors.h"
#include "platform/held_folder.h"
#include "platform/loopback_guard.h"

namespace vt::platform {

namespace fs = std::filesystem;

namespace {

// A descriptor closed when it goes out of scope.
class OwnedFd {
 public:
  explicit OwnedFd(int fd = -1) : fd_(fd) {}
  OwnedFd(OwnedFd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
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

// One file of a replacement: the new content written and flushed under a
// hidden name of our own beside the target, in a folder held open by the
// caller; removed again unless it was renamed over the target.
class StagedWrite {
 public:
  StagedWrite() = default;
  StagedWrite(StagedWrite&& other) noexcept
      : folder_(std::exchange(other.folder_, -1)), name_(std::move(other.name_)), staged_(std::move(other.staged_)) {
    other.staged_.clear();
  }
  StagedWrite& operator=(StagedWrite&&) = delete;
  ~StagedWrite() {
    if (!staged_.empty() && folder_ >= 0) ::unlinkat(folder_, staged_.c_str(), 0);
  }

  Result<void> stage(int folder, std::string_view name, std::string_view bytes, std::optional<unsigned> mode) {
    TRY(check_entry_name(name));
    folder_ = folder;
    name_ = std::string(name);

    struct stat existing {};
    if (::fstatat(folder_, name_.c_str(), &existing, AT_SYMLINK_NOFOLLOW) == 0) {
      if (S_ISDIR(existing.st_mode)) return fail(errno_text(EISDIR));
      if (!mode && S_ISREG(existing.st_mode)) mode = existing.st_mode & 07777;
    }

    // A name of our own beside the target; hidden, and short enough for any file system.
    OwnedFd file;
    for (int attempt = 0; attempt < 8 && file.get() < 0; ++attempt) {
      std::string candidate = "." + name_.substr(0, 200) + "." + random_hex(8) + ".partial";
      file.reset(::openat(folder_, candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                          mode.value_or(0666)));
      if (file.get() >= 0) staged_ = std::move(candidate);
      else if (errno != EEXIST) return fail(errno_text(errno));
    }
    if (file.get() < 0) return fail(errno_text(EEXIST));
    // The umask narrowed the mode at creation; an explicit mode is exact.
    if (mode && ::fchmod(file.get(), *mode) != 0) return fail(errno_text(errno));
    TRY(write_all(file.get(), bytes));
    if (::fsync(file.get()) != 0) return fail(errno_text(errno));
    return file.close();
  }

  Result<void> rename_over_target() {
    if (::renameat(folder_, staged_.c_str(), folder_, name_.c_str()) != 0) return fail(errno_text(errno));
    staged_.clear();
    ::fsync(folder_);  // the rename itself, made durable (a folder held only as a place cannot be: EBADF)
    return {};
  }

 private:
  int folder_ = -1;  // the caller's
  std::string name_;
  std::string staged_;  // empty once renamed (or never made)
};

}  // namespace

Result<void> replace_files(std::span<const FileReplacement> files) {
  std::vector<OwnedFd> folders;
  folders.reserve(files.size());
  std::vector<StagedWrite> staged(files.size());
  for (std::size_t i = 0; i < files.size(); ++i) {
    const fs::path& target = files[i].target;
    folders.emplace_back(::open((target.parent_path().empty() ? fs::path(".") : target.parent_path()).c_str(),
                                O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folders.back().get() < 0) return fail(errno_text(errno));
    TRY(staged[i].stage(folders.back().get(), target.filename().native(), files[i].bytes, files[i].mode));
  }
  for (StagedWrite& write : staged) TRY(write.rename_over_target());
  return {};
}

Result<void> replace_file(const fs::path& target, std::string_view bytes, std::optional<unsigned> mode) {
  const FileReplacement one{target, bytes, mode};
  return replace_files(std::span(&one, 1));
}

Result<void> replace_file_in(const HeldFolder& folder, std::string_view name, std::string_view bytes,
                             std::optional<unsigned> mode) {
  StagedWrite write;
  TRY(write.stage(folder.fd(), name, bytes, mode));
  return write.rename_over_target();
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
