/*
 * Lists folders, resolves paths and writes files through Linux system calls, turning errno into
 * the text of a failed Result. Writers share Fd, which owns a descriptor, and write_all, which
 * finishes partial writes. Replacing a file stages the bytes under a random hidden name in the
 * same folder, then renames; creating or renaming without replacing leaves the test for an
 * existing entry to the kernel, so no other process can slip in between test and action.
 */
#include "platform/local_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "platform/loopback_guard.h"

namespace vt::platform {

namespace fs = std::filesystem;

namespace {

std::string reason(int error_number) { return std::strerror(error_number); }

// A descriptor closed when it goes out of scope.
class Fd {
 public:
  explicit Fd(int fd = -1) : fd_(fd) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }
  void reset(int fd) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
  }
  // Closes now, reporting a failure (a write the disk refused shows up here too).
  Result<void> close() {
    // The descriptor is given up before the call, so the destructor cannot close it again. Linux
    // releases it even when close reports EINTR, hence no retry.
    int fd = std::exchange(fd_, -1);
    if (fd >= 0 && ::close(fd) != 0 && errno != EINTR) return fail(reason(errno));
    return {};
  }

 private:
  int fd_;
};

Result<void> write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail(reason(errno));
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return {};
}

// A bare "out.csv" has an empty parent, which could not be opened as a folder; "." stands for it.
fs::path folder_of(const fs::path& path) {
  fs::path parent = path.parent_path();
  return parent.empty() ? fs::path(".") : parent;
}

// The last part of `path` when it names an entry (not ".", ".." or nothing).
Result<std::string> entry_name(const fs::path& path) {
  std::string name = path.filename().string();
  if (name.empty() || name == "." || name == "..") return fail(reason(EISDIR));
  return name;
}

FolderEntry::Kind kind_of(mode_t mode) {
  if (S_ISDIR(mode)) return FolderEntry::Kind::Directory;
  if (S_ISREG(mode)) return FolderEntry::Kind::RegularFile;
  return FolderEntry::Kind::Other;
}

}  // namespace

Result<std::vector<FolderEntry>, FolderListError> list_folder(const fs::path& folder, Links links) {
  using Stage = FolderListError::Stage;
  int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return fail(FolderListError{Stage::Open, {}, reason(errno)});
  // From here the stream owns the descriptor and closedir closes both. Only when fdopendir fails
  // must it be closed by hand, with errno saved first because close may change it.
  std::unique_ptr<DIR, int (*)(DIR*)> dir(::fdopendir(fd), &::closedir);
  if (!dir) {
    const int e = errno;
    ::close(fd);
    return fail(FolderListError{Stage::Open, {}, reason(e)});
  }
  std::vector<FolderEntry> entries;
  while (true) {
    // readdir returns null both at the end and on failure; only a failure sets errno, so zeroing
    // it before each call tells the two apart.
    errno = 0;
    const dirent* d = ::readdir(dir.get());
    if (d == nullptr) {
      if (errno != 0) return fail(FolderListError{Stage::Entry, {}, reason(errno)});
      return entries;
    }
    std::string_view name = d->d_name;
    if (name == "." || name == "..") continue;
    struct stat st {};
    // Looks at the entry itself first, so that a link to nothing still has metadata and does not
    // end the listing.
    if (::fstatat(::dirfd(dir.get()), d->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0)
      return fail(FolderListError{Stage::Metadata, std::string(name), reason(errno)});
    if (links == Links::Followed && S_ISLNK(st.st_mode)) {
      struct stat target {};
      if (::fstatat(::dirfd(dir.get()), d->d_name, &target, 0) == 0) st = target;  // else a link to nothing: Other
    }
    FolderEntry entry{std::string(name), kind_of(st.st_mode), 0};
    if (entry.kind == FolderEntry::Kind::RegularFile) entry.size = static_cast<std::uint64_t>(st.st_size);
    entries.push_back(std::move(entry));
  }
}

Result<void> make_folders(const fs::path& folder) {
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (ec) return fail(ec.message());
  // create_directories reports an existing file of that name as success.
  if (!fs::is_directory(folder, ec)) return fail(reason(ENOTDIR));
  return {};
}

Result<fs::path> current_folder() {
  std::error_code ec;
  fs::path here = fs::current_path(ec);
  if (ec) return fail(ec.message());
  return here;
}

Result<void> examine(const fs::path& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return fail(reason(errno));
  return {};
}

Result<fs::path> resolve_path(const fs::path& path) {
  std::unique_ptr<char, void (*)(void*)> real(::realpath(path.c_str(), nullptr), &std::free);
  if (!real) return fail(reason(errno));
  return fs::path(real.get());
}

// Only the folder has to exist: the last name is joined on unresolved, so it may be a file yet to
// be created.
Result<fs::path> resolve_folder_part(const fs::path& path) {
  std::string name = TRY(entry_name(path));
  return TRY(resolve_path(folder_of(path))) / name;
}

Result<void> replace_file(const fs::path& target, std::string_view bytes, std::optional<unsigned> mode) {
  const std::string name = TRY(entry_name(target));
  // The later steps work relative to this descriptor, so staging and rename stay in one folder
  // even if the path comes to lead elsewhere.
  Fd folder(::open(folder_of(target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (folder.get() < 0) return fail(reason(errno));

  struct stat existing {};
  // A link at the target is seen as a link: it lends no mode, and the rename replaces the link
  // rather than the file it points to.
  if (::fstatat(folder.get(), name.c_str(), &existing, AT_SYMLINK_NOFOLLOW) == 0) {
    if (S_ISDIR(existing.st_mode)) return fail(reason(EISDIR));
    if (!mode && S_ISREG(existing.st_mode)) mode = existing.st_mode & 07777;
  }

  // A name of our own beside the target; hidden, and short enough for any file system.
  std::string staged;
  Fd file;
  for (int attempt = 0; attempt < 8 && file.get() < 0; ++attempt) {
    // At most 1 + 200 + 1 + 16 + 8 = 226 bytes, as 8 random bytes make 16 hex digits; common Linux
    // file systems allow 255.
    staged = "." + name.substr(0, 200) + "." + random_hex(8) + ".partial";
    // The loop runs only while no descriptor is held, so reset closes nothing and errno below is
    // still openat's. A name already taken leads to another attempt.
    file.reset(::openat(folder.get(), staged.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode.value_or(0666)));
    if (file.get() < 0 && errno != EEXIST) return fail(reason(errno));
  }
  if (file.get() < 0) return fail(reason(EEXIST));

  auto written = [&]() -> Result<void> {
    // The umask narrowed the mode at creation; an explicit mode is exact.
    if (mode && ::fchmod(file.get(), *mode) != 0) return fail(reason(errno));
    TRY(write_all(file.get(), bytes));
    // Must come before the rename: otherwise a crash could leave the target's name on a file whose
    // bytes never reached the disk.
    if (::fsync(file.get()) != 0) return fail(reason(errno));
    TRY(file.close());
    if (::renameat(folder.get(), staged.c_str(), folder.get(), name.c_str()) != 0) return fail(reason(errno));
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
  // O_EXCL refuses any existing entry, even a link to nothing. The clean-up below therefore
  // removes only a file created here.
  Fd file(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
  if (file.get() < 0) {
    if (errno == EEXIST) return false;
    return fail(reason(errno));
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
  // There is no fallback: a file system without support for this flag gives an error, not a plain
  // rename that could overwrite.
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
  if (errno == EEXIST) return false;
  return fail(reason(errno));
}

}  // namespace vt::platform
