// Attribute setter commands.
#include "api_commands/attribute_setter_commands.h"

#include <fmt/format.h>

#include "db_utils/attributes.h"
#include "db_utils/decimal_text.h"
#include "db_utils/network_database.h"
#include "db_utils/timeseries_store.h"
#include "foundation/command/dispatcher.h"

namespace vt::api_commands {

namespace {

// Writes the scenario for the log lines of both the static and the timeseries setters: 3 becomes
// "Some(3)", an absent one "None". Keeping it in one place keeps the two kinds of line alike.
std::string scenario_text(std::optional<std::int64_t> scenario_id) {
  return scenario_id ? fmt::format("Some({})", *scenario_id) : std::string("None");
}

// The event goes first; a page that cannot be reached does not stop the write.
void announce(const AppHandle& app, const std::string& line) { (void)app.emit("main-log", line); }

// The shared path of the four typed setters: announce, open, check the tables, write. Each step
// after the announcement can end the call with its error, and the later steps are then not run.
Result<void> set_static(const std::string& db_path, std::int64_t component_id, const std::string& attribute_name,
                        const StaticValue& value, std::optional<std::int64_t> scenario_id, const AppHandle& app) {
  // Sent before anything is opened, so the line tells of an attempt: it can appear for a write
  // that then fails, and the returned Result alone says whether the value was stored.
  announce(app, setting_log_line(attribute_name, value, component_id, scenario_id));
  auto db = TRY(db::open_network_database(db_path));
  // A file that fails this check is turned down with the check's error before the write is tried.
  TRY(db::check_required_tables(db));
  TRY(db::set_static_attribute(db, component_id, attribute_name, value, scenario_id));
  return {};
}

}  // namespace

// For example, the float 150 for p_nom on component 7 in scenario 3 gives "Setting p_nom = 150 for
// component 7 in scenario Some(3)". It stands outside the unnamed namespace because the header
// declares it.
std::string setting_log_line(std::string_view attribute_name, const StaticValue& value, std::int64_t component_id,
                             std::optional<std::int64_t> scenario_id) {
  std::string shown;
  // The kinds are tested in turn and the last branch takes whatever is left as a string, so a new
  // kind of StaticValue would need its own branch before it.
  if (value.is_float())
    shown = db::format_plain_decimal(value.as_float());
  else if (value.is_integer())
    shown = std::to_string(value.as_integer());
  else if (value.is_boolean())
    shown = value.as_boolean() ? "true" : "false";
  else
    shown = value.as_string();
  return fmt::format("Setting {} = {} for component {} in scenario {}", attribute_name, shown, component_id,
                     scenario_text(scenario_id));
}

// The typed setters differ only in the StaticValue they wrap the argument in; that choice fixes
// the kind handed to the store and how the log line shows it.
Result<void> set_float_attribute(std::string db_path, std::int64_t component_id, std::string attribute_name,
                                 double value, std::optional<std::int64_t> scenario_id, const AppHandle& app) {
  return set_static(db_path, component_id, attribute_name, StaticValue::Float(value), scenario_id, app);
}

// The value stays a 64-bit integer all the way and is not passed through a double, which could not
// hold every integer beyond 2^53 exactly.
Result<void> set_integer_attribute(std::string db_path, std::int64_t component_id, std::string attribute_name,
                                   std::int64_t value, std::optional<std::int64_t> scenario_id, const AppHandle& app) {
  return set_static(db_path, component_id, attribute_name, StaticValue::Integer(value), scenario_id, app);
}

Result<void> set_boolean_attribute(std::string db_path, std::int64_t component_id, std::string attribute_name,
                                   bool value, std::optional<std::int64_t> scenario_id, const AppHandle& app) {
  return set_static(db_path, component_id, attribute_name, StaticValue::Boolean(value), scenario_id, app);
}

// The by-value argument is moved into the StaticValue, which both the log line and the write then
// use; value itself must not be read after this.
Result<void> set_string_attribute(std::string db_path, std::int64_t component_id, std::string attribute_name,
                                  std::string value, std::optional<std::int64_t> scenario_id, const AppHandle& app) {
  return set_static(db_path, component_id, attribute_name, StaticValue::String(std::move(value)), scenario_id, app);
}

// Does not go through set_static, since it stores a list of points through the timeseries store,
// but keeps the same order: announce first, then open and write.
Result<void> set_timeseries_attribute(std::string db_path, std::int64_t component_id, std::string attribute_name,
                                      std::vector<TimeseriesPoint> timeseries, std::optional<std::int64_t> scenario_id,
                                      const AppHandle& app) {
  // Logs the number of points and not the points themselves, so the line stays short for a long
  // series; an empty one is announced as "0 points".
  announce(app, fmt::format("Setting timeseries {} ({} points) for component {} in scenario {}", attribute_name,
                            timeseries.size(), component_id, scenario_text(scenario_id)));
  auto db = TRY(db::open_network_database(db_path));
  TRY(db::store_timeseries_attribute(db, component_id, attribute_name, timeseries, scenario_id));
  return {};
}

// Takes no AppHandle and so announces nothing on "main-log"; the outcome reaches the caller
// through the Result alone.
Result<void> delete_attribute(std::string db_path, std::int64_t component_id, std::string attribute_name,
                              std::optional<std::int64_t> scenario_id) {
  auto db = TRY(db::open_network_database(db_path));
  TRY(db::delete_attribute_value(db, component_id, attribute_name, scenario_id));
  return {};
}

// As each list follows its function's parameter order, "app" comes last, in the place of the
// AppHandle parameter.
void register_attribute_setter_commands(CommandTable& table) {
  table.task("set_float_attribute", {"dbPath", "componentId", "attributeName", "value", "scenarioId", "app"},
             &set_float_attribute);
  table.task("set_integer_attribute", {"dbPath", "componentId", "attributeName", "value", "scenarioId", "app"},
             &set_integer_attribute);
  table.task("set_boolean_attribute", {"dbPath", "componentId", "attributeName", "value", "scenarioId", "app"},
             &set_boolean_attribute);
  table.task("set_string_attribute", {"dbPath", "componentId", "attributeName", "value", "scenarioId", "app"},
             &set_string_attribute);
  table.task("set_timeseries_attribute", {"dbPath", "componentId", "attributeName", "timeseries", "scenarioId", "app"},
             &set_timeseries_attribute);
  // Has no "app" entry because delete_attribute has no such parameter.
  table.task("delete_attribute", {"dbPath", "componentId", "attributeName", "scenarioId"}, &delete_attribute);
}

}  // namespace vt::api_commands
