// Carrier dispatch sums on a small solved network (dispatch_fixture.h): signs
// per component kind, periods chosen by year, a scenario without its own "p",
// components that do not count, and reads that fail.
#include "db_utils/carrier_dispatch.h"

#include <gtest/gtest.h>

#include "db_utils/dispatch_fixture.h"
#include "db_utils/network_database.h"
#include "foundation/json/writer.h"

namespace vt {
using namespace vt::db;
namespace {

// Sums the dispatch of a small solved network per carrier and period and compares the outcome as
// one line of text. A case names some SQL to run on the fixture, a year and a scenario to ask for,
// and the expected line; the parameterised test applies the SQL, opens the file, picks the
// function by whether a year is given and renders the table. Errors are rendered through the same
// helper, so a failed read is just another expected text. A separate test checks carriers and
// times, which that line leaves out.
struct Case {
  std::string name;
  std::string setup;  // SQL run on the fixture first
  std::optional<std::int32_t> year;
  std::optional<std::int64_t> scenario;
  // "index:{carrier values} ... | load index=demand ...", or the error text;
  // one "..." stands for any text.
  std::string expected;
};

// GoogleTest finds this by its name and argument type; a failing case is then reported by name
// instead of as raw bytes.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

// Carrier values keep their JSON form, so an absent key and a zero look different. A table without
// periods comes out as "| load" alone.
std::string shown(const Result<CarrierDispatchTable, DbError>& table) {
  if (!table) return std::string(table.error());
  std::string out;
  for (const auto& p : table->dispatch_points) out += fmt::format("{}:{} ", p.period_index, json::to_json(p.carrier_values));
  out += "| load";
  for (const auto& [index, demand] : table->load_demand) out += fmt::format(" {}={}", index, json::format_float(demand));
  return out;
}

// Splits at the first "..." and compares what stands before and after it; further dots would be
// taken literally. Without dots the texts must be equal.
bool matches(const std::string& text, const std::string& pattern) {
  const auto gap = pattern.find("...");
  if (gap == std::string::npos) return text == pattern;
  const std::string head = pattern.substr(0, gap), tail = pattern.substr(gap + 3);
  // The length check keeps head and tail from overlapping: for "ab...ba" the text "aba" has 3
  // characters where 4 are needed, so it is no match although it starts and ends correctly.
  return text.size() >= head.size() + tail.size() && text.starts_with(head) && text.ends_with(tail);
}

class CarrierDispatch : public test::DispatchNetworkTest, public ::testing::WithParamInterface<Case> {};

TEST_P(CarrierDispatch, Sums) {
  const Case& c = GetParam();
  // The changes go in before the database is opened for reading, so the sums see them from the
  // start.
  if (!c.setup.empty()) sql(c.setup);
  auto db = open_network_database(path);
  ASSERT_TRUE(db.ok());
  const auto table = c.year ? carrier_dispatch_by_year(*db, 1, *c.year, c.scenario)
                            : carrier_dispatch_all_periods(*db, 1, c.scenario);
  // EXPECT_PRED2 prints both texts when they do not match, which a plain boolean check would not.
  EXPECT_PRED2(matches, shown(table), c.expected);
}

// Unmet Load appears in periods 1 and 3 alone, with 0.0 in the latter, while the three carriers
// appear in each period even at zero. A carrier's sum can be negative, as wind shows with -1.5 in
// period 1.
const std::string kAll =
    R"(0:{"gas":3.0,"solar":0.0,"wind":5.0} 1:{"Unmet Load":2.0,"gas":3.0,"solar":0.0,"wind":-1.5} )"
    R"(2:{"gas":2.0,"solar":0.0,"wind":4.0} 3:{"Unmet Load":0.0,"gas":3.0,"solar":0.0,"wind":0.0} )"
    "| load 0=5.0 1=6.0 2=0.0 3=0.0";
// Carries the one gap that matches allows. The text a case appends after it becomes the tail,
// which pins the component that failed.
const std::string kUndecodable = "Timeseries serialization error: Failed to create Parquet reader: ...";

// The names become test names, so they must be unique and consist of letters, digits and
// underscores. Moving period 3 to index 2000000000 leaves gas there at 0.0 instead of 3.0, since
// the stored series still says 3; it also shows that indexes may be sparse. The unreadable period
// belongs to 2030 but fails a query for 2031, so periods are read before the year is applied.
// Series are different: with no period chosen, a broken one goes unnoticed.
INSTANTIATE_TEST_SUITE_P(
    Table, CarrierDispatch,
    ::testing::Values(
        Case{"all_periods", "", std::nullopt, std::nullopt, kAll},
        Case{"year_2030", "", 2030, std::nullopt,
             R"(0:{"gas":3.0,"solar":0.0,"wind":5.0} 1:{"Unmet Load":2.0,"gas":3.0,"solar":0.0,"wind":-1.5} )"
             "| load 0=5.0 1=6.0"},
        Case{"year_2031", "", 2031, std::nullopt,
             R"(2:{"gas":2.0,"solar":0.0,"wind":4.0} 3:{"Unmet Load":0.0,"gas":3.0,"solar":0.0,"wind":0.0} )"
             "| load 2=0.0 3=0.0"},
        Case{"year_prefix_is_no_match", "", 203, std::nullopt, "| load"},
        Case{"year_without_periods", "", 2029, std::nullopt, "| load"},
        Case{"network_without_periods", "DELETE FROM network_time_periods", std::nullopt, std::nullopt, "| load"},
        // "p" is an output: a scenario never borrows the master's.
        Case{"scenario_without_its_own_p", "", std::nullopt, test::DispatchNetworkTest::kHigh,
             R"(0:{"gas":1.25,"solar":0.0,"wind":0.0} 1:{"gas":0.0,"solar":0.0,"wind":0.0} )"
             R"(2:{"gas":0.0,"solar":0.0,"wind":0.0} 3:{"gas":0.0,"solar":0.0,"wind":0.0} )"
             "| load 0=0.0 1=0.0 2=0.0 3=0.0"},
        Case{"carrier_named_like_unmet_load_shares_its_entry", "UPDATE carriers SET name = 'Unmet Load' WHERE id = 3",
             std::nullopt, std::nullopt,
             R"(0:{"Unmet Load":0.0,"gas":3.0,"wind":5.0} 1:{"Unmet Load":2.0,"gas":3.0,"wind":-1.5} )"
             R"(2:{"Unmet Load":0.0,"gas":2.0,"wind":4.0} 3:{"Unmet Load":0.0,"gas":3.0,"wind":0.0} )"
             "| load 0=5.0 1=6.0 2=0.0 3=0.0"},
        Case{"network_without_carriers", "UPDATE components SET carrier_id = NULL; DELETE FROM carriers WHERE network_id = 1",
             std::nullopt, std::nullopt,
             R"(0:{} 1:{"Unmet Load":2.0} 2:{} 3:{"Unmet Load":0.0} | load 0=5.0 1=6.0 2=0.0 3=0.0)"},
        Case{"far_flung_period_index",
             "UPDATE network_time_periods SET period_index = 2000000000 WHERE period_index = 3", std::nullopt,
             std::nullopt,
             R"(0:{"gas":3.0,"solar":0.0,"wind":5.0} 1:{"Unmet Load":2.0,"gas":3.0,"solar":0.0,"wind":-1.5} )"
             R"(2:{"gas":2.0,"solar":0.0,"wind":4.0} 2000000000:{"gas":0.0,"solar":0.0,"wind":0.0} )"
             "| load 0=5.0 1=6.0 2=0.0 2000000000=0.0"},
        // Failed reads are reported, never summed as nothing.
        Case{"undecodable_generator_series",
             "UPDATE component_attributes SET timeseries_data = x'0102030405' WHERE component_id = 2", std::nullopt,
             std::nullopt, kUndecodable + " (component 2, attribute 'p')"},
        Case{"undecodable_load_series",
             "UPDATE component_attributes SET timeseries_data = x'00' WHERE component_id = 9", 2031, std::nullopt,
             kUndecodable + " (component 9, attribute 'p')"},
        Case{"no_component_read_without_periods",
             "UPDATE component_attributes SET timeseries_data = x'00' WHERE component_id = 9", 2029, std::nullopt,
             "| load"},
        Case{"unreadable_component_row", "UPDATE components SET longitude = 'east' WHERE id = 7", std::nullopt,
             std::nullopt, "SQL error: Invalid column type Text at index: 4, name: longitude"},
        // An id of no scenario of the network reads as a scenario without its own "p".
        Case{"scenario_of_another_network", "", std::nullopt, 2,
             R"(0:{"gas":0.0,"solar":0.0,"wind":0.0} 1:{"gas":0.0,"solar":0.0,"wind":0.0} )"
             R"(2:{"gas":0.0,"solar":0.0,"wind":0.0} 3:{"gas":0.0,"solar":0.0,"wind":0.0} )"
             "| load 0=0.0 1=0.0 2=0.0 3=0.0"},
        Case{"unknown_scenario", "", 2030, 42,
             R"(0:{"gas":0.0,"solar":0.0,"wind":0.0} 1:{"gas":0.0,"solar":0.0,"wind":0.0} | load 0=0.0 1=0.0)"},
        Case{"unreadable_carrier", "UPDATE carriers SET color = x'00' WHERE id = 2", std::nullopt, std::nullopt,
             "SQL error: Invalid column type Blob at index: 4, name: color"},
        Case{"unreadable_period", "UPDATE network_time_periods SET timestamp = 5 WHERE period_index = 0", 2031,
             std::nullopt, "SQL error: Invalid column type Integer at index: ..."}),
    [](const auto& info) { return info.param.name; });

// A suite of its own without parameters, because tests of CarrierDispatch run once for each Case.
class DispatchNetwork : public test::DispatchNetworkTest {};

TEST_F(DispatchNetwork, CarriersAndPeriodsAsStored) {
  auto db = open_network_database(path);
  ASSERT_TRUE(db.ok());
  auto table = carrier_dispatch_by_year(*db, 1, 2030, std::nullopt);
  ASSERT_TRUE(table.ok()) << std::string(table.error());
  // The table holds complete carrier records, sorted by name and not by id.
  EXPECT_EQ(json::to_json(table->carriers),
            R"([{"id":2,"network_id":1,"name":"gas","nice_name":null,"color":"#aa0000","co2_emissions":0.0,)"
            R"("max_growth":null,"max_relative_growth":0.0},{"id":3,"network_id":1,"name":"solar","nice_name":"Solar",)"
            R"("color":"#ffcc00","co2_emissions":0.0,"max_growth":null,"max_relative_growth":0.0},)"
            R"({"id":1,"network_id":1,"name":"wind","nice_name":"Wind","color":null,"co2_emissions":0.0,)"
            R"("max_growth":null,"max_relative_growth":0.0}])");
  // Stops the test if the size is wrong, because the lines below index the second point.
  ASSERT_EQ(table->dispatch_points.size(), 2u);
  EXPECT_EQ(table->dispatch_points[1].formatted_time, "2030-07-01 12:00:00");
  // Unix seconds in UTC: 1893456000 for the start of 2030 plus 181.5 days of 86400 seconds.
  EXPECT_EQ(table->dispatch_points[1].timestamp, 1909137600);

  // A network that does not exist has nothing at all.
  auto none = carrier_dispatch_all_periods(*db, 77, std::nullopt);
  ASSERT_TRUE(none.ok());
  EXPECT_TRUE(none->carriers.empty() && none->dispatch_points.empty() && none->load_demand.empty());
}

}  // namespace
}  // namespace vt
