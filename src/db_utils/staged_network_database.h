// A new network database file built beside its target, made exactly as
// create_network_database makes one (schema, first network, time periods) or
// with its schema only (the caller adds the network), filled by the caller,
// and put in place whole by finish(). Until then the target is untouched;
// dropped unfinished, the file and any folders made for it go again.
//
// A caller that checks every row against the rules itself (the import: a
// component's carrier, an attribute's rule and storage) may fill the file in
// bulk: the triggers of the components and their attributes and most
// secondary indexes of the attributes and the time periods are then set
// aside while it fills, so that an attribute row is written without running
// three triggers and updating seven of its ten indexes, and made again once
// it is full (an index built from a full table costs a fraction of one kept
// up row by row). The finished file carries the whole schema either way.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "db_utils/sqlite.h"
#include "foundation/records/network_records.h"
#include "foundation/result.h"
#include "platform/staged_file.h"

namespace vt::db {

class StagedNetworkDatabase {
 public:
  enum class Fill { Checked, Bulk };
  static Result<StagedNetworkDatabase> create(const std::filesystem::path& target, const NetworkConfig& config,
                                              Fill fill = Fill::Checked);
  // The schema only, no network: what does not depend on the network can
  // be made before the network is known (while an import reads its file).
  static Result<StagedNetworkDatabase> create_schema_only(const std::filesystem::path& target, Fill fill);

  // The staged file, to open and fill.
  const std::filesystem::path& path() const { return staged_.path(); }
  // Starts writing the pages filled so far out to the disk while the filling
  // goes on (see StagedFile::start_write_back).
  void start_write_back() const { staged_.start_write_back(); }
  // Makes what a bulk fill set aside, on the filling connection (inside its
  // transaction, so that one commit writes the whole file).
  Result<void, sqlite::Error> restore_set_aside(sqlite::Connection& db);
  // Makes what a bulk fill set aside if the caller did not, and moves the
  // file over the target.
  Result<void> finish();

 private:
  StagedNetworkDatabase(platform::CreatedFolders folders, platform::StagedFile staged)
      : folders_(std::move(folders)), staged_(std::move(staged)) {}
  static Result<StagedNetworkDatabase> stage_beside(const std::filesystem::path& target);
  platform::CreatedFolders folders_;
  platform::StagedFile staged_;
  std::vector<std::string> set_aside_;  // CREATE statements, in the schema's order
};

}  // namespace vt::db
