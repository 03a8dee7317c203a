#include "platform/held_folder.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <string>
#include <vector>

#include "platform/descriptors.h"
#include "platform/path_text.h"

namespace vt::platform {

namespace fs = std::filesystem;

namespace {

// The folder `name` below `parent`, never through a link: opened for reading
// when it may be read, else only as a place (O_PATH), which is enough to
// create, rename and remove entries in it.
Result<int> open_child_folder(int parent, const char* name) {
  int fd = ::openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd >= 0) return fd;
  if (errno != EACCES) return fail(errno_text(errno));
  // A folder that may be passed but not listed. With O_PATH a link would
  // itself be opened, so the kind is checked on the descriptor.
  fd = ::openat(parent, name, O_PATH | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return fail(errno_text(errno));
  struct stat st {};
  int error = ::fstat(fd, &st) != 0 ? errno : S_ISLNK(st.st_mode) ? ELOOP : S_ISDIR(st.st_mode) ? 0 : ENOTDIR;
  if (error != 0) {
    ::close(fd);
    return fail(errno_text(error));
  }
  return fd;
}

// Whether the entry is a folder itself (not a link to one).
bool is_folder_entry(int parent, const char* name) {
  struct stat st {};
  return ::fstatat(parent, name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode);
}

// Removes everything inside the folder open at `folder` (which it closes),
// entering each folder below without following links.
Result<void> empty_folder(int folder) {
  std::unique_ptr<DIR, int (*)(DIR*)> dir(::fdopendir(folder), &::closedir);
  if (!dir) {
    const int error = errno;
    ::close(folder);
    return fail(errno_text(error));
  }
  // The names first: the listing is not changed while it is read.
  std::vector<std::string> names;
  for (;;) {
    errno = 0;
    const dirent* entry = ::readdir(dir.get());
    if (entry == nullptr) {
      if (errno != 0) return fail(errno_text(errno));
      break;
    }
    const std::string_view name = entry->d_name;
    if (name != "." && name != "..") names.emplace_back(name);
  }
  const int fd = ::dirfd(dir.get());
  for (const std::string& name : names) {
    if (::unlinkat(fd, name.c_str(), 0) == 0 || errno == ENOENT) continue;
    if (const int error = errno; !is_folder_entry(fd, name.c_str())) return fail(errno_text(error));
    const int child = TRY(open_child_folder(fd, name.c_str()));
    TRY(empty_folder(child));
    if (::unlinkat(fd, name.c_str(), AT_REMOVEDIR) != 0 && errno != ENOENT) return fail(errno_text(errno));
  }
  return {};
}

}  // namespace

Result<void> check_entry_name(std::string_view name) {
  TRY(check_path_text(name));
  if (name.empty() || name == "." || name == "..") return fail(errno_text(EISDIR));  // a folder, not an entry of it
  if (name.find('/') != std::string_view::npos) return fail(errno_text(EINVAL));
  return {};
}

Result<HeldFolder> HeldFolder::open(const fs::path& path) {
  TRY(check_path_text(path.native()));
  const fs::path normal = path.lexically_normal();
  if (!normal.is_absolute()) return fail(errno_text(EINVAL));
  HeldFolder folder(::open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (folder.fd_ < 0) return fail(errno_text(errno));
  for (const fs::path& part : normal.relative_path()) {
    if (part.empty() || part == ".") continue;  // a trailing separator
    folder = HeldFolder(TRY(open_child_folder(folder.fd_, part.c_str())));
  }
  return folder;
}

HeldFolder& HeldFolder::operator=(HeldFolder&& other) noexcept {
  if (this != &other) {
    close_fd(fd_);
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

HeldFolder::~HeldFolder() { close_fd(fd_); }

Result<void> HeldFolder::remove(std::string_view name, bool recursive) const {
  TRY(check_entry_name(name));
  const std::string entry(name);
  if (::unlinkat(fd_, entry.c_str(), 0) == 0) return {};
  // unlink refuses a folder (EISDIR, or EPERM on some file systems).
  if (const int error = errno; !is_folder_entry(fd_, entry.c_str())) return fail(errno_text(error));
  if (recursive) TRY(empty_folder(TRY(open_child_folder(fd_, entry.c_str()))));
  if (::unlinkat(fd_, entry.c_str(), AT_REMOVEDIR) != 0) return fail(errno_text(errno));
  return {};
}

Result<bool> HeldFolder::rename_without_replacing(std::string_view name, const HeldFolder& to,
                                                  std::string_view to_name) const {
  TRY(check_entry_name(name));
  TRY(check_entry_name(to_name));
  const std::string from(name), target(to_name);
  if (::renameat2(fd_, from.c_str(), to.fd_, target.c_str(), RENAME_NOREPLACE) == 0) return true;
  if (errno == EEXIST) return false;
  return fail(errno_text(errno));
}

}  // namespace vt::platform
