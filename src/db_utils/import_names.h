// The naming rules of an import: names unique within a list of the file,
// and a component whose name another component already has placed under a
// name of its own ("<name> (<kind>)", numbered where that is taken too).
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "db_utils/network_tables.h"
#include "foundation/result.h"

namespace vt::db {

// PyPSA refuses a list that names a component twice; so does the import,
// rather than let the second row overwrite the first. A series that gives one
// component two columns is refused alike: which of them holds its values is
// anyone's guess. Only the lists the import writes as components are checked.
Result<void> check_unique_names(const NetworkTables& tables);
Result<void> check_unique_series_columns(const NetworkTables& tables);

// "storage unit" for "storage_units"; a list that is no component kind as it
// is ("transformers" as "transformer").
std::string kind_of_list(std::string_view list);

// The names of the network's components and of those the import makes. The
// names are held as views: of the file's names (which outlive the import),
// of the names given in their place and of the network's (held here).
class ImportNames {
 public:
  // A component the network already has.
  void add_existing(std::string_view type, std::string name, std::int64_t id);

  // Where a component of the file goes: its name, or the name given in its
  // place, and the network's component of that type and name when there is
  // one to update. A name is the component's own when the network's
  // component of that name is of the same type and not made by this import
  // from another list; the same file imported again so finds the components
  // it renamed before.
  struct Placed {
    std::string_view name;
    std::optional<std::int64_t> existing;
  };
  Result<Placed> place(const std::string& list, std::string_view type, const std::string& name);

  // A component this import made from the list, under the name `place` gave.
  void add_made(std::string_view list, std::string_view type, std::string_view name, std::int64_t id);
  // A bus this import made an unmet-load companion for: the companion's name
  // is taken too.
  void add_companion_bus(std::string_view bus);

  // Whether a component of the network, or a companion made by this import,
  // has the name.
  bool taken(std::string_view name) const;
  // The id of the network's component of the type and name.
  std::optional<std::int64_t> id_of(std::string_view type, std::string_view name) const;
  // The name a component of a list of the file got in the network.
  const std::string& placed_name(const std::string& list, const std::string& name) const;
  // "Renamed 2 components whose names other components have: ..." or none.
  std::optional<std::string> renames_note() const;

 private:
  std::string_view type_name(std::string_view type) { return *types_.emplace(type).first; }

  std::deque<std::string> held_names_;
  std::set<std::string, std::less<>> types_;
  std::map<std::pair<std::string_view, std::string_view>, std::int64_t> component_ids_;
  std::unordered_set<std::string_view> names_taken_;
  std::unordered_set<std::string_view> companion_buses_;
  // Components made by this import: the list of the file each came from.
  std::unordered_map<std::string_view, std::string_view> made_from_list_;
  // Per list of the file, the names given to components whose own were taken.
  std::map<std::string, std::map<std::string_view, std::string>, std::less<>> renamed_;
  std::vector<std::string> renames_;
};

}  // namespace vt::db
