// Components: reading one or lists of them, choosing the carrier of a new
// component, inserting (a new bus gets its unmet-load companion at once),
// updating selected fields, and deleting a component or a bus with everything
// attached to it. Every write is one transaction: it happens whole or not at
// all.
//
// Component types are compared and filtered in upper case but stored as
// passed (the table's check accepts only the nine upper-case names).
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "db_utils/db_error.h"
#include "db_utils/sqlite.h"
#include "foundation/records/component_records.h"

namespace vt::db {

// A component type in the upper case used for comparing and filtering.
std::string upper_case_type(std::string_view component_type);

// The select list of a Component (read with sqlite::record), columns of the
// table (or alias) given.
std::string component_columns(std::string_view table);

// One component by id; none gives ComponentNotFound.
Result<Component, DbError> load_component(sqlite::Connection& db, std::int64_t component_id);

// The network's components: of one type (upper-cased) ordered by name, or of
// every type ordered by type, then name.
Result<std::vector<Component>, DbError> load_network_components(sqlite::Connection& db, std::int64_t network_id,
                                                                std::optional<std::string_view> component_type);

// The components whose bus_id, bus0_id or bus1_id is the bus, by type, then name.
Result<std::vector<Component>, DbError> load_components_on_bus(sqlite::Connection& db, std::int64_t bus_id);

// The carrier a new component of the type gets when none is given:
// "electricity" for generators, loads, storage units and stores, "AC" for the
// rest; then "AC"; then the network's first carrier. A network without
// carriers fails with Validation "No carriers found in network. Please ensure
// default carriers are created.".
Result<std::int64_t, DbError> default_carrier_for_type(sqlite::Connection& db, std::int64_t network_id,
                                                       std::string_view component_type);

// Inserts the component with its
// description and, for a bus, its unmet-load companion; returns the new id
// (a bus's own id). A carrier of another network, and a bus reference to the
// component itself, to a component that is not a bus or to a bus of another
// network, are refused with Validation. Any failure leaves nothing behind.
Result<std::int64_t, DbError> insert_component(sqlite::Connection& db, const NewComponent& component);

// The network's unmet-load switch as a new companion takes it (its "active"
// value): true when the column is NULL or cannot be read.
bool network_unmet_load_active(sqlite::Connection& db, std::int64_t network_id);

// Creates the unmet-load companion of a new bus ("unmet_load_" and the bus's
// name, with its carrier), unless the bus has one already.
Result<void, DbError> insert_unmet_load_companion(sqlite::Connection& db, std::int64_t network_id, std::int64_t bus_id,
                                                  std::string_view bus_name, std::int64_t carrier_id);

// Changes the fields present in `changes`: the
// columns, then the description (an empty one deletes it). A missing
// component fails with ComponentNotFound when a column was to change; a
// carrier or bus reference that insert_component refuses is refused here too.
// A renamed bus's unmet-load companion is renamed with it while it still has
// the derived name ("unmet_load_" and the bus's old name).
Result<void, DbError> update_component_fields(sqlite::Connection& db, std::int64_t component_id,
                                              const ComponentChanges& changes);

// Deletes the component; a bus together with its unmet-load companions. A
// bus that other components still use is refused and kept, companions too.
Result<void, DbError> delete_component_with_unmet_load(sqlite::Connection& db, std::int64_t component_id);

// Deletes every component attached to the bus, then the bus. An id that
// names no component deletes nothing and succeeds; one that is not a bus
// fails with Validation "Component {} is not a bus".
Result<void, DbError> delete_bus_with_connected_components(sqlite::Connection& db, std::int64_t bus_id);

// The number of the network's components per stored type. Fails with the
// texts "Failed to prepare component counts query: {}", "Failed to execute
// component counts query: {}" and "Failed to collect component counts: {}".
Result<std::map<std::string, std::int64_t>> count_components_by_type(sqlite::Connection& db, std::int64_t network_id);

}  // namespace vt::db
