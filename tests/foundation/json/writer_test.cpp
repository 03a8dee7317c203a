#include "foundation/json/writer.h"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "foundation/json/json.h"
#include "foundation/records/component_records.h"

namespace vt::json {
namespace {

struct FloatCase {
  double value;
  const char* text;
};

TEST(FloatForm, ShortestRoundTripWithFixedNotationRange) {
  const FloatCase cases[] = {
      {0.0, "0.0"},
      {-0.0, "-0.0"},
      {3.0, "3.0"},
      {2.5, "2.5"},
      {-5.25, "-5.25"},
      {100000.0, "100000.0"},
      {123456.0, "123456.0"},
      {0.1, "0.1"},
      {0.00001, "0.00001"},
      {0.000012, "0.000012"},
      {1e-6, "1e-6"},
      {1.5e-7, "1.5e-7"},
      {1e15, "1000000000000000.0"},
      {9999999999999998.0, "9999999999999998.0"},
      {1e16, "1e16"},
      {1.2345e20, "1.2345e20"},
      {-1e100, "-1e100"},
      {std::numeric_limits<double>::max(), "1.7976931348623157e308"},
      {std::numeric_limits<double>::denorm_min(), "5e-324"},
      {1.0 / 3.0, "0.3333333333333333"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(format_float(c.value), c.text) << "value " << c.value;
    EXPECT_EQ(std::strtod(format_float(c.value).c_str(), nullptr), c.value);
  }
}

TEST(FloatForm, NonFiniteIsNull) {
  for (double v : {std::nan(""), std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity()}) {
    EXPECT_EQ(to_json(v), "null");
  }
}

TEST(StringForm, EscapesOnlyWhatJsonRequires) {
  const std::pair<std::string, std::string> cases[] = {
      {"line\nbreak \"quoted\"", R"("line\nbreak \"quoted\"")"},
      {"a/b\\c", R"("a/b\\c")"},
      {"\b\t\f\r", R"("\b\t\f\r")"},
      {std::string("\x01\x1f\x7f", 3), "\"\\u0001\\u001f\x7f\""},
      {"Zürich ⚡", "\"Zürich ⚡\""},
      {std::string("bad\xff", 4), "\"bad\xEF\xBF\xBD\""},
      {std::string("cut\xE2\x9A", 5), "\"cut\xEF\xBF\xBD\xEF\xBF\xBD\""},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(to_json(in), out);
}

TEST(Writer, ContainersAndOptionals) {
  std::vector<std::optional<std::int64_t>> list{1, std::nullopt, -5};
  EXPECT_EQ(to_json(list), "[1,null,-5]");
  EXPECT_EQ(to_json(std::vector<int>{}), "[]");
  std::map<std::string, double> m{{"b", 1.0}, {"a", 2.5}};
  EXPECT_EQ(to_json(m), R"({"a":2.5,"b":1.0})");
  EXPECT_EQ(to_json(std::numeric_limits<std::uint64_t>::max()), "18446744073709551615");
}

TEST(Writer, ArbitraryJsonUsesTheSameNumberForm) {
  auto v = Json::parse(R"({"z":[1,2.0,1e16,-3],"a":{"s":"x\ny"},"n":null})");
  EXPECT_EQ(to_json(v), R"({"a":{"s":"x\ny"},"n":null,"z":[1,2.0,1e16,-3]})");
}

TEST(Writer, TaggedVariants) {
  EXPECT_EQ(to_json(StaticValue::Float(3.0)), R"({"Float":3.0})");
  EXPECT_EQ(to_json(StaticValue::Float(std::nan(""))), R"({"Float":null})");
  EXPECT_EQ(to_json(StaticValue::Integer(-5)), R"({"Integer":-5})");
  EXPECT_EQ(to_json(StaticValue::Boolean(true)), R"({"Boolean":true})");
  EXPECT_EQ(to_json(StaticValue::String("AC")), R"({"String":"AC"})");
  EXPECT_EQ(to_json(AttributeValue(StaticValue::Float(2.5))), R"({"Static":{"Float":2.5}})");
  EXPECT_EQ(to_json(AttributeValue(TimeseriesLazy{0, "float", std::nullopt})),
            R"({"TimeseriesLazy":{"length":0,"data_type":"float","unit":null}})");
  EXPECT_EQ(to_json(AttributeValue(std::vector<TimeseriesPoint>{{0, std::nan(""), 3}})),
            R"({"Timeseries":[{"timestamp":0,"value":null,"period_index":3}]})");
}

TEST(Writer, RecordsKeepFieldOrderAndWriteEveryKey) {
  Component c;
  c.id = 4;
  c.network_id = 1;
  c.component_type = "BUS";
  c.name = "bus \"1\"";
  c.longitude = std::numeric_limits<double>::infinity();
  EXPECT_EQ(to_json(c),
            R"({"id":4,"network_id":1,"component_type":"BUS","name":"bus \"1\"","longitude":null,)"
            R"("latitude":null,"carrier_id":null,"bus_id":null,"bus0_id":null,"bus1_id":null})");
  ComponentWithAttributes cwa{c, {}};
  EXPECT_NE(to_json(cwa).find(R"(,"attributes":{}})"), std::string::npos);

  ValidationRule rule;
  rule.component_type = "GENERATOR";
  rule.attribute_name = "p_nom";
  rule.data_type = "float";
  rule.allowed_storage_types = "static";
  EXPECT_EQ(to_json(rule),
            R"({"component_type":"GENERATOR","attribute_name":"p_nom","display_name":null,"data_type":"float",)"
            R"("unit":null,"default_value_string":null,"allowed_storage_types":"static","allows_static":false,)"
            R"("allows_timeseries":false,"is_required":false,"is_input":false,"description":null,)"
            R"("default_value":null,"group_name":null})");

  Carrier carrier;
  carrier.max_growth = std::numeric_limits<double>::infinity();
  EXPECT_NE(to_json(carrier).find(R"("max_growth":null)"), std::string::npos);
}

TEST(Writer, NetworkConfigValuesPutsFixedKeysFirst) {
  NetworkConfigValues v;
  EXPECT_EQ(to_json(v), R"({"unmet_load_active":false,"discount_rate":0.01,"solver_name":"highs",)"
                        R"("investment_periods":null})");
  v.investment_periods = std::vector<std::int32_t>{2030, 2040};
  v.other["currency"] = "\"abc\"";
  EXPECT_EQ(to_json(v), R"({"unmet_load_active":false,"discount_rate":0.01,"solver_name":"highs",)"
                        R"("investment_periods":[2030,2040],"currency":"\"abc\""})");
}

TEST(Writer, ServiceStatusRecords) {
  EXPECT_EQ(to_json(BackendStatus{}),
            R"({"is_running":false,"port":8000,"base_url":"http://127.0.0.1:8000","last_health_check":null})");
  EXPECT_EQ(to_json(std::optional<MarimoServerStatus>{}), "null");
  EXPECT_EQ(to_json(DirectoryEntry{"data", "directory", std::nullopt}),
            R"({"name":"data","type":"directory","size":null})");
}

}  // namespace
}  // namespace vt::json
