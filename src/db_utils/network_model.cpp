// Reading a network for one scenario, whole.
#include "db_utils/network_model.h"

#include <fmt/format.h>

#include <limits>
#include <set>

#include "db_utils/attributes.h"
#include "db_utils/carriers.h"
#include "db_utils/components_with_attributes.h"
#include "db_utils/network_config.h"
#include "db_utils/networks.h"
#include "db_utils/time_text.h"
#include "db_utils/validation_rules.h"
#include "foundation/records/component_kinds.h"

namespace vt::db {

namespace {

// input_rules and the lookup in load_network_model both build their keys here, so the two sides
// spell them alike, for example "BUS.x".
std::string rule_key(std::string_view type, std::string_view attribute) {
  return fmt::format("{}.{}", type, attribute);
}

// "TYPE.attribute" of every input rule.
Result<std::set<std::string>, DbError> input_rules(sqlite::Connection& db) {
  // A key missing from the set means either an output or an attribute without a rule;
  // load_network_model treats the two alike.
  std::set<std::string> inputs;
  for (const ComponentKind& kind : component_kinds())
    for (const ValidationRule& rule : TRY(load_validation_rules(db, kind.type)))
      if (rule.is_input) inputs.insert(rule_key(rule.component_type, rule.attribute_name));
  return inputs;
}

// A period lasts until the next one starts, and the last one takes the network's step. With a
// one-hour step and starts at 0:00, 1:00 and 3:00 the result is 1, 2, 1; with no usable step it is
// 1, 2, 2.
std::vector<double> period_lengths(const std::vector<TimePeriod>& periods, const NetworkInfo& network) {
  std::optional<double> step;
  if (network.time_resolution)
    if (auto seconds = parse_time_step(*network.time_resolution)) step = static_cast<double>(*seconds) / 3600.0;
  // Start from the step, or one hour without it, so that a period whose gap is unusable below
  // (unparsed time, zero or negative) still has a length.
  std::vector<double> hours(periods.size(), step.value_or(1.0));
  for (std::size_t i = 0; i + 1 < periods.size(); ++i) {
    const double gap = static_cast<double>(periods[i + 1].timestamp - periods[i].timestamp) / 3600.0;
    // Stored times that do not parse stand as their period index: no length.
    const bool timed = parse_db_time(periods[i].formatted_time).ok() && parse_db_time(periods[i + 1].formatted_time).ok();
    if (timed && gap > 0) hours[i] = gap;
  }
  if (!step && periods.size() >= 2) hours.back() = hours[periods.size() - 2];
  return hours;
}

}  // namespace

// An integer is widened to double, so callers need not care how a whole number was stored; a flag
// or a text gives nothing rather than 0 or 1.
std::optional<double> ComponentValues::number(std::string_view name) const {
  auto it = statics.find(name);
  if (it == statics.end()) return std::nullopt;
  if (it->second.is_float()) return it->second.as_float();
  if (it->second.is_integer()) return static_cast<double>(it->second.as_integer());
  return std::nullopt;
}

std::optional<bool> ComponentValues::flag(std::string_view name) const {
  auto it = statics.find(name);
  if (it == statics.end() || !it->second.is_boolean()) return std::nullopt;
  return it->second.as_boolean();
}

std::optional<std::string> ComponentValues::text(std::string_view name) const {
  auto it = statics.find(name);
  if (it == statics.end() || !it->second.is_string()) return std::nullopt;
  return it->second.as_string();
}

// Points into this object's map, so it is good only while the entry lives. After a read with
// series_by_period that map stays empty and this gives null.
const std::vector<TimeseriesPoint>* ComponentValues::timeseries(std::string_view name) const {
  auto it = series.find(name);
  return it == series.end() ? nullptr : &it->second;
}

Result<NetworkModel, DbError> load_network_model(sqlite::Connection& db, std::int64_t network_id,
                                                 std::optional<std::int64_t> scenario_id,
                                                 NetworkReadOptions options) {
  // Held to the end of the function so that the statements below see one state of the file; a
  // transaction already active on the connection is used instead of a new one.
  const auto snapshot = TRY(sqlite::Transaction::begin_read_unless_active(db));
  NetworkModel model;
  model.network = TRY(load_network(db, network_id));
  model.master_scenario_id = TRY(master_scenario_id(db, network_id));
  if (scenario_id) TRY(check_scenario_in_network(db, *scenario_id, network_id));
  model.scenario_id = scenario_id.value_or(model.master_scenario_id);
  model.periods = TRY(load_network_time_periods(db, network_id));
  model.period_hours = period_lengths(model.periods, model.network);
  model.carriers = TRY(load_network_carriers(db, network_id));
  model.unmet_load_active = TRY(load_unmet_load_active(db, network_id, scenario_id));
  const auto inputs = TRY(input_rules(db));

  ComponentSelection selection;
  selection.network_id = network_id;
  auto chosen = TRY(choose_attribute_rows_in_scenario(db, selection, {}, scenario_id));
  auto reader = TRY(TimeseriesRowReader::prepare(db));
  model.components.reserve(chosen.components.size());
  for (std::size_t i = 0; i < chosen.components.size(); ++i) {
    // The component is moved out of the selection, so from here on its name, type and id are read
    // from values.
    ComponentValues values{std::move(chosen.components[i]), {}, {}};
    const std::string& type = values.component.component_type;
    for (auto& [name, row] : chosen.rows[i]) {
      if (!options.outputs && !inputs.contains(rule_key(type, name))) continue;
      if (row.storage_type == "timeseries" && options.series_by_period) {
        // Periods without a stored point must keep NaN, so the column is filled with it before the
        // reader writes into it. When the reader reports nothing read, no entry is made at all.
        std::vector<double> column(model.periods.size(), std::numeric_limits<double>::quiet_NaN());
        if (TRY(reader.read_into(row.row_id, values.component.id, name, column)))
          values.series_by_period.emplace(name, std::move(column));
      } else if (row.storage_type == "timeseries") {
        auto points = TRY(reader.read(row.row_id, values.component.id, name));
        if (points) values.series.emplace(name, std::move(*points));
      } else if (row.static_value && row.data_type) {
        auto value = decode_static_value(*row.static_value, *row.data_type);
        if (!value) {
          // The decoder is given neither component nor attribute, so its message is wrapped with
          // both names; a cause other than Validation goes in as its general text.
          const auto* cause = value.error().get_if<DbError::Validation>();
          return fail(DbError::validation(fmt::format("Component '{}' attribute '{}': {}", values.component.name, name,
                                                      cause ? cause->message : std::string(value.error()))));
        }
        values.statics.emplace(name, std::move(*value));
      }
    }
    model.components.push_back(std::move(values));
  }
  return model;
}

}  // namespace vt::db
