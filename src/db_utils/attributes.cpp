// Attribute values per scenario: scenario choice, static writes, reads with
// the master fallback, deletes and the scenario-presence reports.
#include "db_utils/attributes.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>

#include "db_utils/atomic_write.h"
#include "db_utils/column_reader.h"
#include "db_utils/timeseries_store.h"
#include "db_utils/validation_rules.h"
#include "foundation/json/writer.h"

namespace vt::db {

namespace {

// Network and type of one component, fetched in one query because a read needs both: the network
// to find the master scenario, the type to find the validation rule.
struct ComponentInfo {
  std::int64_t network_id = 0;
  std::string component_type;
};
VT_RECORD(ComponentInfo, network_id, component_type)

Result<ComponentInfo, DbError> load_component_info(sqlite::Connection& db, std::int64_t component_id) {
  auto stmt = TRY(db.prepare("SELECT network_id, component_type FROM components WHERE id = ?1"));
  TRY(stmt.bind_all(component_id));
  auto info = TRY(stmt.query_optional(sqlite::record<ComponentInfo>()));
  if (!info) return fail(DbError::component_not_found(component_id));
  return std::move(*info);
}

// Whether a value tells the map something: zero, empty text and an empty
// timeseries do not.
bool carries_information(const AttributeValue& value) {
  // get_attribute_value hands over a stored series in lazy form, so its counted length is tested
  // here in place of the points themselves.
  if (value.is_lazy()) return value.as_lazy().length != 0;
  if (value.is_timeseries()) return !value.as_timeseries().empty();
  const StaticValue& v = value.as_static();
  if (v.is_float()) return v.as_float() != 0.0;
  if (v.is_integer()) return v.as_integer() != 0;
  if (v.is_boolean()) return true;
  return !v.as_string().empty();
}

// Builds a rule in memory, without reading the rules table, for load_symbology_input_attributes to
// add when its list holds no carrier. Fields not set here keep the defaults of ValidationRule.
ValidationRule carrier_symbology_rule(const std::string& component_type) {
  ValidationRule rule;
  rule.component_type = component_type;
  rule.attribute_name = "carrier";
  rule.display_name = "Carrier";
  rule.data_type = "string";
  rule.allowed_storage_types = "static";
  rule.allows_static = true;
  rule.allows_timeseries = false;
  rule.is_required = false;
  rule.is_input = true;
  rule.description = "Energy carrier type";
  rule.group_name = "basic";
  return rule;
}

}  // namespace

Result<std::string, DbError> load_component_type(sqlite::Connection& db, std::int64_t component_id) {
  auto stmt = TRY(db.prepare("SELECT component_type FROM components WHERE id = ?1"));
  TRY(stmt.bind_all(component_id));
  auto type = TRY(stmt.query_optional(sqlite::column<std::string>("component_type")));
  if (!type) return fail(DbError::component_not_found(component_id));
  return std::move(*type);
}

Result<std::int64_t, DbError> master_scenario_id(sqlite::Connection& db, std::int64_t network_id) {
  // Should several scenarios of the network be flagged as master, the lowest id wins, so repeated
  // calls agree on the same one.
  auto stmt = TRY(db.prepare("SELECT id FROM scenarios WHERE network_id = ?1 AND is_master = TRUE ORDER BY id LIMIT 1"));
  TRY(stmt.bind_all(network_id));
  auto id = TRY(stmt.query_optional(sqlite::column<std::int64_t>("id")));
  if (!id) return fail(DbError::validation(fmt::format("No master scenario found for network {}", network_id)));
  return *id;
}

// Reads the scenario's owner first instead of matching both ids in one query, so that an unknown
// id and a scenario of another network get different messages. For scenario 7 owned by network 2,
// a call with network 1 gives "Scenario 7 does not belong to network 1".
Result<void, DbError> check_scenario_in_network(sqlite::Connection& db, std::int64_t scenario_id,
                                                std::int64_t network_id) {
  auto stmt = TRY(db.prepare("SELECT network_id FROM scenarios WHERE id = ?1"));
  TRY(stmt.bind_all(scenario_id));
  auto owner = TRY(stmt.query_optional(sqlite::column<std::int64_t>("network_id")));
  if (!owner) return fail(DbError::validation(fmt::format("Scenario with ID {} not found", scenario_id)));
  if (*owner != network_id)
    return fail(DbError::validation(fmt::format("Scenario {} does not belong to network {}", scenario_id, network_id)));
  return {};
}

// The component's network is looked up before the scenario is considered, so a missing component
// is reported as such even when the scenario id is wrong too.
Result<std::int64_t, DbError> resolve_scenario_id(sqlite::Connection& db, std::int64_t component_id,
                                                  std::optional<std::int64_t> scenario_id) {
  auto stmt = TRY(db.prepare("SELECT network_id FROM components WHERE id = ?1"));
  TRY(stmt.bind_all(component_id));
  auto network = TRY(stmt.query_optional(sqlite::column<std::int64_t>("network_id")));
  if (!network) return fail(DbError::component_not_found(component_id));
  if (scenario_id) {
    TRY(check_scenario_in_network(db, *scenario_id, *network));
    return *scenario_id;
  }
  return master_scenario_id(db, *network);
}

std::string static_value_text(const StaticValue& value) {
  if (value.is_float()) {
    const double v = value.as_float();
    // JSON has no form for NaN or infinity. The text 0 still reads back as a Float, since
    // static_value_of_json takes any JSON number for "float".
    return std::isfinite(v) ? json::format_float(v) : std::string("0");
  }
  if (value.is_integer()) return std::to_string(value.as_integer());
  if (value.is_boolean()) return value.as_boolean() ? "true" : "false";
  std::string out;
  json::append_string_literal(out, value.as_string());
  return out;
}

Result<nlohmann::json, std::string> parse_json_text(std::string_view text) {
  try {
    // The catch below names the library's base exception class, so syntax errors and out-of-range
    // numbers both end up as an ordinary failure and do not leave this function as a throw.
    return nlohmann::json::parse(text);
  } catch (const nlohmann::json::exception& e) {
    // Without the exception tag the library puts in front.
    std::string_view message = e.what();
    // The library's messages look like "[json.exception.parse_error.101] parse error at ...". The
    // cut falls just after the first "] ", leaving "parse error at ...". A message without that
    // opening is kept whole.
    if (auto end = message.find("] "); message.starts_with("[json.exception") && end != std::string_view::npos)
      message.remove_prefix(end + 2);
    return fail(std::string(message));
  }
}

Result<nlohmann::json, DbError> parse_static_value_json(std::string_view text) {
  auto value = parse_json_text(text);
  if (!value) return fail(DbError::validation(fmt::format("Failed to parse JSON value: {}", value.error())));
  return std::move(*value);
}

// The data type decides which JSON kinds pass, and the match is strict except that "float" takes
// whole numbers too: 5 becomes Float 5.0, while 5.0 is refused for "int" and the string "true" is
// refused for "boolean".
Result<StaticValue, DbError> static_value_of_json(const nlohmann::json& value, std::string_view data_type) {
  if (data_type == "float") {
    if (!value.is_number()) return fail(DbError::validation("Expected float value"));
    return StaticValue::Float(value.get<double>());
  }
  if (data_type == "int") {
    // The parser holds non-negative integers as unsigned 64-bit values, so these need an upper
    // bound before they are read as signed. 9223372036854775807 passes and 9223372036854775808 is
    // refused, where a plain conversion would turn it negative. Negative integers are already
    // signed and skip the comparison.
    const bool fits = value.is_number_integer() &&
                      (!value.is_number_unsigned() ||
                       value.get<std::uint64_t>() <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()));
    if (!fits) return fail(DbError::validation("Expected integer value"));
    return StaticValue::Integer(value.get<std::int64_t>());
  }
  if (data_type == "boolean") {
    if (!value.is_boolean()) return fail(DbError::validation("Expected boolean value"));
    return StaticValue::Boolean(value.get<bool>());
  }
  if (data_type == "string") {
    if (!value.is_string()) return fail(DbError::validation("Expected string value"));
    return StaticValue::String(value.get<std::string>());
  }
  return fail(DbError::validation(fmt::format("Unknown data type: {}", data_type)));
}

