// The writing of an import.
#include "db_utils/import_writer.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <set>
#include <unordered_set>

#include "db_utils/attribute_rows.h"
#include "db_utils/attributes.h"
#include "db_utils/carriers.h"
#include "db_utils/column_reader.h"
#include "db_utils/components.h"
#include "db_utils/import_cells.h"
#include "db_utils/import_names.h"
#include "db_utils/import_series.h"
#include "db_utils/listed_names.h"
#include "db_utils/network_database.h"
#include "db_utils/networks.h"
#include "db_utils/timeseries_store.h"
#include "db_utils/unmet_load.h"
#include "db_utils/unset_inputs.h"
#include "foundation/records/component_kinds.h"

namespace vt::db {

namespace {

struct Rule {
  AttributeRowRule row;  // what a row copies: data type, unit, is_input
  std::string storage;   // static, timeseries, static_or_timeseries
  // Each test excludes just one word, so "static_or_timeseries" passes both of them.
  bool allows_static() const { return storage != "timeseries"; }
  bool allows_timeseries() const { return storage != "static"; }
};

using RuleKey = std::pair<std::string, std::string>;  // component type, attribute

// Reads the whole rule table once, so that no attribute needs a query of its own. A rule whose
// is_input is NULL counts as an input. Pointers to the map's values are kept by the deferred
// defaults and the companion setting, so the map must stay unchanged once `run` has stored it.
Result<std::map<RuleKey, Rule>, DbError> load_rules(sqlite::Connection& db) {
  auto stmt = TRY(db.prepare("SELECT component_type, attribute_name, data_type, unit, allowed_storage_types, "
                             "COALESCE(is_input, 1) AS is_input FROM attribute_validation_rules"));
  const auto rule_row =
      sqlite::columns<std::string, std::string, std::string, std::optional<std::string>, std::string, bool>(
          "component_type", "attribute_name", "data_type", "unit", "allowed_storage_types", "is_input")
          .then([](std::string type, std::string attribute, std::string data_type, std::optional<std::string> unit,
                   std::string storage, bool is_input) {
            return std::pair{RuleKey{std::move(type), std::move(attribute)},
                             Rule{AttributeRowRule{std::move(data_type), std::move(unit), is_input}, std::move(storage)}};
          });
  std::map<RuleKey, Rule> rules;
  for (auto& [key, rule] : TRY(stmt.query_all(rule_row))) rules.emplace(std::move(key), std::move(rule));
  return rules;
}

// Series bytes written between two calls of the writer's `wrote_a_while`.
constexpr std::size_t kBytesBetweenWriteBacks = std::size_t{8} << 20;

// Performs one import, from the choice of the network to the report. The connection, tables,
// options and path are held by reference or as a view and must outlive it. Each step returns at
// its first failure, and nothing here undoes the rows written before it: keeping or rolling them
// back is up to the caller.
class Writer {
 public:
  // `wrote_a_while`, when given, is called each time some megabytes of
  // series have been written since its last call.
  Writer(sqlite::Connection& db, std::string_view path, const NetworkTables& tables, const ImportOptions& options,
         std::function<void()> wrote_a_while = {})
      : sql_text{path}, db_(db), tables_(tables), options_(options), wrote_a_while_(std::move(wrote_a_while)) {}

  // The order of the steps matters. The scenario is looked up within the chosen network,
  // components need the ids of carriers, and the network's own components must be known before
  // those of the file are placed. Series come after all components, because they are attached by
  // the ids these got. To be called once, as the report is moved out at the end.
  Result<ImportReport> run() {
    TRY(check_unique_names(tables_));
    rules_ = TRY(load_rules(db_).map_error(display));
    // Without `await_series` the series are all there already, so repeated columns are refused
    // before anything is written, and the encoding runs while the components are being written.
    if (!options_.await_series) {
      TRY(check_unique_series_columns(tables_));
      encode_series_ahead();
    }
    TRY(choose_network());
    TRY(choose_scenario());
    TRY(prepare_statements());
    TRY(write_carriers());
    TRY(load_existing_components());
    // Every list's components and static values, then every list's series
    // (which may still be arriving meanwhile).
    for (const auto& [table, type] : tables_in_writing_order()) TRY(write_components(*table, type));
    // The encoder keeps pointers to the series tables, so it may start only when the series have
    // arrived and the tables have stopped growing. The check for repeated columns waits for the
    // same reason: earlier it would see just a part of them.
    if (options_.await_series) {
      TRY(options_.await_series());
      TRY(check_unique_series_columns(tables_));
      encode_series_ahead();
    }
    for (const auto& [table, type] : tables_in_writing_order())
      for (const SeriesTable& series : table->series) TRY(write_series(*table, type, series));
    // Needs the complete series, since a default is written only for a component that has no
    // series of that attribute.
    TRY(write_kept_defaults());
    // Has to follow the last row given to `rows_`, so that nothing it still holds is missing from
    // the database when the report is returned.
    TRY(rows_->flush().map_error(sql_text));
    // The file's notes (of its reading and conversions) before the import's own.
    report_.notes.insert(report_.notes.begin(), tables_.notes.begin(), tables_.notes.end());
    if (auto note = names_.renames_note()) report_.notes.push_back(std::move(*note));
    for (const auto& [list, names] : refused_carriers_)
      report_.notes.push_back(
          fmt::format("Carriers that {} cannot have were imported, and left empty on: {}", list, listed_names(names)));
    // Lists that no earlier step wrote: carriers have their own step, and lists with a component
    // type, or written as another, went through `write_components`. What is left is reported with
    // its number of names; an empty list goes unmentioned.
    for (const ComponentTable& table : tables_.tables) {
      if (table.list_name == "carriers" || table.written_as || component_type_of_list(table.list_name)) continue;
      if (!table.names.empty())
        skip(fmt::format("{} (no such component type in the database)", table.list_name), table.names.size());
    }
    return std::move(report_);
  }

