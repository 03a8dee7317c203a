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

// Refuses an empty or relative target (it would land in the backend's
// working folder), and one that is another kind of file or folder, a link,
// or something that is not a file or folder at all, with a text naming it.
Result<void> check_output_target(const std::filesystem::path& target, OutputKind kind);

// The database file an import or a time-axis change writes: the path as
// given, ".db" appended unless it ends in exactly ".db". Refused: an empty
// or relative path, and one naming a folder, a device or anything else that
// is not a file, as given or with ".db" (a link is followed: an import may
// go into a linked database).
Result<std::string> database_target(const std::string& given);

// An error of a write under a staged name, speaking of the target the user
// named instead ("Cannot write /m/model.nc: No space left on device").
std::string naming_target(std::string error, const std::filesystem::path& staged, const std::filesystem::path& target);

// The last message of every job that writes a network database, in one form
// that names the file ("Imported network 1, saved to /m/net.db: 3 buses,
// ..."): the page follows a finished job to the ".db" file after "saved to".
std::string saved_to_message(std::string_view what, std::string_view path, std::string_view details);

}  // namespace vt::backend
