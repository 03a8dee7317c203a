// Network configuration parameters and the unmet-load switch.
#include "db_utils/network_config.h"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <nlohmann/json.hpp>
#include <unordered_set>
#include <vector>

#include "db_utils/atomic_write.h"
#include "db_utils/attributes.h"
#include "db_utils/column_reader.h"
#include "db_utils/decimal_text.h"
#include "foundation/json/writer.h"
#include "foundation/log.h"

namespace vt::db {

namespace {

// Keeps typed settings as text rows in network_config and reads them back as JSON values. A new
// value is checked and put into its stored form before write_param_row replaces the old row; both
// loaders go through read_settings, which picks one row per name, and leave the unmet-load
// decision to unmet_load_switch, so they agree on it. The same switch also lives in a networks
// column: sync_unmet_load_active copies it from there into a parameter, while
// apply_unmet_load_active changes the column and the components' attributes without touching
// network_config.
constexpr std::string_view kUnmetLoadActive = "unmet_load_active";
constexpr std::string_view kMigrationDescription = "Enable unmet load generators (migrated from legacy column)";
// A type added here also needs its branch in normalise_param_value and read_param_value, which
// treat a name they don't know as plain text, and its place in the error text of
// set_network_config_param, which spells the list out.
constexpr std::array<std::string_view, 5> kParamTypes = {"boolean", "real", "integer", "string", "json"};

// One stored setting.
struct ConfigParam {
  std::string param_name;
  std::string param_type;
  std::string param_value;
};
VT_RECORD(ConfigParam, param_name, param_type, param_value)

std::string lower_case(std::string_view text) {
  std::string out(text);
  // The parameter is an unsigned char because std::tolower is undefined for negative values, which
  // a plain char can hold for bytes outside ASCII.
  std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
  return out;
}

// The stored text of a value of a type, or the reason it is refused.
Result<std::string, DbError> normalise_param_value(std::string_view name, std::string_view value,
                                                   std::string_view type) {
  if (type == "boolean") {
    // "TRUE" is stored as "true"; spaces are not trimmed, so " true" is refused.
    std::string lower = lower_case(value);
    if (lower != "true" && lower != "false")
      return fail(DbError::validation(fmt::format("Parameter {} must be 'true' or 'false'", name)));
    return lower;
  }
  if (type == "integer") {
    auto number = parse_integer_text(value);
    if (!number) return fail(DbError::validation(fmt::format("Parameter {} must be a valid integer", name)));
    // The text is made again from the parsed number, so the spelling of the input is not what gets
    // stored.
    return std::to_string(*number);
  }
  if (type == "real") {
    auto number = parse_real_text(value);
    if (!number) return fail(DbError::validation(fmt::format("Parameter {} must be a valid number", name)));
    // A setting that is not a finite number has no JSON form to be read back as.
    if (!std::isfinite(*number))
      return fail(DbError::validation(fmt::format("Parameter {} must be a finite number", name)));
    return format_plain_decimal(*number);
  }
  if (type == "json") {
    // Parsing is only a check here: the text is stored as it was given, with its own spacing and
    // key order.
    if (auto parsed = parse_json_text(value); !parsed) return fail(json_param_error(name, parsed.error()));
  }
  return std::string(value);
}

// The JSON value a stored text reads as.
Result<nlohmann::json, DbError> read_param_value(std::string_view name, std::string_view type, std::string_view text) {
  // Numbers and JSON are checked again on reading, so a row that did not pass through
  // normalise_param_value gives an error naming the parameter.
  if (type == "real") {
    auto number = parse_real_text(text);
    if (!number) return fail(DbError::validation(fmt::format("Invalid real value for {}: invalid float literal", name)));
    if (!std::isfinite(*number))
      return fail(DbError::validation(fmt::format("Invalid real value for {}: not a finite number", name)));
    return nlohmann::json(*number);
  }
  if (type == "integer") {
    auto number = parse_integer_text(text);
    if (!number) return fail(DbError::validation(fmt::format("Invalid integer value for {}: invalid digit or out of range", name)));
    return nlohmann::json(*number);
  }
  // Unlike the other checked types this one cannot fail: any text but "true", in whatever case,
  // reads as false, "1" and "yes" included.
  if (type == "boolean") return nlohmann::json(lower_case(text) == "true");
  if (type == "json") {
    auto parsed = parse_json_text(text);
    if (!parsed) return fail(DbError::validation(fmt::format("Invalid JSON value for {}: {}", name, parsed.error())));
    return std::move(*parsed);
  }
  return nlohmann::json(std::string(text));
}

// Replaces the row of (network, scenario or default, name). Defaults are
// replaced whole: the unique key does not stop several NULL-scenario rows.
Result<void, DbError> write_param_row(sqlite::Connection& db, std::int64_t network_id,
                                      std::optional<std::int64_t> scenario_id, std::string_view name,
                                      std::string_view type, std::string_view text,
                                      const std::optional<std::string>& description) {
  // IS rather than = lets a NULL scenario match the stored NULLs; with = the old defaults would
  // stay in the table. The delete and the insert belong together, so callers run this inside
  // atomic_write.
  TRY(db.execute("DELETE FROM network_config WHERE network_id = ?1 AND scenario_id IS ?2 AND param_name = ?3",
                 network_id, scenario_id, name));
  TRY(db.execute("INSERT INTO network_config (network_id, scenario_id, param_name, param_type, param_value, "
                 "param_description, updated_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, datetime('now'))",
                 network_id, scenario_id, name, type, text, description));
  return {};
}

std::string id_list(const std::vector<std::int64_t>& ids) {
  return fmt::format("[{}]", fmt::join(ids, ", "));
}

// The settings of the network for the scenario, by name, as their values
// read: the scenario's overrides before the defaults, and of several
// defaults of a name the newest. Only the one name when one is given.
Result<std::unordered_map<std::string, nlohmann::json>, DbError> read_settings(
    sqlite::Connection& db, std::int64_t network_id, std::optional<std::int64_t> scenario_id,
    std::optional<std::string_view> only_name) {
  // Without a scenario the comparison with ?2 is never true, so only defaults are selected. The
  // order puts the winner of each name first: an override with id 2 and defaults with ids 4 and 9
  // come out as 2, 9, 4.
  auto stmt = TRY(db.prepare(fmt::format(
      "SELECT param_name, param_type, param_value FROM network_config WHERE network_id = ?1 AND (scenario_id = ?2 OR "
      "scenario_id IS NULL){} ORDER BY scenario_id DESC NULLS LAST, id DESC",
      only_name ? " AND param_name = ?3" : "")));
  TRY(stmt.bind_all(network_id, scenario_id));
  // The third placeholder is in the SQL only when a name is given; binding it otherwise would be
  // an error.
  if (only_name) TRY(stmt.bind(3, *only_name));
  auto rows = TRY(stmt.query_all(sqlite::record<ConfigParam>()));

  std::unordered_map<std::string, nlohmann::json> values;
  for (const ConfigParam& row : rows) {
    if (values.contains(row.param_name)) continue;  // an override, or a newer default, came first
    // Only the winning row is read as a value, so a superseded text that does not fit its type
    // does no harm, while a bad winning one fails the whole load.
    values.emplace(row.param_name, TRY(read_param_value(row.param_name, row.param_type, row.param_value)));
  }
  return values;
}

// The unmet-load switch from the parameter's value: a boolean as itself, any
// other value as on. Without the parameter, the networks column; NULL, no
// row or a failed read of it count as on.
Result<bool, DbError> unmet_load_switch(sqlite::Connection& db, std::int64_t network_id, const nlohmann::json* param) {
  if (param) return param->is_boolean() ? param->get<bool>() : true;
  auto column = TRY(db.prepare("SELECT unmet_load_active FROM networks WHERE id = ?1"));
  // A statement that cannot be prepared, as when the column is missing, is still passed up as an
  // error; only failures from here on count as on.
  if (!column.bind_all(network_id)) return true;
  auto stored = column.query_optional(sqlite::column<std::optional<std::int64_t>>("unmet_load_active"));
  // Three things are tested in turn: the read succeeded, a row was found, its column is not NULL.
  // Any number but 0 is then on.
  if (stored && *stored && **stored) return ***stored != 0;
  return true;
}

}  // namespace

DbError json_param_error(std::string_view param_name, std::string_view reader_message) {
  return DbError::validation(fmt::format("Parameter {} must be valid JSON: {}", param_name, reader_message));
}

Result<NetworkConfigValues, DbError> load_network_config(sqlite::Connection& db, std::int64_t network_id,
                                                         std::optional<std::int64_t> scenario_id) {
  const auto values = TRY(read_settings(db, network_id, scenario_id, std::nullopt));
  NetworkConfigValues config;
  const auto unmet_load = values.find(std::string(kUnmetLoadActive));
  config.unmet_load_active =
      TRY(unmet_load_switch(db, network_id, unmet_load == values.end() ? nullptr : &unmet_load->second));
  // A well-known setting whose value has the wrong JSON type is passed over without an error, and
  // the field keeps the default it was constructed with. An integer is accepted here too, and
  // becomes a double.
  if (auto it = values.find("discount_rate"); it != values.end() && it->second.is_number())
    config.discount_rate = it->second.get<double>();
  if (auto it = values.find("solver_name"); it != values.end() && it->second.is_string())
    config.solver_name = it->second.get<std::string>();
  if (auto it = values.find("investment_periods"); it != values.end() && it->second.is_array()) {
    std::vector<std::int32_t> periods;
    for (const auto& element : it->second) {
      // A number above the signed 64-bit maximum is left out before the signed read below, which
      // would turn 18446744073709551615 into -1.
      if (element.is_number_unsigned() &&
          element.get<std::uint64_t>() > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
        continue;
      // Elements that are not integers are left out, the rest keep their order: [2030, 2035.5,
      // "2040"] gives just 2030.
      if (element.is_number_integer())
        periods.push_back(static_cast<std::int32_t>(static_cast<std::uint32_t>(element.get<std::int64_t>())));
    }
    config.investment_periods = std::move(periods);
  }
  static const std::unordered_set<std::string> kWellKnown = {std::string(kUnmetLoadActive), "discount_rate",
                                                             "solver_name", "investment_periods"};
  // The well-known names are held back here even when their value was passed over above, so they
  // never turn up among the others.
  for (const auto& [name, value] : values)
    if (!kWellKnown.contains(name)) config.other.emplace(name, json::to_json(value));
  return config;
}

Result<bool, DbError> load_unmet_load_active(sqlite::Connection& db, std::int64_t network_id,
                                             std::optional<std::int64_t> scenario_id) {
  // Asking for the one name keeps an unreadable text of some other setting from failing this call,
  // and means the map holds at most one entry.
  const auto values = TRY(read_settings(db, network_id, scenario_id, kUnmetLoadActive));
  return unmet_load_switch(db, network_id, values.empty() ? nullptr : &values.begin()->second);
}

Result<void, DbError> set_network_config_param(sqlite::Connection& db, std::int64_t network_id,
                                               std::optional<std::int64_t> scenario_id, std::string_view param_name,
                                               std::string_view param_value, std::string_view param_type,
                                               const std::optional<std::string>& param_description) {
  // This has to come before normalise_param_value, which would let an unknown type through as
  // plain text.
  if (std::find(kParamTypes.begin(), kParamTypes.end(), param_type) == kParamTypes.end()) {
    return fail(DbError::validation(
        fmt::format("Invalid parameter type: {}. Must be one of: [\"boolean\", \"real\", \"integer\", \"string\", \"json\"]",
                    param_type)));
  }
  const std::string text = TRY(normalise_param_value(param_name, param_value, param_type));
  // A scenario of another network would hold a setting no view of either
  // network reads.
  if (scenario_id) TRY(check_scenario_in_network(db, *scenario_id, network_id));
  // The value and the scenario have been checked by now, so a refusal never reaches the delete.
  // The transaction keeps the old setting if the insert fails after it.
  return atomic_write(db, [&]() -> Result<void, DbError> {
    return write_param_row(db, network_id, scenario_id, param_name, param_type, text, param_description);
  });
}

Result<void, DbError> sync_unmet_load_active(sqlite::Connection& db, std::int64_t network_id) {
  auto count = TRY(db.prepare(
      "SELECT COUNT(*) AS count FROM network_config WHERE network_id = ?1 AND param_name = 'unmet_load_active'"));
  TRY(count.bind_all(network_id));
  // Repeated calls are harmless: once a parameter exists, the column is not looked at again.
  if (TRY(count.query_one(sqlite::column<std::int64_t>("count"))) > 0) return {};

  auto column = TRY(db.prepare("SELECT unmet_load_active FROM networks WHERE id = ?1"));
  TRY(column.bind_all(network_id));
  auto stored = TRY(column.query_optional(sqlite::column<std::optional<std::int64_t>>("unmet_load_active")));
  // Without a network row or with a NULL column there is nothing to copy. No parameter is written,
  // and unmet_load_switch goes on reading the switch as on.
  if (!stored || !*stored) return {};
  return atomic_write(db, [&]() -> Result<void, DbError> {
    // The text is written in the form normalise_param_value would give, so it can skip that check.
    return write_param_row(db, network_id, std::nullopt, kUnmetLoadActive, "boolean", **stored != 0 ? "true" : "false",
                           std::string(kMigrationDescription));
  });
}

Result<void> apply_unmet_load_active(sqlite::Connection& db, std::int64_t network_id, bool active) {
  const std::string_view target = log::kApiCommands;
  // Shared by the three steps that fail with the same wording: the begin, the UPDATE of the column
  // and the commit.
  auto update_failed = [&](const std::string& cause) {
    log::error(target, "❌ [BACKEND] Failed to update network unmet_load_active: {}", cause);
    return fail(fmt::format("Failed to update unmet_load_active: {}", cause));
  };

  auto tx = sqlite::Transaction::begin(db);
  if (!tx) return update_failed(tx.error().message);

  log::info(target, "🔄 [BACKEND] Updating network-level unmet_load_active flag...");
  if (auto r = db.execute("UPDATE networks SET unmet_load_active = ?1 WHERE id = ?2", active, network_id); !r)
    return update_failed(r.error().message);
  // This must be read straight after the UPDATE, before another write replaces the count. SQLite
  // also counts a row that already held the value, so 0 means that no network has this id.
  const std::int64_t changed = db.changes();
  log::info(target, "✅ [BACKEND] Updated network flag: {} rows affected", changed);
  if (changed == 0) {
    std::string text = fmt::format("Network with ID {} not found", network_id);
    log::error(target, "❌ [BACKEND] {}", text);
    return fail(std::move(text));
  }

  log::info(target, "🔄 [BACKEND] Finding UNMET_LOAD components...");
  auto query = db.prepare("SELECT id FROM components WHERE network_id = ?1 AND component_type = 'UNMET_LOAD'");
  if (!query) {
    log::error(target, "❌ [BACKEND] Failed to prepare unmet load query: {}", query.error().message);
    return fail(fmt::format("Failed to select unmet loads: {}", query.error().message));
  }
  std::vector<std::int64_t> ids;
  // The lambda is called at once; it gives TRY a function of its own to return from, so that an
  // engine error lands in `collected` and can be logged and reworded. All ids are gathered before
  // the first attribute is written, so the query is not being stepped during those writes.
  auto collected = [&]() -> Result<void, sqlite::Error> {
    TRY(query->bind_all(network_id));
    const auto read_id = TRY(sqlite::column<std::int64_t>("id").bind(*query));
    while (TRY(query->step())) {
      if (auto id = read_id(query->row())) ids.push_back(*id);
    }
    return {};
  }();
  if (!collected) {
    log::error(target, "❌ [BACKEND] Failed to execute unmet load query: {}", collected.error().message);
    return fail(fmt::format("Failed to query unmet loads: {}", collected.error().message));
  }
  log::info(target, "🔍 [BACKEND] Found {} UNMET_LOAD components: {}", ids.size(), id_list(ids));
  // Finding none is not a failure: the column's new value is still committed.
  if (ids.empty()) log::warn(target, "⚠️ [BACKEND] No UNMET_LOAD components found in network {}", network_id);

  for (std::int64_t id : ids) {
    log::info(target, "🔄 [BACKEND] Updating active attribute for UNMET_LOAD component {}", id);
    // The first component that fails ends the call before the commit, so the column and the
    // components already done are not committed either.
    if (auto r = set_static_attribute(db, id, "active", StaticValue::Boolean(active), std::nullopt); !r) {
      const std::string cause(r.error());
      log::error(target, "❌ [BACKEND] Failed to update active attribute for component {}: {}", id, cause);
      return fail(fmt::format("Failed to update unmet load active attribute: {}", cause));
    }
    log::info(target, "✅ [BACKEND] Successfully updated active={} for component {}", active, id);
  }

  if (auto r = tx->commit(); !r) return update_failed(r.error().message);
  if (!ids.empty()) log::info(target, "✅ [BACKEND] set_unmet_load_active completed successfully");
  return {};
}

}  // namespace vt::db
