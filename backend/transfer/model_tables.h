// A network read from the database (one scenario, master values where it has
// none) as the tables the export formats write: a table per component list
// with its connections (bus, bus0, bus1 and carrier by name), a bus's x and y
// (its stored attributes, else its longitude and latitude) and every static
// attribute stored for any of its components; a table per timeseries
// attribute; the carriers; the periods as snapshots. Components of types that
// PyPSA has no list for (unmet-load generators, constraints) are left out and
// counted.
#pragma once

#include <map>
#include <string>

#include "backend/jobs/job_kinds.h"
#include "db_utils/network_model.h"
#include "db_utils/network_tables.h"

namespace vt::backend {

struct ModelTables {
  NetworkInfo network;
  std::int64_t scenario_id = 0;
  db::NetworkTables tables;
  std::map<std::string, std::size_t> left_out;  // what, how many

  // "3 buses, 2 generators, ...", and what was left out.
  std::string summary() const;
};

// The timeseries read by period are taken over, not copied.
ModelTables tables_of_model(db::NetworkModel model);

// Opens the database (which must exist), reads the network in the scenario
// and makes its tables; each timeseries is decoded straight into its table's
// column.
Result<ModelTables> read_model_tables(const std::string& db_path, std::int64_t network_id,
                                      std::optional<std::int64_t> scenario_id, JobContext& context);

}  // namespace vt::backend
