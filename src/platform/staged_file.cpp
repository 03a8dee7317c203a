// Staged replacement of a file: a uniquely named sibling, renamed over the
// target at the end (rename is atomic within one folder), and the cleaning of
// what killed creations left.
#include "platform/staged_file.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <random>
#include <string_view>
#include <system_error>
#include <utility>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>

#include "platform/folder_of.h"
#include "platform/path_text.h"

namespace vt::platform {

namespace fs = std::filesystem;

namespace {

void sync_folder(const fs::path& folder) {
  int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

// What the engine may keep beside a database file and play back into it.
constexpr std::array<std::string_view, 3> kCompanionSuffixes = {"-journal", "-wal", "-shm"};
// The old target's companions, parked beside the staged file during the rename.
constexpr std::string_view kParked = "-replaced";
constexpr std::string_view kStagedEnd = ".partial";
constexpr std::string_view kScratch = "-scratch";
constexpr std::size_t kRandomDigits = 16;

// ".NAME.<16 hex digits>.partial", perhaps with an extension such as ".db",
// alone or followed by a companion suffix,
// parked or not: the files a creation at a target called NAME makes.
bool is_staged_file_name(std::string_view name, std::string_view target_name) {
  if (name.size() < 2 + target_name.size() || name[0] != '.' || name.substr(1, target_name.size()) != target_name ||
      name[1 + target_name.size()] != '.') {
    return false;
  }
  name.remove_prefix(2 + target_name.size());
  if (name.size() < kRandomDigits + kStagedEnd.size()) return false;
  const std::string_view digits = name.substr(0, kRandomDigits);
  if (!std::all_of(digits.begin(), digits.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); }))
    return false;
  name.remove_prefix(kRandomDigits);
  if (!name.starts_with(kStagedEnd)) return false;
  name.remove_prefix(kStagedEnd.size());
  // The extension a writer asked for (".db", ".nc", ".xlsx").
  if (name.starts_with('.')) {
    std::size_t end = 1;
    while (end < name.size() && end <= 8 && std::isalnum(static_cast<unsigned char>(name[end]))) ++end;
    name.remove_prefix(end);
  }
  if (name.empty()) return true;
  if (name.starts_with(kParked)) name.remove_prefix(kParked.size());
  return std::find(kCompanionSuffixes.begin(), kCompanionSuffixes.end(), name) != kCompanionSuffixes.end();
}

// Removes the regular files of `folder` that creations at the target left.
// Called only while no creation in the folder runs.
void remove_staged_files(const fs::path& folder, std::string_view target_name) {
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    std::error_code type_ec;
    const fs::file_type type = it->symlink_status(type_ec).type();
    if (type == fs::file_type::directory && name.ends_with(kScratch) &&
        is_staged_file_name(std::string_view(name).substr(0, name.size() - kScratch.size()), target_name)) {
      fs::remove_all(it->path(), type_ec);
      continue;
    }
    if (!is_staged_file_name(name, target_name)) continue;
    if (type != fs::file_type::regular) continue;
    fs::remove(it->path(), type_ec);
  }
}

// Opens the folder and holds it with a shared lock for as long as a creation
// runs; first, when no creation there holds it, removes what killed ones
// left. Returns the descriptor, or -1 when the folder cannot be opened or
// locked (its own creation then reports the folder's trouble, and nothing is
// cleaned).
int hold_folder(const fs::path& folder, std::string_view target_name) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return -1;
  if (::flock(fd, LOCK_EX | LOCK_NB) == 0) remove_staged_files(folder, target_name);
  // Shared from here on (a conversion when the exclusive lock was taken).
  int locked;
  while ((locked = ::flock(fd, LOCK_SH)) != 0 && errno == EINTR) {
  }
  if (locked != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

}  // namespace

// ---- CreatedFolders ----

Result<CreatedFolders> CreatedFolders::create(const fs::path& folder) {
  CreatedFolders made;
  if (folder.empty()) return made;
  // The missing folders, innermost first, then made outermost first.
  std::vector<fs::path> missing;
  std::error_code ec;
  for (fs::path p = folder; !p.empty(); p = p.parent_path()) {
    if (fs::exists(fs::symlink_status(p, ec)) || fs::is_directory(p, ec)) break;
    missing.push_back(p);
    if (p == p.parent_path()) break;
  }
  for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
    if (::mkdir(it->c_str(), 0777) == 0) {
      made.created_.push_back(*it);
    } else if (errno != EEXIST) {  // EEXIST: made meanwhile by someone else
      return fail(system_reason(errno));
    }
  }
  if (!fs::is_directory(folder, ec)) return fail(system_reason(ENOTDIR));
  return made;
}

