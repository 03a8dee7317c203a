// Small networks for the solve tests, built through the data layer: a
// network database of a few hourly periods with the default carriers, and
// helpers to add components, set their inputs (values and timeseries, per
// scenario), run the solve job in this process and read what it wrote.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "backend/solve/solve_job.h"
#include "db_utils/attributes.h"
#include "db_utils/carriers.h"
#include "db_utils/components.h"
#include "db_utils/create_network_database.h"
#include "db_utils/network_config.h"
#include "db_utils/network_database.h"
#include "db_utils/scenarios.h"
#include "db_utils/solve_results.h"
#include "db_utils/time_text.h"
#include "db_utils/timeseries_store.h"
#include "foundation/json/json.h"
#include "db_utils/model_test_support.h"
#include "support/temp_dir.h"

namespace vt::test {

// A job context that records the progress messages and cancels on request,
// or when a progress message begins with `cancel_at`; `on_progress` runs at
// each message (to change the file while the job runs, say).
struct RecordingContext final : backend::JobContext {
  // The lock covers only the append and is released before the callback runs, so `on_progress` may
  // call `seen()` without deadlocking on this non-recursive mutex.
  void progress(int, std::string_view message) override {
    {
      std::lock_guard lock(mutex);
      messages.emplace_back(message);
    }
    // The empty check matters because every message starts with an empty prefix, so without it the
    // first message would cancel the job. The flag is set before `on_progress` runs, and nothing
    // here clears it again.
    if (!cancel_at.empty() && message.starts_with(cancel_at)) cancel = true;
    if (on_progress) on_progress(message);
  }
  bool cancel_requested() const override { return cancel; }
  // Returns a copy made under the lock, so the caller can go through it while the job still adds
  // messages.
  std::vector<std::string> seen() const {
    std::lock_guard lock(mutex);
    return messages;
  }

  // Guards `messages` only. `cancel_at` and `on_progress` are read without it, so set them before
  // the job starts.
  mutable std::mutex mutex;
  std::vector<std::string> messages;
  std::string cancel_at;
  std::function<void(std::string_view)> on_progress;
  std::atomic<bool> cancel{false};
};

// Owns a temporary directory, the database file in it and an open connection to that file. The
// helpers write and read through the connection, while a solve is given the file's path. The
// network id is taken to be 1 throughout.
class SolveNetwork {
 public:
  explicit SolveNetwork(int hours = 24, std::string start = "2024-01-01 00:00:00") {
    NetworkConfig config;
    config.name = "Grid";
    config.timeResolutionMinutes = 60;
    config.startDateTime = start;
    auto begin = db::parse_db_time(start);
    // The end is exclusive: 24 hours from midnight end at the next midnight and give 24 periods, 0
    // to 23.
    config.endDateTime = db::format_db_time(*begin + std::chrono::hours(hours));
    config.initializeWithDefaultCarriers = true;
    auto created = db::create_network_database((dir.path() / "grid.db").string(), config);
    EXPECT_TRUE(created.ok()) << (created ? "" : created.error());
    path = *created;
    db.emplace(std::move(*db::open_network_database(path)));
    // Off by default, so a load must be met by the components a test adds. A test that wants the
    // companions turns this on before adding its first bus.
    unmet_load(false);
  }

  sqlite::Connection& conn() { return *db; }

  // An unknown name fails the test without stopping it, and the caller gets 0 as the id.
  std::int64_t carrier(const std::string& name) {
    const auto carriers = db::load_network_carriers(conn(), 1);
    for (const Carrier& c : *carriers)
      if (c.name == name) return c.id;
    ADD_FAILURE() << "no carrier " << name;
    return 0;
  }

  // `bus` is empty for a bus itself, and `bus1` is given only for components with two ends, such
  // as lines and links. The carrier is looked up only when named.
  std::int64_t add(const std::string& type, const std::string& name, std::optional<std::int64_t> bus,
                   std::optional<std::int64_t> bus1 = std::nullopt, std::optional<std::string> carrier_name = {}) {
    std::optional<std::int64_t> carrier_id;
    if (carrier_name) carrier_id = carrier(*carrier_name);
    return add_component(conn(), type, name, bus, bus1, carrier_id);
  }
  std::int64_t bus(const std::string& name, const std::string& carrier_name = "AC") {
    return add("BUS", name, std::nullopt, std::nullopt, carrier_name);
  }

