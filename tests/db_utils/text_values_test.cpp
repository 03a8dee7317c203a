// Names and text values are written only as well-formed UTF-8: every write
// of one refuses other bytes and leaves the file as it was.
#include <gtest/gtest.h>

#include <functional>

#include "db_utils/attributes.h"
#include "db_utils/carriers.h"
#include "db_utils/network_config.h"
#include "db_utils/network_notes.h"
#include "db_utils/networks.h"
#include "db_utils/scenarios.h"
#include "model_test_support.h"

namespace vt::db {
namespace {

// FF never occurs in UTF-8; C0 80 is an overlong NUL.
const std::string kBad = "\xFF\xC0\x80";

// Adds nothing to ModelDatabase, which supplies the connection, the snapshot and the helpers that
// add components; it only gives these tests a suite name.
class TextValues : public test::ModelDatabase {};

// Takes the result of any of the write calls. Turning the error into a DbError first gives all of
// them the same text form, so one prefix check fits them all.
template <class R>
std::string outcome_of(const R& r) {
  if (r.ok()) return "ok";
  return std::string(DbError(r.error()));
}

TEST_F(TextValues, EveryWriteOfANameOrTextRefusesWhatIsNotUtf8) {
  // Both components exist before the snapshot is taken: north is the target of the rename and gen
  // that of the string attribute.
  const std::int64_t north = bus("North");
  const std::int64_t gen = add("GENERATOR", "Gen", north);
  const std::string before = snapshot();
  // Carriers and notes are counted in addition to the snapshot, joined into one text such as 3|0,
  // so an added row in either table changes the string.
  const std::string other_rows = test::query_text(conn(), "SELECT (SELECT COUNT(*) FROM carriers) || '|' || "
                                                          "(SELECT COUNT(*) FROM network_notes)");

  auto component = [&](std::string type, std::string name, std::optional<std::string> description = std::nullopt) {
    CreateComponentRequest r;
    r.network_id = 1;
    r.component_type = std::move(type);
    r.name = std::move(name);
    r.description = std::move(description);
    return outcome_of(insert_component(conn(), r));
  };
  // The two names are tried separately, a bad name without a nice name and then a good name with a
  // bad nice name, so each field has to be checked for itself.
  auto carrier = [&](std::string name, std::optional<std::string> nice_name) {
    CreateCarrierRequest r;
    r.network_id = 1;
    r.name = std::move(name);
    r.nice_name = std::move(nice_name);
    return outcome_of(insert_carrier(conn(), r));
  };
  // Wrapping each write in a function lets calls with different signatures share one list and
  // delays them until the loop runs. They hold references to the lambdas above, so the list must
  // not outlive this test body.
  const std::pair<std::string, std::function<std::string()>> writes[] = {
      {"component name", [&] { return component("BUS", "Bus" + kBad); }},
      {"constraint description", [&] { return component("CONSTRAINT", "C", "d" + kBad); }},
      {"renamed component",
       [&] {
         // Only the name is set, so the request asks for no other change.
         UpdateComponentRequest changes;
         changes.name = "N" + kBad;
         return outcome_of(update_component_fields(conn(), north, changes));
       }},
      {"string attribute",
       [&] { return outcome_of(set_static_attribute(conn(), gen, "type", StaticValue::String(kBad), std::nullopt)); }},
      {"setting",
       [&] {
         return outcome_of(set_network_config_param(conn(), 1, std::nullopt, "solver_name", "h" + kBad, "string",
                                                    std::nullopt));
       }},
      {"carrier name", [&] { return carrier("c" + kBad, std::nullopt); }},
      {"carrier nice name", [&] { return carrier("c", "C" + kBad); }},
      {"scenario name", [&] { return outcome_of(insert_scenario(conn(), NewScenario{1, "s" + kBad, std::nullopt, false})); }},
      {"network name", [&] { return outcome_of(update_network_name_row(conn(), 1, "n" + kBad)); }},
      {"note", [&] { return outcome_of(insert_network_note(conn(), 1, "t", "c" + kBad, "todo")); }},
  };
  for (const auto& [what, write] : writes) {
    SCOPED_TRACE(what);
    const std::string result = write();
    // The comparison stops before the number because the offset depends on the text in front of
    // the bad bytes: 3 for "Bus" plus kBad, 0 for kBad alone.
    EXPECT_TRUE(result.starts_with("Validation error: Text is not valid UTF-8 (invalid byte at offset ")) << result;
  }
  // Compared once after the whole list, so a partial write by any of the calls would show here.
  EXPECT_EQ(snapshot(), before);
  EXPECT_EQ(test::query_text(conn(), "SELECT (SELECT COUNT(*) FROM carriers) || '|' || "
                                     "(SELECT COUNT(*) FROM network_notes)"),
            other_rows);

  // Any well-formed text goes in and reads back unchanged.
  EXPECT_EQ(component("BUS", "Nord – Süd 🔌"), "ok");
  // The existing bus "North" does not match Nord%, so the query finds only the new one.
  EXPECT_EQ(test::query_text(conn(), "SELECT name FROM components WHERE name LIKE 'Nord%'"), "Nord – Süd 🔌");
}

}  // namespace
}  // namespace vt::db
