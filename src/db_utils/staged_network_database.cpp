// Staged creation of a network database file.
#include "db_utils/staged_network_database.h"

#include "db_utils/create_network_database.h"

namespace vt::db {

Result<StagedNetworkDatabase> StagedNetworkDatabase::create(const std::filesystem::path& target,
                                                            const NetworkConfig& config) {
  platform::CreatedFolders folders = TRY(platform::CreatedFolders::create(target.parent_path()));
  // Ends in ".db", so that the creation takes the staged name as it is.
  platform::StagedFile staged = TRY(platform::StagedFile::create_beside(target, ".db"));
  TRY(create_network_database(staged.path().string(), config));
  return StagedNetworkDatabase(std::move(folders), std::move(staged));
}

Result<void> StagedNetworkDatabase::finish() {
  TRY(staged_.replace_target());
  folders_.keep();
  return {};
}

}  // namespace vt::db