// The text is parsed before the data type is looked at, so malformed JSON is reported as a parse
// failure even when the data type is unknown as well.
Result<StaticValue, DbError> decode_static_value(std::string_view text, std::string_view data_type) {
  return static_value_of_json(TRY(parse_static_value_json(text)), data_type);
}

// The name is put in front of every column as it stands, so it has to be a plain identifier used
// in the surrounding query. For "ca" the list begins with "ca.storage_type, ca.static_value".
std::string stored_attribute_columns(std::string_view table) {
  return fmt::format("{0}.storage_type, {0}.static_value, {0}.timeseries_data, {0}.data_type, {0}.unit", table);
}

// The storage type chooses which column is read and the other one is ignored. A NULL in the chosen
// column is a Validation error, not an empty value.
Result<AttributeValue, DbError> attribute_value_of(const StoredAttribute& row) {
  if (row.storage_type == "timeseries") {
    if (!row.timeseries_data) return fail(DbError::validation("Timeseries attribute missing data"));
    // Counting has to read the blob, so data that cannot be counted already fails here, before a
    // caller asks for the points.
    const std::int64_t length = TRY(count_timeseries_rows(*row.timeseries_data));
    return AttributeValue(TimeseriesLazy{static_cast<std::uint64_t>(length), row.data_type, row.unit});
  }
  if (row.storage_type == "static") {
    if (!row.static_value) return fail(DbError::validation("Static attribute missing value"));
    return AttributeValue(TRY(decode_static_value(*row.static_value, row.data_type)));
  }
  return fail(DbError::validation(fmt::format("Unknown storage type: {}", row.storage_type)));
}

