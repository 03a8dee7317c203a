// Network configuration: typed parameters per network (the network default)
// and per scenario (an override), in network_config; and the unmet-load
// switch, which lives in three places kept in agreement here: the column
// networks.unmet_load_active, the parameter unmet_load_active, and the static
// attribute "active" of every UNMET_LOAD component.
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

// Checks and normalises one typed value and stores it as the network default
// (replacing every earlier default of the name) or as the scenario's
// override, in one transaction. Writing unmet_load_active (type boolean only)
// also switches the UNMET_LOAD components' "active" in that scenario (the
// master for a default) and, for a default, the networks column.
Result<void, DbError> set_network_config_param(sqlite::Connection& db, std::int64_t network_id,
                                               std::optional<std::int64_t> scenario_id, std::string_view param_name,
                                               std::string_view param_value, std::string_view param_type,
                                               const std::optional<std::string>& param_description);

// Validation "Parameter {} must be valid JSON: {}".
DbError json_param_error(std::string_view param_name, std::string_view reader_message);

// Copies networks.unmet_load_active into a default unmet_load_active
// parameter when the network has no such parameter in any scenario.
Result<void, DbError> sync_unmet_load_active(sqlite::Connection& db, std::int64_t network_id);

// Switches unmet load for the whole network, in one transaction: the column,
// the default parameter and "active" of every UNMET_LOAD component in the
// master scenario. Writes its progress to the log; fails with the command's
// own texts ("Network with ID {} not found", "Failed to update unmet_load_active: {}", ...).
Result<void> apply_unmet_load_active(sqlite::Connection& db, std::int64_t network_id, bool active);

}  // namespace vt::db
