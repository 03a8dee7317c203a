// Writing a network read from a file (network_tables.h) into a network
// database, in one transaction: a failed import leaves no new network behind
// and an existing file as it was.
//
// What the database holds is written: carriers; buses, generators, loads,
// lines, links, storage units and stores, with their connections (bus, bus0,
// bus1 by name), carriers and coordinates (a bus's x and y also become its
// longitude and latitude); each input attribute that has a validation rule
// for the component's type, static or as a timeseries where the rule allows
// one. What it cannot hold is skipped and listed in the report, never dropped
// in silence: component lists without a component type (transformers,
// global constraints, shunt impedances, ...), attributes without a rule,
// result attributes, timeseries of attributes that are static only, and
// values a JSON number cannot hold (infinite or NaN; the attribute's default
// stands for them).
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "db_utils/db_error.h"
#include "db_utils/network_tables.h"
#include "db_utils/sqlite.h"
#include "db_utils/staged_network_database.h"
#include "foundation/result.h"

namespace vt::db {

struct ImportOptions {
  std::string network_name;
  std::optional<std::string> network_description;
  // Writes into this network of the file instead of adding one: existing
  // components (by type and name) get the file's values, new ones are added,
  // the others stay. The network's time axis must be the file's.
  std::optional<std::int64_t> network_id;
  // With no network_id: a network of the file with this name and no
  // components yet (one just made for the import) is filled instead of a
  // second one being added; its time axis becomes the file's.
  bool fill_empty_network_of_same_name = false;
  // A PyPSA file: a single number equal to the rule's default of an
  // attribute PyPSA leaves "not set" (unset_inputs.h) binds there, so it is
  // written as a series of that value in every period (where the file gives
  // the component no series of its own), and a note counts them.
  bool pypsa_file = false;
  // The scenario the values go into; the network's master when none.
  std::optional<std::int64_t> scenario_id;
  // For tables whose series are still being read: called once every
  // component and static value is written, it adds the series to the tables
  // being imported (or fails the import). The series are written after it.
  std::function<Result<void>()> await_series;
};

struct ImportReport {
  std::int64_t network_id = 0;
  bool created_network = false;
  std::vector<std::pair<std::string, std::size_t>> imported;  // list name, components
  std::size_t carriers = 0;
  std::size_t static_values = 0;
  std::size_t timeseries = 0;
  // What was not imported and why, each line with its count.
  std::map<std::string, std::size_t> skipped;
  // What was imported other than as the file had it (renames, conversions,
  // carriers a bus cannot have, weightings, investment periods), a line each.
  std::vector<std::string> notes;

  // "Imported network 1" or "Updated network 1".
  std::string headline() const;
  // "3 buses, 2 generators, ...; 2 carriers, 10 values, 2 timeseries.
  // Skipped: ..."
  std::string details() const;
};

// The time axis the snapshots make: the first snapshot, the common step
// (whole minutes; an hour for a single snapshot) and an end one second
// before the period after the last, so that the network's periods are
// exactly the snapshots. Unevenly spaced or unordered snapshots are refused.
struct SnapshotAxis {
  std::string start;
  std::string end;
  std::int32_t resolution_minutes = 60;
};
Result<SnapshotAxis> snapshot_axis(const std::vector<DbTime>& snapshots);

// What a job says of a database file another program keeps locked past the
// busy wait (the sqlite3 shell in a transaction, say), and the text of any
// other failure of the engine on it: the lock is named as such, never as
// a file that is not a network database.
std::string locked_database_text(std::string_view path);
std::string database_error_text(std::string_view path, const sqlite::Error& error);
std::string database_error_text(std::string_view path, const DbError& error);

// Where an import writes, settled before the file to import is read: the
// database at `path`, or, when there is none, a new file whose schema is made
// at once under a staged name (nothing of it depends on the network, so a job
// makes it on another thread while it reads the file). Dropped unused, the
// staged file and any folders made for it go again.
class ImportTarget {
 public:
  static Result<ImportTarget> prepare(std::string path);

  const std::string& path() const { return path_; }

 private:
  friend Result<ImportReport> import_network_tables_into_file(ImportTarget target, const NetworkTables& tables,
                                                              const ImportOptions& options);
  explicit ImportTarget(std::string path) : path_(std::move(path)) {}
  std::string path_;
  std::optional<StagedNetworkDatabase> staged_;
};

// Imports into the target: a new file gets the network, its time axis from
// the snapshots, and is moved into place only once complete (a file made
// meanwhile at the path is imported into instead); an existing file is
// imported into, and a failure leaves it byte for byte as it was. A new file
// is made as create_network_database makes one, without the default
// carriers: the file's own come in.
Result<ImportReport> import_network_tables_into_file(ImportTarget target, const NetworkTables& tables,
                                                     const ImportOptions& options);
// The same, the target prepared at once.
Result<ImportReport> import_network_tables_into_file(const std::string& path, const NetworkTables& tables,
                                                     const ImportOptions& options);

}  // namespace vt::db
