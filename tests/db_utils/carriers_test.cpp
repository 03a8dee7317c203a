// The carriers buses and lines may use: the rule the code applies and the
// one the database's triggers enforce must be the same.
#include "db_utils/carriers.h"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include "model_test_support.h"

namespace vt {
using namespace vt::db;
namespace {

using test::outcome;

class Carriers : public test::ModelDatabase {};

// Names the rules allow and near misses: another case, a blank, other carriers.
const std::vector<std::string> kNames = {"AC", "DC", "heat", "gas", "ac", "Heat", "AC ", "electricity", "hydrogen", ""};

TEST_F(Carriers, TheTriggersAllowWhatTheRuleAllows) {
  // The network has the default carriers; the near misses are added.
  for (const char* name : {"ac", "Heat", "AC ", ""})
    ASSERT_EQ(outcome(conn(), fmt::format("INSERT INTO carriers (network_id, name) VALUES (1, '{}')", name)), "ok");
  int n = 0;
  for (const auto& [type, rule] : {std::pair{"BUS", CarrierRule::Bus}, std::pair{"LINE", CarrierRule::Line}}) {
    ASSERT_EQ(carrier_rule_of_type(type), rule);
    for (const std::string& name : kNames) {
      SCOPED_TRACE(fmt::format("{} with '{}'", type, name));
      const std::string carrier = fmt::format("(SELECT id FROM carriers WHERE network_id = 1 AND name = '{}')", name);
      const std::string inserted =
          outcome(conn(), fmt::format("INSERT INTO components (network_id, component_type, name, carrier_id) "
                                      "VALUES (1, '{}', 'c{}', {})",
                                      type, ++n, carrier));
      EXPECT_EQ(inserted == "ok", carrier_allowed(rule, name)) << inserted;

      // A change of carrier is held to the same rule.
      ASSERT_EQ(outcome(conn(), fmt::format("INSERT INTO components (network_id, component_type, name) "
                                            "VALUES (1, '{}', 'd{}')",
                                            type, n)),
                "ok");
      const std::int64_t id = conn().last_insert_rowid();
      const std::string updated = outcome(
          conn(), fmt::format("UPDATE components SET carrier_id = {} WHERE id = {}", carrier, id));
      EXPECT_EQ(updated == "ok", carrier_allowed(rule, name)) << updated;
    }
  }
  for (const char* type : {"GENERATOR", "LOAD", "LINK", "STORAGE_UNIT", "STORE", "UNMET_LOAD"})
    EXPECT_EQ(carrier_rule_of_type(type), std::nullopt) << type;
}

TEST_F(Carriers, TheValidOnesAreListedInTheRulesOrder) {
  // Besides the default carriers (which hold all four, and more).
  for (const char* name : {"Heat", "ac"})
    ASSERT_EQ(outcome(conn(), fmt::format("INSERT INTO carriers (network_id, name) VALUES (1, '{}')", name)), "ok");
  const auto names = [&](CarrierRule rule) {
    auto carriers = query_valid_carriers(conn(), 1, rule);
    std::string out;
    if (!carriers) return carriers.error().error.message;
    for (const Carrier& c : *carriers) out += c.name + " ";
    return out;
  };
  EXPECT_EQ(names(CarrierRule::Bus), "AC DC heat gas ");
  EXPECT_EQ(names(CarrierRule::Line), "AC ");
}

}  // namespace
}  // namespace vt
