// The tables as bytes between the reader program and the backend: a series
// held a row per snapshot leaves as columns and arrives as the import takes
// it; one held as columns arrives unchanged, a short column filled with NaN.
#include "backend/transfer/network_tables_bytes.h"

#include <gtest/gtest.h>

#include <cmath>

namespace vt::backend {
namespace {

TEST(NetworkTablesBytes, SeriesArriveAsAColumnPerComponent) {
  // 3 snapshots of 11 components: more than the columns sorted at once.
  SeriesRows rows;
  rows.rows = 3;
  rows.columns = 11;
  for (std::size_t r = 0; r < rows.rows; ++r)
    for (std::size_t c = 0; c < rows.columns; ++c) rows.values.push_back(static_cast<double>(100 * c + r));
  db::NetworkTables tables;
  tables.name = "n";
  db::ComponentTable& generators = tables.add_table("generators");
  db::SeriesTable& by_rows = generators.series.emplace_back();
  by_rows.attribute = "p_max_pu";
  for (std::size_t c = 0; c < rows.columns; ++c) by_rows.components.push_back("g" + std::to_string(c));
  const std::vector<SeriesRows> given = {rows};

  auto read = network_tables_from_bytes(network_tables_bytes(tables, given));
  ASSERT_TRUE(read.ok()) << read.error();
  const auto& values = read->table("generators")->series[0].values;
  ASSERT_EQ(values.size(), 11u);
  for (std::size_t c = 0; c < values.size(); ++c)
    EXPECT_EQ(values[c], (std::vector<double>{100.0 * c, 100.0 * c + 1, 100.0 * c + 2})) << c;
  EXPECT_EQ(network_tables_size(tables, given), network_tables_bytes(tables, given).size());

  // Held as columns already (as an export's tables are), one shorter.
  generators.series[0].values = {{1, 2, 3}, {4}};
  generators.series[0].components = {"a", "b"};
  auto columns = network_tables_from_bytes(network_tables_bytes(tables));
  ASSERT_TRUE(columns.ok()) << columns.error();
  const auto& kept = columns->table("generators")->series[0].values;
  ASSERT_EQ(kept.size(), 2u);
  EXPECT_EQ(kept[0], (std::vector<double>{1, 2, 3}));
  ASSERT_EQ(kept[1].size(), 3u);
  EXPECT_EQ(kept[1][0], 4);
  EXPECT_TRUE(std::isnan(kept[1][1]) && std::isnan(kept[1][2]));
}

}  // namespace
}  // namespace vt::backend
