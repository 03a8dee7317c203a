// Where an export or a time-axis change may write. A job writes only its own
// kind of output: the target must not exist, or be a file (or folder) of the
// kind the job writes, which it then replaces whole; a time-axis change never
// writes over its source.
#pragma once

#include <filesystem>
#include <string_view>

#include "foundation/result.h"

namespace vt::backend {

enum class OutputKind {
  NetcdfFile,      // a NetCDF file holding a network (its snapshots)
  CsvFolder,       // an empty folder, or one of CSV files with snapshots.csv
  Workbook,        // a zip archive holding an Excel workbook
  NetworkDatabase  // a network database file
};

// Refuses a target that is another kind of file or folder, a link, or
// something that is not a file or folder at all, with a text naming it.
Result<void> check_output_target(const std::filesystem::path& target, OutputKind kind);

// A database path as the import and time-axis jobs use it: ".db" appended
// unless it ends in exactly ".db".
std::string database_path(std::string path);

}  // namespace vt::backend
