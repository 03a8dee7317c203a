// Creating a new network database file: the four schema scripts, the first
// network with its time axis and time periods, and, on request, the default
// carriers. Errors are texts: a fixed prefix naming the failed step and the
// cause's own text.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

#include "db_utils/parquet/timeseries_blob.h"
#include "db_utils/sqlite.h"
#include "db_utils/time_text.h"
#include "foundation/command/command_table_fwd.h"
#include "foundation/records/network_records.h"
#include "foundation/result.h"

namespace vt::db {

// The longest time axis a network may have. Each period is a row of the file
// and is numbered by a 32-bit period_index; this allows two centuries of
// hourly periods, while an end year mistyped as 9024 at one-minute resolution
// (3.7 billion periods) is refused before anything is written. It is the most
// points a timeseries blob may hold, so a value for every period of an axis
// always stays readable.
inline constexpr std::int64_t kMaxTimePeriods = parquet::kMaxTimeseriesPoints;

// "Time axis too long: {} periods from {} to {}; a network has at most {}"
// when stepping from `start` by `step` while before `end` makes more than
// kMaxTimePeriods periods.
Result<void> check_time_axis_length(DbTime start, DbTime end, std::chrono::seconds step);

// The command: builds the file beside `file_path` (".db" appended unless the
// path ends in exactly ".db") and moves it over whatever is there only once
// every step has worked, then opens it as a network database before
// answering; returns the path used. A failure leaves the path as it was and
// no partial file behind. A path holding a NUL character and a time axis
// longer than kMaxTimePeriods are refused before anything is written.
Result<std::string> create_network_database(std::string file_path, NetworkConfig config);

// The four schema scripts (tables, indexes, triggers, validation rules, the
// scenario tables) on an empty database, in the caller's transaction: a
// network database with no network yet.
Result<void> create_network_schema(sqlite::Connection& db);

// create_network_database (filePath, networkConfig).
void register_create_network_database_command(CommandTable& table);

// "P{n}D" for whole days, "PT{n}H" for whole hours, else "PT{n}M";
// "Time resolution must be positive" for 0 or less.
Result<std::string> time_resolution_to_iso_duration(std::int32_t minutes);

// Fills network_time_periods from the network's time_start, time_end and
// time_interval: one period per step from the start while before the end.
// An axis longer than kMaxTimePeriods is refused before any row is written.
// Joins the caller's transaction, or runs in one of its own.
Result<void> generate_time_periods(sqlite::Connection& db, std::int64_t network_id);

// Inserts one carrier per entry of a JSON array of {name, description, color,
// co2_emissions}; description becomes nice_name. Joins the caller's
// transaction, or runs in one of its own.
Result<void> insert_default_carriers(sqlite::Connection& db, std::int64_t network_id, std::string_view carriers_json);

}  // namespace vt::db
