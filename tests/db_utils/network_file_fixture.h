// A test fixture holding one network database file made by
// create_network_database (one network "Grid", id 1, with 24 hourly periods,
// the 17 default carriers — AC is 1, DC 2, heat 3, gas 4 — and its master
// scenario "Main", id 1), with plain-SQL helpers to shape its rows.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "db_test_support.h"
#include "foundation/json/writer.h"

namespace vt::test {

class NetworkFileTest : public ::testing::Test {
 protected:
  // Runs a script on the file; fails the test when the engine refuses it.
  void sql(const std::string& script) {
    auto db = open_existing(path);
    ASSERT_EQ(outcome(db, script), "ok") << script;
  }
  std::string text(const std::string& query) {
    auto db = open_existing(path);
    return query_text(db, query);
  }
  std::int64_t count(const std::string& query) {
    auto db = open_existing(path);
    return query_int(db, query);
  }
  std::string file(const std::string& name) const { return (home.path() / name).string(); }

  TempHome home;
  std::string path = create_test_database(home.path());
};

// The JSON a command answers: its result's text, or its error text.
template <class R>
std::string answer(const R& result) {
  if (!result.ok()) return result.error();
  if constexpr (std::is_void_v<typename R::value_type>) {
    return "null";
  } else {
    return json::to_json(*result);
  }
}

}  // namespace vt::test
