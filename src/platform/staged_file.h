// Replacing a file only once its successor is complete: the new file is built
// under a unique name in the target's folder and renamed over the target when
// every step has worked. Until then the target is untouched; if the build
// fails, the partial file (and any folders made for it) is removed again.
//
// A creation that is killed cannot clean up after itself, so the next one at
// the same target removes what such creations left: the hidden files named
// ".NAME.<16 hex digits>.partial" (with the companions the engine or the
// replacement put beside them, and a writer's scratch folder). While a creation runs it holds a shared lock
// on the folder; the cleaning takes the folder's lock exclusively and, when
// any creation there is still running, leaves everything to a later one.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/result.h"

namespace vt::platform {

// The folders made so that a new file has a place; removed again (deepest
// first, only while empty) unless keep() was called.
class CreatedFolders {
 public:
  // Creates `folder` and every missing folder above it. The error is the file
  // system's reason.
  static Result<CreatedFolders> create(const std::filesystem::path& folder);

  CreatedFolders(CreatedFolders&& other) noexcept : created_(std::move(other.created_)) { other.created_.clear(); }
  CreatedFolders& operator=(CreatedFolders&&) = delete;
  ~CreatedFolders();

  void keep() { created_.clear(); }

 private:
  CreatedFolders() = default;
  std::vector<std::filesystem::path> created_;  // outermost first
};

class StagedFile {
 public:
  // Removes what killed creations at `target` left behind (see above), then
  // reserves an empty file with a unique name beside `target`, ending in
  // `suffix` when one is given (".db" for a writer that insists on it). The
  // error is the file system's reason, or "the path contains a NUL character".
  static Result<StagedFile> create_beside(const std::filesystem::path& target, std::string_view suffix = {});

  StagedFile(StagedFile&& other) noexcept;
  StagedFile& operator=(StagedFile&&) = delete;
  ~StagedFile();

  // Where the new content is written.
  const std::filesystem::path& path() const { return path_; }

  // A folder of this creation's own beside the staged file (the staged
  // file's name and "-scratch"), for a writer that keeps temporary files on
  // the disk it writes to; made on the first call, removed with all it holds
  // when the staged file goes or replaces the target. The error is the file
  // system's reason.
  Result<std::filesystem::path> scratch_folder();

  // Starts writing what has been written to the staged file so far out to
  // the disk, without waiting for it: the sync that completes the file then
  // has that much less to wait for. A hint only; nothing is lost when the
  // system does not take it.
  void start_write_back() const;

  // Renames the staged file over the target and makes the rename durable.
  // The new file keeps the permission bits of the file it replaces.
  // The engine would take a rollback journal, write-ahead log or shared-memory
  // index left beside the old target for the new file's own and play it back
  // into it: they are moved aside first, put back if the rename fails, and
  // removed once it has worked. The error is the file system's reason; the
  // target is then unchanged.
  Result<void> replace_target();

 private:
  StagedFile(std::filesystem::path path, std::filesystem::path target, int folder_lock)
      : path_(std::move(path)), target_(std::move(target)), folder_lock_(folder_lock) {}
  std::filesystem::path path_;
  std::filesystem::path target_;
  void remove_scratch_folder();

  int folder_lock_ = -1;  // the folder, held with a shared lock; -1 when none
  bool done_ = false;
  bool scratch_made_ = false;
};

}  // namespace vt::platform
