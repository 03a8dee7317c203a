// Attribute rows written many to a statement land as one upsert each would,
// in the order they were added.
#include "db_utils/attribute_rows.h"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include "db_utils/timeseries_store.h"
#include "model_test_support.h"

namespace vt {
using namespace vt::db;
namespace {

using test::query_int;
using test::query_text;

class AttributeRowsTest : public test::ModelDatabase {
 protected:
  std::string stored(std::int64_t component, const std::string& attribute) {
    return query_text(conn(), fmt::format("SELECT storage_type || ':' || COALESCE(static_value, length(timeseries_data)) "
                                          "FROM component_attributes WHERE component_id = {} AND attribute_name = '{}'",
                                          component, attribute));
  }
};

TEST_F(AttributeRowsTest, RowsLandInTheOrderTheyWereAdded) {
  const AttributeRowRule mw{"float", "MW", true}, per_unit{"float", "per unit", true};
  const std::int64_t north = bus("North");
  std::vector<std::int64_t> generators;
  // Enough rows for two full statements and some left over.
  for (int i = 0; i < 70; ++i) generators.push_back(add("GENERATOR", fmt::format("G{}", i), north));
  const sqlite::Blob blob = *encode_timeseries({{0, 0.5, 0}, {3600, 0.25, 1}});

  auto rows = AttributeRows::prepare(conn());
  ASSERT_TRUE(rows.ok()) << rows.error().message;
  for (std::size_t i = 0; i < generators.size(); ++i) {
    ASSERT_TRUE(rows->add_static(generators[i], "p_nom", master(), fmt::format("{}.0", i), mw).ok());
    ASSERT_TRUE(rows->add_static(generators[i], "p_max_pu", master(), "0.5", per_unit).ok());
  }
  // A later row for the same attribute replaces the earlier one, whether
  // still gathered or written already, and a series follows what came before it.
  ASSERT_TRUE(rows->add_static(generators[0], "p_nom", master(), "7.0", mw).ok());
  ASSERT_TRUE(rows->write_series(generators[1], "p_max_pu", master(), blob, per_unit).ok());
  ASSERT_TRUE(rows->add_static(generators[69], "p_nom", master(), "9.0", mw).ok());
  ASSERT_TRUE(rows->write_series(generators[2], "p_max_pu", master(), blob, per_unit).ok());
  ASSERT_TRUE(rows->add_static(generators[2], "p_max_pu", master(), "0.75", per_unit).ok());
  // Gathered rows are not in the table until written.
  EXPECT_EQ(stored(generators[2], "p_max_pu"), "timeseries:" + std::to_string(blob.size()));
  ASSERT_TRUE(rows->flush().ok());

  EXPECT_EQ(query_int(conn(), "SELECT COUNT(*) FROM component_attributes a JOIN components c ON c.id = "
                             "a.component_id WHERE c.component_type = 'GENERATOR'"),
            140);
  EXPECT_EQ(stored(generators[0], "p_nom"), "static:7.0");
  EXPECT_EQ(stored(generators[68], "p_nom"), "static:68.0");
  EXPECT_EQ(stored(generators[69], "p_nom"), "static:9.0");
  EXPECT_EQ(stored(generators[1], "p_max_pu"), "timeseries:" + std::to_string(blob.size()));
  EXPECT_EQ(stored(generators[2], "p_max_pu"), "static:0.75");
  EXPECT_EQ(stored(generators[3], "p_max_pu"), "static:0.5");
  EXPECT_EQ(query_text(conn(), fmt::format("SELECT data_type || '|' || unit || '|' || is_input FROM "
                                           "component_attributes WHERE component_id = {} AND attribute_name = 'p_nom'",
                                           generators[5])),
            "float|MW|1");
}

// The table's triggers still judge each row.
TEST_F(AttributeRowsTest, ARowTheRulesRefuseFailsTheWrite) {
  const std::int64_t north = bus("North");
  auto rows = AttributeRows::prepare(conn());
  ASSERT_TRUE(rows.ok());
  const AttributeRowRule rule{"float"};  // a row keeps its rule until it is written
  ASSERT_TRUE(rows->add_static(north, "no_such_attribute", master(), "1.0", rule).ok());
  auto written = rows->flush();
  ASSERT_FALSE(written.ok());
  EXPECT_NE(written.error().message.find("Attribute is not defined for this component type"), std::string::npos);
}

}  // namespace
}  // namespace vt
