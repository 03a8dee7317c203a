// Copying a network onto a new time axis.
#include "db_utils/network_time_axis.h"

#include <fmt/format.h>
#include <sqlite3.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>

#include "db_utils/column_reader.h"
#include "db_utils/network_database.h"
#include "db_utils/network_import.h"
#include "db_utils/networks.h"
#include "db_utils/timeseries_store.h"
#include "db_utils/staged_network_database.h"
#include "foundation/records/component_records.h"

namespace vt::db {

namespace {

std::string display(const DbError& e) { return display_db_error(e); }

std::string written_error_text(std::string_view target, std::string_view error) {
  return fmt::format("Cannot write {}: {}", target, error);
}

// A failed write names the file being written (the disk it is on may be
// full), not the staged name it is built under.
struct WriteError {
  std::string_view target;
  std::string operator()(const sqlite::Error& e) const { return written_error_text(target, e.message); }
};

std::vector<DbTime> period_times(const std::vector<TimePeriod>& periods) {
  std::vector<DbTime> times;
  times.reserve(periods.size());
  for (const TimePeriod& p : periods) times.push_back(DbTime(std::chrono::seconds(p.timestamp)));
  return times;
}

// Copies the network's rows from `src` into `dst` (whose network
// `new_network` exists with its periods), in the caller's transaction.
class AxisCopy {
 public:
  // Keeps references to both connections and to the change, so all three must outlive the copy.
  AxisCopy(sqlite::Connection& src, sqlite::Connection& dst, const TimeAxisChange& change, std::int64_t new_network)
      : src_(src), dst_(dst), change_(change), network_(new_network) {}

  // The order matters, because early steps fill id maps that later ones read: components need the
  // carrier ids, values the component and scenario ids, config the scenario ids and component
  // notes the component ids. The first error ends the run and leaves the caller's transaction
  // uncommitted.
  Result<TimeAxisReport> run(const std::vector<DbTime>& old_times) {
    // Read back from the new database rather than worked out from the change, so a series gets
    // exactly as many points as the network has periods.
    const std::vector<DbTime> new_times = period_times(TRY(load_network_time_periods(dst_, network_).map_error(display)));
    report_.periods = new_times.size();
    TRY(copy_carriers());
    TRY(copy_scenarios());
    TRY(copy_components());
    TRY(copy_values(old_times, new_times));
    TRY(copy_config());
    TRY(copy_notes_and_layers());
    return report_;
  }

 private:
  // Rows get new ids in the target, so the old id lives on only as a key of carriers_, through
  // which copy_components finds the new one.
  Result<void> copy_carriers() {
    auto read = TRY(src_.prepare("SELECT id, network_id, name, co2_emissions, color, nice_name, max_growth, "
                                 "max_relative_growth FROM carriers WHERE network_id = ?1 ORDER BY id")
                        .map_error(sqlite::error_message));
    auto write = TRY(dst_.prepare("INSERT INTO carriers (network_id, name, co2_emissions, color, nice_name, max_growth, "
                                  "max_relative_growth) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)")
                         .map_error(sqlite::error_message));
    TRY(read.bind_all(change_.network_id).map_error(sqlite::error_message));
    const auto read_carrier = TRY(sqlite::record<Carrier>().bind(read).map_error(sqlite::error_message));
    while (TRY(read.step().map_error(sqlite::error_message))) {
      const Carrier c = TRY(read_carrier(read.row()).map_error(sqlite::error_message));
      TRY(write.execute(network_, c.name, c.co2_emissions, c.color, c.nice_name, c.max_growth, c.max_relative_growth)
              .map_error(write_error_));
      // Must directly follow the insert: another insert on dst_ would change the last rowid.
      carriers_[c.id] = dst_.last_insert_rowid();
    }
    return {};
  }