 private:
  static std::string display(const DbError& e) { return display_db_error(e); }

  // An engine failure as the job reports it: a lock another program holds
  // and a full disk name the file.
  struct SqlText {
    std::string_view path;
    std::string operator()(const sqlite::Error& e) const { return database_error_text(path, e); }
  } sql_text;

  // Counts add up under equal text: two infinite `max_growth` values of different carriers give
  // one entry with count 2. A text that names a row would therefore get an entry of its own for
  // each row.
  void skip(std::string what, std::size_t count = 1) { report_.skipped[std::move(what)] += count; }

  // Settles `network_id_` in one of three ways, tried in order: the network asked for, whose axis
  // must match the file's; an empty network of the same name, when the options allow filling one;
  // or a new network. The axis and its interval are worked out first, so snapshots that form no
  // valid axis fail in all three.
  Result<void> choose_network() {
    const SnapshotAxis axis = TRY(snapshot_axis(tables_.snapshots));
    const std::string interval = TRY(time_resolution_to_iso_duration(axis.resolution_minutes));
    if (options_.network_id) {
      network_id_ = *options_.network_id;
      TRY(check_axis_matches(network_id_));
      return {};
    }
    if (options_.fill_empty_network_of_same_name) {
      // Only a network without any component qualifies, and the one with the highest id wins among
      // several of the name. `same_axis` is NULL when a stored time column is NULL, hence the
      // optional bool; it is then treated as a different axis.
      auto find = TRY(db_.prepare("SELECT n.id, n.time_start = ?2 AND n.time_end = ?3 AND n.time_interval = ?4 AS "
                                  "same_axis FROM networks n WHERE n.name = ?1 AND NOT EXISTS (SELECT 1 FROM "
                                  "components c WHERE c.network_id = n.id) ORDER BY n.id DESC LIMIT 1")
                          .map_error(sql_text));
      TRY(find.bind_all(options_.network_name, axis.start, axis.end, interval).map_error(sql_text));
      auto found = TRY(find.query_optional(sqlite::columns<std::int64_t, std::optional<bool>>("id", "same_axis"))
                           .map_error(sql_text));
      if (found) {
        network_id_ = std::get<0>(*found);
        // The axis is stored before the periods are made, because `generate_time_periods` is given
        // only the network's id. A description is replaced only when the options bring one.
        TRY(db_.execute("UPDATE networks SET time_start = ?1, time_end = ?2, time_interval = ?3, description = "
                        "COALESCE(?4, description), updated_at = datetime('now') WHERE id = ?5",
                        axis.start, axis.end, interval, options_.network_description, network_id_)
                .map_error(sql_text));
        // A network made for the import (a new file's) has its periods already.
        if (!std::get<1>(*found).value_or(false)) {
          // The periods of the old axis go first, or they would stand beside the new ones.
          TRY(db_.execute("DELETE FROM network_time_periods WHERE network_id = ?1", network_id_).map_error(sql_text));
          TRY(generate_time_periods(db_, network_id_));
        }
        report_.network_id = network_id_;
        // A filled network is reported as created, just like a new one, although its row was there
        // before.
        report_.created_network = true;
        return {};
      }
    }
    network_id_ = TRY(insert_network(db_, NewNetwork{options_.network_name, options_.network_description, interval,
                                                     axis.start, axis.end})
                          .map_error(display));
    TRY(generate_time_periods(db_, network_id_));
    report_.created_network = true;
    report_.network_id = network_id_;
    return {};
  }

