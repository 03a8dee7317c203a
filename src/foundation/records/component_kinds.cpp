/*
 * Answers questions about component kinds from one constant table and publishes that table as
 * JSON. Lookups scan the rows and return pointers into the table, which stay valid for the whole
 * run. The bus checks build on component_kind, and write_value_sets copies the rows into
 * KindRecords before writing them beside the job statuses and attribute data types.
 */
#include "foundation/records/component_kinds.h"

#include <optional>
#include <string>
#include <vector>

#include "foundation/json/record.h"
#include "foundation/json/writer.h"
#include "foundation/records/component_records.h"
#include "foundation/records/job_records.h"

namespace vt {

namespace {

using enum KindBuses;

// What PyPSA's components.csv holds for each, and what this application adds.
constexpr ComponentKind kKinds[] = {
    {"BUS", "bus", "buses", "Bus", "Buses", None, "AC", true},
    {"GENERATOR", "generator", "generators", "Generator", "Generators", One, "electricity", true},
    {"LOAD", "load", "loads", "Load", "Loads", One, "electricity", true},
    {"LINE", "line", "lines", "Line", "Lines", Two, "AC", true},
    {"LINK", "link", "links", "Link", "Links", Two, "AC", true},
    {"STORAGE_UNIT", "storage_unit", "storage_units", "Storage unit", "Storage Units", One, "electricity", true},
    {"STORE", "store", "stores", "Store", "Stores", One, "electricity", true},
    {"UNMET_LOAD", "unmet_load", "", "Unmet load", "Unmet Loads", One, "AC", false},
    {"CONSTRAINT", "constraint", "", "Constraint", "Constraints", None, "AC", false},
};

// There is no default case, so a compiler can warn when KindBuses gains a value that has no name
// here.
std::string_view buses_name(KindBuses buses) {
  switch (buses) {
    case None: return "none";
    case One: return "one";
    case Two: return "two";
  }
  return "none";
}

}  // namespace

std::span<const ComponentKind> component_kinds() { return kKinds; }

// The match is exact and minds case: "STORAGE_UNIT" is found, "storage_unit" gives null.
const ComponentKind* component_kind(std::string_view type) {
  for (const ComponentKind& kind : kKinds)
    if (kind.type == type) return &kind;
  return nullptr;
}

const ComponentKind* component_kind_of_list(std::string_view list_name) {
  // Two rows have an empty list name. Without this test an empty argument would find the first of
  // them, UNMET_LOAD.
  if (list_name.empty()) return nullptr;
  for (const ComponentKind& kind : kKinds)
    if (kind.list_name == list_name) return &kind;
  return nullptr;
}

// False does not mean two buses: BUS, CONSTRAINT and unknown types fail both this check and
// connects_two_buses.
bool connects_one_bus(std::string_view type) {
  const ComponentKind* kind = component_kind(type);
  return kind && kind->buses == One;
}

bool connects_two_buses(std::string_view type) {
  const ComponentKind* kind = component_kind(type);
  return kind && kind->buses == Two;
}

namespace {

// A kind as the description writes it.
struct KindRecord {
  // write_value_sets fills these fields by position. Most are strings, so a changed order can
  // still compile and put values under the wrong keys.
  std::string type, key;
  std::optional<std::string> list_name;
  std::string singular, plural, buses, default_carrier;
  bool physical = false;
};
VT_RECORD(KindRecord, type, key, list_name, singular, plural, buses, default_carrier, physical)

}  // namespace

void write_value_sets(json::JsonWriter& w) {
  // An empty list name in the table becomes an absent one in the record.
  std::vector<KindRecord> kinds;
  for (const ComponentKind& kind : kKinds)
    kinds.push_back({std::string(kind.type), std::string(kind.key),
                     kind.list_name.empty() ? std::nullopt : std::optional<std::string>(kind.list_name),
                     std::string(kind.singular), std::string(kind.plural), std::string(buses_name(kind.buses)),
                     std::string(kind.default_carrier), kind.physical});
  w.begin_object();
  w.key("ComponentKind");
  json::write(w, kinds);
  w.key("JobStatus");
  // The statuses are listed by hand, so a new JobStatus must be added here as well.
  w.begin_array();
  for (JobStatus status :
       {JobStatus::Pending, JobStatus::Running, JobStatus::Completed, JobStatus::Failed, JobStatus::Cancelled})
    w.string(status_name(status));
  w.end_array();
  w.key("AttributeDataType");
  w.begin_array();
  for (std::string_view type : kAttributeDataTypes) w.string(type);
  w.end_array();
  w.end_object();
}

}  // namespace vt
