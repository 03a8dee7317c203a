/*
 * Asks the file system about entries through POSIX calls and std::filesystem, turning failures
 * into the system's text, or into false for the existence check. Listing works relative to one
 * open folder descriptor, and resolving a folder part builds on the full path resolution. Nothing
 * is kept between calls, so an answer can be out of date as soon as it is returned.
 */
#include "platform/file_queries.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <memory>
#include <string_view>

#include "platform/descriptors.h"
#include "platform/path_text.h"

namespace vt::platform {

namespace fs = std::filesystem;

namespace {

FolderEntry::Kind kind_of(mode_t mode) {
  if (S_ISDIR(mode)) return FolderEntry::Kind::Directory;
  if (S_ISREG(mode)) return FolderEntry::Kind::RegularFile;
  return FolderEntry::Kind::Other;
}

}  // namespace

bool entry_exists(const fs::path& path) {
  if (!check_path_text(path.native())) return false;  // it would ask about another entry
  struct stat st {};
  // A link to nothing and an entry behind an unsearchable folder both give false, as stat fails
  // for them.
  return ::stat(path.c_str(), &st) == 0;
}

Result<fs::path> current_directory() {
  std::error_code ec;
  auto dir = fs::current_path(ec);
  if (ec) return fail(ec.message());
  return dir;
}

Result<std::vector<FolderEntry>, FolderListError> list_folder(const fs::path& folder, Links links) {
  using Stage = FolderListError::Stage;
  if (auto checked = check_path_text(folder.native()); !checked) return fail(FolderListError{Stage::Open, {}, checked.error()});
  int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return fail(FolderListError{Stage::Open, {}, errno_text(errno)});
  // On success the DIR owns fd and closedir closes it; on failure fd is still ours to close.
  std::unique_ptr<DIR, int (*)(DIR*)> dir(::fdopendir(fd), &::closedir);
  if (!dir) {
    // Saved first, because close may overwrite errno.
    const int e = errno;
    ::close(fd);
    return fail(FolderListError{Stage::Open, {}, errno_text(e)});
  }
  std::vector<FolderEntry> entries;
  while (true) {
    // readdir returns null both at the end and on an error; only errno tells them apart, so it
    // must be zero beforehand.
    errno = 0;
    const dirent* d = ::readdir(dir.get());
    if (d == nullptr) {
      if (errno != 0) return fail(FolderListError{Stage::Entry, {}, errno_text(errno)});
      return entries;
    }
    std::string_view name = d->d_name;
    if (name == "." || name == "..") continue;
    struct stat st {};
    // Looked up relative to the open folder, so renaming that folder meanwhile does not redirect
    // it. An entry deleted since readdir ends the listing with a Metadata error.
    if (::fstatat(::dirfd(dir.get()), d->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0)
      return fail(FolderListError{Stage::Metadata, std::string(name), errno_text(errno)});
    if (links == Links::Followed && S_ISLNK(st.st_mode)) {
      struct stat target {};
      if (::fstatat(::dirfd(dir.get()), d->d_name, &target, 0) == 0) st = target;  // else a link to nothing: Other
    }
    FolderEntry entry{std::string(name), kind_of(st.st_mode), 0};
    if (entry.kind == FolderEntry::Kind::RegularFile) entry.size = static_cast<std::uint64_t>(st.st_size);
    entries.push_back(std::move(entry));
  }
}

Result<void> create_folders(const fs::path& folder) {
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (ec) return fail(ec.message());
  // An existing file of that name is no folder, whatever create_directories says.
  if (!fs::is_directory(folder, ec)) return fail(errno_text(ENOTDIR));
  return {};
}

Result<fs::path> resolve_path(const fs::path& path) {
  std::unique_ptr<char, void (*)(void*)> real(::realpath(path.c_str(), nullptr), &std::free);
  if (!real) return fail(errno_text(errno));
  return fs::path(real.get());
}

// With /srv/link pointing to /data, /srv/link/grid.db becomes /data/grid.db, even if grid.db is
// itself a link or does not exist.
Result<fs::path> resolve_folder_part(const fs::path& path) {
  const std::string name = path.filename().string();
  // A trailing slash leaves an empty file name, so /data/ is refused here, as is / alone.
  if (name.empty() || name == "." || name == "..") return fail(errno_text(EISDIR));
  const fs::path folder = path.parent_path().empty() ? fs::path(".") : path.parent_path();
  return TRY(resolve_path(folder)) / name;
}

}  // namespace vt::platform
