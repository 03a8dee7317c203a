// The generated 1,000-component network (large_network.h) with inputs that
// make a power system of it, for the solve benchmarks: 380 kV buses, a mix
// of coal, gas, nuclear, wind and solar generators (wind and solar with
// hourly capacity factors, a tenth of the gas extendable at a capital cost),
// loads with a daily and seasonal demand curve, lines with reactance,
// resistance and limits, and four-hour batteries that cycle over the
// horizon. Unmet load stays active, so that every hour has an answer.
//
//   bench::LargeNetwork week;
//   bench::build_solvable_network(week, "2024-01-08 00:00:00");  // 168 hourly periods
//
// Header-only, so that any benchmark can include it.
#pragma once

#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "db_utils/carriers.h"
#include "support/large_network.h"

namespace vt::bench {

inline void build_solvable_network(LargeNetwork& net, const std::string& end_time) {
  using detail::checked;
  LargeNetworkSpec spec;
  spec.static_attributes = 0;
  spec.timeseries_share = 0.0;
  spec.end_time = end_time;
  build_large_network(net, spec);

  auto db = checked(db::open_network_database(net.path), "open");
  auto tx = sqlite::Transaction::begin(db);
  if (!tx) throw std::runtime_error(tx.error().message);
  std::map<std::string, std::int64_t> carrier;
  for (const Carrier& c : checked(db::load_network_carriers(db, net.network_id), "carriers")) carrier[c.name] = c.id;
  auto set = [&](std::int64_t id, const char* name, double v) {
    checked(db::set_static_attribute(db, id, name, StaticValue::Float(v), std::nullopt), name);
  };
  auto set_flag = [&](std::int64_t id, const char* name, bool v) {
    checked(db::set_static_attribute(db, id, name, StaticValue::Boolean(v), std::nullopt), name);
  };
  auto set_series = [&](std::int64_t id, const char* name, auto value_at) {
    std::vector<TimeseriesPoint> points(net.periods);
    for (std::size_t t = 0; t < net.periods; ++t) {
      points[t].period_index = static_cast<std::int32_t>(t);
      points[t].value = value_at(t);
    }
    checked(db::store_timeseries_attribute(db, id, name, points, std::nullopt), name);
  };
  auto set_carrier = [&](std::int64_t id, const char* name) {
    auto updated = db.execute("UPDATE components SET carrier_id = ?1 WHERE id = ?2", carrier.at(name), id);
    if (!updated) throw std::runtime_error(updated.error().message);
  };
  const double two_pi = 6.283185307179586;
  auto hour = [](std::size_t t) { return static_cast<double>(t % 24); };
  auto day = [](std::size_t t) { return static_cast<double>(t / 24); };
  auto noise = [](std::size_t t, std::int64_t seed) {
    std::uint64_t s = (static_cast<std::uint64_t>(t) + 1) * 0x9E3779B97F4A7C15ULL ^ static_cast<std::uint64_t>(seed);
    s ^= s >> 31;
    s *= 0xBF58476D1CE4E5B9ULL;
    s ^= s >> 29;
    return static_cast<double>(s >> 11) / static_cast<double>(1ULL << 53);
  };

  for (std::int64_t bus : net.bus_ids) set(bus, "v_nom", 380);
  const char* kinds[] = {"coal", "gas", "nuclear", "wind-onshore", "solar"};
  for (std::size_t i = 0; i < net.generator_ids.size(); ++i) {
    const std::int64_t g = net.generator_ids[i];
    const std::string kind = kinds[i % 5];
    set_carrier(g, kind.c_str());
    set(g, "p_nom", 150 + static_cast<double>((i * 37) % 250));
    if (kind == "coal") set(g, "marginal_cost", 30 + static_cast<double>(i % 7));
    if (kind == "gas") set(g, "marginal_cost", 60 + static_cast<double>(i % 11));
    if (kind == "nuclear") set(g, "marginal_cost", 10);
    if (kind == "gas" && i % 10 == 1) {
      set_flag(g, "p_nom_extendable", true);
      set(g, "capital_cost", 2000);
      set(g, "p_nom_max", 1000);
    }
    if (kind == "wind-onshore")
      set_series(g, "p_max_pu", [&](std::size_t t) {
        return std::clamp(0.45 + 0.3 * std::sin(day(t) / 9.0 + static_cast<double>(i)) + 0.2 * (noise(t, g) - 0.5), 0.0, 1.0);
      });
    if (kind == "solar")
      set_series(g, "p_max_pu", [&](std::size_t t) {
        return std::max(0.0, std::sin((hour(t) - 6) / 12 * two_pi / 2)) * (0.7 + 0.3 * std::cos(day(t) / 365 * two_pi));
      });
  }
  for (std::size_t i = 0; i < net.load_ids.size(); ++i) {
    const std::int64_t l = net.load_ids[i];
    set_series(l, "p_set", [&](std::size_t t) {
      return 80 + 25 * std::sin((hour(t) - 8) / 24 * two_pi) + 15 * std::cos(day(t) / 365 * two_pi) + 5 * noise(t, l);
    });
  }
  for (std::size_t i = 0; i < net.line_ids.size(); ++i) {
    const std::int64_t l = net.line_ids[i];
    const double x = 10 + static_cast<double>((i * 13) % 30);
    set(l, "x", x);
    set(l, "r", x / 10);
    set(l, "s_nom", 300 + static_cast<double>((i * 53) % 400));
  }
  for (std::size_t i = 0; i < net.storage_ids.size(); ++i) {
    const std::int64_t s = net.storage_ids[i];
    set_carrier(s, "battery-storage");
    set(s, "p_nom", 50);
    set(s, "max_hours", 4);
    set(s, "efficiency_store", 0.95);
    set(s, "efficiency_dispatch", 0.95);
    set_flag(s, "cyclic_state_of_charge", true);
  }
  auto committed = tx->commit();
  if (!committed) throw std::runtime_error(committed.error().message);
}

}  // namespace vt::bench
