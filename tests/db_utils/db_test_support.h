// Small helpers for the network database tests: a scratch folder, a created
// network database, and one-value queries.
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include <gtest/gtest.h>

#include "db_utils/create_network_database.h"
#include "db_utils/sqlite.h"
#include "support/process.h"

namespace vt::test {
using namespace vt::db;

// A day of hourly periods, with or without the default carriers.
inline NetworkConfig day_config(bool carriers = true) {
  NetworkConfig config;
  config.name = "Grid";
  config.description = "A test network";
  config.timeResolutionMinutes = 60;
  config.startDateTime = "2024-01-01 00:00:00";
  config.endDateTime = "2024-01-02 00:00:00";
  config.initializeWithDefaultCarriers = carriers;
  return config;
}

// Creates a network database in `folder` and returns its path.
inline std::string create_test_database(const std::filesystem::path& folder, const NetworkConfig& config = day_config()) {
  auto path = create_network_database((folder / "network.db").string(), config);
  EXPECT_TRUE(path.ok()) << path.error();
  return path.ok() ? *path : std::string();
}

inline sqlite::Connection open_existing(const std::string& path) {
  auto db = sqlite::Connection::open(path, sqlite::OpenMode::ExistingFile);
  if (!db) ADD_FAILURE() << db.error().message;
  return std::move(*db);
}

// The first column of the first row, as text ("NULL" for NULL); an engine
// failure answers its message.
inline std::string query_text(sqlite::Connection& db, const std::string& sql) {
  auto stmt = db.prepare(sql);
  if (!stmt) return stmt.error().message;
  auto row = stmt->step();
  if (!row) return row.error().message;
  if (!*row) return "(no row)";
  auto value = stmt->row().get<std::optional<std::string>>(0);
  if (value) return value->value_or("NULL");
  auto number = stmt->row().get<std::int64_t>(0);
  return number ? std::to_string(*number) : number.error().message;
}

inline std::int64_t query_int(sqlite::Connection& db, const std::string& sql) {
  auto stmt = db.prepare(sql);
  EXPECT_TRUE(stmt.ok()) << stmt.error().message;
  auto value = stmt->query_one([](const sqlite::Row& row) { return row.get<std::int64_t>(0); });
  EXPECT_TRUE(value.ok()) << value.error().message;
  return value.ok() ? *value : -1;
}

// The outcome of one statement: "ok", or the engine's message.
inline std::string outcome(sqlite::Connection& db, const std::string& sql) {
  auto r = db.execute_script(sql);
  return r.ok() ? "ok" : r.error().message;
}

inline std::string file_bytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace vt::test
