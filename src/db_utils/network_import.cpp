// The import of a network's tables into a network database.
#include "db_utils/network_import.h"

#include <fmt/format.h>
#include <sqlite3.h>

#include <filesystem>
#include <functional>

#include "db_utils/create_network_database.h"
#include "db_utils/import_writer.h"
#include "db_utils/network_database.h"
#include "db_utils/staged_network_database.h"
#include "db_utils/time_text.h"

namespace vt::db {

std::string ImportReport::headline() const {
  return fmt::format("{} network {}", created_network ? "Imported" : "Updated", network_id);
}

std::string ImportReport::details() const {
  std::string out;
  const char* sep = "";
  for (const auto& [list, count] : imported) {
    out += fmt::format("{}{} {}", sep, count, list);
    sep = ", ";
  }
  if (imported.empty()) out += "no components";
  out += fmt::format("; {} carriers, {} values, {} timeseries", carriers, static_values, timeseries);
  if (!skipped.empty()) {
    out += ". Skipped:";
    sep = " ";
    for (const auto& [what, count] : skipped) {
      out += fmt::format("{}{} x{}", sep, what, count);
      sep = "; ";
    }
  }
  for (const std::string& note : notes) out += ". " + note;
  return out;
}

Result<SnapshotAxis> snapshot_axis(const std::vector<DbTime>& snapshots) {
  if (snapshots.empty()) return fail("The network has no snapshots");
  std::chrono::seconds step{3600};
  if (snapshots.size() > 1) step = snapshots[1] - snapshots[0];
  if (step.count() <= 0 || step.count() % 60 != 0)
    return fail(fmt::format("The snapshots must be in order and whole minutes apart (the first two are {} s apart)",
                            step.count()));
  for (std::size_t i = 1; i < snapshots.size(); ++i)
    if (snapshots[i] - snapshots[i - 1] != step)
      return fail(fmt::format("The snapshots are not evenly spaced: {} follows {} after {} minutes, not {}",
                              format_db_time(snapshots[i]), format_db_time(snapshots[i - 1]),
                              (snapshots[i] - snapshots[i - 1]).count() / 60, step.count() / 60));
  if (step.count() / 60 > INT32_MAX) return fail("The snapshots are too far apart");
  SnapshotAxis axis;
  axis.start = format_db_time(snapshots.front());
  axis.end = format_db_time(snapshots.back() + step - std::chrono::seconds(1));
  axis.resolution_minutes = static_cast<std::int32_t>(step.count() / 60);
  return axis;
}

std::string locked_database_text(std::string_view path) {
  return fmt::format("The database {} is locked by another program: try again once that program has finished with "
                     "it",
                     path);
}

std::string database_error_text(std::string_view path, const sqlite::Error& error) {
  if (error.is_busy()) return locked_database_text(path);
  if (error.kind == sqlite::Error::Kind::Engine && (error.code & 0xff) == SQLITE_FULL)
    return fmt::format("Cannot write {}: {}", path, error.message);
  return error.message;
}

std::string database_error_text(std::string_view path, const DbError& error) {
  if (const auto* sql = error.get_if<DbError::Sql>(); sql != nullptr && sql->error.is_busy())
    return locked_database_text(path);
  return display_db_error(error);
}

namespace {

// Writes the tables into the open file, in one transaction of its own (a
// staged file's set-aside schema made again in it, before the one commit).
Result<ImportReport> import_network_tables(sqlite::Connection& db, std::string_view path, const NetworkTables& tables,
                                           const ImportOptions& options, StagedNetworkDatabase* staged = nullptr) {
  const auto text = [&](const sqlite::Error& e) { return database_error_text(path, e); };
  auto tx = TRY(sqlite::Transaction::begin(db).map_error(text));
  // A staged file is new and seen by no one until it is complete: what the
  // engine has written of it goes out to the disk while the import goes on,
  // rather than all at once in the commit's sync.
  std::function<void()> write_back;
  if (staged != nullptr) write_back = [staged] { staged->start_write_back(); };
  ImportReport report = TRY(write_network_tables(db, path, tables, options, write_back));
  if (staged != nullptr) {
    staged->start_write_back();
    TRY(staged->restore_set_aside(db).map_error(text));
  }
  TRY(tx.commit().map_error(text));
  return report;
}

}  // namespace

namespace {

bool file_at(const std::string& path) {
  std::error_code ec;
  return std::filesystem::exists(std::filesystem::symlink_status(path, ec));
}

std::string not_written(std::string_view path, std::string_view error) {
  return fmt::format("Cannot write {}: {}", path, error);
}

// A new file's staged database. Every row the import writes is checked
// against the rules by the import itself: the file is filled in bulk.
Result<StagedNetworkDatabase> stage_new_file(const std::string& path) {
  return StagedNetworkDatabase::create_schema_only(path, StagedNetworkDatabase::Fill::Bulk)
      .map_error([&](const std::string& e) { return not_written(path, e); });
}

}  // namespace

Result<ImportTarget> ImportTarget::prepare(std::string path) {
  ImportTarget target(std::move(path));
  if (!file_at(target.path_)) target.staged_.emplace(TRY(stage_new_file(target.path_)));
  return target;
}

Result<ImportReport> import_network_tables_into_file(ImportTarget target, const NetworkTables& tables,
                                                     const ImportOptions& options) {
  const std::string& path = target.path_;
  if (file_at(path)) {
    target.staged_.reset();
    const auto text = [&](const DbError& e) { return database_error_text(path, e); };
    auto db = TRY(open_network_database(path).map_error(text));
    TRY(check_required_tables(db).map_error(text));
    return import_network_tables(db, path, tables, options);
  }
  if (options.network_id) return fail(fmt::format("The database {} does not exist", path));
  // The file that was there when the target was prepared has gone since.
  if (!target.staged_) target.staged_.emplace(TRY(stage_new_file(path)));

  ImportReport report;
  {
    auto db = TRY(open_network_database(target.staged_->path().string()).map_error(display_db_error));
    report = TRY(import_network_tables(db, path, tables, options, &*target.staged_));
  }
  TRY(target.staged_->finish().map_error([&](const std::string& e) { return not_written(path, e); }));
  return report;
}

Result<ImportReport> import_network_tables_into_file(const std::string& path, const NetworkTables& tables,
                                                     const ImportOptions& options) {
  return import_network_tables_into_file(TRY(ImportTarget::prepare(path)), tables, options);
}

}  // namespace vt::db
