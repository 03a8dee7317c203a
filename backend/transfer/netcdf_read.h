// The read of a NetCDF file with the library, as the reader program hands it
// over: the tables with each timeseries' values left as the file holds them
// (a row per snapshot), so that they go out without being rearranged.
#pragma once

#include <filesystem>
#include <functional>
#include <vector>

#include "backend/transfer/network_tables_bytes.h"
#include "db_utils/network_tables.h"
#include "foundation/result.h"

namespace vt::backend {

struct NetcdfContents {
  db::NetworkTables tables;  // its series without their values
  std::vector<SeriesRows> series_rows;  // their values, in the order of the tables and their series
};

// Reads the file in this process. What the read keeps is counted as it grows
// against the memory a file of its size may take (read_memory_budget), and
// each variable's values and the library's buffers for its chunks are counted
// before they are allocated: a file that needs more fails, naming the
// variable.
Result<NetcdfContents> read_netcdf_contents(const std::filesystem::path& path);

// The same read handed on as it goes: the tables first (each series named,
// its values left empty, its shape in `shapes`), then each series' values in
// the order of the tables and their series, the memory they take given back
// once `series_read` returns. A failure of either call ends the read with its
// error.
using TablesRead = std::function<Result<void>(db::NetworkTables tables, SeriesRowsList shapes)>;
using SeriesRead = std::function<Result<void>(SeriesRows& rows)>;
Result<void> read_netcdf_in_turn(const std::filesystem::path& path, const TablesRead& tables_read,
                                 const SeriesRead& series_read);

}  // namespace vt::backend
