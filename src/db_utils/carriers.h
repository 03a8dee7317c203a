// The carriers of a network: listing them (all, or those a bus or a line may
// use), finding one, counting the components that use it, and adding,
// changing and deleting rows of `carriers`.
//
// Each function runs one statement. Those behind commands with per-step error
// texts answer a StagedError, so that the command can name the failed step.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "db_utils/db_error.h"
#include "db_utils/query_stage.h"
#include "db_utils/sqlite.h"
#include "foundation/records/component_records.h"

namespace vt::db {

// The network's carriers ordered by name (byte order: "AC" before "coal").
Result<std::vector<Carrier>, StagedError> query_network_carriers(sqlite::Connection& db, std::int64_t network_id);
// The same, for the data layer's own callers (the dispatch data).
Result<std::vector<Carrier>, DbError> load_network_carriers(sqlite::Connection& db, std::int64_t network_id);

// Which carrier names a component type may use; the database's triggers on
// components enforce the same sets in SQL of their own.
enum class CarrierRule {
  Bus,   // "AC", "DC", "heat", "gas"
  Line,  // "AC"
};
// The names the rule allows, in its order. Names compare exactly.
std::span<const std::string_view> allowed_carrier_names(CarrierRule rule);
bool carrier_allowed(CarrierRule rule, std::string_view name);
// The rule a component type's carrier follows (BUS, LINE), none for the
// types that may use any carrier.
std::optional<CarrierRule> carrier_rule_of_type(std::string_view component_type);

// The network's carriers that the rule allows, in the rule's order (AC, DC,
// heat, gas). Names compare exactly.
Result<std::vector<Carrier>, StagedError> query_valid_carriers(sqlite::Connection& db, std::int64_t network_id,
                                                               CarrierRule rule);

// Whether the carrier belongs to the network.
Result<bool, StagedError> carrier_in_network(sqlite::Connection& db, std::int64_t carrier_id,
                                             std::int64_t network_id);
// The name of a carrier of the network (NoRows when it is not there).
Result<std::string, StagedError> load_carrier_name(sqlite::Connection& db, std::int64_t carrier_id,
                                                   std::int64_t network_id);

// How many components of each type use the carrier, for the types that do.
// Every type counts, unmet-load companions included: this is the count that
// decides whether the carrier may be deleted.
Result<std::map<std::string, std::int64_t>, StagedError> count_carrier_usage_by_type(sqlite::Connection& db,
                                                                                     std::int64_t carrier_id);

// Inserts a carrier with created and updated time now; a field not given is
// stored as NULL (the schema's defaults do not apply). Answers the new id.
Result<std::int64_t, sqlite::Error> insert_carrier(sqlite::Connection& db, const NewCarrier& carrier);

// Whether any field to change is given.
bool has_carrier_changes(const CarrierChanges& change);
// Sets the fields given (and updated_at) on the carrier; an id that names no
// carrier changes nothing. Needs at least one field.
Result<void, sqlite::Error> update_carrier_fields(sqlite::Connection& db, const CarrierChanges& change);

// Deletes the carrier of the network; answers whether a row went.
Result<bool, sqlite::Error> delete_carrier_row(sqlite::Connection& db, std::int64_t carrier_id,
                                               std::int64_t network_id);

}  // namespace vt::db