  // Requires the network's periods and the file's snapshots to be the same instants in the same
  // order; an equal start and length are not enough. The result of the existence query is judged
  // before the comparison, so an unknown id is reported as not found and not as a mismatched axis.
  Result<void> check_axis_matches(std::int64_t network_id) {
    const std::vector<TimePeriod> periods = TRY(load_network_time_periods(db_, network_id).map_error(display));
    if (!TRY(network_exists(db_, network_id).map_error(display)))
      return fail(fmt::format("Network with ID {} not found", network_id));
    bool same = periods.size() == tables_.snapshots.size();
    // `same` starts as the equality of the two counts, which keeps index i within both lists. With
    // 8760 periods and 8784 snapshots the loop does not run at all; otherwise it ends at the first
    // difference.
    for (std::size_t i = 0; same && i < periods.size(); ++i)
      same = periods[i].timestamp == tables_.snapshots[i].time_since_epoch().count();
    if (!same)
      return fail(fmt::format(
          "The time axis of the file ({} snapshots from {}) does not match that of network {} ({} periods from {})",
          tables_.snapshots.size(), tables_.snapshots.empty() ? "-" : format_db_time(tables_.snapshots.front()),
          network_id, periods.size(), periods.empty() ? "-" : periods.front().formatted_time));
    report_.network_id = network_id;
    return {};
  }

  // A scenario that was asked for must belong to the chosen network. Without one, the values go to
  // the network's master scenario, the one with the lowest id if several are marked so. Needs
  // `network_id_` to be set.
  Result<void> choose_scenario() {
    auto stmt = TRY(db_.prepare(options_.scenario_id
                                    ? "SELECT id FROM scenarios WHERE network_id = ?1 AND id = ?2"
                                    : "SELECT id FROM scenarios WHERE network_id = ?1 AND is_master = 1 ORDER BY id LIMIT 1")
                        .map_error(sql_text));
    TRY(stmt.bind(1, network_id_).map_error(sql_text));
    // The second parameter exists only in the statement for a given scenario; SQLite reports an
    // error for binding one that a statement does not have.
    if (options_.scenario_id) TRY(stmt.bind(2, *options_.scenario_id).map_error(sql_text));
    auto found = TRY(stmt.query_optional(sqlite::column<std::int64_t>("id")).map_error(sql_text));
    if (!found) {
      if (options_.scenario_id)
        return fail(fmt::format("Scenario {} does not belong to network {}", *options_.scenario_id, network_id_));
      return fail(fmt::format("Network {} has no master scenario", network_id_));
    }
    scenario_id_ = *found;
    return {};
  }

  // Prepared once and executed for each row. The later steps dereference these optionals without a
  // test, so this must succeed before carriers or components are written.
  Result<void> prepare_statements() {
    auto prep = [&](const char* sql) { return db_.prepare(sql).map_error(sql_text); };
    insert_component_ = TRY(prep(
        "INSERT INTO components (network_id, component_type, name, longitude, latitude, carrier_id, bus_id, bus0_id, "
        "bus1_id, created_at, updated_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, datetime('now'), datetime('now'))"));
    // A null argument keeps the stored value, so an empty cell of the file never clears a
    // coordinate, carrier or connection of an existing component. The parameters are numbered
    // differently from the insert's: the id comes first, and there is no network, type or name.
    update_component_ = TRY(prep(
        "UPDATE components SET longitude = COALESCE(?2, longitude), latitude = COALESCE(?3, latitude), carrier_id = "
        "COALESCE(?4, carrier_id), bus_id = COALESCE(?5, bus_id), bus0_id = COALESCE(?6, bus0_id), bus1_id = "
        "COALESCE(?7, bus1_id), updated_at = datetime('now') WHERE id = ?1"));
    rows_ = TRY(AttributeRows::prepare(db_).map_error(sql_text));
    // The update part tests the parameters themselves and not the row proposed for insertion, in
    // which a missing number has already become 0.0. A carrier stored with emissions of 0.2 thus
    // keeps 0.2 when the file's cell is empty, while a new carrier gets 0.0.
    upsert_carrier_ = TRY(prep(
        "INSERT INTO carriers (network_id, name, co2_emissions, color, nice_name, max_growth, max_relative_growth, "
        "created_at, updated_at) VALUES (?1, ?2, COALESCE(?3, 0.0), ?4, ?5, ?6, COALESCE(?7, 0.0), datetime('now'), "
        "datetime('now')) ON CONFLICT (network_id, name) DO UPDATE SET co2_emissions = COALESCE(?3, co2_emissions), "
        "color = COALESCE(?4, color), nice_name = COALESCE(?5, nice_name), max_growth = COALESCE(?6, max_growth), "
        "max_relative_growth = COALESCE(?7, max_relative_growth), updated_at = datetime('now')"));
    return {};
  }

  // ---- carriers ----

  Result<void> load_carrier_ids() {
    // Adds the network's carriers to the map or overwrites their ids; it removes none, so it can
    // be called again after the carriers are written.
    auto stmt = TRY(db_.prepare("SELECT name, id FROM carriers WHERE network_id = ?1").map_error(sql_text));
    TRY(stmt.bind_all(network_id_).map_error(sql_text));
    for (auto& [name, id] :
         TRY(stmt.query_all(sqlite::columns<std::string, std::int64_t>("name", "id")).map_error(sql_text)))
      carrier_ids_[std::move(name)] = id;
    return {};
  }

