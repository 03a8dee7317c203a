// Looking things up in a network's tables, and the component lists.
#include "db_utils/network_tables.h"

#include "foundation/records/component_kinds.h"

namespace vt::db {

// A linear search that returns the first match. The pointer goes stale when add_column makes the
// vector grow.
const StaticColumn* ComponentTable::column(std::string_view attribute) const {
  for (const StaticColumn& c : columns)
    if (c.attribute == attribute) return &c;
  return nullptr;
}

// The new column gets a cell per name present now, so names must be filled first; a name added
// later does not lengthen it. The reference is good only until the next add_column.
StaticColumn& ComponentTable::add_column(std::string attribute) {
  StaticColumn& c = columns.emplace_back();
  c.attribute = std::move(attribute);
  c.cells.resize(names.size());
  return c;
}

const ComponentTable* NetworkTables::table(std::string_view list_name) const {
  for (const ComponentTable& t : tables)
    if (t.list_name == list_name) return &t;
  return nullptr;
}

ComponentTable* NetworkTables::table(std::string_view list_name) {
  for (ComponentTable& t : tables)
    if (t.list_name == list_name) return &t;
  return nullptr;
}

// Does not check for a table of the same name; table() would go on finding the earlier one.
ComponentTable& NetworkTables::add_table(std::string list_name) {
  ComponentTable& t = tables.emplace_back();
  t.list_name = std::move(list_name);
  return t;
}

// Built on the first call and shared afterwards. Kinds with an empty list name are left out, so
// neither lookup below can return one.
const std::vector<ComponentList>& component_lists() {
  static const std::vector<ComponentList> lists = [] {
    std::vector<ComponentList> out;
    for (const ComponentKind& kind : component_kinds())
      if (!kind.list_name.empty()) out.push_back({kind.type, kind.list_name});
    return out;
  }();
  return lists;
}

std::optional<std::string_view> component_type_of_list(std::string_view list_name) {
  for (const ComponentList& l : component_lists())
    if (l.list_name == list_name) return l.component_type;
  return std::nullopt;
}

std::optional<std::string_view> list_name_of_type(std::string_view component_type) {
  for (const ComponentList& l : component_lists())
    if (l.component_type == component_type) return l.list_name;
  return std::nullopt;
}

bool is_connection_column(std::string_view attribute) {
  return attribute == "bus" || attribute == "bus0" || attribute == "bus1" || attribute == "carrier";
}

}  // namespace vt::db
