// The naming rules of an import: unique names within a list, and the names
// given to components whose own another component has.
#include "db_utils/import_names.h"

#include <gtest/gtest.h>

namespace vt::db {
namespace {

TEST(ImportNames, ANameTwiceInAListIsRefused) {
  const struct {
    const char* list;
    std::optional<std::string> written_as;
    std::vector<std::string> names;
    const char* error;  // "" when the list passes
  } cases[] = {
      {"generators", std::nullopt, {"a", "b", "c"}, ""},
      {"generators", std::nullopt, {"a", "b", "a", "b"},
       "generators: the name 'a' is given twice (rows 1 and 3); names must be unique within a list"},
      {"carriers", std::nullopt, {"AC", "AC"},
       "carriers: the name 'AC' is given twice (rows 1 and 2); names must be unique within a list"},
      {"transformers", "LINE", {"t", "t"},
       "transformers: the name 't' is given twice (rows 1 and 2); names must be unique within a list"},
      // Not written as components: skipped whole, so not checked.
      {"shunt_impedances", std::nullopt, {"s", "s"}, ""},
  };
  for (const auto& c : cases) {
    NetworkTables tables;
    ComponentTable& table = tables.add_table(c.list);
    table.names = c.names;
    table.written_as = c.written_as;
    const auto checked = check_unique_names(tables);
    EXPECT_EQ(checked ? "" : checked.error(), c.error) << c.list;
  }
}

TEST(ImportNames, AComponentTwiceInASeriesIsRefused) {
  NetworkTables tables;
  ComponentTable& loads = tables.add_table("loads");
  loads.names = {"l1", "l2"};
  loads.series.push_back({"p_set", {"l1", "l2"}, {{1}, {2}}});
  EXPECT_TRUE(check_unique_series_columns(tables));
  loads.series.push_back({"q_set", {"l2", "l1", "l2"}, {{1}, {2}, {3}}});
  const auto checked = check_unique_series_columns(tables);
  ASSERT_FALSE(checked);
  EXPECT_EQ(checked.error(),
            "loads: attribute 'q_set': the name 'l2' is given twice (columns 1 and 3 of the series); names must be "
            "unique within a list");
}

TEST(ImportNames, KindsOfLists) {
  const std::pair<const char*, const char*> cases[] = {
      {"buses", "bus"},           {"generators", "generator"},
      {"storage_units", "storage unit"}, {"transformers", "transformer"},
      {"shunt_impedances", "shunt_impedances"},
  };
  for (const auto& [list, kind] : cases) EXPECT_EQ(kind_of_list(list), kind) << list;
}

// The network has the bus "North" (1), the generator "North (generator)" (2)
// that an earlier import of the same file renamed, and the loads "South" (3)
// and "South (bus)" (4).
ImportNames network_names() {
  ImportNames names;
  names.add_existing("BUS", "North", 1);
  names.add_existing("GENERATOR", "North (generator)", 2);
  names.add_existing("LOAD", "South", 3);
  names.add_existing("LOAD", "South (bus)", 4);
  return names;
}

TEST(ImportNames, WhereTheFilesComponentsArePlaced) {
  const struct {
    const char* list;
    const char* type;
    std::string name;
    const char* placed;
    std::optional<std::int64_t> existing;
  } cases[] = {
      // Its own name, the network's component of that type updated.
      {"buses", "BUS", "North", "North", 1},
      // Its own name, free: a new component.
      {"buses", "BUS", "East", "East", std::nullopt},
      // The name another type has: the renamed one of an earlier import.
      {"generators", "GENERATOR", "North", "North (generator)", 2},
      // The name another type has: a new name.
      {"loads", "LOAD", "North", "North (load)", std::nullopt},
      // "<name> (<kind>)" taken too: numbered.
      {"buses", "BUS", "South", "South (bus 2)", std::nullopt},
      {"storage_units", "STORAGE_UNIT", "North", "North (storage unit)", std::nullopt},
  };
  for (const auto& c : cases) {
    ImportNames names = network_names();
    const auto placed = names.place(c.list, c.type, c.name);
    ASSERT_TRUE(placed) << placed.error();
    EXPECT_EQ(placed->name, c.placed) << c.list << " " << c.name;
    EXPECT_EQ(placed->existing, c.existing) << c.list << " " << c.name;
    EXPECT_EQ(names.placed_name(c.list, c.name), c.placed);
  }
}

TEST(ImportNames, NamesTheImportMakesAreTakenToo) {
  // The file's names outlive the import; so do these.
  const std::string list_buses = "buses", list_generators = "generators", list_loads = "loads";
  const std::string west = "West", companion = "unmet_load_West", south = "South";
  ImportNames names = network_names();

  // The bus "West" is new; its companion's name is taken once it is made.
  const auto bus = names.place(list_buses, "BUS", west);
  ASSERT_TRUE(bus);
  names.add_made(list_buses, "BUS", bus->name, 10);
  EXPECT_FALSE(names.taken(companion));
  names.add_companion_bus(bus->name);
  EXPECT_TRUE(names.taken(companion));
  EXPECT_EQ(names.id_of("BUS", "West"), 10);
  EXPECT_EQ(names.id_of("GENERATOR", "West"), std::nullopt);

  // A generator named as the companion, and one named as the new bus.
  const auto as_companion = names.place(list_generators, "GENERATOR", companion);
  ASSERT_TRUE(as_companion);
  EXPECT_EQ(as_companion->name, "unmet_load_West (generator)");
  const auto as_bus = names.place(list_generators, "GENERATOR", west);
  ASSERT_TRUE(as_bus);
  EXPECT_EQ(as_bus->name, "West (generator)");
  EXPECT_EQ(as_bus->existing, std::nullopt);
  names.add_made(list_generators, "GENERATOR", as_bus->name, 11);

  // A load of the network's name is that load.
  const auto as_load = names.place(list_loads, "LOAD", south);
  ASSERT_TRUE(as_load);
  EXPECT_EQ(as_load->name, "South");
  EXPECT_EQ(as_load->existing, 3);

  // The series of the file find each under the name it got.
  EXPECT_EQ(names.placed_name(list_generators, west), "West (generator)");
  EXPECT_EQ(names.placed_name(list_buses, west), "West");
  EXPECT_EQ(names.renames_note(),
            "Renamed 2 components whose names other components have: 'unmet_load_West' (generator) as "
            "'unmet_load_West (generator)', 'West' (generator) as 'West (generator)'");
}

TEST(ImportNames, NoNoteWithoutRenames) {
  ImportNames names = network_names();
  ASSERT_TRUE(names.place("buses", "BUS", "North"));
  EXPECT_EQ(names.renames_note(), std::nullopt);
}

}  // namespace
}  // namespace vt::db
