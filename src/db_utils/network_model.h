// A whole network as one scenario sees it, read in one go for the analysis
// backend's jobs (the solve, the exports): the network row and its time axis
// with the length of each period, the carriers, and every component with the
// values the scenario reads — its own, else the master scenario's for an
// input attribute (the same choice as get_attribute_value) — static values
// typed by their data type, timeseries decoded to their points.
//
// A fixed number of statements whatever the network's size, all in one read
// snapshot of the file; blobs are fetched one at a time and decoded straight
// from the engine's buffer.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "db_utils/db_error.h"
#include "db_utils/sqlite.h"
#include "foundation/records/component_records.h"
#include "foundation/records/network_records.h"

namespace vt::db {

struct ComponentValues {
  Component component;
  std::map<std::string, StaticValue, std::less<>> statics;
  std::map<std::string, std::vector<TimeseriesPoint>, std::less<>> series;
  // Read with NetworkReadOptions::series_by_period, the timeseries in place
  // of `series`: a value per period of the network, NaN where none is
  // stored.
  std::map<std::string, std::vector<double>, std::less<>> series_by_period;

  // The static value, if one is stored (a value of another kind than asked
  // for counts as none).
  std::optional<double> number(std::string_view name) const;
  std::optional<bool> flag(std::string_view name) const;
  std::optional<std::string> text(std::string_view name) const;
  const std::vector<TimeseriesPoint>* timeseries(std::string_view name) const;
};

struct NetworkModel {
  NetworkInfo network;
  std::int64_t master_scenario_id = 0;
  std::int64_t scenario_id = 0;  // the scenario read: the one named, else the master
  std::vector<TimePeriod> periods;  // by period index
  // The length of each period in hours: up to the next period's start, and
  // for the last one the network's time step.
  std::vector<double> period_hours;
  std::vector<Carrier> carriers;  // by name
  std::vector<ComponentValues> components;  // by type, then name
  // The network's unmet-load switch for the scenario (its setting
  // "unmet_load_active"); while it is off no unmet-load companion takes part
  // in a solve, whatever its own "active".
  bool unmet_load_active = true;
};

struct NetworkReadOptions {
  // Also read output attributes (the scenario's own values only; outputs
  // never come from the master scenario).
  bool outputs = false;
  // Timeseries as a value per period (ComponentValues::series_by_period),
  // decoded straight into it, rather than as their points: what the exports
  // write, at a third of the memory.
  bool series_by_period = false;
};

// Fails with Validation "Network with ID {} not found", the Validation
// error of a scenario that is not the network's, a static value that does
// not fit its data type ("Component '{}' attribute '{}': {}") or a blob that
// cannot be decoded (TimeseriesSerialization, naming component and
// attribute).
Result<NetworkModel, DbError> load_network_model(sqlite::Connection& db, std::int64_t network_id,
                                                 std::optional<std::int64_t> scenario_id,
                                                 NetworkReadOptions options = {});

}  // namespace vt::db
