// Networks and their time axis: listing, reading, adding and renaming the rows
// of `networks`, reading a network's `network_time_periods`, and checking a
// supplied timeseries against those periods.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "db_utils/db_error.h"
#include "db_utils/sqlite.h"
#include "foundation/records/network_records.h"

namespace vt::db {

// Every network of the file, newest created_at first.
Result<std::vector<NetworkInfo>, DbError> load_networks(sqlite::Connection& db);

// Whether a network of that id exists.
Result<bool, DbError> network_exists(sqlite::Connection& db, std::int64_t network_id);

// One network; Validation "Network with ID {} not found" when there is none.
Result<NetworkInfo, DbError> load_network(sqlite::Connection& db, std::int64_t network_id);

// The network's periods in ascending period index; empty when it has none or
// does not exist. A period's timestamp is its stored text read as UTC seconds,
// or the period index when the text is not "%Y-%m-%d %H:%M:%S".
Result<std::vector<TimePeriod>, DbError> load_network_time_periods(sqlite::Connection& db, std::int64_t network_id);

// Compares the period indexes of `points` with the network's periods: valid
// when every period is named and no other index is. An index named more than
// once counts once (and each time in provided_periods); a network that does
// not exist has no periods, so every supplied index is extra.
Result<TimeseriesValidationResult, DbError> validate_timeseries_alignment_body(
    sqlite::Connection& db, std::int64_t network_id, const std::vector<TimeseriesPoint>& points);

// The values of a bare network row; absent values are stored as NULL.
struct NewNetwork {
  std::string name;
  std::optional<std::string> description;
  std::optional<std::string> time_interval;
  std::optional<std::string> time_start;
  std::optional<std::string> time_end;
};

// Inserts the row (created and updated now) and answers its id. The schema's
// trigger adds the master scenario "Main" in the same statement; no time
// periods, carriers or settings are made.
Result<std::int64_t, DbError> insert_network(sqlite::Connection& db, const NewNetwork& network);

// Sets the name and updated_at of one network; answers whether a row changed.
Result<bool, sqlite::Error> update_network_name_row(sqlite::Connection& db, std::int64_t network_id,
                                                    const std::string& name);

// Whether the file at `path` opens and holds the tables every command needs.
// A file that another connection keeps locked past the busy wait is not
// judged: that is the engine's busy error, as for every other read.
Result<bool, DbError> validate_database_file(const std::string& path);

}  // namespace vt::db
