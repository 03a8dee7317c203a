// Network configuration: typed parameters per network (the network default)
// and per scenario (an override), in network_config; and the unmet-load
// switch, which lives in two places. The parameter unmet_load_active is what
// the configuration commands read and write (and what the solve follows);
// the column networks.unmet_load_active, with the static attribute "active"
// of every UNMET_LOAD component, is the older place, which
// apply_unmet_load_active switches and new companions take their "active"
// from. The two are brought into step once, when a network without the
// parameter is first read (sync_unmet_load_active); after that each writer
// changes only its own place.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "db_utils/db_error.h"
#include "db_utils/sqlite.h"
#include "foundation/records/network_records.h"

namespace vt::db {

// The settings of a network for a scenario (its overrides first, then the
// network defaults; the newest default of a name counts; an id that names
// no scenario of the network has no overrides), with the four
// well-known settings and their defaults. A stored text that does not fit its
// type fails with Validation "Invalid real/integer/JSON value for {}: {}".
Result<NetworkConfigValues, DbError> load_network_config(sqlite::Connection& db, std::int64_t network_id,
                                                         std::optional<std::int64_t> scenario_id);

// The unmet-load switch of the network for the scenario, as
// load_network_config reads it (without the other settings).
Result<bool, DbError> load_unmet_load_active(sqlite::Connection& db, std::int64_t network_id,
                                             std::optional<std::int64_t> scenario_id);

// Checks and normalises one typed value and stores it as the network default
// (replacing every earlier default of the name) or as the scenario's
// override (a scenario of the network), in one transaction.
Result<void, DbError> set_network_config_param(sqlite::Connection& db, std::int64_t network_id,
                                               std::optional<std::int64_t> scenario_id, std::string_view param_name,
                                               std::string_view param_value, std::string_view param_type,
                                               const std::optional<std::string>& param_description);

// Validation "Parameter {} must be valid JSON: {}".
DbError json_param_error(std::string_view param_name, std::string_view reader_message);

// Copies networks.unmet_load_active into a default unmet_load_active
// parameter when the network has no such parameter in any scenario.
Result<void, DbError> sync_unmet_load_active(sqlite::Connection& db, std::int64_t network_id);

// Switches unmet load in the older place, in one transaction: the column and
// "active" of every UNMET_LOAD component in the master scenario. The
// unmet_load_active parameter is left as it is. Writes its progress to the
// log; fails with the command's own texts ("Network with ID {} not found",
// "Failed to update unmet_load_active: {}", ...).
Result<void> apply_unmet_load_active(sqlite::Connection& db, std::int64_t network_id, bool active);

}  // namespace vt::db