  // The network's carriers are loaded even when the file has no carrier list, because `carrier_id`
  // takes a name absent from the map for one the network does not have.
  Result<void> write_carriers() {
    TRY(load_carrier_ids());
    if (const ComponentTable* table = tables_.table("carriers")) {
      // Gives no value for a missing column, an empty cell or a number that is infinite or NaN,
      // the last also being counted as skipped; the upsert then keeps the stored value or uses its
      // default. Text that cannot be read as a number fails the import, with the carrier named.
      auto number = [&](const char* attribute, std::size_t row) -> Result<std::optional<double>> {
        const StaticColumn* c = table->column(attribute);
        if (c == nullptr || is_empty_cell(c->cells[row])) return std::optional<double>();
        auto v = TRY(typed_cell_value(c->cells[row], "float").map_error([&](std::string e) {
          return fmt::format("carriers: carrier '{}' {}: {}", table->names[row], attribute, e);
        }));
        if (!v) {
          skip(fmt::format("carriers: {} values that are infinite or NaN", attribute));
          return std::optional<double>();
        }
        return std::optional(v->as_float());
      };
      auto text = [&](const char* attribute, std::size_t row) -> std::optional<std::string> {
        const StaticColumn* c = table->column(attribute);
        if (c == nullptr || is_empty_cell(c->cells[row])) return std::nullopt;
        return cell_text(c->cells[row]);
      };
      for (const StaticColumn& c : table->columns) {
        static const std::vector<std::string_view> known = {"co2_emissions", "color", "nice_name", "max_growth",
                                                            "max_relative_growth"};
        if (std::find(known.begin(), known.end(), c.attribute) == known.end())
          skip(fmt::format("carriers: attribute '{}' (not held for carriers)", c.attribute), table->names.size());
      }
      for (std::size_t row = 0; row < table->names.size(); ++row) {
        const std::string& name = table->names[row];
        // A carrier row without a name is passed over, whereas a component without one fails the
        // import.
        if (name.empty()) continue;
        TRY(upsert_carrier_
                ->execute(network_id_, name, TRY(number("co2_emissions", row)), text("color", row), text("nice_name", row),
                         TRY(number("max_growth", row)), TRY(number("max_relative_growth", row)))
                .map_error(sql_text));
        ++report_.carriers;
      }
      // Read back from the database because an upsert that updates an existing row does not set
      // the last inserted row id.
      TRY(load_carrier_ids());
    }
    return {};
  }

  // Finds a carrier by name or makes it on first mention, so that later rows with the same name
  // get the same id. An empty name gives no carrier.
  Result<std::optional<std::int64_t>> carrier_id(const std::string& name) {
    if (name.empty()) return std::optional<std::int64_t>();
    auto it = carrier_ids_.find(name);
    if (it != carrier_ids_.end()) return std::optional(it->second);
    // A carrier that components name but the file does not list.
    TRY(upsert_carrier_->execute(network_id_, name, sqlite::null, sqlite::null, sqlite::null, sqlite::null, sqlite::null)
            .map_error(sql_text));
    // Valid because the map holds all carriers of the network: a name not found there was inserted
    // by the upsert, not updated.
    const std::int64_t id = db_.last_insert_rowid();
    carrier_ids_[name] = id;
    companion_carrier_.reset();  // the new one may be the companions' choice
    ++report_.carriers;
    return std::optional(id);
  }

  // ---- components ----

  Result<void> load_existing_components() {
    // Runs before the first insert, so that `names_` can tell the components the network had from
    // those this import makes.
    auto stmt =
        TRY(db_.prepare("SELECT component_type, name, id FROM components WHERE network_id = ?1").map_error(sql_text));
    TRY(stmt.bind_all(network_id_).map_error(sql_text));
    for (auto& [type, name, id] :
         TRY(stmt.query_all(sqlite::columns<std::string, std::string, std::int64_t>("component_type", "name", "id"))
                 .map_error(sql_text))) {
      names_.add_existing(type, std::move(name), id);
    }
    return {};
  }

  // Turns a bus named in the file into the id of a bus in the network. An absent column or an
  // empty cell gives none, which the caller may accept; a name that matches no bus is an error.
  Result<std::optional<std::int64_t>> bus_id(const ComponentTable& table, std::size_t row, const char* column) {
    const StaticColumn* c = table.column(column);
    if (c == nullptr || is_empty_cell(c->cells[row])) return std::optional<std::int64_t>();
    // The file's own name goes through `placed_name` first, because a bus whose name was taken is
    // stored under another. New buses are found only once they are written, so their list must
    // come before those that refer to it.
    const std::string name = names_.placed_name("buses", cell_text(c->cells[row]));
    const auto id = names_.id_of("BUS", name);
    if (!id)
      return fail(fmt::format("{}: '{}' names {} '{}', which is not among the buses", table.list_name,
                              table.names[row], column, name));
    return id;
  }