  // The new network must already have its master scenario, so the source's master is not inserted
  // a second time: its name and description go onto the existing row. If the source has 5 (master)
  // and 6, then 5 maps to the existing master and 6 to a newly inserted row.
  Result<void> copy_scenarios() {
    auto master = TRY(dst_.prepare("SELECT id FROM scenarios WHERE network_id = ?1 AND is_master = 1").map_error(sqlite::error_message));
    TRY(master.bind_all(network_).map_error(sqlite::error_message));
    const std::int64_t new_master = TRY(master.query_one(sqlite::column<std::int64_t>("id")).map_error(sqlite::error_message));
    auto read = TRY(src_.prepare("SELECT id, name, description, COALESCE(is_master, 0) AS is_master FROM scenarios "
                                 "WHERE network_id = ?1 ORDER BY id")
                        .map_error(sqlite::error_message));
    TRY(read.bind_all(change_.network_id).map_error(sqlite::error_message));
    auto write = TRY(dst_.prepare("INSERT INTO scenarios (network_id, name, description, is_master) VALUES (?1, ?2, ?3, 0)")
                         .map_error(sqlite::error_message));
    auto rename = TRY(dst_.prepare("UPDATE scenarios SET name = ?2, description = ?3 WHERE id = ?1").map_error(sqlite::error_message));
    const auto read_scenario = TRY(sqlite::columns<std::int64_t, std::string, std::optional<std::string>, bool>(
                                       "id", "name", "description", "is_master")
                                       .bind(read)
                                       .map_error(sqlite::error_message));
    while (TRY(read.step().map_error(sqlite::error_message))) {
      const auto [id, name, description, is_master] = TRY(read_scenario(read.row()).map_error(sqlite::error_message));
      if (is_master) {
        TRY(rename.execute(new_master, name, description).map_error(write_error_));
        scenarios_[id] = new_master;
      } else {
        TRY(write.execute(network_, name, description).map_error(write_error_));
        scenarios_[id] = dst_.last_insert_rowid();
      }
    }
    return {};
  }

  // Connections are stored as ids, and each is translated through the maps while its row is
  // written, which works only if the row it points at was copied before. The first sort term is 0
  // for a bus and 1 for the rest, which puts the buses in front.
  Result<void> copy_components() {
    // Buses first: the others point at them.
    auto read = TRY(src_.prepare("SELECT id, network_id, component_type, name, longitude, latitude, carrier_id, "
                                 "bus_id, bus0_id, bus1_id FROM components WHERE network_id = ?1 "
                                 "ORDER BY component_type != 'BUS', id")
                        .map_error(sqlite::error_message));
    auto write = TRY(dst_.prepare("INSERT INTO components (network_id, component_type, name, longitude, latitude, "
                                  "carrier_id, bus_id, bus0_id, bus1_id) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9)")
                         .map_error(sqlite::error_message));
    TRY(read.bind_all(change_.network_id).map_error(sqlite::error_message));
    // NULL stays NULL, and an id that was not copied also becomes NULL, so the component arrives
    // without that connection and the copy goes on.
    auto mapped = [](const std::map<std::int64_t, std::int64_t>& ids, std::optional<std::int64_t> id) {
      if (!id) return std::optional<std::int64_t>();
      auto it = ids.find(*id);
      return it == ids.end() ? std::optional<std::int64_t>() : std::optional(it->second);
    };
    const auto read_component = TRY(sqlite::record<Component>().bind(read).map_error(sqlite::error_message));
    while (TRY(read.step().map_error(sqlite::error_message))) {
      const Component c = TRY(read_component(read.row()).map_error(sqlite::error_message));
      TRY(write
              .execute(network_, c.component_type, c.name, c.longitude, c.latitude, mapped(carriers_, c.carrier_id),
                       mapped(components_, c.bus_id), mapped(components_, c.bus0_id), mapped(components_, c.bus1_id))
              .map_error(write_error_));
      components_[c.id] = dst_.last_insert_rowid();
      ++report_.components;
    }
    return {};
  }

