// Where the page may write files: a file the user chose in a save dialog
// since the application started, anything inside a folder the user chose in
// a folder dialog, and anything inside the application's own data folder.
// Every other path is refused, so that a page (or whatever runs in it) cannot
// write over files the user never pointed at.
//
// Paths are compared resolved: the folder part through its links, the last
// name as it is. So neither ".." nor a link leads a write out of its place.
// The folder is then opened along the resolved path without following any
// link, and the write goes through that descriptor: a folder swapped for a
// link between the check and the write makes the write fail, never land
// elsewhere.
#pragma once

#include <filesystem>
#include <mutex>
#include <string_view>
#include <vector>

#include "foundation/result.h"
#include "platform/held_folder.h"

namespace vt::files {

class WritePlaces {
 public:
  // Remembers a file chosen in a save dialog.
  void allow_file(const std::filesystem::path& file);
  // Remembers a folder chosen in a folder dialog.
  void allow_folder(const std::filesystem::path& folder);

  // The resolved path to write when `path` lies in an allowed place;
  // otherwise the reason it is refused (or cannot be resolved).
  Result<std::filesystem::path> check(std::string_view path) const;

  // The folder of an allowed `path`, held open, and the file's name in it.
  struct Opened {
    platform::HeldFolder folder;
    std::string name;
  };
  Result<Opened> open(std::string_view path) const;

 private:
  mutable std::mutex mutex_;
  std::vector<std::filesystem::path> files_;
  std::vector<std::filesystem::path> folders_;
};

}  // namespace vt::files
