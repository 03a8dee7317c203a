// What an Excel transfer needs, the same whether it comes as a queued job's
// metadata or as the body of a direct request to the server, which runs it
// as a job to its end: an export of one network (one scenario, master values
// where it has none) to a workbook, and an import of a workbook into a new or
// an existing network, or as a scenario's values.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "foundation/json/record.h"

namespace vt::backend {

struct ExcelExportRequest {
  std::string db_path;
  std::int64_t network_id = 0;
  std::string output_path;
  std::optional<std::int64_t> scenario_id;
};
VT_RECORD(ExcelExportRequest, db_path, network_id, output_path, scenario_id)

struct ExcelImportRequest {
  std::string db_path;
  std::string excel_path;
  std::optional<std::string> network_description;
  std::optional<std::int64_t> network_id;
  std::optional<std::string> network_name;
  std::optional<std::int64_t> scenario_id;
};
VT_RECORD(ExcelImportRequest, db_path, excel_path, network_description, network_id, network_name, scenario_id)

}  // namespace vt::backend