  // Static values pass through as stored text; a timeseries is decoded, laid out by old period,
  // resampled and encoded again. Outputs are counted and left behind.
  Result<void> copy_values(const std::vector<DbTime>& old_times, const std::vector<DbTime>& new_times) {
    auto read = TRY(src_.prepare("SELECT a.component_id, a.attribute_name, a.scenario_id, a.storage_type, "
                                 "a.static_value, a.timeseries_data, a.data_type, a.unit, COALESCE(a.is_input, 1) AS is_input "
                                 "FROM component_attributes a JOIN components c ON c.id = a.component_id "
                                 "WHERE c.network_id = ?1 ORDER BY a.id")
                        .map_error(sqlite::error_message));
    auto write = TRY(dst_.prepare("INSERT INTO component_attributes (component_id, attribute_name, scenario_id, "
                                  "storage_type, static_value, timeseries_data, data_type, unit, is_input) "
                                  "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9)")
                         .map_error(sqlite::error_message));
    TRY(read.bind_all(change_.network_id).map_error(sqlite::error_message));
    const std::chrono::seconds new_step = std::chrono::minutes(change_.resolution_minutes);
    // An output's row is left out before anything else of it is read, and
    // the blob is read only for a timeseries.
    const auto read_is_input = TRY(sqlite::column<bool>("is_input").bind(read).map_error(sqlite::error_message));
    const auto read_value =
        TRY(sqlite::columns<std::int64_t, std::string, std::int64_t, std::string, std::optional<std::string>,
                            std::string, std::optional<std::string>>("component_id", "attribute_name", "scenario_id",
                                                                     "storage_type", "static_value", "data_type", "unit")
                .bind(read)
                .map_error(sqlite::error_message));
    const auto read_blob = TRY(sqlite::column<sqlite::BlobView>("timeseries_data").bind(read).map_error(sqlite::error_message));
    while (TRY(read.step().map_error(sqlite::error_message))) {
      const sqlite::Row r = read.row();
      if (!TRY(read_is_input(r).map_error(sqlite::error_message))) {
        ++report_.results_left_out;
        continue;
      }
      const auto [component_id, attribute, scenario_id, storage, static_value, data_type, unit] =
          TRY(read_value(r).map_error(sqlite::error_message));
      // The join limits the rows to components of this network, which copy_components has already
      // mapped within the same read transaction, so at() finds them.
      const std::int64_t component = components_.at(component_id);
      auto scenario = scenarios_.find(scenario_id);
      if (scenario == scenarios_.end()) continue;
      std::optional<sqlite::Blob> blob;
      if (storage == "timeseries") {
        const auto stored = TRY(read_blob(r).map_error(sqlite::error_message));
        const std::vector<TimeseriesPoint> points = TRY(decode_timeseries(stored).map_error(display));
        // Points carry their period index and may leave gaps, so they are spread over the old axis
        // first. With four old periods and a single point of 7 at index 2 this gives NaN, NaN, 7,
        // NaN.
        std::vector<double> values(old_times.size(), NAN);
        // Indexes outside the old axis are ignored, as they would write past the vector; if an
        // index occurs twice, the later point wins.
        for (const TimeseriesPoint& p : points)
          if (p.period_index >= 0 && static_cast<std::size_t>(p.period_index) < values.size())
            values[p.period_index] = p.value;
        const std::vector<double> resampled =
            resample_series(values, old_times, new_times, new_step, change_.convert_timeseries);
        // Each new period gets a point, also where its value is NaN. The resampled vector is as
        // long as new_times, so one index serves both.
        std::vector<TimeseriesPoint> out(resampled.size());
        for (std::size_t i = 0; i < resampled.size(); ++i)
          out[i] = TimeseriesPoint{new_times[i].time_since_epoch().count(), resampled[i], static_cast<std::int32_t>(i)};
        blob = TRY(encode_timeseries(out).map_error(display));
        ++report_.timeseries;
      }
      TRY(write
              .execute(component, attribute, scenario->second, storage, static_value, blob, data_type, unit, true)
              .map_error(write_error_));
    }
    return {};
  }

  // When a setting clashes with one the new network already has, the source's type and value
  // replace the old ones, but the description stays, as the update leaves that column out.
  Result<void> copy_config() {
    auto read = TRY(src_.prepare("SELECT scenario_id, param_name, param_type, param_value, param_description "
                                 "FROM network_config WHERE network_id = ?1 ORDER BY id")
                        .map_error(sqlite::error_message));
    auto write = TRY(dst_.prepare("INSERT INTO network_config (network_id, scenario_id, param_name, param_type, "
                                  "param_value, param_description) VALUES (?1, ?2, ?3, ?4, ?5, ?6) "
                                  "ON CONFLICT (network_id, scenario_id, param_name) DO UPDATE SET "
                                  "param_type = excluded.param_type, param_value = excluded.param_value")
                         .map_error(sqlite::error_message));
    TRY(read.bind_all(change_.network_id).map_error(sqlite::error_message));
    const auto read_param =
        TRY(sqlite::columns<std::optional<std::int64_t>, std::string, std::string, std::string, std::optional<std::string>>(
                "scenario_id", "param_name", "param_type", "param_value", "param_description")
                .bind(read)
                .map_error(sqlite::error_message));
    while (TRY(read.step().map_error(sqlite::error_message))) {
      const auto [scenario, name, type, value, description] = TRY(read_param(read.row()).map_error(sqlite::error_message));
      // A setting without a scenario stays without one; one whose scenario was not copied is
      // skipped.
      std::optional<std::int64_t> new_scenario;
      if (scenario) {
        auto it = scenarios_.find(*scenario);
        if (it == scenarios_.end()) continue;
        new_scenario = it->second;
      }
      TRY(write.execute(network_, new_scenario, name, type, value, description).map_error(write_error_));
    }
    return {};
  }

