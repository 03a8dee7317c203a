// The naming rules of an import.
#include "db_utils/import_names.h"

#include <fmt/format.h>

#include <cctype>

#include "db_utils/listed_names.h"
#include "db_utils/unmet_load.h"
#include "foundation/records/component_kinds.h"

namespace vt::db {

namespace {

// The rows (or columns) of the first name given twice.
std::optional<std::pair<std::size_t, std::size_t>> first_twice(const std::vector<std::string>& names) {
  // emplace keeps the first index of a name, so a, b, a gives {0, 2}, which the messages show as 1
  // and 3. The views point into names, which outlives the map.
  std::unordered_map<std::string_view, std::size_t> seen;
  for (std::size_t i = 0; i < names.size(); ++i)
    if (auto [it, added] = seen.emplace(names[i], i); !added) return std::pair{it->second, i};
  return std::nullopt;
}

bool written_as_components(const ComponentTable& table) {
  return table.list_name == "carriers" || table.written_as || component_type_of_list(table.list_name);
}

}  // namespace

Result<void> check_unique_names(const NetworkTables& tables) {
  for (const ComponentTable& table : tables.tables) {
    if (!written_as_components(table)) continue;
    if (const auto twice = first_twice(table.names))
      return fail(fmt::format("{}: the name '{}' is given twice (rows {} and {}); names must be unique within a list",
                              table.list_name, table.names[twice->second], twice->first + 1, twice->second + 1));
  }
  return {};
}

Result<void> check_unique_series_columns(const NetworkTables& tables) {
  for (const ComponentTable& table : tables.tables) {
    if (!written_as_components(table)) continue;
    // Each series is checked on its own, since a component may have a column in the series of
    // several attributes.
    for (const SeriesTable& series : table.series)
      if (const auto twice = first_twice(series.components))
        return fail(fmt::format("{}: attribute '{}': the name '{}' is given twice (columns {} and {} of the "
                                "series); names must be unique within a list",
                                table.list_name, series.attribute, series.components[twice->second],
                                twice->first + 1, twice->second + 1));
  }
  return {};
}

std::string kind_of_list(std::string_view list) {
  if (const ComponentKind* kind = component_kind_of_list(list)) {
    std::string text(kind->singular);
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
  }
  return list == "transformers" ? "transformer" : std::string(list);
}

void ImportNames::add_existing(std::string_view type, std::string name, std::int64_t id) {
  // held views the string stored in held_names_, not the parameter, so that string must stay in
  // place for as long as the containers below use the view.
  const std::string_view held = held_names_.emplace_back(std::move(name));
  component_ids_[{type_name(type), held}] = id;
  names_taken_.insert(held);
}

Result<ImportNames::Placed> ImportNames::place(const std::string& list, std::string_view type,
                                               const std::string& name) {
  // The outer optional is empty when the candidate cannot be used. Otherwise the inner one holds
  // the id of an existing component of the same type to take over, or nothing when the name is
  // free and a component has still to be made.
  auto own = [&](const std::string& candidate) -> std::optional<std::optional<std::int64_t>> {
    auto made = made_from_list_.find(candidate);
    if (made != made_from_list_.end() && made->second != list) return std::nullopt;
    // An existing component is taken over only if it was not made from a list through add_made;
    // otherwise two entries would end up as one component.
    if (auto it = component_ids_.find({type, candidate}); it != component_ids_.end())
      return made == made_from_list_.end() ? std::optional(std::optional(it->second)) : std::nullopt;
    if (taken(candidate)) return std::nullopt;
    return std::optional(std::optional<std::int64_t>());
  };
  if (auto found = own(name)) return Placed{name, *found};
  const std::string kind = kind_of_list(list);
  // With kind "generator", a taken "North" is tried as "North (generator)", then "North (generator
  // 2)", up to 999. The same test applies to each candidate, so a generator already stored as
  // "North (generator)" is found again instead of getting another suffix.
  for (int n = 1; n < 1000; ++n) {
    const std::string candidate = n == 1 ? fmt::format("{} ({})", name, kind) : fmt::format("{} ({} {})", name, kind, n);
    if (auto found = own(candidate)) {
      renames_.push_back(fmt::format("'{}' ({}) as '{}'", name, kind, candidate));
      // The result is built from the string kept in renamed_, because candidate ends with this
      // iteration. placed_name later reads the same entry.
      const std::string& placed = renamed_[list][name] = candidate;
      return Placed{placed, *found};
    }
  }
  return fail(fmt::format("{}: no free name for '{}'", list, name));
}

// place does not reserve the name it answers; this call does, so it has to follow each component
// made before the next name is placed.
void ImportNames::add_made(std::string_view list, std::string_view type, std::string_view name, std::int64_t id) {
  component_ids_[{type_name(type), name}] = id;
  names_taken_.insert(name);
  made_from_list_[name] = list;
}

void ImportNames::add_companion_bus(std::string_view bus) { companion_buses_.insert(bus); }

bool ImportNames::taken(std::string_view name) const {
  if (names_taken_.count(name) > 0) return true;
  // The prefixed name of a companion bus counts as taken even before a component with that name is
  // added, so companion buses must be registered before names are placed.
  return name.starts_with(kUnmetLoadPrefix) && companion_buses_.count(name.substr(kUnmetLoadPrefix.size())) > 0;
}

std::optional<std::int64_t> ImportNames::id_of(std::string_view type, std::string_view name) const {
  auto it = component_ids_.find({type, name});
  if (it == component_ids_.end()) return std::nullopt;
  return it->second;
}

// Names that place left unchanged have no entry and come back as given. The reference may then be
// to the argument itself, so the caller must keep that string alive.
const std::string& ImportNames::placed_name(const std::string& list, const std::string& name) const {
  auto l = renamed_.find(list);
  if (l == renamed_.end()) return name;
  auto it = l->second.find(name);
  return it == l->second.end() ? name : it->second;
}

std::optional<std::string> ImportNames::renames_note() const {
  if (renames_.empty()) return std::nullopt;
  return fmt::format("Renamed {} components whose names other components have: {}", renames_.size(),
                     listed_items(renames_));
}

}  // namespace vt::db
