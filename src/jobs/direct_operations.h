// Requests that call the analysis backend directly instead of posting a job:
// a solve and a NetCDF import (the backend answers with the job it started),
// and the Excel export and import (the backend answers when the workbook is
// written or read).
#pragma once

#include "foundation/command/command_table_fwd.h"

namespace vt::jobs {

// solve_network_from_database, import_netcdf_network, export_model_to_excel,
// import_model_from_excel.
void register_direct_operation_commands(CommandTable& table);

}  // namespace vt::jobs