  // A cell that cannot be read as a finite number counts as no coordinate and does not stop the
  // import, unlike the numbers of other columns.
  static std::optional<double> coordinate(const ComponentTable& table, std::size_t row, const char* column) {
    const StaticColumn* c = table.column(column);
    if (c == nullptr) return std::nullopt;
    auto v = typed_cell_value(c->cells[row], "float");
    if (!v || !*v) return std::nullopt;
    return (*v)->as_float();
  }

  Result<void> write_components(const ComponentTable& table, const std::string& type) {
    // Indexed by row, like the table's names and the cells of each column; `write_static_column`
    // relies on this to attach its values.
    std::vector<std::int64_t> ids(table.names.size());
    const StaticColumn* carrier_column = table.column("carrier");
    for (std::size_t row = 0; row < table.names.size(); ++row) {
      if (table.names[row].empty()) return fail(fmt::format("{}: row {} has no name", table.list_name, row + 1));
      std::optional<std::int64_t> carrier;
      if (carrier_column && !is_empty_cell(carrier_column->cells[row])) {
        const std::string carrier_name = cell_text(carrier_column->cells[row]);
        // The carrier is looked up, and made if need be, before the type's rule is tested. A
        // refused carrier therefore still exists in the network; just the component's reference to
        // it is left empty.
        carrier = TRY(carrier_id(carrier_name));
        // PyPSA's files give buses and lines any carrier; the database
        // lets them have only some.
        if (const auto rule = carrier_rule_of_type(type); rule && !carrier_allowed(*rule, carrier_name)) {
          carrier.reset();
          refused_carriers_[table.list_name].push_back(fmt::format("{} ({})", table.names[row], carrier_name));
        }
      }
      const bool is_bus = type == "BUS";
      const std::optional<double> lon = is_bus ? coordinate(table, row, "x") : std::nullopt;
      const std::optional<double> lat = is_bus ? coordinate(table, row, "y") : std::nullopt;
      const auto bus = TRY(bus_id(table, row, "bus"));
      const auto bus0 = TRY(bus_id(table, row, "bus0"));
      const auto bus1 = TRY(bus_id(table, row, "bus1"));
      const auto [name, existing] = TRY(names_.place(table.list_name, type, table.names[row]));
      // An existing component is updated and keeps its id. It may lack connections in the file,
      // since the update leaves the stored ones alone, and it gets no companion here.
      if (existing) {
        ids[row] = *existing;
        TRY(update_component_->execute(ids[row], lon, lat, carrier, bus, bus0, bus1).map_error(sql_text));
        continue;
      }
      // A new component needs its connections: the solve has nothing to
      // attach it to otherwise.
      const bool one_bus = connects_one_bus(type);
      const bool two_buses = connects_two_buses(type);
      // The message names the first connection that is missing: a line with `bus0` but no `bus1`
      // is told that it has no bus1, one with neither that it has no bus0.
      if ((one_bus && !bus) || (two_buses && (!bus0 || !bus1)))
        return fail(fmt::format("{}: '{}' has no {}; every {} needs one", table.list_name, table.names[row],
                                one_bus ? "bus" : !bus0 ? "bus0" : "bus1", kind_of_list(table.list_name)));
      TRY(insert_component_->execute(network_id_, type, name, lon, lat, carrier, bus, bus0, bus1).map_error(sql_text));
      // Must be read before the companion is added, as that inserts a component of its own and
      // changes the last row id.
      ids[row] = db_.last_insert_rowid();
      names_.add_made(table.list_name, type, name, ids[row]);
      if (is_bus) TRY(add_unmet_load_companion(ids[row], name));
    }
    // Counts the rows of the list, so updated components are included along with new ones.
    report_.imported.emplace_back(table.written_as ? table.list_name + " (as lines)" : table.list_name,
                                  table.names.size());

    for (const StaticColumn& column : table.columns) TRY(write_static_column(table, type, column, ids));
    return {};
  }

