// The kinds of component a network holds, written once: what the database
// stores, what PyPSA calls its list, what a modeller reads, how the kind
// connects to buses and which carrier a new one gets. Everything that only
// names, lists, labels or connects the kinds reads this table; code that
// models a kind (the solve's equations, the dispatch sums) names it itself.
//
// `voltaryne invoke --describe` publishes the table (write_value_sets), and
// the page's kind unions and labels are generated from it. Adding a kind is
// a row here and the code that models it.
#pragma once

#include <optional>
#include <span>
#include <string_view>

namespace vt::json {
class JsonWriter;
}

namespace vt {

// The buses a component of the kind is connected to: none (a bus itself, a
// constraint), one (`bus`) or two (`bus0` and `bus1`).
enum class KindBuses { None, One, Two };

struct ComponentKind {
  std::string_view type;       // as stored: "STORAGE_UNIT"
  std::string_view key;        // in lower case, as the page's lists key it: "storage_unit"
  std::string_view list_name;  // PyPSA's list: "storage_units"; empty for a kind PyPSA does not list
  std::string_view singular;   // "Storage unit"
  std::string_view plural;     // "Storage Units", as a heading or a menu shows it
  KindBuses buses;
  // The carrier a new component of the kind gets when none is named: this
  // one by name when the network has it, else "AC", else the lowest id.
  std::string_view default_carrier;
  // A component of the network's own; false for the unmet-load companions
  // and the constraints.
  bool physical;
};

// Every kind, in the order the database and the files list them.
std::span<const ComponentKind> component_kinds();

// The kind of a stored type ("STORAGE_UNIT"), or null.
const ComponentKind* component_kind(std::string_view type);
// The kind PyPSA lists as `list_name` ("storage_units"), or null.
const ComponentKind* component_kind_of_list(std::string_view list_name);

// Whether the stored type connects to one bus, or to two.
bool connects_one_bus(std::string_view type);
bool connects_two_buses(std::string_view type);

// Writes the value sets the page's generated types draw on:
// {"ComponentKind": [{"type", "key", "list_name", "singular", "plural",
//  "buses", "default_carrier", "physical"}, ...], "JobStatus": [...],
//  "AttributeDataType": [...]}.
void write_value_sets(json::JsonWriter& w);

}  // namespace vt
