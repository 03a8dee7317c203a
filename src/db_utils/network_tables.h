// A network as PyPSA's files hold it: one table per component list
// ("buses", "generators", ...) with a row per component and a column per
// static attribute, one table per timeseries attribute (a column per
// component, a row per snapshot), and the snapshots. The file formats read
// into this shape and write from it; the import writes it into a network
// database (network_import.h), the exports fill it from a read network.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "db_utils/time_text.h"

namespace vt::db {

// One cell of a static table as a file gives it: nothing (an empty cell, a
// missing value), a number, a text or a flag.
using TableCell = std::variant<std::monostate, double, std::string, bool>;

struct StaticColumn {
  std::string attribute;
  std::vector<TableCell> cells;  // one per row of the table
};

// One timeseries attribute of a component list.
struct SeriesTable {
  std::string attribute;
  std::vector<std::string> components;
  std::vector<std::vector<double>> values;  // per component, one value per snapshot
};

struct ComponentTable {
  std::string list_name;  // "buses", "generators", "carriers", "transformers", ...
  std::vector<std::string> names;
  std::vector<StaticColumn> columns;
  std::vector<SeriesTable> series;
  // The component type the rows are written as when the list has none of its
  // own (transformers converted into lines); none for the lists themselves.
  std::optional<std::string> written_as;

  const StaticColumn* column(std::string_view attribute) const;
  StaticColumn& add_column(std::string attribute);  // filled with empty cells
};

struct NetworkTables {
  std::string name;
  std::vector<DbTime> snapshots;
  // The snapshot weightings as the file gives them ("objective", "stores",
  // "generators", or the single "weightings"), one value per snapshot.
  std::vector<std::pair<std::string, std::vector<double>>> weightings;
  std::vector<ComponentTable> tables;
  // What reading or converting the file did not keep as it was, for the
  // import's message.
  std::vector<std::string> notes;

  const ComponentTable* table(std::string_view list_name) const;
  ComponentTable* table(std::string_view list_name);
  ComponentTable& add_table(std::string list_name);
};

// The component types the database holds that PyPSA lists, with the list
// names of the files, in the order files are written (component_kinds.h):
// BUS "buses", GENERATOR "generators", ..., STORE "stores".
struct ComponentList {
  std::string_view component_type;
  std::string_view list_name;
};
const std::vector<ComponentList>& component_lists();
std::optional<std::string_view> component_type_of_list(std::string_view list_name);
std::optional<std::string_view> list_name_of_type(std::string_view component_type);

// The columns that connect a component rather than describe it: bus, bus0,
// bus1 and carrier.
bool is_connection_column(std::string_view attribute);

}  // namespace vt::db
