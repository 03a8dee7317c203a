// The update package: a gzip-compressed tar archive holding exactly
//
//   version             the release's version as text ("0.2.3")
//   voltaryne           the application executable
//   voltaryne-backend   the analysis backend executable
//
// as regular files at the archive's top level (a leading "./" is allowed).
// Anything else in it (another name, a folder, a link, a device) makes the
// package invalid, so an archive can never name a path outside the
// application's folder. The package is only read once its signature has
// verified; "version" must then name the release the manifest offered, so an
// older signed package served under a newer manifest is refused.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/result.h"

namespace vt {

struct PackagedFile {
  std::string name;   // "voltaryne" or "voltaryne-backend"
  std::string bytes;
};

struct UpdatePackage {
  std::string version;
  std::vector<PackagedFile> files;  // the backend first, the application last
};

// The executables a package replaces, in the order they are installed.
inline constexpr std::string_view kPackagedExecutables[] = {"voltaryne-backend", "voltaryne"};

// Reads a package; each executable may unpack to at most `max_file_bytes`.
// The error says what is wrong with it.
Result<UpdatePackage> read_update_package(std::span<const std::uint8_t> archive, std::size_t max_file_bytes);

}  // namespace vt
