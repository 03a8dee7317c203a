// The import jobs: a PyPSA NetCDF file or CSV folder into a network
// database (a new file, or a new network in an existing one).
#include "backend/transfer/transfer_jobs.h"

#include <fmt/format.h>

#include "backend/transfer/csv_folder.h"
#include "backend/transfer/import_target.h"
#include "backend/transfer/netcdf_file.h"
#include "backend/transfer/output_target.h"
#include "backend/transfer/pypsa_layout.h"
#include "db_utils/network_import.h"
#include "foundation/records/job_records.h"

namespace vt::backend {

namespace {

// `await_series`, when given, adds series still being read to the tables
// (see db::ImportOptions).
Result<std::string> write_import(db::NetworkTables& tables, const std::string& target, TargetInTheMaking& made,
                                 const std::string& name, const std::optional<std::string>& description,
                                 JobContext& context, std::function<Result<void>()> await_series = {}) {
  TRY(context.check_cancelled());
  context.progress(50, "Writing the network into the database");
  prepare_for_database(tables);
  db::ImportOptions options;
  options.network_name = name.empty() ? tables.name : name;
  options.network_description = description;
  options.await_series = std::move(await_series);
  options.pypsa_file = true;
  const WriteTurn turn = context.write_turn(target);
  const db::ImportReport report = TRY(db::import_network_tables_into_file(TRY(made.get()), tables, options));
  context.set_network_id(report.network_id);
  return saved_to_message(report.headline(), target, report.details());
}

// Writes the tables of a file whose series are still being read: a file
// that fails to read fails the job with its reading's error, as when
// nothing had been written yet.
Result<std::string> write_import_while_reading(db::NetworkTables& tables, SeriesReading& series,
                                               const std::string& target, TargetInTheMaking& made,
                                               const std::string& name, const std::optional<std::string>& description,
                                               JobContext& context) {
  const auto await_series = [&]() -> Result<void> {
    add_prepared_series(tables, TRY(series.take()));
    return {};
  };
  auto written = write_import(tables, target, made, name, description, context, await_series);
  if (!written)
    if (auto unread = series.failure()) return fail(std::move(*unread));
  return written;
}

// The target is checked before the file is read: a wrong path fails at once.
// The series, most of a file, are read while the static tables are written.
Result<std::string> run_netcdf_import(const NetcdfImportMetadata& m, JobContext& context) {
  const std::string target = TRY(database_target(m.db_path));
  TargetInTheMaking made(target);
  context.progress(5, fmt::format("Reading {}", m.netcdf_path));
  NetcdfFileStart file =
      TRY(start_reading_netcdf_file(m.netcdf_path, [&context] { return context.cancel_requested(); }));
  return write_import_while_reading(file.tables, file.series, target, made, m.network_name, m.network_description,
                                    context);
}

Result<std::string> run_csv_import(const CsvImportMetadata& m, JobContext& context) {
  const std::string target = TRY(database_target(m.db_path));
  TargetInTheMaking made(target);
  context.progress(5, fmt::format("Reading {}", m.csv_directory));
  CsvFolderStart folder = TRY(start_reading_csv_folder(m.csv_directory));
  return write_import_while_reading(folder.tables, folder.series, target, made, m.network_name, m.network_description,
                                    context);
}

}  // namespace

void register_import_jobs(JobKinds& kinds) {
  kinds.add<NetcdfImportMetadata>({"import", "netcdf"}, &run_netcdf_import);
  kinds.add<CsvImportMetadata>({"import", "csv"}, &run_csv_import);
}

}  // namespace vt::backend