  // Every new bus gets its unmet-load companion, made as a bus made in the
  // application makes it (components.h), unless a component of the file
  // already has its name. A network with no carriers yet gets the AC carrier
  // for it (a bus made in the application finds it among the defaults).
  Result<void> add_unmet_load_companion(std::int64_t bus_id, std::string_view bus_name) {
    // The set of the file's names is filled at the first new bus and reused for the rest. It is
    // needed beside `names_` because a component later in the file may carry the companion's name
    // before it has been written.
    const std::string companion = unmet_load_name(bus_name);
    if (file_names_.empty())
      for (const ComponentTable& t : tables_.tables)
        if (component_type_of_list(t.list_name)) file_names_.insert(t.names.begin(), t.names.end());
    if (file_names_.count(companion) > 0 || names_.taken(companion)) {
      skip(fmt::format("unmet-load generators of buses (the file has a component of the same name)"));
      return {};
    }
    // `carrier_id` also clears the cached companion carrier, so the lookup that follows takes the
    // new AC carrier into account.
    if (carrier_ids_.empty()) {
      TRY(carrier_id("AC"));
      report_.notes.push_back("The network had no carriers: the carrier 'AC' was made for the unmet-load generators");
    }
    // Kept from one bus to the next until `carrier_id` makes another carrier; then it is chosen
    // afresh.
    if (!companion_carrier_)
      companion_carrier_ = TRY(default_carrier_for_type(db_, network_id_, "GENERATOR").map_error(display));
    if (!companions_) companions_ = TRY(companion_setting());
    // The bus is new, so it has no companion yet.
    TRY(insert_component_
            ->execute(network_id_, "UNMET_LOAD", companion, sqlite::null, sqlite::null, *companion_carrier_, bus_id,
                      sqlite::null, sqlite::null)
            .map_error(sql_text));
    const std::int64_t id = db_.last_insert_rowid();
    for (std::size_t i = 0; i < companions_->values.size(); ++i) {
      const auto& [attribute, value] = companions_->values[i];
      TRY(rows_->add_static(id, attribute, companions_->scenario_id, static_value_text(value), *companions_->rules[i])
              .map_error(sql_text));
    }
    // Recorded after the inserts, so that a later component of the same name as this companion is
    // placed under another.
    names_.add_companion_bus(bus_name);
    return {};
  }

  // What every companion of this import gets: its values, in the network's
  // master scenario (whichever scenario the import writes into), checked
  // against their rules once.
  struct CompanionSetting {
    std::array<std::pair<std::string_view, StaticValue>, 3> values;
    // Matches `values` index by index and points into the writer's `rules_`.
    std::array<const AttributeRowRule*, 3> rules{};
    std::int64_t scenario_id = 0;
  };
  // Worked out at the first companion and shared by the others. A value without a rule, or whose
  // data type differs from its rule's, fails the import, because companions are part of every new
  // bus and their values cannot be skipped.
  Result<CompanionSetting> companion_setting() {
    CompanionSetting s{unmet_load_values(network_unmet_load_active(db_, network_id_))};
    for (std::size_t i = 0; i < s.values.size(); ++i) {
      const auto& [attribute, value] = s.values[i];
      auto it = rules_.find({"UNMET_LOAD", std::string(attribute)});
      if (it == rules_.end())
        return fail(display(DbError::validation(
            fmt::format("No validation rule found for UNMET_LOAD.{}", attribute))));
      if (it->second.row.data_type != value.data_type())
        return fail(display(DbError::invalid_data_type(it->second.row.data_type, std::string(value.data_type()))));
      s.rules[i] = &it->second.row;
    }
    s.scenario_id = TRY(master_scenario_id(db_, network_id_).map_error(display));
    return s;
  }

  // Why an attribute of the file is not written.
  enum class Refusal { None, NoRule, Result, Storage };

  // The rule of an attribute that the import writes, or why it does not.
  std::pair<const Rule*, Refusal> writable_rule(const std::string& type, const std::string& attribute,
                                                bool timeseries) const {
    // The tests run from the general to the particular, so an attribute that is a result and also
    // has the wrong storage is refused as a result. Nothing is recorded here, which lets
    // `encode_series_ahead` ask the same question without the report counting a series twice.
    auto it = rules_.find({type, attribute});
    if (it == rules_.end()) return {nullptr, Refusal::NoRule};
    if (!it->second.row.is_input) return {nullptr, Refusal::Result};
    if (timeseries ? !it->second.allows_timeseries() : !it->second.allows_static()) return {nullptr, Refusal::Storage};
    return {&it->second, Refusal::None};
  }

  // The rule of an attribute that the import writes, or none (and the reason
  // recorded) when it is skipped.
  const Rule* rule_for(const ComponentTable& table, const std::string& type, const std::string& attribute,
                       bool timeseries, std::size_t count) {
    // Records the refusal with the number of values it concerns: filled cells for a static column,
    // components for a series. The returned rule is null exactly when something was recorded.
    const auto [rule, refusal] = writable_rule(type, attribute, timeseries);
    switch (refusal) {
      case Refusal::None:
        break;
      case Refusal::NoRule:
        skip(fmt::format("{}: attribute '{}' (no such attribute in the database)", table.list_name, attribute), count);
        break;
      case Refusal::Result:
        skip(fmt::format("{}: result attribute '{}' (results come from solving)", table.list_name, attribute), count);
        break;
      case Refusal::Storage:
        skip(fmt::format("{}: attribute '{}' as {} (the database holds it only {})", table.list_name, attribute,
                         timeseries ? "a timeseries" : "a single value",
                         timeseries ? "as a single value" : "as a timeseries"),
             count);
        break;
    }
    return rule;
  }

