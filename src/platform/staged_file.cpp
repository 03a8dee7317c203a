// Staged replacement of a file: a uniquely named sibling, renamed over the
// target at the end (rename is atomic within one folder).
#include "platform/staged_file.h"

#include <cerrno>
#include <random>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>

namespace vt::platform {

namespace fs = std::filesystem;

namespace {

std::string reason(int error_number) { return std::error_code(error_number, std::system_category()).message(); }

// The folder that holds `p` ("." for a bare file name).
fs::path folder_of(const fs::path& p) {
  fs::path parent = p.parent_path();
  return parent.empty() ? fs::path(".") : parent;
}

void sync_folder(const fs::path& folder) {
  int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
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
      return fail(reason(errno));
    }
  }
  if (!fs::is_directory(folder, ec)) return fail(reason(ENOTDIR));
  return made;
}

CreatedFolders::~CreatedFolders() {
  for (auto it = created_.rbegin(); it != created_.rend(); ++it) {
    if (::rmdir(it->c_str()) != 0) break;  // no longer empty: someone else uses it
  }
}

// ---- StagedFile ----

Result<StagedFile> StagedFile::create_beside(const fs::path& target, std::string_view suffix) {
  std::random_device seed;
  std::mt19937_64 random(seed());
  std::string name = target.filename().string();
  for (int attempt = 0; attempt < 16; ++attempt) {
    fs::path candidate = folder_of(target) / fmt::format(".{}.{:016x}.partial{}", name, random(), suffix);
    // Mode as the engine would give a new database; the umask applies.
    int fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd >= 0) {
      ::close(fd);
      return StagedFile(std::move(candidate), target);
    }
    if (errno != EEXIST) return fail(reason(errno));
  }
  return fail(reason(EEXIST));
}

StagedFile::StagedFile(StagedFile&& other) noexcept
    : path_(std::move(other.path_)), target_(std::move(other.target_)), done_(other.done_) {
  other.done_ = true;
}

StagedFile::~StagedFile() {
  if (done_) return;
  std::error_code ec;
  fs::remove(path_, ec);
  // A rollback journal the engine may have left after a failure.
  fs::remove(fs::path(path_.string() + "-journal"), ec);
}

Result<void> StagedFile::replace_target() {
  // A rollback journal that a crashed writer left beside the old file would be
  // taken for the new file's own and played back into it: park it first, and
  // put it back if the old file stays.
  const fs::path journal = target_.string() + "-journal";
  const fs::path parked = path_.string() + "-replaced-journal";
  const bool journal_parked = ::rename(journal.c_str(), parked.c_str()) == 0;
  if (::rename(path_.c_str(), target_.c_str()) != 0) {
    int error = errno;
    if (journal_parked) ::rename(parked.c_str(), journal.c_str());
    return fail(reason(error));
  }
  done_ = true;
  if (journal_parked) ::unlink(parked.c_str());
  sync_folder(folder_of(target_));
  return {};
}

}  // namespace vt::platform