  void set(std::int64_t id, const std::string& attribute, double value, std::optional<std::int64_t> scenario = {}) {
    auto r = db::set_static_attribute(conn(), id, attribute, StaticValue::Float(value), scenario);
    EXPECT_TRUE(r.ok()) << attribute << ": " << std::string(r.error());
  }
  // Separate from `set` because flags such as `e_cyclic` are stored as booleans, whereas `set`
  // stores every value as a float.
  void set_flag(std::int64_t id, const std::string& attribute, bool value, std::optional<std::int64_t> scenario = {}) {
    auto r = db::set_static_attribute(conn(), id, attribute, StaticValue::Boolean(value), scenario);
    EXPECT_TRUE(r.ok()) << attribute << ": " << std::string(r.error());
  }
  // The position in `values` becomes the period index: {100, 0} stores 100 for period 0 and 0 for
  // period 1. The length is not compared with the network's hours.
  void set_series(std::int64_t id, const std::string& attribute, const std::vector<double>& values,
                  std::optional<std::int64_t> scenario = {}) {
    std::vector<TimeseriesPoint> points;
    for (std::size_t t = 0; t < values.size(); ++t)
      points.push_back(TimeseriesPoint{0, values[t], static_cast<std::int32_t>(t)});
    auto r = db::store_timeseries_attribute(conn(), id, attribute, points, scenario);
    EXPECT_TRUE(r.ok()) << attribute << ": " << std::string(r.error());
  }
  // A series with points for some periods only (a value may be NaN).
  void set_points(std::int64_t id, const std::string& attribute, const std::vector<std::pair<int, double>>& points) {
    // A period left out gets no point at all, while a NaN is passed on as a point, so a test can
    // cover both kinds of gap.
    std::vector<TimeseriesPoint> stored;
    for (const auto& [period, value] : points) stored.push_back(TimeseriesPoint{0, value, period});
    auto r = db::store_timeseries_attribute(conn(), id, attribute, stored, std::nullopt);
    EXPECT_TRUE(r.ok()) << attribute << ": " << std::string(r.error());
  }
  void set_all(std::int64_t id, std::initializer_list<std::pair<const char*, double>> values) {
    for (const auto& [name, value] : values) set(id, name, value);
  }

  std::int64_t scenario(const std::string& name) {
    db::NewScenario s;
    s.network_id = 1;
    s.name = name;
    return *db::insert_scenario(conn(), s);
  }
  std::int64_t master() { return *db::master_scenario_id(conn(), 1); }

  void unmet_load(bool active) { EXPECT_TRUE(db::apply_unmet_load_active(conn(), 1, active).ok()); }

  Result<backend::SolveReport> solve(std::optional<std::int64_t> scenario = {}, std::optional<std::string> solver = {},
                                     RecordingContext* context = nullptr, const backend::SolveLimits& limits = {}) {
    backend::SolveMetadata metadata;
    metadata.db_path = path;
    metadata.network_id = 1;
    metadata.scenario_id = scenario;
    metadata.solver_name = solver;
    RecordingContext own;
    // `own` stands in when the caller passes no context; the call returns only once the job has
    // ended, so the local lives long enough.
    return backend::solve_network(metadata, context ? *context : own, limits);
  }

  // The message the solve job ends with, run as the queue runs it.
  Result<std::string> job_message() {
    // Looks the job up in a registry instead of calling `solve_network` directly, and so solves
    // the network again when called after `solve`.
    backend::JobKinds kinds;
    backend::register_solve_job(kinds);
    const backend::JobKindEntry* entry = kinds.find({"solve", ""});
    if (entry == nullptr) return fail(std::string("no solve job"));
    RecordingContext context;
    return entry->run(json::Json{{"db_path", path}, {"network_id", 1}}, context);
  }

  std::optional<db::SolveResult> result(std::optional<std::int64_t> scenario = {}) {
    // Results are looked up by a concrete scenario id, so no scenario means the master one.
    auto r = db::load_solve_result(conn(), 1, scenario.value_or(master()));
    EXPECT_TRUE(r.ok());
    return r.ok() ? *r : std::nullopt;
  }
  json::Json results_json(std::optional<std::int64_t> scenario = {}) {
    auto r = result(scenario);
    return r ? json::Json::parse(r->results_json) : json::Json();
  }

  // A stored output timeseries (empty when none), and a stored output number.
  std::vector<double> series(std::int64_t id, const std::string& attribute, std::optional<std::int64_t> scenario = {}) {
    // A failed load also gives an empty vector without failing here; the size check in
    // `expect_near_all` then catches it.
    auto points = db::load_timeseries_attribute(conn(), id, attribute, scenario);
    std::vector<double> values;
    if (points)
      for (const auto& p : *points) values.push_back(p.value);
    return values;
  }
  std::optional<double> number(std::int64_t id, const std::string& attribute,
                               std::optional<std::int64_t> scenario = {}) {
    auto value = db::get_attribute_value(conn(), id, attribute, scenario);
    // A timeseries or a non-float value such as a flag counts as no number.
    if (!value || !value->is_static() || !value->as_static().is_float()) return std::nullopt;
    return value->as_static().as_float();
  }

  // Declared before `db` so that it is destroyed after it: the connection closes before the
  // directory goes.
  TempDir dir;
  std::string path;
  // Optional because the connection can be opened only in the constructor's body, once the file
  // exists.
  std::optional<sqlite::Connection> db;
};

// Each value near the expected one (a solver's answer to 1e-6 relative).
inline void expect_near_all(const std::vector<double>& actual, const std::vector<double>& expected,
                            const std::string& what) {
  // A size mismatch leaves this helper before the loop could index past the shorter vector; the
  // calling test carries on.
  ASSERT_EQ(actual.size(), expected.size()) << what;
  // The tolerance never drops below 1e-6: an expected 0 allows 1e-6, an expected 200 allows 2e-4.
  for (std::size_t i = 0; i < actual.size(); ++i)
    EXPECT_NEAR(actual[i], expected[i], 1e-6 * std::max(1.0, std::fabs(expected[i]))) << what << " [" << i << "]";
}

// The parentheses matter: braces would build a two-element vector from `n` and `value`.
inline std::vector<double> repeat(double value, std::size_t n) { return std::vector<double>(n, value); }

}  // namespace vt::test
