// A small network database for the network model tests: one day of hourly
// periods, the default carriers and the "Main" master scenario, opened; with
// helpers to add components and scenarios, to make a chosen write fail part
// way, and to take a snapshot of the model's tables for "nothing changed".
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <optional>
#include <string>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "db_test_support.h"
#include "db_utils/components.h"
#include "support/temp_dir.h"

namespace vt::test {
using namespace vt::db;

// Inserts a component of network 1 through the data layer: a line or link
// between `bus` and `bus1`, anything else on `bus`; -1 (and a failure) when
// refused.
inline std::int64_t add_component(sqlite::Connection& db, const std::string& type, const std::string& name,
                                  std::optional<std::int64_t> bus = std::nullopt,
                                  std::optional<std::int64_t> bus1 = std::nullopt,
                                  std::optional<std::int64_t> carrier = std::nullopt) {
  CreateComponentRequest request;
  request.network_id = 1;
  request.component_type = type;
  request.name = name;
  if (type == "LINE" || type == "LINK") {
    request.bus0_id = bus;
    request.bus1_id = bus1;
  } else {
    request.bus_id = bus;
  }
  request.carrier_id = carrier;
  auto id = insert_component(db, request);
  EXPECT_TRUE(id.ok()) << std::string(id.error());
  return id.ok() ? *id : -1;
}

class ModelDatabase : public ::testing::Test {
 protected:
  void SetUp() override {
    path = create_test_database(dir.path());
    db.emplace(open_existing(path));
  }

  sqlite::Connection& conn() { return *db; }

  std::int64_t add(const std::string& type, const std::string& name, std::optional<std::int64_t> bus = std::nullopt,
                   std::optional<std::int64_t> bus1 = std::nullopt) {
    return add_component(conn(), type, name, bus, bus1);
  }
  std::int64_t bus(const std::string& name) { return add("BUS", name); }

  std::int64_t add_scenario(const std::string& name, std::int64_t network_id = 1) {
    EXPECT_EQ(outcome(conn(), fmt::format("INSERT INTO scenarios (network_id, name) VALUES ({}, '{}')", network_id, name)),
              "ok");
    return conn().last_insert_rowid();
  }
  std::int64_t master() { return query_int(conn(), "SELECT id FROM scenarios WHERE network_id = 1 AND is_master = 1"); }

  // A second network in the same file (with its own "Main").
  std::int64_t add_network() {
    EXPECT_EQ(outcome(conn(), "INSERT INTO networks (name, time_start, time_end, time_interval) VALUES "
                              "('Other', '2024-01-01 00:00:00', '2024-01-02 00:00:00', 'PT1H')"),
              "ok");
    return conn().last_insert_rowid();
  }

  // Makes the engine refuse every statement of `event` on `table` for which
  // `when` holds, so that a write can be made to fail after earlier steps.
  // Returns the trigger's name.
  std::string refuse(const std::string& event, const std::string& table, const std::string& when) {
    const std::string name = fmt::format("test_refusal_{}", ++refusals);
    EXPECT_EQ(outcome(conn(), fmt::format("CREATE TRIGGER {} BEFORE {} ON {} WHEN {} BEGIN "
                                          "SELECT RAISE(ABORT, 'refused by test'); END",
                                          name, event, table, when)),
              "ok");
    return name;
  }

  // Every row of the tables a model write touches, as text.
  std::string snapshot() {
    std::string out;
    for (const char* table : {"networks", "components", "component_attributes", "network_config", "scenarios"}) {
      auto stmt = conn().prepare(fmt::format("SELECT * FROM {} ORDER BY id", table));
      if (!stmt) return stmt.error().message;
      out += table;
      out += '\n';
      while (true) {
        auto more = stmt->step();
        if (!more || !*more) break;
        for (int i = 0; i < sqlite3_column_count(stmt->handle()); ++i) {
          const auto* text = sqlite3_column_text(stmt->handle(), i);
          out += text ? reinterpret_cast<const char*>(text) : "NULL";
          out += '|';
        }
        out += '\n';
      }
    }
    return out;
  }

  TempDir dir;
  int refusals = 0;
  std::string path;
  std::optional<sqlite::Connection> db;
};

}  // namespace vt::test
