// Records that carry components, attribute values, validation rules,
// carriers, scenarios and GeoJSON layer entries across the command interface.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "foundation/json/record.h"
#include "foundation/records/network_records.h"

namespace vt {

// ---- requests ----

struct GetComponentsWithAttributesRequest {
  std::string db_path;
  std::int64_t network_id = 0;
  std::vector<std::string> attributes;
};
VT_RECORD(GetComponentsWithAttributesRequest, db_path, network_id, attributes)

// A carrier to add, as the data layer takes it; its keys are those of
// create_carrier's request.
struct NewCarrier {
  std::int64_t network_id = 0;
  std::string name;
  std::optional<std::string> nice_name;
  std::optional<std::string> color;
  std::optional<double> co2_emissions;
  std::optional<double> max_growth;
  std::optional<double> max_relative_growth;
};
VT_RECORD(NewCarrier, network_id, name, nice_name, color, co2_emissions, max_growth, max_relative_growth)

struct CreateCarrierRequest : NewCarrier {
  std::string db_path;
};
VT_RECORD_EXTENDING(CreateCarrierRequest, NewCarrier, db_path)

// The fields of a carrier to change (an absent one stays), as the data layer
// takes them; its keys are those of update_carrier's request.
struct CarrierChanges {
  std::int64_t carrier_id = 0;
  std::optional<std::string> name;
  std::optional<std::string> nice_name;
  std::optional<std::string> color;
  std::optional<double> co2_emissions;
  std::optional<double> max_growth;
  std::optional<double> max_relative_growth;
};
VT_RECORD(CarrierChanges, carrier_id, name, nice_name, color, co2_emissions, max_growth, max_relative_growth)

struct UpdateCarrierRequest : CarrierChanges {
  std::string db_path;
};
VT_RECORD_EXTENDING(UpdateCarrierRequest, CarrierChanges, db_path)

struct DeleteCarrierRequest {
  std::string db_path;
  std::int64_t network_id = 0;
  std::int64_t carrier_id = 0;
};
VT_RECORD(DeleteCarrierRequest, db_path, network_id, carrier_id)

struct ListComponentsRequest {
  std::string db_path;
  std::int64_t network_id = 0;
  std::optional<std::string> component_type;
  std::optional<std::vector<std::string>> with_attributes;
};
VT_RECORD(ListComponentsRequest, db_path, network_id, component_type, with_attributes)

// A component to add, as the data layer takes it; its keys are those of
// create_component's request.
struct NewComponent {
  std::int64_t network_id = 0;
  std::string component_type;
  std::string name;
  std::optional<std::string> description;
  std::optional<double> longitude;
  std::optional<double> latitude;
  std::optional<std::int64_t> carrier_id;
  std::optional<std::int64_t> bus_id;
  std::optional<std::int64_t> bus0_id;
  std::optional<std::int64_t> bus1_id;
};
VT_RECORD(NewComponent, network_id, component_type, name, description, longitude, latitude, carrier_id, bus_id,
          bus0_id, bus1_id)

struct CreateComponentRequest : NewComponent {
  std::string db_path;
};
VT_RECORD_EXTENDING(CreateComponentRequest, NewComponent, db_path)

// The fields of a component to change (an absent one stays), as the data
// layer takes them; its keys are those of update_component's request.
struct ComponentChanges {
  std::optional<std::string> name;
  std::optional<std::string> description;
  std::optional<double> longitude;
  std::optional<double> latitude;
  std::optional<std::int64_t> carrier_id;
  std::optional<std::int64_t> bus_id;
  std::optional<std::int64_t> bus0_id;
  std::optional<std::int64_t> bus1_id;
};
VT_RECORD(ComponentChanges, name, description, longitude, latitude, carrier_id, bus_id, bus0_id, bus1_id)

struct UpdateComponentRequest : ComponentChanges {
  std::string db_path;
  std::int64_t component_id = 0;
};
VT_RECORD_EXTENDING(UpdateComponentRequest, ComponentChanges, db_path, component_id)

struct DeleteComponentRequest {
  std::string db_path;
  std::int64_t component_id = 0;
};
VT_RECORD(DeleteComponentRequest, db_path, component_id)

// ---- results ----

struct Component {
  std::int64_t id = 0;
  std::int64_t network_id = 0;
  std::string component_type;
  std::string name;
  std::optional<double> longitude;
  std::optional<double> latitude;
  std::optional<std::int64_t> carrier_id;
  std::optional<std::int64_t> bus_id;
  std::optional<std::int64_t> bus0_id;
  std::optional<std::int64_t> bus1_id;
};
VT_RECORD(Component, id, network_id, component_type, name, longitude, latitude, carrier_id, bus_id, bus0_id,
          bus1_id)

// The data types an attribute's value may have, as its validation rule
// names them, in the order of StaticValue's alternatives.
inline constexpr std::string_view kAttributeDataTypes[] = {"float", "int", "boolean", "string"};

// One typed value: Float, Integer, Boolean or String, written externally
// tagged ({"Float":2.5}); a non-finite Float is written as {"Float":null}.
class StaticValue {
 public:
  using Data = std::variant<double, std::int64_t, bool, std::string>;

