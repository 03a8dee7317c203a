// A large network database for benchmarks, built through the data layer in
// one transaction: a year of hourly periods, the default carriers, buses
// (each with its unmet-load companion), generators, loads, lines and storage
// units, up to `static_attributes` static input values per component, and an
// hourly timeseries on a share of the generators, loads and storage units (the
// output "p", as a solve stores it, so that dispatch charts have data). A second
// scenario, "High", overrides a few generator values.
//
//   static const LargeNetwork& net = large_network();   // built once per process
//   ... net.path, net.generator_ids, net.high_scenario_id ...
//
// Header-only, so that any benchmark can include it.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "db_utils/attributes.h"
#include "db_utils/column_reader.h"
#include "db_utils/components.h"
#include "db_utils/create_network_database.h"
#include "db_utils/network_database.h"
#include "db_utils/timeseries_store.h"
#include "db_utils/validation_rules.h"

namespace vt::bench {
using namespace vt::db;

struct LargeNetworkSpec {
  int buses = 150;
  int generators = 250;
  int loads = 250;
  int lines = 200;
  int storage_units = 150;  // 1,000 components in all, companions not counted
  int static_attributes = 20;
  // Share of generators and of loads that carry a "p" timeseries; the default
  // puts one on a quarter of all components.
  double timeseries_share = 0.5;
  // Share of storage units that carry a "p" timeseries.
  double storage_timeseries_share = 0.0;
  std::string end_time = "2024-12-31 00:00:00";  // 8,760 hourly periods from 2024-01-01
  // Placed as on a map: buses on a grid over 20 x 12 degrees, each other
  // component a little apart from its bus. Otherwise all sit on a handful of
  // points (longitude from the length of the name).
  bool spread = false;
};

struct LargeNetwork {
  std::filesystem::path folder;
  std::string path;
  std::int64_t network_id = 1;
  std::int64_t high_scenario_id = 0;
  std::vector<std::int64_t> bus_ids, generator_ids, load_ids, line_ids, storage_ids;
  std::size_t periods = 0;
  std::size_t timeseries = 0;
  double build_seconds = 0;

