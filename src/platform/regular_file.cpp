// Bounded reads of regular files.
#include "platform/regular_file.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>

#include "platform/path_text.h"

namespace vt::platform {

namespace {

// Reads a whole regular file into a string under a byte limit, or tells whether a path names such
// a file. The path text is checked first, then the file is opened, and the type, size and bytes
// all come from that one descriptor, which its owner closes on every return. The limit applies
// twice: to the measured size before any read, and to the running total before a piece is kept.
class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : fd_(fd) {}
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  ~FileDescriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }

 private:
  int fd_;
};

std::string system_text(int error) { return std::strerror(error); }

}  // namespace

Result<std::string> read_regular_file(const std::filesystem::path& path, std::uint64_t max_bytes) {
  // The null becomes an empty function, which the reading loop skips.
  return read_regular_file(path, max_bytes, nullptr);
}

Result<std::string> read_regular_file(const std::filesystem::path& path, std::uint64_t max_bytes,
                                      const ReadPieceCheck& check) {
  TRY(check_path_text(path.native()));
  // Non-blocking, so that opening a FIFO does not wait for a writer; the type
  // is checked on the open descriptor, not on the name.
  FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
  if (fd.get() < 0) return fail(system_text(errno));
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) return fail(system_text(errno));
  if (!S_ISREG(st.st_mode)) return fail("not a regular file");
  const auto too_large = [&] { return fail(fmt::format("file is larger than {} bytes", max_bytes)); };
  if (static_cast<std::uint64_t>(st.st_size) > max_bytes) return too_large();

  std::string bytes;
  // Only spares reallocations: the loop reads until end of file, so the measured size never
  // decides how much is returned.
  bytes.reserve(static_cast<std::size_t>(st.st_size));
  char buffer[1 << 16];
  for (;;) {
    const ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail(system_text(errno));
    }
    if (n == 0) break;
    // The file may have grown since it was measured.
    if (bytes.size() + static_cast<std::size_t>(n) > max_bytes) return too_large();
    // Runs before the append, so a refused piece is never added and what was gathered is dropped.
    if (check) TRY(check(std::string_view(buffer, static_cast<std::size_t>(n))));
    bytes.append(buffer, static_cast<std::size_t>(n));
  }
  return bytes;
}

Result<void> check_regular_file(const std::filesystem::path& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return fail(system_text(errno));
  if (!S_ISREG(st.st_mode)) return fail("not a regular file");
  return {};
}

}  // namespace vt::platform
