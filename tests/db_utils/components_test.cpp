// Components: reads, default carriers, creation with the unmet-load
// companion, updates and deletes, each write whole or not at all.
#include "db_utils/components.h"

#include <gtest/gtest.h>

#include "db_utils/attributes.h"
#include "model_test_support.h"

namespace vt {
using namespace vt::db;
namespace {

using test::outcome;
using test::query_int;
using test::query_text;

// Tests of the component functions against a real database, checking both the answer and the rows
// left behind. The helpers turn results into plain strings, an id or JSON on success and the error
// text otherwise, so one comparison covers both outcomes. The tests about refusals take a
// snapshot() once the setup is done, make the calls that must fail, and compare a second snapshot
// to show that no partial write stayed. Creating a bus also creates an UNMET_LOAD component on it,
// so ids, lists and counts in these tests include that companion.
class Components : public test::ModelDatabase {
 protected:
  std::int64_t carrier(const std::string& name) {
    return query_int(conn(), "SELECT id FROM carriers WHERE network_id = 1 AND name = '" + name + "'");
  }
  // Each name is followed by a blank, so expected lists end in one. An empty list gives an empty
  // string, which can't be mistaken for a failure, as that gives its error text.
  std::string names(const Result<std::vector<Component>, DbError>& list) {
    if (!list) return std::string(list.error());
    std::string out;
    for (const Component& c : *list) out += c.name + " ";
    return out;
  }
  // A network_id of 0 stands for network 1, so only a test that works with a second network has to
  // set it. Success is the new id in digits; callers tell it from an error by looking for other
  // characters.
  std::string create(CreateComponentRequest request) {
    request.network_id = request.network_id == 0 ? 1 : request.network_id;
    auto id = insert_component(conn(), request);
    return id.ok() ? std::to_string(*id) : std::string(id.error());
  }
  static CreateComponentRequest request(std::string type, std::string name) {
    CreateComponentRequest r;
    r.component_type = std::move(type);
    r.name = std::move(name);
    return r;
  }
  // A missing attribute comes back as error text, so a test can also compare against that text to
  // prove that a value is gone.
  std::string value(std::int64_t component, const std::string& name) {
    auto v = get_attribute_value(conn(), component, name, std::nullopt);
    return v.ok() ? json::to_json(*v) : std::string(v.error());
  }
};

// Checks the companion's columns and values, and how its "active" value follows the network's
// unmet_load_active setting at the time the bus is created.
TEST_F(Components, ANewBusGetsItsUnmetLoadCompanion) {
  const std::int64_t north = bus("North");
  auto on_bus = load_components_on_bus(conn(), north);
  ASSERT_TRUE(on_bus.ok());
  ASSERT_EQ(on_bus->size(), 1u);
  const Component& companion = on_bus->front();
  // In the fresh database the bus takes id 1 and the companion id 2, with bus_id 1 pointing back.
  // The companion is inserted right after its bus, which is why the code below finds it at the bus
  // id + 1.
  EXPECT_EQ(json::to_json(companion),
            R"({"id":2,"network_id":1,"component_type":"UNMET_LOAD","name":"unmet_load_North","longitude":null,)"
            R"("latitude":null,"carrier_id":)" +
                std::to_string(carrier("electricity")) + R"(,"bus_id":1,"bus0_id":null,"bus1_id":null})");
  EXPECT_EQ(value(companion.id, "marginal_cost"), R"({"Static":{"Float":1000000.0}})");
  EXPECT_EQ(value(companion.id, "p_nom"), R"({"Static":{"Float":1000000.0}})");
  EXPECT_EQ(value(companion.id, "active"), R"({"Static":{"Boolean":true}})");

  ASSERT_EQ(outcome(conn(), "UPDATE networks SET unmet_load_active = 0"), "ok");
  EXPECT_EQ(value(bus("South") + 1, "active"), R"({"Static":{"Boolean":false}})");
  // NULL counts as switched on: only the 0 above gives an inactive companion.
  ASSERT_EQ(outcome(conn(), "UPDATE networks SET unmet_load_active = NULL"), "ok");
  EXPECT_EQ(value(bus("East") + 1, "active"), R"({"Static":{"Boolean":true}})");
}

// The type is matched whatever its case ("line" gets AC). When the preferred carrier is gone the
// choice falls back to AC, and without AC to the carrier with the lowest id.
TEST_F(Components, DefaultCarrierByType) {
  struct Case {
    const char* type;
    const char* remove;  // carriers deleted first
    const char* expected;
  };
  // The order of the cases matters, because carriers deleted for one case stay deleted for the
  // next: the GENERATOR case without electricity must come after the one that expects it.
  // UNMET_LOAD gets AC here although the companion made with a bus has electricity, so that
  // creation doesn't take its carrier from this default.
  const Case cases[] = {
      {"GENERATOR", "", "electricity"},
      {"line", "", "AC"},
      {"UNMET_LOAD", "", "AC"},
      {"GENERATOR", "'electricity'", "AC"},
      {"STORE", "'electricity', 'AC'", "lowest"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.type) + " without " + c.remove);
    if (*c.remove) ASSERT_EQ(outcome(conn(), std::string("DELETE FROM carriers WHERE name IN (") + c.remove + ")"), "ok");
    auto id = default_carrier_for_type(conn(), 1, c.type);
    ASSERT_TRUE(id.ok());
    // "lowest" is no carrier name but a mark for the smallest id left, which is read after the
    // deletions since it depends on them.
    const std::string expected =
        std::string(c.expected) == "lowest" ? query_text(conn(), "SELECT MIN(id) FROM carriers") : std::to_string(carrier(c.expected));
    EXPECT_EQ(std::to_string(*id), expected);
  }
  ASSERT_EQ(outcome(conn(), "DELETE FROM carriers"), "ok");
  EXPECT_EQ(std::string(default_carrier_for_type(conn(), 1, "BUS").error()),
            "Validation error: No carriers found in network. Please ensure default carriers are created.");
}

TEST_F(Components, ConstraintsHaveNoCarrierAndMayHaveADescription) {
  auto constraint = request("CONSTRAINT", "Limit");
  // A carrier is asked for on purpose: it must be dropped and stored as NULL, not refused.
  constraint.carrier_id = carrier("AC");
  constraint.description = "Keep it small";
  const std::string id = create(constraint);
  EXPECT_EQ(query_text(conn(), "SELECT carrier_id FROM components WHERE id = " + id), "NULL");
  EXPECT_EQ(value(std::stoll(id), "description"), R"({"Static":{"String":"Keep it small"}})");
  auto empty = request("GENERATOR", "Gen");
  empty.description = "";
  // An id starts with a digit, so the search finds its first other character later or not at all;
  // an error text starts with a letter and would give position 0.
  EXPECT_NE(create(empty).find_first_not_of("0123456789"), 0u) << "an empty description is ignored";
}

TEST_F(Components, ARefusedCreationLeavesNothingBehind) {
  bus("North");
  auto described = request("BUS", "South");
  described.description = "not for buses";
  auto taken = request("BUS", "East");
  // This generator occupies the name that the companion of bus East would get. East itself is
  // free, so only the companion can be what refuses that creation. It has to exist before the
  // snapshot is taken.
  auto blocker = request("GENERATOR", "unmet_load_East");
  ASSERT_EQ(create(blocker).find("error"), std::string::npos);
  auto bad_carrier = request("BUS", "West");
  bad_carrier.carrier_id = carrier("solar");
  // Creation takes the type exactly as written, so lower case fails the table's CHECK, unlike the
  // default carrier lookup and the list filter, which accept either case.
  auto bad_type = request("bus", "Lower");
  auto duplicate = request("GENERATOR", "North");
  // Both North and unmet_load_North are taken here. The expected text is the UNIQUE failure of the
  // bus row and not the message about a companion name, which fixes which of the two clashes is
  // reported.
  auto duplicate_bus = request("BUS", "North");

  const std::string before = snapshot();
  // The prefix shows who refused: "Validation error" comes from checks in the code, "SQL error"
  // from the database's own constraints and triggers.
  const std::pair<CreateComponentRequest, std::string> cases[] = {
      {described, "Validation error: No validation rule found for BUS.description"},
      {taken, "Validation error: Component name 'unmet_load_East' already exists in network 1"},
      {bad_carrier, "SQL error: Buses can only use AC, DC, heat, or gas carriers"},
      {bad_type, "SQL error: CHECK constraint failed: valid_component_type"},
      {duplicate, "SQL error: UNIQUE constraint failed: components.network_id, components.name"},
      // The bus's own name clashes, not its companion's.
      {duplicate_bus, "SQL error: UNIQUE constraint failed: components.network_id, components.name"},
  };
  for (const auto& [r, error] : cases) EXPECT_EQ(create(r), error) << r.name;
  EXPECT_EQ(snapshot(), before);

  // A failure after the bus row is in: the companion's last value.
  refuse("INSERT", "component_attributes", "NEW.attribute_name = 'active'");
  EXPECT_EQ(create(request("BUS", "Late")), "SQL error: refused by test");
  EXPECT_EQ(snapshot(), before);

  // Components go first, so that no row still refers to a carrier when the carriers are deleted.
  // The earlier snapshot no longer applies after this, hence a new one.
  ASSERT_EQ(outcome(conn(), "DELETE FROM components; DELETE FROM carriers"), "ok");
  const std::string no_carriers = snapshot();
  EXPECT_EQ(create(request("BUS", "Bare")),
            "Validation error: No carriers found in network. Please ensure default carriers are created.");
  EXPECT_EQ(snapshot(), no_carriers);
  // A constraint stores no carrier, so it can be created in a network that has none.
  EXPECT_EQ(create(request("CONSTRAINT", "Fine")).find_first_not_of("0123456789"), std::string::npos);
}

// Covers references that cross networks, point at something other than a bus, or point at the
// component itself, for creation as well as for updates.
TEST_F(Components, CarriersAndBusesMustBeOfTheComponentsOwnNetwork) {
  const std::int64_t north = bus("North");
  const std::int64_t gen = add("GENERATOR", "Gen", north);
  const std::int64_t south = bus("South");
  const std::int64_t line = add("LINE", "Line", north, south);
  const std::int64_t other = add_network();
  // The second network needs a carrier of its own: it serves as the foreign carrier in the cases
  // below.
  ASSERT_EQ(outcome(conn(), fmt::format("INSERT INTO carriers (network_id, name) VALUES ({}, 'AC')", other)), "ok");
  const std::int64_t other_carrier = conn().last_insert_rowid();
  CreateComponentRequest far_bus = request("BUS", "Far");
  far_bus.network_id = other;
  const std::int64_t far = std::stoll(create(far_bus));
  // The id the next component will get, read after the last setup insert. Three buses with their
  // companions plus Gen and Line make eight rows, so this is 9. The Loop case names it as its own
  // bus1_id, which works only while the refused creations before it leave the sequence unchanged.
  const std::int64_t next_id = query_int(conn(), "SELECT seq + 1 FROM sqlite_sequence WHERE name = 'components'");
  const std::string before = snapshot();

  // Takes the request by value, so each case alters its own copy.
  auto with = [](CreateComponentRequest r, auto set) {
    set(r);
    return r;
  };
  const std::pair<CreateComponentRequest, std::string> creations[] = {
      {with(request("GENERATOR", "G"), [&](auto& r) { r.carrier_id = other_carrier; }),
       fmt::format("Validation error: Carrier {} does not belong to network 1", other_carrier)},
      {with(request("GENERATOR", "G"), [&](auto& r) { r.bus_id = gen; }),
       fmt::format("Validation error: Component {} is not a bus", gen)},
      {with(request("LOAD", "L"), [&](auto& r) { r.bus_id = far; }),
       fmt::format("Validation error: Bus {} does not belong to network 1", far)},
      {with(request("LINE", "Loop"), [&](auto& r) { r.bus0_id = north, r.bus1_id = next_id; }),
       fmt::format("Validation error: Component {} cannot be its own bus1_id", next_id)},
  };
  for (const auto& [r, error] : creations) EXPECT_EQ(create(r), error) << r.name;

  auto change = [&](std::int64_t id, auto set) {
    UpdateComponentRequest changes;
    set(changes);
    auto r = update_component_fields(conn(), id, changes);
    return r.ok() ? std::string("ok") : std::string(r.error());
  };
  EXPECT_EQ(change(gen, [&](auto& c) { c.carrier_id = other_carrier; }),
            fmt::format("Validation error: Carrier {} does not belong to network 1", other_carrier));
  // Gen is not a bus either, but the check for a self reference answers first. In the creation
  // case above the same id belongs to another component, so there the text is "is not a bus".
  EXPECT_EQ(change(gen, [&](auto& c) { c.bus_id = gen; }),
            fmt::format("Validation error: Component {} cannot be its own bus_id", gen));
  EXPECT_EQ(change(line, [&](auto& c) { c.bus0_id = gen; }), fmt::format("Validation error: Component {} is not a bus", gen));
  // The new name alone would be accepted; it is sent along to show that a refused bus takes the
  // name change down with it.
  EXPECT_EQ(change(line, [&](auto& c) { c.name = "Renamed", c.bus1_id = far; }),
            fmt::format("Validation error: Bus {} does not belong to network 1", far));
  EXPECT_EQ(snapshot(), before) << "every refusal leaves the file as it was";

  // References inside the network still work, and a missing row is the
  // foreign key's to refuse.
  EXPECT_EQ(change(gen, [&](auto& c) { c.bus_id = south; }), "ok");
  // Bus 999 does not exist, so there is no network or type to compare, and the failure carries the
  // database's text instead of a validation message.
  EXPECT_EQ(change(gen, [&](auto& c) { c.bus_id = 999; }), "SQL error: FOREIGN KEY constraint failed");
}

TEST_F(Components, ListsAreOrderedByTypeThenNameInByteOrder) {
  const std::int64_t north = bus("North");
  add("GENERATOR", "Gen2", north);
  add("GENERATOR", "Gen10", north);
  add("GENERATOR", "gen1", north);
  // Byte order compares character by character: "Gen10" precedes "Gen2" because '1' is below '2',
  // and "gen1" comes last because capitals sort before small letters. A natural or case-blind sort
  // would fail here.
  EXPECT_EQ(names(load_network_components(conn(), 1, "generator")), "Gen10 Gen2 gen1 ");
  // BUS, GENERATOR, UNMET_LOAD: the types run alphabetically, and names are ordered only within a
  // type.
  EXPECT_EQ(names(load_network_components(conn(), 1, std::nullopt)), "North Gen10 Gen2 gen1 unmet_load_North ");
  EXPECT_EQ(names(load_network_components(conn(), 1, "")), "");
  EXPECT_EQ(names(load_network_components(conn(), 7, std::nullopt)), "");
  EXPECT_EQ(std::string(load_component(conn(), 99).error()), "Component not found: 99");
}

TEST_F(Components, LinesAreOnBothOfTheirBuses) {
  const std::int64_t a = bus("A");
  const std::int64_t b = bus("B");
  add("LINE", "A-B", a, b);
  // The line is found through bus0_id on A and bus1_id on B. The bus itself is not in its own
  // list, and LINE sorts before UNMET_LOAD.
  EXPECT_EQ(names(load_components_on_bus(conn(), a)), "A-B unmet_load_A ");
  EXPECT_EQ(names(load_components_on_bus(conn(), b)), "A-B unmet_load_B ");
}

TEST_F(Components, UpdatesChangeThePresentFieldsTogether) {
  const std::int64_t north = bus("North");
  const std::int64_t gen = add("GENERATOR", "Gen", north);
  UpdateComponentRequest changes;
  changes.name = "Renamed";
  changes.latitude = 52.5;
  ASSERT_TRUE(update_component_fields(conn(), gen, changes).ok());
  // Longitude was not set in the request and must stay NULL. The ifnull is needed because joining
  // NULL with || would make the whole text NULL.
  EXPECT_EQ(query_text(conn(), "SELECT name || '|' || latitude || '|' || ifnull(longitude, '-') FROM components WHERE id = " +
                                   std::to_string(gen)),
            "Renamed|52.5|-");

  EXPECT_TRUE(update_component_fields(conn(), 999, UpdateComponentRequest{}).ok()) << "nothing to change, nothing looked up";
  // With a real change in the request the row is looked up, so the missing id is now an error.
  EXPECT_EQ(std::string(update_component_fields(conn(), 999, changes).error()), "Component not found: 999");
  UpdateComponentRequest only_empty_description;
  only_empty_description.description = "";
  EXPECT_TRUE(update_component_fields(conn(), 999, only_empty_description).ok());

  // A refused description takes the column changes back with it.
  const std::string before = snapshot();
  UpdateComponentRequest with_description;
  // A valid name that would succeed by itself, so the comparison below shows that it was undone.
  with_description.name = "Again";
  with_description.description = "generators have none";
  EXPECT_EQ(std::string(update_component_fields(conn(), gen, with_description).error()),
            "Validation error: No validation rule found for GENERATOR.description");
  EXPECT_EQ(snapshot(), before);
}

TEST_F(Components, ARenamedBusRenamesItsCompanionWhileItHasTheDerivedName) {
  const std::int64_t bus_id = bus("temp_bus_1797463545664");
  const std::int64_t other = bus("South");
  // Finds the companion by type and bus, not by name, so it still works after the name has
  // changed.
  const auto companion_of = [&](std::int64_t id) {
    return query_text(conn(), "SELECT name FROM components WHERE component_type = 'UNMET_LOAD' AND bus_id = " +
                                  std::to_string(id));
  };
  UpdateComponentRequest rename;
  rename.name = "North";
  ASSERT_TRUE(update_component_fields(conn(), bus_id, rename).ok());
  EXPECT_EQ(companion_of(bus_id), "unmet_load_North");
  EXPECT_EQ(companion_of(other), "unmet_load_South") << "another bus's companion is left alone";

  // One renamed by hand keeps its name.
  ASSERT_EQ(outcome(conn(), "UPDATE components SET name = 'North slack' WHERE component_type = 'UNMET_LOAD' AND bus_id = " +
                                std::to_string(bus_id)),
            "ok");
  // The companion is now called "North slack", not "unmet_load_North", so it no longer matches the
  // name derived from the bus's old name and the rename passes it by.
  rename.name = "Northern";
  ASSERT_TRUE(update_component_fields(conn(), bus_id, rename).ok());
  EXPECT_EQ(companion_of(bus_id), "North slack");

  // A companion name that is taken refuses the rename whole: the bus keeps its name too.
  const std::int64_t west = bus("West");
  // "Western" is free as a bus name; only the derived "unmet_load_Western" is taken, by a
  // generator on another bus. The refusal can therefore come only from renaming the companion.
  add("GENERATOR", "unmet_load_Western", other);
  const std::string before = snapshot();
  rename.name = "Western";
  EXPECT_FALSE(update_component_fields(conn(), west, rename).ok());
  EXPECT_EQ(snapshot(), before);
}

TEST_F(Components, ConstraintDescriptionsAreReplacedAndRemoved) {
  auto constraint = request("CONSTRAINT", "Limit");
  // The constraint starts without a description, so the first update has to add the value and not
  // just overwrite one.
  const std::int64_t id = std::stoll(create(constraint));
  UpdateComponentRequest changes;
  changes.description = "first";
  ASSERT_TRUE(update_component_fields(conn(), id, changes).ok());
  EXPECT_EQ(value(id, "description"), R"({"Static":{"String":"first"}})");
  changes.description = "";
  ASSERT_TRUE(update_component_fields(conn(), id, changes).ok());
  EXPECT_EQ(value(id, "description"), "Attribute not found: component " + std::to_string(id) + ", attribute 'description'");
  ASSERT_TRUE(update_component_fields(conn(), id, changes).ok()) << "no description to delete is no failure";
}

TEST_F(Components, DeletingABusTakesItsCompanionOrNothing) {
  const std::int64_t lonely = bus("Lonely");
  ASSERT_TRUE(delete_component_with_unmet_load(conn(), lonely).ok());
  EXPECT_EQ(query_int(conn(), "SELECT COUNT(*) FROM components"), 0);
  // The companion's attribute values must go with it; counting components alone would not show
  // values left behind.
  EXPECT_EQ(query_int(conn(), "SELECT COUNT(*) FROM component_attributes"), 0);

  const std::int64_t north = bus("North");
  // The generator's bus_id still refers to North, so the foreign key refuses to let the bus go.
  // This function removes only the companion along with the bus, not other connected components.
  add("GENERATOR", "Gen", north);
  const std::string before = snapshot();
  EXPECT_EQ(std::string(delete_component_with_unmet_load(conn(), north).error()),
            "SQL error: FOREIGN KEY constraint failed");
  EXPECT_EQ(snapshot(), before) << "the bus and its companion stay";
  EXPECT_EQ(std::string(delete_component_with_unmet_load(conn(), 999).error()), "Component not found: 999");
}

TEST_F(Components, DeletingABusWithEverythingConnected) {
  const std::int64_t a = bus("A");
  const std::int64_t b = bus("B");
  const std::int64_t gen = add("GENERATOR", "Gen", a);
  add("LOAD", "Load", a);
  add("LINE", "A-B", a, b);

  const std::string before = snapshot();
  // Differs from delete_component_with_unmet_load, which reports a missing id as "Component not
  // found".
  EXPECT_TRUE(delete_bus_with_connected_components(conn(), 999)) << "a bus already gone leaves nothing to delete";
  EXPECT_EQ(std::string(delete_bus_with_connected_components(conn(), gen).error()),
            "Validation error: Component " + std::to_string(gen) + " is not a bus");
  // The trigger stops only the row named Load, one of several to be deleted with bus A, so the
  // failure hits one part of a larger delete. Its name is kept because it must be dropped before
  // the delete can succeed.
  const std::string refusal = refuse("DELETE", "components", "OLD.name = 'Load'");
  EXPECT_EQ(std::string(delete_bus_with_connected_components(conn(), a).error()), "SQL error: refused by test");
  EXPECT_EQ(snapshot(), before) << "all or nothing";

  ASSERT_EQ(outcome(conn(), "DROP TRIGGER " + refusal), "ok");
  ASSERT_TRUE(delete_bus_with_connected_components(conn(), a).ok());
  // The A-B line goes although its other end is B, while B and its companion stay.
  EXPECT_EQ(names(load_network_components(conn(), 1, std::nullopt)), "B unmet_load_B ");
}

TEST_F(Components, CountsPerType) {
  bus("A");
  const std::int64_t b = bus("B");
  add("GENERATOR", "Gen", b);
  // Companions are counted like other components: two buses bring two UNMET_LOAD. Types without
  // components, such as LINE here, are left out instead of listed as 0.
  EXPECT_EQ(json::to_json(*count_components_by_type(conn(), 1)), R"({"BUS":2,"GENERATOR":1,"UNMET_LOAD":2})");
  EXPECT_EQ(json::to_json(*count_components_by_type(conn(), 9)), "{}");
}

}  // namespace
}  // namespace vt
