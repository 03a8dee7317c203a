// Creating a new network database file: the four schema scripts, the first
// network with its time axis and time periods, and, on request, the default
// carriers. Errors are texts: a fixed prefix naming the failed step and the
// cause's own text.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "db_utils/sqlite.h"
#include "foundation/command/command_table_fwd.h"
#include "foundation/records/network_records.h"
#include "foundation/result.h"

namespace vt::db {

// The command: builds the file beside `file_path` (".db" appended unless the
// path ends in exactly ".db") and moves it over whatever is there only once
// every step has worked; returns the path used. A failure leaves the path as
// it was and no partial file behind.
Result<std::string> create_network_database(std::string file_path, NetworkConfig config);

// create_network_database (filePath, networkConfig).
void register_create_network_database_command(CommandTable& table);

// "P{n}D" for whole days, "PT{n}H" for whole hours, else "PT{n}M";
// "Time resolution must be positive" for 0 or less.
Result<std::string> time_resolution_to_iso_duration(std::int32_t minutes);

// Fills network_time_periods from the network's time_start, time_end and
// time_interval: one period per step from the start while before the end.
// Joins the caller's transaction, or runs in one of its own.
Result<void> generate_time_periods(sqlite::Connection& db, std::int64_t network_id);

// Inserts one carrier per entry of a JSON array of {name, description, color,
// co2_emissions}; description becomes nice_name. Joins the caller's
// transaction, or runs in one of its own.
Result<void> insert_default_carriers(sqlite::Connection& db, std::int64_t network_id, std::string_view carriers_json);

}  // namespace vt::db