  // Notes on the network and its components, and its stored data (map
  // layers among it, results not): copied as they are, each value with the
  // storage class it has (a layer's data may be text or a blob).
  Result<void> copy_notes_and_layers() {
    // The first column is the owner (network or component), the others pass
    // to the INSERT's parameters in the order both statements list them.
    auto copy = [&](const char* read_sql, const char* write_sql, int columns, bool by_component) -> Result<void> {
      // read_sql must take the old network id as ?1 and select the owner first; columns counts the
      // owner too and must match the parameters of write_sql.
      auto read = TRY(src_.prepare(read_sql).map_error(sqlite::error_message));
      auto write = TRY(dst_.prepare(write_sql).map_error(sqlite::error_message));
      TRY(read.bind_all(change_.network_id).map_error(sqlite::error_message));
      const auto read_owner =
          TRY(sqlite::column<std::int64_t>(by_component ? "component_id" : "network_id").bind(read).map_error(sqlite::error_message));
      while (TRY(read.step().map_error(sqlite::error_message))) {
        // SQLite refuses to bind to a statement that has been stepped and not reset, so this comes
        // before the binds of each row.
        write.reset();
        std::int64_t owner = network_;
        if (by_component) {
          auto it = components_.find(TRY(read_owner(read.row()).map_error(sqlite::error_message)));
          if (it == components_.end()) continue;
          owner = it->second;
        }
        // Parameters count from 1 and result columns from 0, so the owner takes parameter 1 and
        // column c goes to parameter c + 1: with 8 columns, c runs from 1 to 7 and fills
        // parameters 2 to 8.
        TRY(write.bind(1, owner).map_error(sqlite::error_message));
        // The other columns keep their storage class (text, number, blob).
        for (int c = 1; c < columns; ++c)
          if (sqlite3_bind_value(write.handle(), c + 1, sqlite3_column_value(read.handle(), c)) != 0)
            return fail(std::string("Failed to copy a note or data row"));
        // An INSERT without RETURNING yields no rows, so the first step does the work and the body
        // stays empty.
        while (TRY(write.step().map_error(write_error_))) {
        }
      }
      return {};
    };
    // Creation time and author come along; updated_at is not in the list, so the new row gets that
    // column's default.
    TRY(copy("SELECT network_id, title, content, tags, note_type, priority, created_at, created_by FROM network_notes "
             "WHERE network_id = ?1 ORDER BY id",
             "INSERT INTO network_notes (network_id, title, content, tags, note_type, priority, created_at, created_by) "
             "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)",
             8, false));
    TRY(copy("SELECT n.component_id, n.title, n.content, n.tags, n.note_type, n.priority, n.created_at, n.created_by "
             "FROM component_notes n JOIN components c ON c.id = n.component_id WHERE c.network_id = ?1 ORDER BY n.id",
             "INSERT INTO component_notes (component_id, title, content, tags, note_type, priority, created_at, "
             "created_by) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)",
             8, true));
    TRY(copy("SELECT network_id, category, name, data_format, data, metadata, checksum, created_at, created_by "
             "FROM network_data_store WHERE network_id = ?1 AND category != 'results' ORDER BY id",
             "INSERT INTO network_data_store (network_id, category, name, data_format, data, metadata, checksum, "
             "created_at, created_by) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9)",
             9, false));
    return {};
  }

