// Checks of the place an export or a time-axis change writes to.
#include "backend/transfer/output_target.h"

#include <fmt/format.h>

#include <algorithm>

#include "backend/transfer/excel_workbook.h"
#include "backend/transfer/netcdf_file.h"
#include "db_utils/networks.h"
#include "platform/path_text.h"
#include "platform/transfer_files.h"

namespace vt::backend {

namespace {

// Decides whether a job may write to a path, and words the messages about it. check_output_target
// judges what stands at the path now: a free path passes, a folder is judged by the names in it,
// and a file by its content through file_is_kind, with kind_text naming the wanted kind in a
// refusal. database_target follows its own route for databases: it looks at what sort of entry is
// there, not at its content, and returns the path to write. naming_target and saved_to_message
// only shape text. The functions share no state, so an answer describes the path at the moment of
// the call.
std::string_view kind_text(OutputKind kind) {
  switch (kind) {
    case OutputKind::NetcdfFile: return "a NetCDF file";
    case OutputKind::CsvFolder: return "a folder of CSV files";
    case OutputKind::Workbook: return "an Excel workbook";
    case OutputKind::NetworkDatabase: return "a network database";
  }
  return "";
}

// A head that cannot be read counts as the wrong kind, so the caller refuses rather than replaces.
// Folders are judged by the caller, hence the plain false for CsvFolder.
bool file_is_kind(const std::filesystem::path& target, OutputKind kind) {
  auto head = platform::file_head(target, 16);
  if (!head) return false;
  switch (kind) {
    case OutputKind::NetcdfFile: return looks_like_netcdf(*head) && is_network_netcdf_file(target);
    case OutputKind::Workbook: return is_workbook_file(target);
    case OutputKind::NetworkDatabase:
      // The length 16 is spelled out because the signature ends in a NUL byte, where a string_view
      // made from the bare literal would stop at 15.
      return head->starts_with(std::string_view("SQLite format 3\0", 16)) && db::validate_database_file(target.string());
    case OutputKind::CsvFolder: return false;
  }
  return false;
}

}  // namespace

Result<void> check_output_target(const std::filesystem::path& target, OutputKind kind) {
  if (target.empty()) return fail("No output path was given");
  TRY(platform::check_full_path(target.native()));
  const platform::EntryKind entry = platform::entry_kind(target);
  if (entry == platform::EntryKind::None) return {};
  auto refuse = [&](std::string_view is) {
    return fail(fmt::format("Will not write over {}: it is {}, not {} this job may replace", target.string(), is,
                            kind_text(kind)));
  };
  if (entry == platform::EntryKind::Other) return refuse("a link or a special file");
  if (kind == OutputKind::CsvFolder) {
    if (entry != platform::EntryKind::Folder) return refuse("a file");
    auto names = platform::folder_entries(target);
    if (!names) return fail(fmt::format("Cannot list {}: {}", target.string(), names.error()));
    // One entry that does not fit refuses the whole folder. The suffix is matched by case, so
    // "loads.CSV" is refused, and so is a subfolder named "old.csv".
    for (const std::string& name : *names)
      if (!name.ends_with(".csv") || platform::entry_kind(target / name) != platform::EntryKind::File)
        return refuse(fmt::format("a folder holding '{}'", name));
    // CSV files of other things are not ours to replace: only an earlier
    // export (its snapshots.csv) or an empty folder.
    if (!names->empty() && std::find(names->begin(), names->end(), "snapshots.csv") == names->end())
      return refuse("a folder of CSV files without snapshots.csv");
    return {};
  }
  if (entry == platform::EntryKind::Folder) return refuse("a folder");
  if (!file_is_kind(target, kind)) return refuse("another kind of file");
  return {};
}

Result<std::string> database_target(const std::string& given) {
  if (given.empty()) return fail("No database path was given");
  TRY(platform::check_full_path(given));
  const std::string target = given.ends_with(".db") ? given : given + ".db";
  // Both spellings are checked: for "/m/net" a folder of that name refuses the job even where
  // "/m/net.db" is free.
  for (const std::string& path : {given, target}) {
    switch (platform::input_kind(path)) {
      case platform::EntryKind::None:
      case platform::EntryKind::File: break;
      case platform::EntryKind::Folder:
        return fail(fmt::format("Will not write the database to {}: it is a folder, not a database file", path));
      case platform::EntryKind::Other:
        if (platform::is_dangling_link(path))
          return fail(fmt::format("Will not write the database to {}: it is a link to nothing (what it names does not "
                                  "exist), not a database file",
                                  path));
        return fail(fmt::format("Will not write the database to {}: it is a device or other special file, not a "
                                "database file",
                                path));
    }
  }
  return target;
}

std::string naming_target(std::string error, const std::filesystem::path& staged, const std::filesystem::path& target) {
  const std::string from = staged.string(), to = target.string();
  // An empty text is found at every position, so the loop below would never end.
  if (from.empty()) return error;
  // The search goes on behind the inserted text. With "/m/a" staged for "/m/a.nc", searching from
  // the same place would find the name again without end.
  for (std::size_t at = error.find(from); at != std::string::npos; at = error.find(from, at + to.size()))
    error.replace(at, from.size(), to);
  return error;
}

std::string saved_to_message(std::string_view what, std::string_view path, std::string_view details) {
  return fmt::format("{}, saved to {}: {}", what, path, details);
}

}  // namespace vt::backend
