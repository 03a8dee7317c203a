// A PyPSA CSV folder: one file per component list ("buses.csv", first column
// the component's name, a column per static attribute), one per timeseries
// attribute ("generators-p_max_pu.csv", a column per component),
// "snapshots.csv" and "network.csv". The index of snapshots.csv and of the
// timeseries files is the snapshot's position (PyPSA since 0.18: the times
// in the column "snapshot", or "period" and "timestep", beside it) or, in
// older files, the time itself; exports write positions. Files of lists the
// database does not hold are read all the same, so that the import can count
// and report them.
#pragma once

#include <filesystem>

#include "db_utils/network_tables.h"
#include "foundation/result.h"

namespace vt::backend {

// Every CSV file is size-checked before it is read and must parse as CSV;
// errors name the file and what was wrong.
Result<db::NetworkTables> read_csv_folder(const std::filesystem::path& folder);

// Writes the files into `folder`, which must exist and be empty.
Result<void> write_csv_folder(const db::NetworkTables& tables, const std::filesystem::path& folder);

// One CSV text as rows of fields (RFC 4180: quoted fields may hold commas,
// quotes doubled, line breaks). Fails on an unterminated quote or text after
// a closing quote.
Result<std::vector<std::vector<std::string>>> parse_csv(std::string_view text);

// Parses a snapshot as the files write it: "YYYY-MM-DD", "YYYY-MM-DD HH:MM",
// "YYYY-MM-DD HH:MM:SS" (or with "T"), with fractions of a second, a closing
// "Z" or "+00:00" allowed.
Result<db::DbTime> parse_snapshot(std::string_view text);

}  // namespace vt::backend