bool falls_back_to_master(sqlite::Connection& db, std::string_view component_type, std::string_view attribute_name) {
  auto stmt = db.prepare("SELECT is_input FROM attribute_validation_rules WHERE component_type = ?1 AND attribute_name = ?2");
  // The bind is tried only on a statement that was prepared. This function returns a bare bool and
  // has no way to pass an error on, so a failure at either step answers true.
  if (!stmt || !stmt->bind_all(component_type, attribute_name)) return true;
  auto is_input = stmt->query_one(sqlite::column<bool>("is_input"));
  // A missing rule makes query_one fail, which counts as true here; a flag that was read and is
  // false is what stops the fallback.
  return !is_input || *is_input;
}

Result<void, DbError> replace_attribute_row(sqlite::Connection& db, std::int64_t component_id,
                                            std::string_view attribute_name, std::int64_t scenario_id,
                                            const ValidationRule& rule, const std::optional<std::string>& static_text,
                                            const sqlite::Blob* blob) {
  // Both statements are prepared before the transaction starts, so an error in preparing either
  // one returns without the write lock having been taken.
  auto remove = TRY(db.prepare(
      "DELETE FROM component_attributes WHERE component_id = ?1 AND attribute_name = ?2 AND scenario_id = ?3"));
  auto insert = TRY(db.prepare(
      "INSERT INTO component_attributes (component_id, attribute_name, scenario_id, storage_type, static_value, "
      "timeseries_data, data_type, unit, is_input) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9)"));
  return atomic_write(db, [&]() -> Result<void, DbError> {
    // The INSERT has no conflict clause, so the old row must go first or the two would collide on
    // the unique key. Deleting no row is no error: a first write takes the same path.
    TRY(remove.execute(component_id, attribute_name, scenario_id));
    insert.reset();
    // static_text alone decides the storage type, while the blob is bound on its own below.
    // Callers must therefore give one and leave the other empty, as set_static_attribute does with
    // a null blob.
    TRY(insert.bind_all(component_id, attribute_name, scenario_id, static_text ? "static" : "timeseries", static_text));
    if (blob != nullptr)
      TRY(insert.bind(6, *blob));
    else
      TRY(insert.bind(6, sqlite::null));
    TRY(insert.bind(7, rule.data_type));
    TRY(insert.bind(8, rule.unit));
    TRY(insert.bind(9, rule.is_input));
    while (TRY(insert.step())) {
    }
    return {};
  });
}

// Every check comes before replace_attribute_row, the one step that writes. The component comes
// first because its type is needed to find the rule, and the scenario is resolved last, so a bad
// value is reported ahead of a bad scenario id.
Result<void, DbError> set_static_attribute(sqlite::Connection& db, std::int64_t component_id,
                                           std::string_view attribute_name, const StaticValue& value,
                                           std::optional<std::int64_t> scenario_id) {
  const std::string component_type = TRY(load_component_type(db, component_id));
  const ValidationRule rule = TRY(load_validation_rule(db, component_type, attribute_name));
  if (!rule.allows_static)
    return fail(DbError::validation(
        fmt::format("Attribute '{}' for {} does not allow static values", attribute_name, component_type)));
  // The type names must be equal and no conversion is tried, so an Integer is refused for an
  // attribute whose rule says "float".
  if (value.data_type() != rule.data_type)
    return fail(DbError::invalid_data_type(rule.data_type, std::string(value.data_type())));
  // Written as a JSON string, where malformed bytes would not survive.
  if (value.is_string()) TRY(sqlite::check_text(value.as_string()));
  const std::int64_t scenario = TRY(resolve_scenario_id(db, component_id, scenario_id));
  return replace_attribute_row(db, component_id, attribute_name, scenario, rule, static_value_text(value), nullptr);
}

