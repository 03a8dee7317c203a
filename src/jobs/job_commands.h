// The commands that turn the page's requests into backend jobs: solves and
// imports (queued, or started at once) and exports and time-axis changes
// (queued). Each reads its arguments, builds the job's kind, name and
// metadata, and submits it (job_submission.h); an optional argument that is
// not given leaves its metadata key out, never null. A command's arguments
// are a record whose fields are its keys (kRecordFields in dispatcher.h).
#pragma once

#include "foundation/command/command_table_fwd.h"

namespace vt::jobs {

// queue_solve_network, queue_import_netcdf, queue_import_csv,
// queue_import_excel, simple_solve_network, simple_import_netcdf.
void register_solve_import_commands(CommandTable& table);

// queue_export_netcdf, queue_export_csv, queue_export_excel,
// queue_time_axis_modification.
void register_export_commands(CommandTable& table);

}  // namespace vt::jobs