  StaticValue() : data_(0.0) {}
  static StaticValue Float(double v) { return StaticValue(Data(std::in_place_index<0>, v)); }
  static StaticValue Integer(std::int64_t v) { return StaticValue(Data(std::in_place_index<1>, v)); }
  static StaticValue Boolean(bool v) { return StaticValue(Data(std::in_place_index<2>, v)); }
  static StaticValue String(std::string v) { return StaticValue(Data(std::in_place_index<3>, std::move(v))); }

  bool is_float() const { return data_.index() == 0; }
  bool is_integer() const { return data_.index() == 1; }
  bool is_boolean() const { return data_.index() == 2; }
  bool is_string() const { return data_.index() == 3; }
  double as_float() const { return std::get<0>(data_); }
  std::int64_t as_integer() const { return std::get<1>(data_); }
  bool as_boolean() const { return std::get<2>(data_); }
  const std::string& as_string() const { return std::get<3>(data_); }

  // "float", "int", "boolean" or "string".
  std::string_view data_type() const;
  const Data& data() const { return data_; }
  bool operator==(const StaticValue&) const = default;

 private:
  explicit StaticValue(Data d) : data_(std::move(d)) {}
  Data data_;
};
void write_json(json::JsonWriter& w, const StaticValue& v);

// A stored timeseries described without its points.
struct TimeseriesLazy {
  std::uint64_t length = 0;
  std::string data_type;
  std::optional<std::string> unit;
  bool operator==(const TimeseriesLazy&) const = default;
};
VT_RECORD(TimeseriesLazy, length, data_type, unit)

// The value of one attribute of one component in one scenario, written
// externally tagged: {"Static":...}, {"Timeseries":[...]} or {"TimeseriesLazy":{...}}.
class AttributeValue {
 public:
  using Data = std::variant<StaticValue, std::vector<TimeseriesPoint>, TimeseriesLazy>;

  AttributeValue(StaticValue v) : data_(std::move(v)) {}
  AttributeValue(std::vector<TimeseriesPoint> points) : data_(std::move(points)) {}
  AttributeValue(TimeseriesLazy lazy) : data_(std::move(lazy)) {}

  bool is_static() const { return data_.index() == 0; }
  bool is_timeseries() const { return data_.index() == 1; }
  bool is_lazy() const { return data_.index() == 2; }
  const StaticValue& as_static() const { return std::get<0>(data_); }
  const std::vector<TimeseriesPoint>& as_timeseries() const { return std::get<1>(data_); }
  const TimeseriesLazy& as_lazy() const { return std::get<2>(data_); }
  const Data& data() const { return data_; }

 private:
  Data data_;
};
void write_json(json::JsonWriter& w, const AttributeValue& v);

struct ComponentWithAttributes {
  Component component;
  // Keys come out sorted; readers look attributes up by name.
  std::map<std::string, AttributeValue> attributes;
};
VT_RECORD(ComponentWithAttributes, component, attributes)

struct ValidationRule {
  std::string component_type;
  std::string attribute_name;
  std::optional<std::string> display_name;
  std::string data_type;
  std::optional<std::string> unit;
  std::optional<std::string> default_value_string;
  std::string allowed_storage_types;
  bool allows_static = false;
  bool allows_timeseries = false;
  bool is_required = false;
  bool is_input = false;
  std::optional<std::string> description;
  std::optional<StaticValue> default_value;
  std::optional<std::string> group_name;
};
VT_RECORD(ValidationRule, component_type, attribute_name, display_name, data_type, unit, default_value_string,
          allowed_storage_types, allows_static, allows_timeseries, is_required, is_input, description,
          default_value, group_name)

struct Carrier {
  std::int64_t id = 0;
  std::int64_t network_id = 0;
  std::string name;
  std::optional<std::string> nice_name;
  std::optional<std::string> color;
  std::optional<double> co2_emissions;
  std::optional<double> max_growth;
  std::optional<double> max_relative_growth;
};
VT_RECORD(Carrier, id, network_id, name, nice_name, color, co2_emissions, max_growth, max_relative_growth)

struct Scenario {
  std::int64_t id = 0;
  std::int64_t network_id = 0;
  std::string name;
  std::optional<std::string> description;
  bool is_master = false;
  std::string created_at;
};
VT_RECORD(Scenario, id, network_id, name, description, is_master, created_at)

struct ScenarioAttributeInfo {
  std::int64_t scenario_id = 0;
  std::string scenario_name;
  bool is_master = false;
  bool has_value = false;
};
VT_RECORD(ScenarioAttributeInfo, scenario_id, scenario_name, is_master, has_value)

// How many scenarios hold a stored value of one attribute of one component.
struct AttributeScenarioCount {
  std::int64_t component_id = 0;
  std::string attribute_name;
  std::int64_t scenario_count = 0;
};
VT_RECORD(AttributeScenarioCount, component_id, attribute_name, scenario_count)

struct GeoJsonEntry {
  std::int64_t id = 0;
  std::string name;
  std::optional<std::string> description;
  std::string created_at;
  std::string updated_at;
};
VT_RECORD(GeoJsonEntry, id, name, description, created_at, updated_at)

}  // namespace vt