// Collects what a read needs before it touches the attribute rows. The named scenario is copied
// into the scope unchecked, which is what lets an id unknown to the network fall through to the
// master's value.
Result<AttributeReadScope, DbError> scope_attribute_read(sqlite::Connection& db, std::int64_t component_id,
                                                         std::string_view attribute_name,
                                                         std::optional<std::int64_t> scenario_id) {
  const ComponentInfo component = TRY(load_component_info(db, component_id));
  AttributeReadScope scope;
  scope.network_id = component.network_id;
  scope.component_type = component.component_type;
  // A network without a master scenario fails here, even for a read that names its scenario.
  scope.master_scenario_id = TRY(master_scenario_id(db, component.network_id));
  scope.target_scenario_id = scenario_id.value_or(scope.master_scenario_id);
  scope.falls_back = falls_back_to_master(db, component.component_type, attribute_name);
  return scope;
}

Result<AttributeValue, DbError> get_attribute_value(sqlite::Connection& db, std::int64_t component_id,
                                                    std::string_view attribute_name,
                                                    std::optional<std::int64_t> scenario_id) {
  const AttributeReadScope scope = TRY(scope_attribute_read(db, component_id, attribute_name, scenario_id));
  // The scenario is its own parameter, so the same statement can serve both the target and the
  // master lookup.
  auto stmt = TRY(db.prepare(fmt::format("SELECT {} FROM component_attributes ca WHERE ca.component_id = ?1 AND "
                                         "ca.attribute_name = ?2 AND ca.scenario_id = ?3",
                                         stored_attribute_columns("ca"))));
  const auto read_row = sqlite::record<StoredAttribute>();
  TRY(stmt.bind_all(component_id, attribute_name, scope.target_scenario_id));
  auto row = TRY(stmt.query_optional(read_row));
  // The fallback depends on the row being absent, not on what it holds: a target row storing 0 or
  // empty text is returned as it is. With target 5 and master 1, scenario 1 is read only when
  // scenario 5 has no row and the attribute may fall back.
  if (!row && scope.reads_master_when_missing()) {
    // Resetting a SQLite statement keeps its bound values, so the component and attribute stay in
    // place and only position 3 changes.
    stmt.reset();
    TRY(stmt.bind(3, scope.master_scenario_id));
    row = TRY(stmt.query_optional(read_row));
  }
  if (!row) return fail(DbError::attribute_not_found(component_id, std::string(attribute_name)));
  return attribute_value_of(*row);
}

Result<void, DbError> delete_attribute_value(sqlite::Connection& db, std::int64_t component_id,
                                             std::string_view attribute_name,
                                             std::optional<std::int64_t> scenario_id) {
  // A named scenario is taken as given: a row another program stored under
  // any id can be removed through that id, and an id holding no row for the
  // attribute (none of this network, none at all, or a missing component)
  // is the attribute not found.
  const std::int64_t scenario = scenario_id ? *scenario_id : TRY(resolve_scenario_id(db, component_id, std::nullopt));
  TRY(db.execute("DELETE FROM component_attributes WHERE component_id = ?1 AND attribute_name = ?2 AND scenario_id = ?3",
                 component_id, attribute_name, scenario));
  // The count belongs to the most recent change on the connection, so it must be read before any
  // other write runs there.
  if (db.changes() == 0) return fail(DbError::attribute_not_found(component_id, std::string(attribute_name)));
  return {};
}

Result<std::vector<std::string>, DbError> load_attribute_names(sqlite::Connection& db, std::int64_t component_id) {
  auto stmt = TRY(db.prepare("SELECT attribute_name FROM component_attributes WHERE component_id = ?1 ORDER BY attribute_name"));
  TRY(stmt.bind_all(component_id));
  return TRY(stmt.query_all(sqlite::column<std::string>("attribute_name")));
}

