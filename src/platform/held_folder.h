// A folder held open by its descriptor, reached without following a single
// symbolic link, and the changes made inside it by name: whatever happens to
// the path afterwards (a folder on the way swapped for a link to somewhere
// else), what is written, renamed or removed through it stays in this folder.
//
// This is how a write to a place the user allowed is done in one resolution:
// the path is checked once, the folder is opened once, and every later step
// names entries relative to that descriptor.
//
//   auto folder = TRY(platform::HeldFolder::open("/home/ana/exports"));
//   TRY(platform::replace_file_in(folder, "dispatch.csv", text));
//
// Every error is the system's reason alone ("Too many levels of symbolic
// links" for a link on the way); callers put their own words in front of it.
#pragma once

#include <filesystem>
#include <string_view>
#include <utility>

#include "foundation/result.h"

namespace vt::platform {

class HeldFolder {
 public:
  // Opens the folder at `path`, an absolute path without links (as a
  // resolved path is), walking from the root one name at a time and refusing
  // a link anywhere on the way, and a name that is not a folder.
  static Result<HeldFolder> open(const std::filesystem::path& path);

  HeldFolder(HeldFolder&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  HeldFolder& operator=(HeldFolder&& other) noexcept;
  HeldFolder(const HeldFolder&) = delete;
  HeldFolder& operator=(const HeldFolder&) = delete;
  ~HeldFolder();

  int fd() const { return fd_; }

  // Removes the entry `name` of this folder: a file or link (never what it
  // points to), an empty folder, or with `recursive` a folder and everything
  // in it, each folder below again entered without following links.
  Result<void> remove(std::string_view name, bool recursive) const;

  // Renames `name` here to `to_name` in `to`, unless an entry of that name
  // exists there; false, with nothing changed, when one does.
  Result<bool> rename_without_replacing(std::string_view name, const HeldFolder& to, std::string_view to_name) const;

 private:
  explicit HeldFolder(int fd) : fd_(fd) {}
  int fd_ = -1;
};

// Checks that `name` is one plain name of an entry: not empty, "." or ".."
// ("Is a directory"), without "/" ("Invalid argument") or a NUL character
// ("the path contains a NUL character").
Result<void> check_entry_name(std::string_view name);

}  // namespace vt::platform
