// The scenarios of a network: creating, listing, reading, changing and
// deleting rows of `scenarios` around the master scenario.
//
// The schema's triggers keep one master per network (a new or promoted master
// demotes the old one) and refuse to delete a master; the functions here
// refuse a master's deletion before the trigger is reached.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "db_utils/db_error.h"
#include "db_utils/query_stage.h"
#include "db_utils/sqlite.h"
#include "foundation/records/component_records.h"

namespace vt::db {

struct NewScenario {
  std::int64_t network_id = 0;
  std::string name;
  std::optional<std::string> description;
  bool is_master = false;
};

// Fields left empty keep their stored values.
struct ScenarioChange {
  std::optional<std::string> name;
  std::optional<std::string> description;
  std::optional<bool> is_master;
};

// Inserts the scenario (created now) and answers its id. A master is refused
// with Validation "Network with ID {} not found" for a network that does not
// exist; any other scenario then fails on the foreign key.
Result<std::int64_t, DbError> insert_scenario(sqlite::Connection& db, const NewScenario& scenario);

// The network's scenarios: the master first, then oldest to newest.
Result<std::vector<Scenario>, DbError> load_scenarios(sqlite::Connection& db, std::int64_t network_id);

// Validation "Scenario with ID {} not found" when there is none.
Result<Scenario, DbError> load_scenario(sqlite::Connection& db, std::int64_t scenario_id);

// Validation "No master scenario found for network {}" when there is none.
Result<Scenario, DbError> load_master_scenario(sqlite::Connection& db, std::int64_t network_id);

// The id of the network's master scenario; the access layer's NoRows error
// ("Query returned no rows") when it has none.
Result<std::int64_t, StagedError> load_master_scenario_id(sqlite::Connection& db, std::int64_t network_id);

// Sets the given fields; nothing given succeeds without looking the scenario
// up. Validation "Scenario with ID {} not found" when no row changed.
Result<void, DbError> update_scenario_fields(sqlite::Connection& db, std::int64_t scenario_id,
                                             const ScenarioChange& change);

// Deletes a scenario that is not the master, with its attribute values,
// settings and solve results (cascading keys). Validation "Cannot delete
// master scenario" or "Scenario with ID {} not found" when refused.
Result<void, DbError> delete_scenario_row(sqlite::Connection& db, std::int64_t scenario_id);

}  // namespace vt::db
