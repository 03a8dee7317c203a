// From a network in the database to the tables of the export formats.
#include "backend/transfer/model_tables.h"

#include <fmt/format.h>

#include <cmath>
#include <set>
#include <unordered_map>

#include "backend/transfer/pypsa_layout.h"
#include "db_utils/network_database.h"
#include "db_utils/network_import.h"
#include "platform/transfer_files.h"

namespace vt::backend {

namespace {

// Turns a loaded network into tables that refer to components and carriers by name instead of by
// id. read_model_tables opens and checks the database, loads the network and moves it into
// tables_of_model, which writes the snapshots, their weightings and the carriers, then one table
// for each component list that has members. Within a table the names come first, then the
// connections and coordinates, then the stored attributes, because a column written earlier wins
// over a stored attribute of the same name. Components without a list are only counted.
db::TableCell cell_of(const StaticValue& v) {
  if (v.is_float()) return v.as_float();
  // Integers share the number cell with floats, so 3 goes out as 3.0; one beyond 2^53 in magnitude
  // may be rounded.
  if (v.is_integer()) return static_cast<double>(v.as_integer());
  if (v.is_boolean()) return v.as_boolean();
  return v.as_string();
}

// The names go in before any column, and every column is filled by carrier position, so cells[i]
// belongs to names[i].
void fill_carriers(const db::NetworkModel& model, db::NetworkTables& tables) {
  db::ComponentTable& table = tables.add_table("carriers");
  for (const Carrier& c : model.carriers) table.names.push_back(c.name);
  auto column = [&](const char* name, auto value_of) {
    db::StaticColumn& col = table.add_column(name);
    bool any = false;
    for (std::size_t i = 0; i < model.carriers.size(); ++i) {
      std::optional<db::TableCell> v = value_of(model.carriers[i]);
      if (v) {
        col.cells[i] = *v;
        any = true;
      }
    }
    // The column just added is still the last one, so this removes exactly that column when no
    // carrier has a value for it.
    if (!any) table.columns.pop_back();
  };
  auto number = [](const std::optional<double>& v) { return v ? std::optional<db::TableCell>(*v) : std::nullopt; };
  auto text = [](const std::optional<std::string>& v) { return v ? std::optional<db::TableCell>(*v) : std::nullopt; };
  column("co2_emissions", [&](const Carrier& c) { return number(c.co2_emissions); });
  column("color", [&](const Carrier& c) { return text(c.color); });
  column("nice_name", [&](const Carrier& c) { return text(c.nice_name); });
  column("max_growth", [&](const Carrier& c) { return number(c.max_growth); });
  column("max_relative_growth", [&](const Carrier& c) { return number(c.max_relative_growth); });
}

// The length of the network's periods in hours: the step between the first
// two, or for a single period the span of the time axis (which ends a second
// before the period after the last).
double period_hours(const db::NetworkModel& model) {
  // Only the first step is measured and it stands for all periods: timestamps 0 and 1800 give 0.5
  // hours, whatever the later steps are.
  if (model.periods.size() >= 2)
    return static_cast<double>(model.periods[1].timestamp - model.periods[0].timestamp) / 3600.0;
  if (model.periods.size() == 1 && model.network.start_time && model.network.end_time) {
    auto start = db::parse_db_time(*model.network.start_time);
    auto end = db::parse_db_time(*model.network.end_time);
    // The added second closes the span: 00:00:00 to 23:59:59 is 86399 seconds, which with one more
    // gives 24 hours.
    if (start && end && *end >= *start) return static_cast<double>((*end - *start).count() + 1) / 3600.0;
  }
  // Reached with no periods, or with a single period whose times are missing, unparsable or
  // reversed.
  return 1.0;
}

}  // namespace

std::string ModelTables::summary() const {
  std::string out;
  for (const db::ComponentTable& t : tables.tables) {
    // Carriers are not counted as components, so a network holding nothing else reads "no
    // components".
    if (t.list_name == "carriers") continue;
    out += fmt::format("{}{} {}", out.empty() ? "" : ", ", t.names.size(), t.list_name);
  }
  if (out.empty()) out = "no components";
  for (const auto& [what, count] : left_out) out += fmt::format("; left out {} {}", count, what);
  return out;
}

ModelTables tables_of_model(db::NetworkModel model) {
  ModelTables out;
  out.network = model.network;
  out.scenario_id = model.scenario_id;
  db::NetworkTables& tables = out.tables;
  tables.name = model.network.name;
  for (const TimePeriod& p : model.periods) tables.snapshots.push_back(db::DbTime(std::chrono::seconds(p.timestamp)));
  tables.weightings = period_length_weightings(tables.snapshots.size(), period_hours(model));
  fill_carriers(model, tables);

  // Covers components of every type, so a connection resolves whichever list its target belongs
  // to. Carrier ids have a map of their own, as the same number may occur in both.
  std::unordered_map<std::int64_t, std::string> names;
  std::unordered_map<std::int64_t, std::string> carrier_names;
  for (const db::ComponentValues& c : model.components) names[c.component.id] = c.component.name;
  for (const Carrier& c : model.carriers) carrier_names[c.id] = c.name;

  for (const db::ComponentList& list : db::component_lists()) {
    std::vector<db::ComponentValues*> members;
    // These pointers reach into model.components, which must not grow or shrink while they are in
    // use. They are not const because the series are moved out through them below.
    for (db::ComponentValues& c : model.components)
      if (c.component.component_type == list.component_type) members.push_back(&c);
    if (members.empty()) continue;
    db::ComponentTable& table = tables.add_table(std::string(list.list_name));
    for (const auto* c : members) table.names.push_back(c->component.name);
    const bool is_bus = list.component_type == "BUS";

    // Builds the column aside and appends it only if some id resolves. A missing id and an id not
    // found in the lookup both leave an empty cell: with bus ids 7 and none, and 7 named "north",
    // the cells are "north" and empty.
    auto connection = [&](const char* column, auto id_of, const auto& lookup) {
      db::StaticColumn col;
      col.attribute = column;
      col.cells.resize(members.size());
      bool any = false;
      for (std::size_t i = 0; i < members.size(); ++i) {
        std::optional<std::int64_t> id = id_of(members[i]->component);
        if (!id) continue;
        auto it = lookup.find(*id);
        if (it == lookup.end()) continue;
        col.cells[i] = it->second;
        any = true;
      }
      if (any) table.columns.push_back(std::move(col));
    };
    if (is_bus) {
      // Connections of buses: none. Coordinates: stored x and y, else the
      // component's longitude and latitude.
    } else if (list.component_type == "LINE" || list.component_type == "LINK") {
      connection("bus0", [](const Component& c) { return c.bus0_id; }, names);
      connection("bus1", [](const Component& c) { return c.bus1_id; }, names);
    } else {
      connection("bus", [](const Component& c) { return c.bus_id; }, names);
    }
    connection("carrier", [](const Component& c) { return c.carrier_id; }, carrier_names);
    if (is_bus) {
      for (const char* axis : {"x", "y"}) {
        db::StaticColumn& col = table.add_column(axis);
        bool any = false;
        for (std::size_t i = 0; i < members.size(); ++i) {
          // The choice is made for each bus and axis separately, so one bus may use its stored x
          // while its neighbour falls back to longitude.
          std::optional<double> v = members[i]->number(axis);
          if (!v) v = axis[0] == 'x' ? members[i]->component.longitude : members[i]->component.latitude;
          if (v) {
            col.cells[i] = *v;
            any = true;
          }
        }
        if (!any) table.columns.pop_back();
      }
    }

    // The union over all members: an attribute stored for a single component still gets a column,
    // with empty cells for the others. The sets also give the columns a stable, sorted order.
    std::set<std::string> statics, series;
    for (const auto* c : members) {
      for (const auto& [name, value] : c->statics) statics.insert(name);
      for (const auto& [name, points] : c->series) series.insert(name);
      for (const auto& [name, values] : c->series_by_period) series.insert(name);
    }
    for (const std::string& attribute : statics) {
      // This also skips a stored bus, bus0 or bus1 when the connection made that column. If no
      // connection resolved, the column is absent and the stored attribute is written instead.
      if (table.column(attribute) != nullptr) continue;  // carrier, x, y: written above
      db::StaticColumn& col = table.add_column(attribute);
      for (std::size_t i = 0; i < members.size(); ++i) {
        auto it = members[i]->statics.find(attribute);
        if (it != members[i]->statics.end()) col.cells[i] = cell_of(it->second);
      }
    }
    // A series table lists only the members that have the attribute. Names and values are pushed
    // in pairs, so values[k] belongs to components[k], not to the k-th row of the component table.
    for (const std::string& attribute : series) {
      db::SeriesTable& s = table.series.emplace_back();
      s.attribute = attribute;
      for (db::ComponentValues* c : members) {
        // Read by period: taken over as it is.
        if (auto by_period = c->series_by_period.find(attribute); by_period != c->series_by_period.end()) {
          s.components.push_back(c->component.name);
          s.values.push_back(std::move(by_period->second));
          continue;
        }
        const std::vector<TimeseriesPoint>* points = c->timeseries(attribute);
        if (points == nullptr) continue;
        s.components.push_back(c->component.name);
        // Periods without a point stay NaN, points outside the snapshots are dropped, and a later
        // point for the same period replaces an earlier one. With 4 snapshots, points 0:5, 2:7 and
        // 9:1 give 5, NaN, 7, NaN.
        std::vector<double>& values = s.values.emplace_back(tables.snapshots.size(), NAN);
        for (const TimeseriesPoint& p : *points)
          if (p.period_index >= 0 && static_cast<std::size_t>(p.period_index) < values.size())
            values[p.period_index] = p.value;
      }
    }
  }
  for (const db::ComponentValues& c : model.components) {
    if (db::list_name_of_type(c.component.component_type)) continue;
    out.left_out[c.component.component_type == "UNMET_LOAD"
                      ? std::string("unmet-load generators (they come with every bus)")
                      : fmt::format("{} components (PyPSA has no such component type)", c.component.component_type)] += 1;
  }
  return out;
}

Result<ModelTables> read_model_tables(const std::string& db_path, std::int64_t network_id,
                                      std::optional<std::int64_t> scenario_id, JobContext& context) {
  context.progress(5, "Reading the network");
  if (platform::input_kind(db_path) != platform::EntryKind::File)
    return fail(fmt::format("The database {} does not exist", db_path));
  // A lock another program holds is named as such.
  const auto read_failure = [&](const db::DbError& e) { return db::database_error_text(db_path, e); };
  auto db = TRY(db::open_network_database(db_path).map_error(read_failure));
  TRY(db::check_required_tables(db).map_error(read_failure));
  db::NetworkReadOptions options;
  options.series_by_period = true;
  db::NetworkModel model =
      TRY(db::load_network_model(db, network_id, scenario_id, options).map_error(read_failure));
  // The load is not given the context, so a cancellation during it takes effect here, before the
  // tables are built.
  TRY(context.check_cancelled());
  // Moving the model hands over its series vectors without copying them; it must not be used
  // afterwards.
  return tables_of_model(std::move(model));
}

}  // namespace vt::backend