// Walks the rules of the component's type, reads each input attribute through get_attribute_value,
// master fallback included, and keeps the rules whose value tells something. Each rule costs
// several queries, since every read works out its scope afresh.
Result<std::vector<ValidationRule>, DbError> load_symbology_input_attributes(sqlite::Connection& db,
                                                                           std::int64_t component_id,
                                                                           std::optional<std::int64_t> scenario_id) {
  const ComponentInfo component = TRY(load_component_info(db, component_id));
  const std::vector<ValidationRule> rules = TRY(load_validation_rules(db, component.component_type));

  std::vector<ValidationRule> result;
  for (const ValidationRule& rule : rules) {
    if (!rule.is_input) continue;
    auto value = get_attribute_value(db, component_id, rule.attribute_name, scenario_id);
    // Any failed read drops the attribute from the list, whether it has no value or one that
    // cannot be decoded; the other attributes are still reported.
    if (!value) continue;
    // A static carrier is kept even when its text is empty, so the component's own rule is listed
    // and not the built-in one.
    const bool keep = carries_information(*value) || (value->is_static() && rule.attribute_name == "carrier");
    if (keep) result.push_back(rule);
  }
  const bool has_carrier = std::any_of(result.begin(), result.end(),
                                       [](const ValidationRule& r) { return r.attribute_name == "carrier"; });
  if (!has_carrier) result.push_back(carrier_symbology_rule(component.component_type));
  // The built-in carrier rule was appended at the end, so the list is put in name order here:
  // "p_nom", "carrier" becomes "carrier", "p_nom".
  std::stable_sort(result.begin(), result.end(), [](const ValidationRule& a, const ValidationRule& b) {
    return a.attribute_name < b.attribute_name;
  });
  return result;
}

Result<std::int64_t, sqlite::Error> count_attribute_scenarios(sqlite::Connection& db, std::int64_t component_id,
                                                              std::string_view attribute_name) {
  // An aggregate without GROUP BY gives one row even when nothing matches, so query_one finds a
  // row and an attribute without values counts as 0.
  auto stmt = TRY(db.prepare("SELECT COUNT(DISTINCT scenario_id) as scenario_count FROM component_attributes "
                             "WHERE component_id = ?1 AND attribute_name = ?2"));
  TRY(stmt.bind_all(component_id, attribute_name));
  return stmt.query_one(sqlite::column<std::int64_t>("scenario_count"));
}

Result<std::vector<AttributeScenarioCount>, sqlite::Error> load_multi_scenario_attributes(
    sqlite::Connection& db, const std::vector<std::int64_t>& component_ids) {
  // No ids means no possible result, so the answer is given without touching the database.
  if (component_ids.empty()) return std::vector<AttributeScenarioCount>{};
  // json_each turns the bound array into rows, so ids 3 and 8 travel as [3,8]. An id listed twice
  // does not raise the counts, because IN tests membership and joins nothing. HAVING then drops
  // attributes stored in a single scenario.
  auto stmt = TRY(db.prepare(
      "SELECT component_id, attribute_name, COUNT(DISTINCT scenario_id) AS scenario_count FROM component_attributes "
      "WHERE component_id IN (SELECT value FROM json_each(?1)) GROUP BY component_id, attribute_name "
      "HAVING COUNT(DISTINCT scenario_id) > 1 ORDER BY component_id, attribute_name"));
  TRY(stmt.bind_all(json::to_json(component_ids)));
  return stmt.query_all(sqlite::record<AttributeScenarioCount>());
}

Result<std::vector<ScenarioAttributeInfo>, sqlite::Error> load_scenarios_for_attribute(
    sqlite::Connection& db, std::int64_t component_id, std::string_view attribute_name, std::int64_t network_id) {
  // The component and attribute conditions belong to the join, not to WHERE: there they would
  // remove the scenarios without a row, which must appear with has_value 0.
  auto stmt = TRY(db.prepare(
      "SELECT s.id as scenario_id, s.name as scenario_name, s.is_master, CASE WHEN ca.scenario_id IS NOT NULL THEN 1 "
      "ELSE 0 END as has_value FROM scenarios s LEFT JOIN component_attributes ca ON ( s.id = ca.scenario_id AND "
      "ca.component_id = ?1 AND ca.attribute_name = ?2 ) WHERE s.network_id = ?3 ORDER BY s.is_master DESC, s.name ASC"));
  TRY(stmt.bind_all(component_id, attribute_name, network_id));
  return stmt.query_all(
      sqlite::columns<std::int64_t, std::string, bool, std::int64_t>("scenario_id", "scenario_name", "is_master",
                                                                     "has_value")
          .then([](std::int64_t scenario_id, std::string scenario_name, bool is_master, std::int64_t has_value) {
            // The query gives has_value as the integer 1 or 0, which becomes a bool here.
            return ScenarioAttributeInfo{scenario_id, std::move(scenario_name), is_master, has_value == 1};
          }));
}

}  // namespace vt::db
