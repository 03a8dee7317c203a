// File-system steps of the model file transfers.
#include "platform/transfer_files.h"

#include <algorithm>
#include <cerrno>
#include <random>
#include <system_error>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>

#include "platform/folder_of.h"

namespace vt::platform {

namespace fs = std::filesystem;

namespace {

// Inspects the paths of model file transfers and writes their results. Output goes through a
// writer that gathers small pieces and keeps its first error, or into a folder built under a
// unique dotted name beside the target and then renamed into place. The writer reports a failed
// write only in finish(), so that call must not be skipped. A staged folder is deleted on
// destruction unless replace_target() succeeded.
fs::path unique_sibling(const fs::path& target, std::string_view what) {
  std::random_device seed;
  std::mt19937_64 random(seed());
  return folder_of(target) / fmt::format(".{}.{:016x}.{}", target.filename().string(), random(), what);
}

}  // namespace

EntryKind entry_kind(const fs::path& path) {
  struct stat st{};
  // Every lstat failure gives None, not just a missing entry.
  if (::lstat(path.c_str(), &st) != 0) return EntryKind::None;
  if (S_ISREG(st.st_mode)) return EntryKind::File;
  if (S_ISDIR(st.st_mode)) return EntryKind::Folder;
  return EntryKind::Other;
}

fs::path resolved_input(const fs::path& path) {
  std::error_code ec;
  fs::path real = fs::canonical(path, ec);
  return ec ? path : real;
}

EntryKind input_kind(const fs::path& path) { return entry_kind(resolved_input(path)); }

bool is_dangling_link(const fs::path& path) {
  struct stat st{};
  // ENOENT is required, so a loop of links or a folder that may not be searched does not count as
  // dangling.
  return ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode) && ::stat(path.c_str(), &st) != 0 && errno == ENOENT;
}

Result<std::vector<std::string>> folder_entries(const fs::path& folder) {
  std::error_code ec;
  std::vector<std::string> names;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
    names.push_back(it->path().filename().string());
  // Covers a failed open and a failed step alike: either ends the loop with the error set, and no
  // partial list is returned.
  if (ec) return fail(ec.message());
  std::sort(names.begin(), names.end());
  return names;
}

Result<std::string> file_head(const fs::path& path, std::size_t count) {
  // O_NOFOLLOW refuses a final link, so a linked input has to go through resolved_input first.
  // O_NONBLOCK keeps a FIFO from blocking the open.
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW);
  if (fd < 0) return fail(system_reason(errno));
  struct stat st{};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return fail("not a regular file");
  }
  std::string bytes(count, '\0');
  std::size_t got = 0;
  // One read may give fewer bytes than asked for, so it repeats until the count is reached or
  // nothing more comes.
  while (got < count) {
    ssize_t n = ::read(fd, bytes.data() + got, count - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += static_cast<std::size_t>(n);
  }
  ::close(fd);
  // A 3-byte file asked for 8 bytes gives a string of 3.
  bytes.resize(got);
  return bytes;
}

Result<std::uint64_t> file_size(const fs::path& path) {
  struct stat st{};
  if (::stat(path.c_str(), &st) != 0) return fail(system_reason(errno));
  if (!S_ISREG(st.st_mode)) return fail("not a regular file");
  return static_cast<std::uint64_t>(st.st_size);
}

bool same_file(const fs::path& a, const fs::path& b) {
  std::error_code ec;
  // A missing path sets the error code and so counts as not the same.
  return fs::equivalent(a, b, ec) && !ec;
}

Result<void> write_new_file(const fs::path& path, std::string_view bytes) {
  NewFileWriter file = TRY(NewFileWriter::create(path));
  // Nothing to test here: finish() returns the first error.
  file.append(bytes);
  return file.finish();
}

Result<NewFileWriter> NewFileWriter::create(const fs::path& path) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0) return fail(system_reason(errno));
  return NewFileWriter(fd);
}

NewFileWriter::NewFileWriter(NewFileWriter&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), buffer_(std::move(other.buffer_)), error_(other.error_) {}

NewFileWriter::~NewFileWriter() {
  if (fd_ >= 0) ::close(fd_);
}

void NewFileWriter::append(std::string_view bytes) {
  // Pieces under 1 MiB are gathered. A larger one first flushes what is waiting, which keeps the
  // bytes in order.
  if (bytes.size() < kFlushBytes) {
    buffer_.append(bytes);
    written();
    return;
  }
  flush();
  write_out(bytes);
}

void NewFileWriter::flush() {
  write_out(buffer_);
  buffer_.clear();
}

void NewFileWriter::write_out(std::string_view bytes) {
  std::size_t done = 0;
  // Once an error is kept, later writes do nothing. A short write moves on: 100 of 300 bytes
  // written leaves 200 for the next turn.
  while (error_ == 0 && done < bytes.size()) {
    const ssize_t n = ::write(fd_, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) error_ = errno;
    else done += static_cast<std::size_t>(n);
  }
}

Result<void> NewFileWriter::finish() {
  flush();
  // Taken out first so that the destructor does not close the descriptor again.
  const int fd = std::exchange(fd_, -1);
  if (::close(fd) != 0 && error_ == 0) error_ = errno;
  if (error_ != 0) return fail(system_reason(error_));
  return {};
}

Result<StagedFolder> StagedFolder::create_beside(const fs::path& target) {
  for (int attempt = 0; attempt < 16; ++attempt) {
    fs::path candidate = unique_sibling(target, "partial");
    if (::mkdir(candidate.c_str(), 0755) == 0) return StagedFolder(std::move(candidate), target);
    // Only a name already taken is worth another random draw; other errors would repeat.
    if (errno != EEXIST) return fail(system_reason(errno));
  }
  return fail(system_reason(EEXIST));
}

StagedFolder::StagedFolder(StagedFolder&& other) noexcept
    : path_(std::move(other.path_)), target_(std::move(other.target_)), done_(other.done_) {
  // Otherwise the moved-from object would also try to remove a folder on destruction.
  other.done_ = true;
}

StagedFolder::~StagedFolder() {
  if (done_) return;
  std::error_code ec;
  fs::remove_all(path_, ec);
}

Result<void> StagedFolder::replace_target() {
  // A link at the target counts as an entry, so the link itself is moved aside, not what it points
  // to.
  if (entry_kind(target_) == EntryKind::None) {
    if (::rename(path_.c_str(), target_.c_str()) != 0) return fail(system_reason(errno));
    done_ = true;
    return {};
  }
  const fs::path old = unique_sibling(target_, "replaced");
  if (::rename(target_.c_str(), old.c_str()) != 0) return fail(system_reason(errno));
  if (::rename(path_.c_str(), target_.c_str()) != 0) {
    // Saved before the rename back can change errno. done_ stays false, so the destructor still
    // removes the staged folder.
    int error = errno;
    ::rename(old.c_str(), target_.c_str());
    return fail(system_reason(error));
  }
  done_ = true;
  std::error_code ec;
  // The new folder is already in place, so trouble removing the old one does not fail the call.
  fs::remove_all(old, ec);
  return {};
}

}  // namespace vt::platform
