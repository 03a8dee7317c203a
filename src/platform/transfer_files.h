// The file-system steps of reading and writing model files (NetCDF, CSV
// folders, workbooks): what kind of entry a path names, the files of a
// folder, the first bytes of a file (to tell its format), whether two paths
// are one file, and a folder built under a staged name and put in place of
// the target only once complete.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/result.h"

namespace vt::platform {

enum class EntryKind { None, File, Folder, Other };

// What `path` names, without following a final symbolic link (a link is
// Other).
EntryKind entry_kind(const std::filesystem::path& path);

// Inputs the user chose are read through symbolic links (a link to a model
// file or folder is that file or folder), as a database is; outputs never
// are (entry_kind). The input's path with every link resolved (the path as
// given when it cannot be), and what it names.
std::filesystem::path resolved_input(const std::filesystem::path& path);
EntryKind input_kind(const std::filesystem::path& path);
// A symbolic link whose target (after every link) does not exist.
bool is_dangling_link(const std::filesystem::path& path);

// The names of the entries of a folder, sorted. The error is the system's
// reason.
Result<std::vector<std::string>> folder_entries(const std::filesystem::path& folder);

// Up to `count` first bytes of a regular file.
Result<std::string> file_head(const std::filesystem::path& path, std::size_t count);

// The size of a regular file in bytes.
Result<std::uint64_t> file_size(const std::filesystem::path& path);

// Whether both paths name the same existing file (through links or other
// spellings of the path).
bool same_file(const std::filesystem::path& a, const std::filesystem::path& b);

// Writes `bytes` as the whole content of a new file in a folder this process
// made (a staged folder): the file must not exist yet.
Result<void> write_new_file(const std::filesystem::path& path, std::string_view bytes);

// A new file (as above) written a piece at a time: what is appended goes out
// whenever a megabyte has gathered, so that a large file is never held
// whole. The first failure is kept and returned by finish(); a writer
// dropped unfinished leaves what it wrote.
class NewFileWriter {
 public:
  static Result<NewFileWriter> create(const std::filesystem::path& path);
  NewFileWriter(NewFileWriter&& other) noexcept;
  NewFileWriter& operator=(NewFileWriter&&) = delete;
  ~NewFileWriter();

  // Where to append; call written() after each addition.
  std::string& buffer() { return buffer_; }
  void written() {
    if (buffer_.size() >= kFlushBytes) flush();
  }
  // A large piece goes out as it is, without a copy.
  void append(std::string_view bytes);
  Result<void> finish();

 private:
  static constexpr std::size_t kFlushBytes = std::size_t{1} << 20;
  explicit NewFileWriter(int fd) : fd_(fd) {}
  void flush();
  void write_out(std::string_view bytes);

  int fd_ = -1;
  std::string buffer_;
  int error_ = 0;
};

// A folder built beside `target` under a unique name. replace_target() puts
// it in place: the target when there is none, else the old folder is moved
// aside, the new one renamed in, and the old one removed. Until then the
// target is untouched; a staged folder never put in place is removed.
class StagedFolder {
 public:
  static Result<StagedFolder> create_beside(const std::filesystem::path& target);
  StagedFolder(StagedFolder&& other) noexcept;
  StagedFolder& operator=(StagedFolder&&) = delete;
  ~StagedFolder();

  const std::filesystem::path& path() const { return path_; }
  Result<void> replace_target();

 private:
  StagedFolder(std::filesystem::path path, std::filesystem::path target)
      : path_(std::move(path)), target_(std::move(target)) {}
  std::filesystem::path path_;
  std::filesystem::path target_;
  bool done_ = false;
};

}  // namespace vt::platform
