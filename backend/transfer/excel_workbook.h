// The Excel workbook of a network, in our own layout:
//
//   "Overview"                 the network's settings: a "Setting" and a
//                              "Value" column with the rows name, description,
//                              time_start, time_end, time_interval (ISO 8601)
//                              and, for a scenario's export, scenario_id
//   "Carriers"                 a row per carrier: name, then its attributes
//   "Buses", "Generators", "Loads", "Lines", "Links", "Storage Units", "Stores"
//                              a row per component: name, its connections
//                              (bus, bus0, bus1, carrier), its static values
//   "<list> Timeseries"        e.g. "Generators Timeseries": first row
//                              "attribute" and an attribute per column,
//                              second row "snapshot" and the component of each
//                              column, then a row per snapshot (its time as
//                              text, "YYYY-MM-DD HH:MM:SS") with the values
//
// Numbers are numbers, flags are Excel booleans, texts are texts; an empty
// cell is no value. Written with libxlsxwriter, read with minizip and expat.
#pragma once

#include <filesystem>
#include <map>
#include <string>

#include "db_utils/network_tables.h"
#include "foundation/result.h"

namespace vt::backend {

struct WorkbookNetwork {
  db::NetworkTables tables;
  std::map<std::string, std::string> settings;  // the Overview rows
  std::vector<std::string> other_sheets;          // sheets of no known kind, not read
};

// Writes the workbook at `path` (a staged file: whatever is there is
// replaced), with the writer's temporary files in the folder `scratch`. A
// write that fails leaves nothing open on either.
Result<void> write_workbook(const WorkbookNetwork& network, const std::filesystem::path& path,
                            const std::filesystem::path& scratch);

// Reads a workbook of this layout. The file is size-checked and must be a
// zip archive holding a workbook; every part is size-checked before it is
// unpacked. The snapshots come from the Overview's time axis; errors name the
// file, the sheet and what was wrong.
Result<WorkbookNetwork> read_workbook(const std::filesystem::path& path);

// Whether the file is a zip archive holding an Excel workbook.
bool is_workbook_file(const std::filesystem::path& path);

// The sheet names of the component lists ("storage_units" -> "Storage Units").
std::string sheet_name_of_list(std::string_view list_name);

}  // namespace vt::backend