  Result<void> write_static_column(const ComponentTable& table, const std::string& type, const StaticColumn& column,
                                   const std::vector<std::int64_t>& ids) {
    if (is_connection_column(column.attribute)) return {};
    // A column with only empty cells is left out silently, even when the database has no such
    // attribute. Otherwise the filled cells are what a skip reports: 3 values in a list of 100
    // count as 3.
    std::size_t filled = 0;
    for (const TableCell& cell : column.cells) filled += is_empty_cell(cell) ? 0 : 1;
    if (filled == 0) return {};
    const Rule* rule = rule_for(table, type, column.attribute, false, filled);
    if (rule == nullptr) return {};
    for (std::size_t row = 0; row < column.cells.size(); ++row) {
      if (is_empty_cell(column.cells[row])) continue;
      // The cell is read as the type its rule asks for. An unreadable one fails the import with
      // component and attribute named, while an infinite number or NaN only leaves that component
      // without a value.
      auto value = TRY(typed_cell_value(column.cells[row], rule->row.data_type).map_error([&](std::string e) {
        return fmt::format("{}: '{}' attribute '{}': {}", table.list_name, table.names[row], column.attribute, e);
      }));
      if (!value) {
        skip(fmt::format("{}: '{}' values that are infinite or NaN (the attribute's default stands)", table.list_name,
                         column.attribute));
        continue;
      }
      // Set aside until the series are known; `write_kept_defaults` then writes the value as a
      // series or drops it. It is not counted among the static values.
      if (options_.pypsa_file && rule->allows_timeseries() && means_not_set(type, column.attribute, *value)) {
        kept_defaults_.push_back({table.list_name, table.names[row], ids[row], column.attribute, value->as_float(), rule});
        continue;
      }
      TRY(rows_->add_static(ids[row], column.attribute, scenario_id_, static_value_text(*value), rule->row)
              .map_error(sql_text));
      ++report_.static_values;
    }
    return {};
  }

  // The tables in the order they are written: the component lists in
  // theirs, then the lists written as another (transformers as lines).
  std::vector<std::pair<const ComponentTable*, std::string>> tables_in_writing_order() const {
    // The encoder and the writing of the series both follow this order, and blobs can be taken
    // only in the order they were queued, so repeated calls must give the same tables in the same
    // sequence.
    std::vector<std::pair<const ComponentTable*, std::string>> out;
    for (const ComponentList& list : component_lists())
      if (const ComponentTable* table = tables_.table(list.list_name); table && !table->written_as)
        out.emplace_back(table, std::string(list.component_type));
    for (const ComponentTable& table : tables_.tables)
      if (table.written_as) out.emplace_back(&table, std::string(*table.written_as));
    return out;
  }

  // Starts encoding the series the import will write, in the order it
  // writes them.
  void encode_series_ahead() {
    // This filter has to agree with the early returns of `write_series`. If a series were queued
    // here but passed over there, its first column would stay next in line and the blobs of the
    // series after it would be refused.
    std::vector<const SeriesTable*> written;
    for (const auto& [table, type] : tables_in_writing_order())
      for (const SeriesTable& series : table->series)
        if (!series.components.empty() && writable_rule(type, series.attribute, true).first != nullptr)
          written.push_back(&series);
    // The list itself may go out of scope afterwards, since its pointers are copied into the
    // queue; the series tables and the snapshots may not.
    blobs_.emplace(written, tables_.snapshots);
  }

  // The series of one attribute, written in the file's order.
  Result<void> write_series(const ComponentTable& table, const std::string& type, const SeriesTable& series) {
    // Works in two passes: the first finds the ids and checks the lengths, the second takes the
    // blobs and writes them. A column of the wrong length so stops the import before any row of
    // this series is written.
    if (series.components.empty()) return {};
    const Rule* rule = rule_for(table, type, series.attribute, true, series.components.size());
    if (rule == nullptr) return {};
    // A column of a component the list does not have is dropped, as PyPSA
    // drops it, and named in the report.
    std::vector<std::string> unknown;
    std::vector<std::optional<std::int64_t>> ids(series.components.size());  // none: not written
    for (std::size_t i = 0; i < series.components.size(); ++i) {
      const std::string& name = names_.placed_name(table.list_name, series.components[i]);
      // The search covers the network's components of this type, so a series can also go to a
      // component that was there before the import and is absent from the file's list.
      const auto id = names_.id_of(type, name);
      if (!id) {
        unknown.push_back(name);
        continue;
      }
      // Encoding would refuse this column as well, but its message could not say which component
      // it belongs to.
      if (series.values[i].size() != tables_.snapshots.size())
        return fail(fmt::format("{}-{}: '{}' has {} values for {} snapshots", table.list_name, series.attribute, name,
                                series.values[i].size(), tables_.snapshots.size()));
      ids[i] = id;
    }
    for (std::size_t i = 0; i < ids.size(); ++i) {
      // Every column was encoded; those of unknown components are passed
      // over, whatever their encoding made of them.
      auto encoded = blobs_->take(series, i);
      if (!ids[i]) continue;
      const sqlite::Blob blob = TRY(std::move(encoded).map_error(display));
      TRY(rows_->write_series(*ids[i], series.attribute, scenario_id_, blob, rule->row).map_error(sql_text));
      ++report_.timeseries;
      // The sum runs on across series and starts again from zero after a call, without carrying
      // the excess. With the limit at 8 MiB and blobs of 3 MiB, the call comes after every third
      // blob, at 9 MiB.
      written_since_call_ += blob.size();
      if (wrote_a_while_ && written_since_call_ >= kBytesBetweenWriteBacks) {
        wrote_a_while_();
        written_since_call_ = 0;
      }
    }
    if (!unknown.empty())
      skip(fmt::format("{}: '{}' series of components that are not among the {}: {}", table.list_name,
                       series.attribute, table.list_name, listed_names(unknown)),
           unknown.size());
    return {};
  }

