// Attribute values of components, per scenario: choosing the scenario an
// operation works on, writing a static value after checking it against the
// attribute's validation rule, reading a value with the master scenario
// standing in for input attributes another scenario does not override,
// deleting, listing, and the reports of which scenarios hold a value.
//
// Scenarios: an operation names a scenario or none (the master scenario of
// the component's network). A read takes a named scenario as it is: an id
// that names no scenario of the network holds no values of its own, so it
// reads the master's value of an input attribute and nothing of an output.
// A write or delete refuses such an id with a Validation error before
// anything is changed: a value stored under another network's scenario
// would be shown by no view of either network.
//
// Stored form: one row of component_attributes per (component, attribute,
// scenario); a static value is the bare JSON scalar in static_value. Replacing
// a value is a delete and an insert in one transaction.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "db_utils/db_error.h"
#include "db_utils/sqlite.h"
#include "foundation/records/component_records.h"

namespace vt::db {

// The component's stored type; no row gives ComponentNotFound.
Result<std::string, DbError> load_component_type(sqlite::Connection& db, std::int64_t component_id);

// The id of the network's master scenario; none gives Validation "No master
// scenario found for network {}".
Result<std::int64_t, DbError> master_scenario_id(sqlite::Connection& db, std::int64_t network_id);

// Refuses a scenario id that names no scenario of the network, with
// Validation "Scenario with ID {} not found" or "Scenario {} does not belong
// to network {}".
Result<void, DbError> check_scenario_in_network(sqlite::Connection& db, std::int64_t scenario_id,
                                                std::int64_t network_id);

// The scenario a write works on: the named one (checked against the
// component's network), else the network's master.
Result<std::int64_t, DbError> resolve_scenario_id(sqlite::Connection& db, std::int64_t component_id,
                                                  std::optional<std::int64_t> scenario_id);

// The static_value text of a value: the bare JSON scalar (Float 100 as 100.0,
// a NaN or infinite Float as 0, a String quoted and escaped).
std::string static_value_text(const StaticValue& value);

// A stored static_value text typed by the row's data type. Fails with
// Validation "Failed to parse JSON value: {}", "Expected float value",
// "Expected integer value", "Expected boolean value", "Expected string value"
// or "Unknown data type: {}".
Result<StaticValue, DbError> decode_static_value(std::string_view text, std::string_view data_type);
// The two halves of decode_static_value: reading the text as JSON, and typing
// the JSON value by the data type.
Result<nlohmann::json, DbError> parse_static_value_json(std::string_view text);
// A text read as one JSON value, or the JSON reader's own message: for text
// that is not JSON, and for a number beyond the range of a double (which the
// reader refuses by throwing an error of another kind).
Result<nlohmann::json, std::string> parse_json_text(std::string_view text);
Result<StaticValue, DbError> static_value_of_json(const nlohmann::json& value, std::string_view data_type);

// Checks the value against the rule of the component's type (it must exist,
// allow static values and have the value's data type), then replaces the
// stored value of the scenario. Nothing changes on any failure.
Result<void, DbError> set_static_attribute(sqlite::Connection& db, std::int64_t component_id,
                                           std::string_view attribute_name, const StaticValue& value,
                                           std::optional<std::int64_t> scenario_id);

// The value of one attribute in a scenario: Static, or TimeseriesLazy for a
// stored timeseries. A scenario without its own row reads the master's row
// when the attribute is an input (or has no readable rule); none at all gives
// AttributeNotFound.
Result<AttributeValue, DbError> get_attribute_value(sqlite::Connection& db, std::int64_t component_id,
                                                    std::string_view attribute_name,
                                                    std::optional<std::int64_t> scenario_id);

// Deletes the value stored for that one scenario (no fallback); a named
// scenario is used as given, without checking it. Nothing to delete gives
// AttributeNotFound; without a scenario, a missing component gives
// ComponentNotFound.
Result<void, DbError> delete_attribute_value(sqlite::Connection& db, std::int64_t component_id,
                                             std::string_view attribute_name,
                                             std::optional<std::int64_t> scenario_id);

// The names of the component's stored rows, sorted, one entry per row (a name
// stored in two scenarios is listed twice).
Result<std::vector<std::string>, DbError> load_attribute_names(sqlite::Connection& db, std::int64_t component_id);

// The input rules of the component's type whose value in the scenario carries
// information (non-zero, non-empty, any boolean, a non-empty timeseries), plus
// a "carrier" entry when none is among them; sorted by attribute name.
Result<std::vector<ValidationRule>, DbError> load_symbology_input_attributes(sqlite::Connection& db,
                                                                           std::int64_t component_id,
                                                                           std::optional<std::int64_t> scenario_id);

// The number of scenarios holding a stored value of the attribute.
Result<std::int64_t, sqlite::Error> count_attribute_scenarios(sqlite::Connection& db, std::int64_t component_id,
                                                              std::string_view attribute_name);

// For many components at once (a page of a table), the attributes stored in
// more than one scenario with their counts, by component id, then name. The
// ids travel as one bound JSON array, so their number has no limit.
Result<std::vector<AttributeScenarioCount>, sqlite::Error> load_multi_scenario_attributes(
    sqlite::Connection& db, const std::vector<std::int64_t>& component_ids);

// Every scenario of the network, the master first and then by name, with
// whether the component holds its own value of the attribute there.
Result<std::vector<ScenarioAttributeInfo>, sqlite::Error> load_scenarios_for_attribute(
    sqlite::Connection& db, std::int64_t component_id, std::string_view attribute_name, std::int64_t network_id);

// ---- shared with the bulk and timeseries readers ----

// What a read of one attribute in a scenario starts from: the component's
// network and type, the master scenario (needed even when a scenario is
// named), the target scenario (the one named, as it is) and whether a
// missing row may fall back to the master's.
struct AttributeReadScope {
  std::int64_t network_id = 0;
  std::string component_type;
  std::int64_t master_scenario_id = 0;
  std::int64_t target_scenario_id = 0;
  bool falls_back = true;

