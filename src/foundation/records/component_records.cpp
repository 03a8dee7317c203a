/*
 * Names and writes the variant-backed values by the index of the alternative they hold, so each
 * name table must keep the order of its variant.
 */
#include "foundation/records/component_records.h"

namespace vt {

std::string_view StaticValue::data_type() const {
  return kAttributeDataTypes[data_.index()];
}

void write_json(json::JsonWriter& w, const StaticValue& v) {
  static constexpr std::string_view tags[] = {"Float", "Integer", "Boolean", "String"};
  w.begin_object();
  // An Integer of 5 has index 1 and becomes {"Integer":5}.
  w.key(tags[v.data().index()]);
  std::visit([&](const auto& x) { json::write(w, x); }, v.data());
  w.end_object();
}

void write_json(json::JsonWriter& w, const AttributeValue& v) {
  static constexpr std::string_view tags[] = {"Static", "Timeseries", "TimeseriesLazy"};
  w.begin_object();
  w.key(tags[v.data().index()]);
  // A static value nests two tags: {"Static":{"Float":2.5}}.
  std::visit([&](const auto& x) { json::write(w, x); }, v.data());
  w.end_object();
}

}  // namespace vt