  // A PyPSA file's single value that equals the rule's default of an
  // attribute PyPSA leaves "not set": written as a series of that value, so
  // that it binds as it does in PyPSA, unless the file gives the component a
  // series of the attribute (which PyPSA reads instead). Held by name: the
  // tables may grow while the series arrive.
  struct KeptDefault {
    std::string list;
    // Compared with the series' columns, which use the file's names too; the name in the network
    // may differ.
    std::string name;  // as the file names the component
    std::int64_t id;
    std::string attribute;
    double value;
    const Rule* rule;
  };
  // Called after the file's series are written and before the rows are flushed. These blobs are
  // encoded on the spot, as their columns were never in the queue of `blobs_`.
  Result<void> write_kept_defaults() {
    std::map<std::string, std::size_t> kept;  // "generators 'p_set' = 0", count
    for (const KeptDefault& k : kept_defaults_) {
      bool has_series = false;
      if (const ComponentTable* table = tables_.table(k.list))
        for (const SeriesTable& series : table->series)
          if (series.attribute == k.attribute &&
              std::find(series.components.begin(), series.components.end(), k.name) != series.components.end())
            has_series = true;
      if (has_series) continue;
      // Every snapshot gets the value: 0 over three snapshots becomes three points of 0, where a
      // lone static 0 would be taken as unset.
      const sqlite::Blob blob = TRY(
          encode_series_values(std::vector<double>(tables_.snapshots.size(), k.value), tables_.snapshots).map_error(display));
      TRY(rows_->write_series(k.id, k.attribute, scenario_id_, blob, k.rule->row).map_error(sql_text));
      ++report_.timeseries;
      // Components with the same list, attribute and value share an entry, so three generators
      // with a `p_set` of 0 are noted once, as x3.
      ++kept[fmt::format("{} '{}' = {}", k.list, k.attribute, k.value)];
    }
    if (kept.empty()) return {};
    std::size_t count = 0;
    std::vector<std::string> items;
    // The note gives the total and the groups: entries of 2 and 3 values make a count of 5 and two
    // items.
    for (const auto& [what, n] : kept) {
      count += n;
      items.push_back(fmt::format("{} x{}", what, n));
    }
    report_.notes.push_back(fmt::format(
        "{} single value{} that PyPSA applies but the database's default would leave unset {} kept as a series of "
        "that value in every period, so that {} as in PyPSA: {}",
        count, count == 1 ? "" : "s", count == 1 ? "was" : "were", count == 1 ? "it binds" : "they bind",
        listed_items(items)));
    return {};
  }

  sqlite::Connection& db_;
  const NetworkTables& tables_;
  const ImportOptions& options_;
  std::function<void()> wrote_a_while_;
  std::size_t written_since_call_ = 0;
  std::map<RuleKey, Rule> rules_;
  std::int64_t network_id_ = 0;
  std::int64_t scenario_id_ = 0;
  ImportReport report_;
  // Holds the id of each carrier in the network from `write_carriers` on; whatever makes a carrier
  // later has to add it here, or the next mention would run the upsert again.
  std::unordered_map<std::string, std::int64_t> carrier_ids_;
  ImportNames names_;
  // The names of the file's components, for its companions' names.
  std::unordered_set<std::string_view> file_names_;
  // By list of the file: the components left without their carrier, each with the carrier's name,
  // gathered while writing and turned into one note per list.
  std::map<std::string, std::vector<std::string>> refused_carriers_;
  std::optional<sqlite::Statement> insert_component_, update_component_, upsert_carrier_;
  std::optional<AttributeRows> rows_;
  std::optional<std::int64_t> companion_carrier_;
  std::optional<CompanionSetting> companions_;
  std::vector<KeptDefault> kept_defaults_;
  // Last, so that its threads stop before what they read goes.
  std::optional<SeriesBlobs> blobs_;
};

}  // namespace

// Makes a fresh writer for each import, so no names, ids or counts pass from one to the next. The
// path serves only to name the file in error messages.
Result<ImportReport> write_network_tables(sqlite::Connection& db, std::string_view path, const NetworkTables& tables,
                                          const ImportOptions& options, std::function<void()> wrote_a_while) {
  return Writer(db, path, tables, options, std::move(wrote_a_while)).run();
}

}  // namespace vt::db