  sqlite::Connection& src_;
  sqlite::Connection& dst_;
  const TimeAxisChange& change_;
  // Initialised from change_, so it must stay declared after it: members are initialised in
  // declaration order.
  const WriteError write_error_{change_.target_path};
  std::int64_t network_;
  TimeAxisReport report_;
  std::map<std::int64_t, std::int64_t> carriers_, scenarios_, components_;
};

}  // namespace

// The result has one value per new period. Without convert, values go over by position; with it, a
// new period takes the mean of the old ones starting in it, else the value in force at its start.
// NaN marks a missing value. For a conversion old_times must be ascending, since the searches are
// binary.
std::vector<double> resample_series(const std::vector<double>& values, const std::vector<DbTime>& old_times,
                                    const std::vector<DbTime>& new_times,
                                    std::chrono::seconds new_step, bool convert) {
  std::vector<double> out(new_times.size(), NAN);
  // With no values the result is all NaN; leaving here also keeps values.size() - 1 below from
  // wrapping around.
  if (values.empty()) return out;
  if (!convert) {
    // A shorter axis cuts the series off and a longer one repeats the last value: 1, 2, 3 over
    // five periods becomes 1, 2, 3, 3, 3.
    for (std::size_t j = 0; j < out.size(); ++j) out[j] = values[std::min(j, values.size() - 1)];
    return out;
  }
  const std::size_t n = std::min(values.size(), old_times.size());
  if (n == 0) return out;
  for (std::size_t j = 0; j < new_times.size(); ++j) {
    // The window includes from but not to, so an old period starting on the boundary of two
    // adjoining windows is counted once.
    const DbTime from = new_times[j], to = new_times[j] + new_step;
    // The old periods starting within [from, to).
    auto first = std::lower_bound(old_times.begin(), old_times.begin() + n, from);
    // Hourly values 10, 20, 30, 40 put onto two-hour periods: the first window holds 10 and 20 and
    // gives 15, the second gives 35.
    double sum = 0;
    std::size_t count = 0;
    for (auto it = first; it != old_times.begin() + n && *it < to; ++it) {
      const double v = values[it - old_times.begin()];
      // A NaN counts neither in the sum nor in the divisor; a window with nothing but NaN falls
      // through to the lookup below.
      if (!std::isnan(v)) {
        sum += v;
        ++count;
      }
    }
    if (count > 0) {
      out[j] = sum / static_cast<double>(count);
      continue;
    }
    // None starts within it: the old period that covers its start, else the
    // nearest end of the old axis.
    auto after = std::upper_bound(old_times.begin(), old_times.begin() + n, from);
    // Take hourly values 10 at 0:00 and 20 at 1:00 and a new half-hour period at 0:30: no old
    // period starts within it, after points at 1:00, and the entry before that gives 10. Only a
    // start before the whole old axis takes the first value.
    if (after == old_times.begin()) {
      out[j] = values[0];
    } else {
      // The last old period starting at or before it: it covers the start,
      // or it is the last one of the old axis.
      out[j] = values[static_cast<std::size_t>(after - old_times.begin()) - 1];
    }
  }
  return out;
}

// Reads the source, builds the new network in a staged file and moves that to the target path at
// the end. An error in reading or copying returns before finish is reached.
Result<TimeAxisReport> change_time_axis(const TimeAxisChange& change) {
  if (change.new_end <= change.new_start) return fail("The new end must be after the new start");
  // A generic lambda, because the calls below fail with either an engine error or a DbError, and
  // database_error_text has an overload for both.
  const auto source_error = [&](const auto& e) { return database_error_text(change.source_path, e); };
  auto src = TRY(open_network_database(change.source_path).map_error(source_error));
  TRY(check_required_tables(src).map_error(source_error));
  // Kept open until the function returns, so the network, its periods and the rows AxisCopy reads
  // later come from one state of the source.
  auto read = TRY(sqlite::Transaction::begin_read_unless_active(src).map_error(source_error));
  const NetworkInfo network = TRY(load_network(src, change.network_id).map_error(source_error));
  const std::vector<DbTime> old_times =
      period_times(TRY(load_network_time_periods(src, change.network_id).map_error(source_error)));

  NetworkConfig config;
  config.name = change.network_name;
  config.description = network.description.value_or("");
  config.timeResolutionMinutes = change.resolution_minutes;
  config.startDateTime = format_db_time(change.new_start);
  config.endDateTime = format_db_time(change.new_end);
  // AxisCopy brings in the source's own carriers; default ones would stand beside them.
  config.initializeWithDefaultCarriers = false;
  const auto not_written = [&](const std::string& e) { return written_error_text(change.target_path, e); };
  const auto write_error = [&](const sqlite::Error& e) { return not_written(e.message); };
  StagedNetworkDatabase staged = TRY(StagedNetworkDatabase::create(change.target_path, config).map_error(not_written));
  TimeAxisReport report;
  {
    // This block ends before finish, so the transaction and then the connection are gone by the
    // time the file is moved.
    auto dst = TRY(open_network_database(staged.path().string()).map_error(display));
    auto tx = TRY(sqlite::Transaction::begin(dst).map_error(write_error));
    // The staged file was just created for one network, so the lowest id is the new one.
    auto first = TRY(dst.prepare("SELECT id FROM networks ORDER BY id LIMIT 1").map_error(sqlite::error_message));
    const std::int64_t new_network = TRY(first.query_one(sqlite::column<std::int64_t>("id")).map_error(sqlite::error_message));
    // The config above is not given this switch, so it is set on the row itself.
    TRY(dst.execute("UPDATE networks SET unmet_load_active = ?1 WHERE id = ?2", network.unmet_load_active, new_network)
            .map_error(write_error));
    report = TRY(AxisCopy(src, dst, change, new_network).run(old_times));
    // The copy becomes lasting only here; a failure before this line leaves the transaction
    // uncommitted.
    TRY(tx.commit().map_error(write_error));
  }
  TRY(staged.finish().map_error(not_written));
  return report;
}

}  // namespace vt::db
