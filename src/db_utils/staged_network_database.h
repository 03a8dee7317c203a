// A new network database file built beside its target, made exactly as
// create_network_database makes one (schema, first network, time periods),
// filled by the caller, and put in place whole by finish(). Until then the
// target is untouched; dropped unfinished, the file and any folders made for
// it go again.
#pragma once

#include <filesystem>

#include "foundation/records/network_records.h"
#include "foundation/result.h"
#include "platform/staged_file.h"

namespace vt::db {

class StagedNetworkDatabase {
 public:
  static Result<StagedNetworkDatabase> create(const std::filesystem::path& target, const NetworkConfig& config);

  // The staged file, to open and fill.
  const std::filesystem::path& path() const { return staged_.path(); }
  // Moves the file over the target.
  Result<void> finish();

 private:
  StagedNetworkDatabase(platform::CreatedFolders folders, platform::StagedFile staged)
      : folders_(std::move(folders)), staged_(std::move(staged)) {}
  platform::CreatedFolders folders_;
  platform::StagedFile staged_;
};

}  // namespace vt::db
