// Taking arguments and reading request records: the exact texts the page
// sees for every malformed argument.
#include <gtest/gtest.h>

#include "foundation/command/arguments.h"
#include "foundation/json/json.h"
#include "foundation/records/component_records.h"
#include "foundation/records/network_records.h"

namespace vt {
namespace {

// Reduces a reading to its error text, or to "<ok>" when it succeeds. The value read is dropped,
// so "<ok>" says only that the argument was accepted; the values themselves need a test of their
// own.
template <class T>
std::string error_of(std::string_view command, std::string_view key, const char* payload_json) {
  Payload p;
  p = Payload::of(json::Json::parse(payload_json));
  auto r = Arguments(command, p).take<T>(key);
  return r ? std::string("<ok>") : r.error();
}

// One payload and the exact outcome it must have. Both are plain pointers and are meant to point
// at string literals.
struct Case {
  const char* payload;
  const char* error;  // "<ok>" when the argument reads
};

// The reader is a plain function pointer, so a lambda passed here cannot capture anything and has
// to name its type, command and key itself. The comparison is by content, because the reader
// returns a std::string.
void expect_cases(const char* label, std::string (*take)(const char*), std::initializer_list<Case> cases) {
  for (const auto& c : cases) EXPECT_EQ(take(c.payload), c.error) << label << ": " << c.payload;
}

// A record can be given as an object or as an array in field order. Integers are judged by how
// they are written, so 7.0 is refused although it is whole. The i64 range is tried at both ends:
// 9223372036854775808 is one too many, while its negative is the lowest value and reads. An
// unknown key such as dbPath is passed over, so the error names the field that is then missing,
// and with several missing, as in {}, the first field is named.
TEST(RecordArguments, GetNetworkInfoRequest) {
  expect_cases(
      "get_network_info",
      [](const char* p) { return error_of<GetNetworkInfoRequest>("get_network_info", "request", p); },
      {
          {R"({"request":{"db_path":"a.db","network_id":1}})", "<ok>"},
          {R"({"request":["a.db",1]})", "<ok>"},
          {R"({"request":{"db_path":"a.db","network_id":7.5}})",
           "invalid args `request` for command `get_network_info`: invalid type: floating point `7.5`, expected i64"},
          {R"({"request":{"db_path":"a.db","network_id":7.0}})",
           "invalid args `request` for command `get_network_info`: invalid type: floating point `7.0`, expected i64"},
          {R"({"request":{"db_path":"a.db"}})",
           "invalid args `request` for command `get_network_info`: missing field `network_id`"},
          {R"({"request":{}})", "invalid args `request` for command `get_network_info`: missing field `db_path`"},
          {R"({"request":{"dbPath":"a.db","network_id":1}})",
           "invalid args `request` for command `get_network_info`: missing field `db_path`"},
          {R"({"request":{"db_path":"a.db","network_id":9223372036854775808}})",
           "invalid args `request` for command `get_network_info`: invalid value: integer `9223372036854775808`, "
           "expected i64"},
          {R"({"request":{"db_path":"a.db","network_id":-9223372036854775808}})", "<ok>"},
          {R"({"request":{"db_path":null,"network_id":1}})",
           "invalid args `request` for command `get_network_info`: invalid type: null, expected a string"},
          // The first wrong key in byte order is reported, not the first field.
          {R"({"request":{"network_id":"x","db_path":5}})",
           "invalid args `request` for command `get_network_info`: invalid type: integer `5`, expected a string"},
          {R"({"request":"a.db"})",
           "invalid args `request` for command `get_network_info`: invalid type: string \"a.db\", expected struct "
           "GetNetworkInfoRequest"},
          {R"({"request":["a.db"]})",
           "invalid args `request` for command `get_network_info`: invalid length 1, expected struct "
           "GetNetworkInfoRequest with 2 elements"},
          {R"({"request":["a.db",1,2]})",
           "invalid args `request` for command `get_network_info`: invalid length 3, expected fewer elements in array"},
          {R"({"request":{"db_path":"a.db","network_id":true}})",
           "invalid args `request` for command `get_network_info`: invalid type: boolean `true`, expected i64"},
          {R"({"request":{"db_path":["x"],"network_id":1}})",
           "invalid args `request` for command `get_network_info`: invalid type: sequence, expected a string"},
          {R"({"request":{"db_path":{},"network_id":1}})",
           "invalid args `request` for command `get_network_info`: invalid type: map, expected a string"},
      });
}

// Three ways of giving no request have three different texts. An absent key is reported by the
// argument lookup, before any record is involved; null and [] are present values that the record
// reader refuses, one for its type and one for its length. The length text also changes with the
// field count, "1 element" here against "2 elements" for a larger record.
TEST(RecordArguments, MissingAndNullRequest) {
  EXPECT_EQ(error_of<ListNetworksRequest>("list_networks", "request", "{}"),
            "invalid args `request` for command `list_networks`: command list_networks missing required key request");
  EXPECT_EQ(error_of<ListNetworksRequest>("list_networks", "request", R"({"request":null})"),
            "invalid args `request` for command `list_networks`: invalid type: null, expected struct "
            "ListNetworksRequest");
  EXPECT_EQ(error_of<ListNetworksRequest>("list_networks", "request", R"({"request":[]})"),
            "invalid args `request` for command `list_networks`: invalid length 0, expected struct "
            "ListNetworksRequest with 1 element");
  // A payload that is not an object finds no key at all.
  EXPECT_EQ(error_of<ListNetworksRequest>("list_networks", "request", "[1]"),
            "invalid args `request` for command `list_networks`: command list_networks missing required key request");
}

// With a bytes payload there are no keys to look up, so even an optional argument fails. With an
// empty object the same type would read as having no value.
TEST(RecordArguments, RawBytesPayload) {
  Payload p;
  p = Payload::bytes();
  auto r = Arguments("get_component", p).take<std::optional<std::int64_t>>("scenarioId");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(),
            "invalid args `scenarioId` for command `get_component`: command get_component expected a value for key "
            "scenarioId but the IPC call used a bytes payload");
}

TEST(RecordArguments, NetworkRecords) {
  auto config = [](const char* p) { return error_of<GetNetworkConfigRequest>("get_network_config", "request", p); };
  // The array form needs a place for every field, optional ones included: two elements for three
  // fields are too few and four are too many, each with its own text. Writing null in the third
  // place is how the optional scenario_id is left unset.
  EXPECT_EQ(config(R"({"request":["a.db",1]})"),
            "invalid args `request` for command `get_network_config`: invalid length 2, expected struct "
            "GetNetworkConfigRequest with 3 elements");
  EXPECT_EQ(config(R"({"request":["a.db",1,null,4]})"),
            "invalid args `request` for command `get_network_config`: invalid length 4, expected fewer elements in "
            "array");
  EXPECT_EQ(config(R"({"request":["a.db",1,null]})"), "<ok>");
  EXPECT_EQ(config(R"({"request":{"db_path":"a.db","network_id":1,"scenario_id":null}})"), "<ok>");

  // This record's keys are in camel case. The snake case spellings count as unknown and are
  // skipped, so name and description are found and the first field reported missing is
  // timeResolutionMinutes.
  auto nc = [](const char* p) { return error_of<NetworkConfig>("create_network_database", "networkConfig", p); };
  EXPECT_EQ(nc(R"({"networkConfig":{"name":"n","description":"d","time_resolution_minutes":60,)"
               R"("start_date_time":"x","end_date_time":"y","initialize_with_default_carriers":true}})"),
            "invalid args `networkConfig` for command `create_network_database`: missing field "
            "`timeResolutionMinutes`");

  // Points in one list may mix the object and the array form, and a whole number such as 5 is
  // accepted where a double is wanted.
  auto point = [](const char* p) { return error_of<std::vector<TimeseriesPoint>>("set_timeseries_attribute", "timeseries", p); };
  EXPECT_EQ(point(R"({"timeseries":[{"timestamp":0,"value":5,"period_index":0},[1,2.5,1]]})"), "<ok>");
  EXPECT_EQ(point(R"({"timeseries":[]})"), "<ok>");
  // 2147483648 is one above the i32 maximum, while -2147483648 is exactly the minimum and reads.
  // The error names the value but not the position of the point in the list.
  EXPECT_EQ(point(R"({"timeseries":[{"timestamp":0,"value":5,"period_index":2147483648}]})"),
            "invalid args `timeseries` for command `set_timeseries_attribute`: invalid value: integer `2147483648`, "
            "expected i32");
  EXPECT_EQ(point(R"({"timeseries":[{"timestamp":0,"value":5,"period_index":-2147483648}]})"), "<ok>");
  // The argument itself must be an array, so a single object is refused for its type and its
  // missing fields are never reported.
  EXPECT_EQ(point(R"({"timeseries":{"timestamp":0}})"),
            "invalid args `timeseries` for command `set_timeseries_attribute`: invalid type: map, expected a sequence");
  EXPECT_EQ(point(R"({"timeseries":[{"timestamp":0,"period_index":1}]})"),
            "invalid args `timeseries` for command `set_timeseries_attribute`: missing field `value`");
  // A null value is a type error, unlike an absent one, which is a missing field. It is not turned
  // into zero or NaN.
  EXPECT_EQ(point(R"({"timeseries":[{"timestamp":0,"value":null,"period_index":1}]})"),
            "invalid args `timeseries` for command `set_timeseries_attribute`: invalid type: null, expected f64");
}

TEST(RecordArguments, ComponentAndCarrierRecords) {
  auto carrier = [](const char* p) { return error_of<CreateCarrierRequest>("create_carrier", "request", p); };
  // Only these three members are given and the record reads, so it requires nothing more. Leaving
  // out name or sending it as null both fail, with different texts.
  EXPECT_EQ(carrier(R"({"request":{"db_path":"a.db","network_id":1,"name":"AC"}})"), "<ok>");
  EXPECT_EQ(carrier(R"({"request":{"db_path":"a.db","network_id":1}})"),
            "invalid args `request` for command `create_carrier`: missing field `name`");
  EXPECT_EQ(carrier(R"({"request":{"db_path":"a.db","network_id":1,"name":null}})"),
            "invalid args `request` for command `create_carrier`: invalid type: null, expected a string");

  auto create = [](const char* p) { return error_of<CreateComponentRequest>("create_component", "request", p); };
  EXPECT_EQ(create(R"({"request":{"network_id":1,"component_type":"BUS"}})"),
            "invalid args `request` for command `create_component`: missing field `db_path`");
  // Seven elements against eleven fields. In the object form the unset fields can simply be left
  // out, as the next case does, but in an array trailing ones still have to be present.
  EXPECT_EQ(create(R"({"request":["a.db",1,"BUS","b",null,null,null]})"),
            "invalid args `request` for command `create_component`: invalid length 7, expected struct "
            "CreateComponentRequest with 11 elements");
  // The reader checks types and not meaning: a negative carrier_id passes, the integer 5 serves as
  // a longitude, and the unknown member is skipped together with everything nested in it.
  EXPECT_EQ(create(R"({"request":{"db_path":"a.db","network_id":1,"component_type":"BUS","name":"b",)"
                   R"("longitude":5,"carrier_id":-3,"whatever":{"x":[1]}}})"),
            "<ok>");
  // Written with a decimal point, 3.0 is a floating point value and never becomes an integer, even
  // though nothing would be lost.
  EXPECT_EQ(create(R"({"request":{"db_path":"a.db","network_id":1,"component_type":"BUS","name":"b","carrier_id":3.0}})"),
            "invalid args `request` for command `create_component`: invalid type: floating point `3.0`, expected i64");

  // Here the list is required, so null is refused, while an empty list is a proper value.
  auto with_attrs = [](const char* p) { return error_of<GetComponentsWithAttributesRequest>("get_components_with_attributes", "request", p); };
  EXPECT_EQ(with_attrs(R"({"request":{"db_path":"a.db","network_id":1,"attributes":null}})"),
            "invalid args `request` for command `get_components_with_attributes`: invalid type: null, expected a "
            "sequence");
  EXPECT_EQ(with_attrs(R"({"request":{"db_path":"a.db","network_id":1,"attributes":[]}})"), "<ok>");

  // The similar list in this request is optional: null reads as not given, but any other value
  // must still be an array, so true is refused.
  auto list = [](const char* p) { return error_of<ListComponentsRequest>("list_components", "request", p); };
  EXPECT_EQ(list(R"({"request":{"db_path":"a.db","network_id":1,"with_attributes":true}})"),
            "invalid args `request` for command `list_components`: invalid type: boolean `true`, expected a sequence");
  EXPECT_EQ(list(R"({"request":{"db_path":"a.db","network_id":1,"with_attributes":null}})"), "<ok>");

  auto update = [](const char* p) { return error_of<UpdateCarrierRequest>("update_carrier", "request", p); };
  // Nothing besides the database path and the carrier id is required, so an update that names no
  // change still reads.
  EXPECT_EQ(update(R"({"request":{"db_path":"a.db","carrier_id":2}})"), "<ok>");
}

// Looks at the values that the "<ok>" cases leave unexamined: the integer 5 arrives as the double
// 5.0, the sign of -3 is kept, and fields absent from the request are empty optionals and not
// zeros or empty strings.
TEST(RecordArguments, ValuesOfRequestedFields) {
  Payload p;
  p = Payload::of(json::Json::parse(
      R"({"request":{"db_path":"a.db","network_id":1,"component_type":"BUS","name":"b","longitude":5,"carrier_id":-3}})"));
  auto r = Arguments("create_component", p).take<CreateComponentRequest>("request");
  // Fatal on failure, because the lines below dereference the result.
  ASSERT_TRUE(r);
  EXPECT_EQ(r->longitude, 5.0);
  EXPECT_EQ(r->carrier_id, -3);
  EXPECT_FALSE(r->latitude.has_value());
  EXPECT_FALSE(r->description.has_value());
}

TEST(PlainArguments, TypesAndOptionality) {
  // Each row brings its own reader, since type, command and key differ from row to row. The
  // lambdas capture nothing and therefore convert to the plain function pointer.
  struct PlainCase {
    const char* payload;
    std::string (*take)(const char*);
    const char* error;
  };
  // Numbers are refused and not wrapped or cut: -1 does not become 65535 as a u16, and in
  // [0,255,256] only the last element exceeds a u8. An optional reads both from null and from an
  // absent key, and a raw JSON argument accepts null as a value. A string quoted in an error is
  // escaped again, so its line break shows as a backslash and n. In the filters, ["Db",["db"]] is
  // a complete pair, while ["All"] has one element where two are needed.
  const PlainCase cases[] = {
      {R"({"active":1})", [](const char* p) { return error_of<bool>("set_unmet_load_active", "active", p); },
       "invalid args `active` for command `set_unmet_load_active`: invalid type: integer `1`, expected a boolean"},
      {R"({"year":2147483648})", [](const char* p) { return error_of<std::int32_t>("get_solve_results_for_year", "year", p); },
       "invalid args `year` for command `get_solve_results_for_year`: invalid value: integer `2147483648`, expected i32"},
      {R"({"value":7})", [](const char* p) { return error_of<double>("set_float_attribute", "value", p); }, "<ok>"},
      {R"({"value":"7"})", [](const char* p) { return error_of<double>("set_float_attribute", "value", p); },
       "invalid args `value` for command `set_float_attribute`: invalid type: string \"7\", expected f64"},
      {R"({"scenarioId":null})", [](const char* p) { return error_of<std::optional<std::int64_t>>("get_attribute", "scenarioId", p); }, "<ok>"},
      {R"({})", [](const char* p) { return error_of<std::optional<std::int64_t>>("get_attribute", "scenarioId", p); }, "<ok>"},
      {R"({"cols":-1})", [](const char* p) { return error_of<std::uint16_t>("create_pty", "cols", p); },
       "invalid args `cols` for command `create_pty`: invalid value: integer `-1`, expected u16"},
      {R"({"data":[0,255,256]})", [](const char* p) { return error_of<std::vector<std::uint8_t>>("write_binary_file", "data", p); },
       "invalid args `data` for command `write_binary_file`: invalid value: integer `256`, expected u8"},
      {R"({"metadata":null})", [](const char* p) { return error_of<json::Json>("queue_create_job", "metadata", p); }, "<ok>"},
      {R"({"name":"line\n\"q\""})", [](const char* p) { return error_of<std::int64_t>("x_command", "name", p); },
       "invalid args `name` for command `x_command`: invalid type: string \"line\\n\\\"q\\\"\", expected i64"},
      {R"({"filters":[["Db",["db"]],["All"]]})",
       [](const char* p) { return error_of<std::optional<std::vector<std::pair<std::string, std::vector<std::string>>>>>("open_file_dialog", "filters", p); },
       "invalid args `filters` for command `open_file_dialog`: invalid length 1, expected a tuple of size 2"},
  };
  // The payload is added to the failure message because all rows share this one check.
  for (const auto& c : cases) EXPECT_EQ(c.take(c.payload), c.error) << c.payload;
}

}  // namespace
}  // namespace vt
