// Per-component figures of a timeseries: count, mean and root mean square of
// the finite values, only for components whose value is a stored series, with
// the scenario read the way single attribute reads choose it.
#include "db_utils/timeseries_statistics.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "db_utils/attributes.h"
#include "db_utils/timeseries_store.h"
#include "foundation/json/writer.h"
#include "model_test_support.h"
#include "results/timeseries_statistics_commands.h"

namespace vt {
using namespace vt::db;
namespace {

class TimeseriesStatisticsTest : public test::ModelDatabase {
 protected:
  void series(std::int64_t component, const char* attribute, std::vector<double> values,
              std::optional<std::int64_t> scenario = std::nullopt) {
    std::vector<TimeseriesPoint> points;
    for (std::size_t i = 0; i < values.size(); ++i)
      points.push_back(TimeseriesPoint{0, values[i], static_cast<std::int32_t>(i)});
    auto stored = store_timeseries_attribute(conn(), component, attribute, points, scenario);
    ASSERT_TRUE(stored.ok()) << std::string(stored.error());
  }
  std::string figures(const char* type, const char* attribute, std::optional<std::int64_t> scenario = std::nullopt) {
    auto result = timeseries_statistics(conn(), 1, type, attribute, scenario);
    if (!result.ok()) return std::string(result.error());
    return json::to_json(*result);
  }
};

TEST_F(TimeseriesStatisticsTest, FiguresOfEachStoredSeries) {
  const auto a = bus("A");
  const auto b = bus("B");
  const auto flowing = add("LINE", "L flowing", a, b);
  const auto idle = add("LINE", "L idle", a, b);
  add("LINE", "L unsolved", a, b);
  const auto gaps = add("LINE", "L with gaps", a, b);
  const auto link = add("LINK", "K", a, b);
  const double nan = std::numeric_limits<double>::quiet_NaN();
  series(flowing, "p0", {60, -80});
  series(idle, "p0", {});
  series(gaps, "p0", {nan, 3, std::numeric_limits<double>::infinity(), -4});
  series(link, "p0", {5});

  // Lines only, by name; no series at all ("L unsolved") is left out; an
  // empty series and one of only gaps count 0 values and have no figures.
  EXPECT_EQ(figures("line", "p0"),
            fmt::format(R"([{{"component_id":{},"component_type":"LINE","count":2,"mean":-10.0,"rms":70.71067811865476}},)"
                        R"({{"component_id":{},"component_type":"LINE","count":0,"mean":null,"rms":null}},)"
                        R"({{"component_id":{},"component_type":"LINE","count":2,"mean":-0.5,"rms":3.5355339059327378}}])",
                        flowing, idle, gaps));
  EXPECT_EQ(figures("LINK", "p0"),
            fmt::format(R"([{{"component_id":{},"component_type":"LINK","count":1,"mean":5.0,"rms":5.0}}])", link));
  // A static value is not a series.
  auto stat = set_static_attribute(conn(), link, "p_nom", StaticValue::Float(100.0), std::nullopt);
  ASSERT_TRUE(stat.ok());
  EXPECT_EQ(figures("LINK", "p_nom"), "[]");
}

TEST_F(TimeseriesStatisticsTest, ScenarioChoice) {
  const auto a = bus("A");
  const auto b = bus("B");
  const auto line = add("LINE", "L", a, b);
  const auto high = add_scenario("High");
  series(line, "p0", {1, 1});
  series(line, "s_max_pu", {0.5, 1.0});
  // p0 is an output: a scenario without its own solve has no flow, while the
  // input p_max_pu falls back to the master's series.
  EXPECT_EQ(figures("LINE", "p0", high), "[]");
  EXPECT_EQ(figures("LINE", "s_max_pu", high),
            fmt::format(R"([{{"component_id":{},"component_type":"LINE","count":2,"mean":0.75,"rms":0.7905694150420949}}])",
                        line));
  series(line, "p0", {-2, 2}, high);
  EXPECT_EQ(figures("LINE", "p0", high),
            fmt::format(R"([{{"component_id":{},"component_type":"LINE","count":2,"mean":0.0,"rms":2.0}}])", line));
  // An id of no scenario reads as a scenario without values of its own.
  EXPECT_EQ(figures("LINE", "s_max_pu", 99), figures("LINE", "s_max_pu", add_scenario("Empty")));
  EXPECT_EQ(figures("LINE", "p0", 99), "[]");
}

TEST_F(TimeseriesStatisticsTest, CommandReadsTheFile) {
  const auto line = add("LINE", "L", bus("A"), bus("B"));
  series(line, "p0", {3, -4});
  auto answer = results::get_timeseries_statistics(path, 1, "LINE", "p0", std::nullopt);
  ASSERT_TRUE(answer.ok()) << answer.error();
  EXPECT_EQ(json::to_json(*answer),
            fmt::format(R"([{{"component_id":{},"component_type":"LINE","count":2,"mean":-0.5,"rms":3.5355339059327378}}])",
                        line));
  EXPECT_FALSE(results::get_timeseries_statistics(path + ".missing", 1, "LINE", "p0", std::nullopt).ok());
}

}  // namespace
}  // namespace vt