CreatedFolders::~CreatedFolders() {
  for (auto it = created_.rbegin(); it != created_.rend(); ++it) {
    if (::rmdir(it->c_str()) != 0) break;  // no longer empty: someone else uses it
  }
}

// ---- StagedFile ----

Result<StagedFile> StagedFile::create_beside(const fs::path& target, std::string_view suffix) {
  TRY(check_path_text(target.native()));
  const fs::path folder = folder_of(target);
  const std::string name = target.filename().string();
  const int folder_lock = hold_folder(folder, name);
  std::random_device seed;
  std::mt19937_64 random(seed());
  for (int attempt = 0; attempt < 16; ++attempt) {
    fs::path candidate = folder / fmt::format(".{}.{:016x}{}{}", name, random(), kStagedEnd, suffix);
    // Mode as the engine would give a new database; the umask applies.
    int fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd >= 0) {
      ::close(fd);
      return StagedFile(std::move(candidate), target, folder_lock);
    }
    if (errno != EEXIST) {
      const int error = errno;
      if (folder_lock >= 0) ::close(folder_lock);
      return fail(system_reason(error));
    }
  }
  if (folder_lock >= 0) ::close(folder_lock);
  return fail(system_reason(EEXIST));
}

StagedFile::StagedFile(StagedFile&& other) noexcept
    : path_(std::move(other.path_)),
      target_(std::move(other.target_)),
      folder_lock_(std::exchange(other.folder_lock_, -1)),
      done_(std::exchange(other.done_, true)),
      scratch_made_(std::exchange(other.scratch_made_, false)) {}

StagedFile::~StagedFile() {
  if (!done_) {
    std::error_code ec;
    fs::remove(path_, ec);
    // A rollback journal the engine may have left after a failure.
    fs::remove(fs::path(path_.string() + "-journal"), ec);
  }
  remove_scratch_folder();
  if (folder_lock_ >= 0) ::close(folder_lock_);
}

Result<fs::path> StagedFile::scratch_folder() {
  fs::path folder = path_.string() + std::string(kScratch);
  if (!scratch_made_) {
    if (::mkdir(folder.c_str(), 0700) != 0) return fail(system_reason(errno));
    scratch_made_ = true;
  }
  return folder;
}

void StagedFile::remove_scratch_folder() {
  if (!std::exchange(scratch_made_, false)) return;
  std::error_code ec;
  fs::remove_all(path_.string() + std::string(kScratch), ec);
}

void StagedFile::start_write_back() const {
  const int fd = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return;
  ::sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE);
  ::close(fd);
}

Result<void> StagedFile::replace_target() {
  struct Parked {
    fs::path companion, aside;
  };
  std::vector<Parked> parked;
  auto put_back = [&] {
    for (const Parked& p : parked) ::rename(p.aside.c_str(), p.companion.c_str());
  };
  for (std::string_view suffix : kCompanionSuffixes) {
    Parked p{target_.string() + std::string(suffix), path_.string() + std::string(kParked) + std::string(suffix)};
    if (::rename(p.companion.c_str(), p.aside.c_str()) == 0) {
      parked.push_back(std::move(p));
    } else if (errno != ENOENT) {
      // One that stays would be played back into the new file.
      const int error = errno;
      put_back();
      return fail(system_reason(error));
    }
  }
  // The new file keeps the permissions of the one it replaces: a file the
  // user made private stays private.
  struct stat replaced{};
  if (::stat(target_.c_str(), &replaced) == 0 && S_ISREG(replaced.st_mode))
    ::chmod(path_.c_str(), replaced.st_mode & 07777);
  if (::rename(path_.c_str(), target_.c_str()) != 0) {
    const int error = errno;
    put_back();
    return fail(system_reason(error));
  }
  done_ = true;
  remove_scratch_folder();
  for (const Parked& p : parked) ::unlink(p.aside.c_str());
  sync_folder(folder_of(target_));
  return {};
}

}  // namespace vt::platform
