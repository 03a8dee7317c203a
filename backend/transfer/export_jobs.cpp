// The export jobs: a network (one scenario, master values where it has none)
// to a PyPSA NetCDF file or CSV folder.
#include <fmt/format.h>

#include "backend/transfer/csv_folder.h"
#include "backend/transfer/model_tables.h"
#include "backend/transfer/netcdf_file.h"
#include "backend/transfer/output_target.h"
#include "backend/transfer/pypsa_layout.h"
#include "backend/transfer/transfer_jobs.h"
#include "foundation/records/job_records.h"
#include "platform/staged_file.h"
#include "platform/transfer_files.h"

namespace vt::backend {

namespace {

// The target is checked before the database is read, so a wrong path fails without that work. The
// file is then written under a staged name and put in the target's place as the last step, so a
// failed write does not touch an existing file.
Result<std::string> run_netcdf_export(const NetcdfExportMetadata& m, JobContext& context) {
  const std::filesystem::path target(m.output_path);
  TRY(check_output_target(target, OutputKind::NetcdfFile));
  ModelTables tables = TRY(read_model_tables(m.db_path, m.network_id, std::nullopt, context));
  leave_unset_empty(tables.tables);
  context.progress(50, fmt::format("Writing {}", m.output_path));
  // Comes before the staged file, which lies in this same folder and needs it to exist.
  platform::CreatedFolders folders = TRY(platform::CreatedFolders::create(target.parent_path()));
  platform::StagedFile staged = TRY(platform::StagedFile::create_beside(target, ".nc"));
  TRY(write_netcdf_file(tables.tables, staged.path()).map_error([&](std::string e) {
    // The writer knows just the staged path; naming_target gets both paths so that the error can
    // speak of the file the user asked for.
    return naming_target(std::move(e), staged.path(), target);
  }));
  TRY(staged.replace_target().map_error([&](std::string e) { return fmt::format("Cannot write {}: {}", m.output_path, e); }));
  // Called once the target is in place; an error return before this leaves the created folders
  // unkept.
  folders.keep();
  return fmt::format("Exported network '{}' to {}: {}", tables.tables.name, m.output_path, tables.summary());
}

// Takes the same steps as the NetCDF export, with a whole folder staged and swapped in. The
// folders created beforehand are those above the target, not the target itself.
Result<std::string> run_csv_export(const CsvExportMetadata& m, JobContext& context) {
  const std::filesystem::path target(m.output_directory);
  TRY(check_output_target(target, OutputKind::CsvFolder));
  ModelTables tables = TRY(read_model_tables(m.db_path, m.network_id, std::nullopt, context));
  leave_unset_empty(tables.tables);
  context.progress(50, fmt::format("Writing {}", m.output_directory));
  platform::CreatedFolders folders = TRY(platform::CreatedFolders::create(target.parent_path()));
  platform::StagedFolder staged = TRY(platform::StagedFolder::create_beside(target));
  TRY(write_csv_folder(tables.tables, staged.path()).map_error([&](std::string e) {
    return naming_target(std::move(e), staged.path(), target);
  }));
  TRY(staged.replace_target().map_error([&](std::string e) {
    return fmt::format("Cannot write {}: {}", m.output_directory, e);
  }));
  folders.keep();
  return fmt::format("Exported network '{}' to {}: {}", tables.tables.name, m.output_directory, tables.summary());
}

}  // namespace

// Ties each pair of names to its metadata type and the function that runs it; the function's first
// parameter must be that type.
void register_export_jobs(JobKinds& kinds) {
  kinds.add<NetcdfExportMetadata>({"export", "netcdf"}, &run_netcdf_export);
  kinds.add<CsvExportMetadata>({"export", "csv"}, &run_csv_export);
}

}  // namespace vt::backend