  LargeNetwork() = default;
  LargeNetwork(const LargeNetwork&) = delete;
  LargeNetwork& operator=(const LargeNetwork&) = delete;
  ~LargeNetwork() {
    std::error_code ec;
    if (!folder.empty()) std::filesystem::remove_all(folder, ec);
  }
};

namespace detail {

template <class T>
T checked(Result<T, db::DbError> r, const char* what) {
  if (!r) throw std::runtime_error(std::string(what) + ": " + std::string(r.error()));
  return std::move(*r);
}
inline void checked(Result<void, db::DbError> r, const char* what) {
  if (!r) throw std::runtime_error(std::string(what) + ": " + std::string(r.error()));
}

// A plausible value of a rule's data type; the same inputs give the same value.
inline StaticValue sample_value(const ValidationRule& rule, std::int64_t component, std::size_t k) {
  if (rule.data_type == "int") return StaticValue::Integer(2020 + (component + static_cast<std::int64_t>(k)) % 20);
  if (rule.data_type == "boolean") return StaticValue::Boolean((component + static_cast<std::int64_t>(k)) % 2 == 0);
  if (rule.data_type == "string") return StaticValue::String(fmt::format("{}_{}", rule.attribute_name, component % 7));
  return StaticValue::Float(10.0 + static_cast<double>((component * 37 + static_cast<std::int64_t>(k) * 11) % 1000) / 10.0);
}

// A daily and seasonal shape with deterministic noise, so that the blob
// compresses like real data does (hardly at all).
inline std::vector<TimeseriesPoint> sample_series(std::size_t periods, std::int64_t seed) {
  std::vector<TimeseriesPoint> points(periods);
  std::uint64_t state = 0x9E3779B97F4A7C15ULL ^ static_cast<std::uint64_t>(seed);
  for (std::size_t i = 0; i < periods; ++i) {
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    const double noise = static_cast<double>(state >> 11) / static_cast<double>(1ULL << 53);
    const double hour = static_cast<double>(i % 24), day = static_cast<double>(i / 24);
    points[i].period_index = static_cast<std::int32_t>(i);
    points[i].value = 50.0 + 30.0 * std::sin(hour / 24.0 * 6.283) + 10.0 * std::cos(day / 365.0 * 6.283) + 5.0 * noise;
  }
  return points;
}

}  // namespace detail

// Builds the network into a fresh temporary folder.
inline void build_large_network(LargeNetwork& net, const LargeNetworkSpec& spec = {}) {
  using detail::checked;
  const auto started = std::chrono::steady_clock::now();
  std::string pattern = (std::filesystem::temp_directory_path() / "voltaryne-bench-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp");
  net.folder = pattern;

  NetworkConfig config;
  config.name = "Bench";
  config.timeResolutionMinutes = 60;
  config.startDateTime = "2024-01-01 00:00:00";
  config.endDateTime = spec.end_time;
  config.initializeWithDefaultCarriers = true;
  // Creation prints a progress line; keep it off the benchmark's table.
  std::fflush(stdout);
  const int saved = dup(1);
  const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
  dup2(null, 1);
  close(null);
  auto created = db::create_network_database((net.folder / "large.db").string(), config);
  std::fflush(stdout);
  dup2(saved, 1);
  close(saved);
  if (!created) throw std::runtime_error("create_network_database: " + created.error());
  net.path = *created;

  auto db = checked(db::open_network_database(net.path), "open");
  auto tx = sqlite::Transaction::begin(db);
  if (!tx) throw std::runtime_error(tx.error().message);
  auto count = db.prepare("SELECT COUNT(*) AS count FROM network_time_periods WHERE network_id = 1");
  if (!count) throw std::runtime_error(count.error().message);
  auto periods = count->query_one(sqlite::column<std::int64_t>("count"));
  if (!periods) throw std::runtime_error(periods.error().message);
  net.periods = static_cast<std::size_t>(*periods);
  if (auto r = db.execute("INSERT INTO scenarios (network_id, name, description) VALUES (1, 'High', 'High prices')"); !r)
    throw std::runtime_error(r.error().message);
  net.high_scenario_id = db.last_insert_rowid();

  const int grid = std::max(spec.buses, 1);
  const auto columns = static_cast<int>(std::ceil(std::sqrt(1.6 * grid)));
  const auto rows = (grid + columns - 1) / columns;
  std::map<std::int64_t, int> bus_index;  // bus id to its place on the grid
  std::map<std::int64_t, int> hung;       // components placed by each bus so far
  auto add = [&](const char* type, const std::string& name, std::optional<std::int64_t> bus,
                 std::optional<std::int64_t> bus1) {
    CreateComponentRequest r;
    r.network_id = net.network_id;
    r.component_type = type;
    r.name = name;
    r.longitude = 5.0 + static_cast<double>(name.size());
    r.latitude = 50.0;
    if (spec.spread) {
      const int at = bus ? bus_index.at(*bus) : static_cast<int>(bus_index.size());
      const int ring = bus ? ++hung[*bus] : 0;  // 0 for the bus itself
      const double angle = 2.399963 * ring;     // the golden angle: neighbours never stack
      r.longitude = 2.0 + 20.0 * (at % columns + 0.5) / columns + 0.008 * ring * std::cos(angle);
      r.latitude = 44.0 + 12.0 * (at / columns + 0.5) / rows + 0.008 * ring * std::sin(angle);
    }
    if (bus1) {
      r.bus0_id = bus;
      r.bus1_id = bus1;
    } else {
      r.bus_id = bus;
    }
    const auto id = checked(db::insert_component(db, r), "insert_component");
    if (!bus && !bus1) bus_index.emplace(id, static_cast<int>(bus_index.size()));
    return id;
  };
  for (int i = 0; i < spec.buses; ++i) net.bus_ids.push_back(add("BUS", fmt::format("Bus {}", i), {}, {}));
  auto bus_of = [&](int i) { return net.bus_ids[static_cast<std::size_t>(i) % net.bus_ids.size()]; };
  for (int i = 0; i < spec.generators; ++i) net.generator_ids.push_back(add("GENERATOR", fmt::format("Gen {}", i), bus_of(i), {}));
  for (int i = 0; i < spec.loads; ++i) net.load_ids.push_back(add("LOAD", fmt::format("Load {}", i), bus_of(i), {}));
  for (int i = 0; i < spec.lines; ++i)
    net.line_ids.push_back(add("LINE", fmt::format("Line {}", i), bus_of(i), bus_of(i + 1)));
  for (int i = 0; i < spec.storage_units; ++i)
    net.storage_ids.push_back(add("STORAGE_UNIT", fmt::format("Storage {}", i), bus_of(i), {}));

  // Static inputs, up to the wanted number per component (as many as the
  // type's rules allow).
  auto fill = [&](const char* type, const std::vector<std::int64_t>& ids) {
    std::vector<ValidationRule> rules;
    for (auto& rule : checked(db::load_validation_rules(db, type), "rules"))
      if (rule.allows_static && rule.is_input && static_cast<int>(rules.size()) < spec.static_attributes)
        rules.push_back(rule);
    for (std::int64_t id : ids)
      for (std::size_t k = 0; k < rules.size(); ++k)
        checked(db::set_static_attribute(db, id, rules[k].attribute_name, detail::sample_value(rules[k], id, k),
                                         std::nullopt),
                "set_static_attribute");
  };
  fill("BUS", net.bus_ids);
  fill("GENERATOR", net.generator_ids);
  fill("LOAD", net.load_ids);
  fill("LINE", net.line_ids);
  fill("STORAGE_UNIT", net.storage_ids);

  // "p" on a share of the generators, loads and storage units.
  auto with_series = [&](const std::vector<std::int64_t>& ids, double share) {
    const auto n = static_cast<std::size_t>(std::lround(share * static_cast<double>(ids.size())));
    for (std::size_t i = 0; i < n && i < ids.size(); ++i) {
      checked(db::store_timeseries_attribute(db, ids[i], "p", detail::sample_series(net.periods, ids[i]), std::nullopt),
              "store_timeseries_attribute");
      ++net.timeseries;
    }
  };
  with_series(net.generator_ids, spec.timeseries_share);
  with_series(net.load_ids, spec.timeseries_share);
  with_series(net.storage_ids, spec.storage_timeseries_share);

  // The scenario overrides two of five commonly shown generator values.
  for (std::size_t i = 0; i < net.generator_ids.size(); i += 2) {
    checked(
        db::set_static_attribute(db, net.generator_ids[i], "p_nom", StaticValue::Float(200.0), net.high_scenario_id),
        "override");
    checked(db::set_static_attribute(db, net.generator_ids[i], "marginal_cost", StaticValue::Float(80.0),
                                     net.high_scenario_id),
            "override");
  }
  auto committed = tx->commit();
  if (!committed) throw std::runtime_error(committed.error().message);
  net.build_seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
}

// The default large network, built on first use and kept for the process.
inline const LargeNetwork& large_network() {
  static LargeNetwork net;
  static bool built = [] {
    build_large_network(net);
    std::fprintf(stderr, "large network: %zu periods, %zu components with %zu timeseries, built in %.1f s\n",
                 net.periods,
                 net.bus_ids.size() + net.generator_ids.size() + net.load_ids.size() + net.line_ids.size() +
                     net.storage_ids.size(),
                 net.timeseries, net.build_seconds);
    return true;
  }();
  (void)built;
  return net;
}

}  // namespace vt::bench
