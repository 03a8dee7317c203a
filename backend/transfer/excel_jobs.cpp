// The Excel jobs: a network (one scenario, master values where it has none)
// to a workbook, and a workbook into a new or an existing network, or as a
// scenario's values.
#include <fmt/format.h>

#include "backend/transfer/excel_workbook.h"
#include "backend/transfer/import_target.h"
#include "backend/transfer/model_tables.h"
#include "backend/transfer/output_target.h"
#include "backend/transfer/transfer_jobs.h"
#include "db_utils/network_import.h"
#include "foundation/records/job_records.h"
#include "platform/staged_file.h"

namespace vt::backend {

namespace {

// Each TRY returns early on failure, so the target is replaced only once the whole workbook has
// been written to a staged file beside it.
Result<std::string> run_excel_export(const ExcelExportMetadata& m, JobContext& context) {
  const std::filesystem::path target(m.output_path);
  // Checked ahead of the read, so an unusable output path fails before the model's tables are
  // loaded.
  TRY(check_output_target(target, OutputKind::Workbook));
  ModelTables model = TRY(read_model_tables(m.db_path, m.network_id, m.scenario_id, context));
  context.progress(50, fmt::format("Writing {}", m.output_path));
  WorkbookNetwork workbook;
  workbook.settings["name"] = model.network.name;
  // Optional fields that are absent become empty strings; scenario_id alone is left out entirely
  // when the job names no scenario.
  workbook.settings["description"] = model.network.description.value_or("");
  workbook.settings["time_start"] = model.network.start_time.value_or("");
  workbook.settings["time_end"] = model.network.end_time.value_or("");
  workbook.settings["time_interval"] = model.network.time_resolution.value_or("");
  if (m.scenario_id) workbook.settings["scenario_id"] = std::to_string(*m.scenario_id);
  const std::string summary = model.summary();  // counted before the tables move into the workbook
  workbook.tables = std::move(model.tables);
  // The parent folder has to exist before the staged file can be created beside the target.
  platform::CreatedFolders folders = TRY(platform::CreatedFolders::create(target.parent_path()));
  platform::StagedFile staged = TRY(platform::StagedFile::create_beside(target, ".xlsx"));
  const auto not_written = [&](std::string e) { return fmt::format("Cannot write {}: {}", m.output_path, e); };
  const std::filesystem::path scratch = TRY(staged.scratch_folder().map_error(not_written));
  // The writer knows only the staged path, so its errors pass through naming_target together with
  // the path the user asked for.
  TRY(write_workbook(workbook, staged.path(), scratch).map_error([&](std::string e) {
    return naming_target(std::move(e), staged.path(), target);
  }));
  TRY(staged.replace_target().map_error(not_written));
  // Reached only after the replacement succeeded; every earlier return leaves the created folders
  // without this call.
  folders.keep();
  return fmt::format("Exported network '{}' to {}: {}", workbook.settings["name"], m.output_path, summary);
}

Result<std::string> run_excel_import(const ExcelImportMetadata& m, JobContext& context) {
  const std::string target = TRY(database_target(m.db_path));
  TargetInTheMaking made(target);
  context.progress(5, fmt::format("Reading {}", m.excel_path));
  WorkbookNetwork workbook = TRY(read_workbook(m.excel_path));
  // The last cancellation check in this function: past it, the import runs on to its result.
  TRY(context.check_cancelled());
  context.progress(50, "Writing the network into the database");
  db::ImportOptions options;
  options.network_id = m.network_id;
  options.scenario_id = m.scenario_id;
  options.network_name = m.network_name.value_or(workbook.tables.name);
  options.network_description = m.network_description;
  // The job's own description wins, even an empty one, since only its presence is tested. With
  // none given, the workbook's is used if it is not empty; count comes first because operator[]
  // would insert a missing key.
  if (!options.network_description && workbook.settings.count("description") && !workbook.settings["description"].empty())
    options.network_description = workbook.settings["description"];
  // A network just made for the import (the create mode of the dialog) is
  // filled rather than joined by a second one.
  options.fill_empty_network_of_same_name = true;
  // Taken after the workbook is read, so a long read does not hold up other writers, and held
  // until the function returns.
  const WriteTurn turn = context.write_turn(target);
  db::ImportReport report = TRY(db::import_network_tables_into_file(TRY(made.get()), workbook.tables, options));
  // Must precede report.details() below for these sheets to be in the report it describes.
  for (const std::string& sheet : workbook.other_sheets) report.skipped[fmt::format("sheet '{}' (not a sheet of this layout)", sheet)] += 1;
  context.set_network_id(report.network_id);
  return saved_to_message(report.headline(), target, report.details());
}

}  // namespace

void register_excel_jobs(JobKinds& kinds) {
  kinds.add<ExcelExportMetadata>({"export", "excel"}, &run_excel_export);
  kinds.add<ExcelImportMetadata>({"import", "excel"}, &run_excel_import);
}

}  // namespace vt::backend