  // Whether a target without its own row reads the master's.
  bool reads_master_when_missing() const { return target_scenario_id != master_scenario_id && falls_back; }
};
Result<AttributeReadScope, DbError> scope_attribute_read(sqlite::Connection& db, std::int64_t component_id,
                                                         std::string_view attribute_name,
                                                         std::optional<std::int64_t> scenario_id);

// One stored row as the value readers see it.
struct StoredAttribute {
  std::string storage_type;
  std::optional<std::string> static_value;
  std::optional<sqlite::Blob> timeseries_data;
  std::string data_type;
  std::optional<std::string> unit;
};
VT_RECORD(StoredAttribute, storage_type, static_value, timeseries_data, data_type, unit)

// The select list of a StoredAttribute (read with sqlite::record), columns of
// the table (or alias) given.
std::string stored_attribute_columns(std::string_view table);

// Turns a stored row into its value, with get_attribute_value's errors; a
// timeseries becomes TimeseriesLazy (its points are counted, not returned).
Result<AttributeValue, DbError> attribute_value_of(const StoredAttribute& row);

// Whether a scenario that lacks a row may read the master's: true for input
// attributes and for attributes whose rule cannot be read (for whatever
// reason: no rule, an unreadable flag, a failing statement).
bool falls_back_to_master(sqlite::Connection& db, std::string_view component_type, std::string_view attribute_name);

// Replaces the row of (component, attribute, scenario) in one transaction:
// a static row when `static_text` is given, else a timeseries row holding
// `blob`. Data type, unit and input flag come from the rule.
Result<void, DbError> replace_attribute_row(sqlite::Connection& db, std::int64_t component_id,
                                            std::string_view attribute_name, std::int64_t scenario_id,
                                            const ValidationRule& rule, const std::optional<std::string>& static_text,
                                            const sqlite::Blob* blob);

}  // namespace vt::db
