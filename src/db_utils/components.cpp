// Component reads and writes, the default carrier of a new component, and
// the unmet-load companion of a bus.
#include "db_utils/components.h"

#include <algorithm>
#include <cctype>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "db_utils/atomic_write.h"
#include "db_utils/attributes.h"
#include "db_utils/column_reader.h"
#include "db_utils/unmet_load.h"
#include "db_utils/validation_rules.h"
#include "foundation/records/component_kinds.h"

namespace vt::db {

namespace {

// Reads and writes component rows for one network at a time, with the rules that SQL constraints
// alone do not cover. A write runs inside atomic_write: the row is changed first, then
// check_references reads it back, and an error returned from the lambda undoes the whole step.
// Buses carry extra work, because an UNMET_LOAD component is created, renamed and deleted along
// with them. Type names go through upper_case_type before they are compared in C++, and the lists
// share component_columns, so that one record mapper fits them.
constexpr std::string_view kNoCarriers = "No carriers found in network. Please ensure default carriers are created.";

// Expects a statement that is already bound and selects component_columns. The result is unwrapped
// and wrapped again so that a failed query leaves as a DbError.
Result<std::vector<Component>, DbError> query_components(sqlite::Statement& stmt) {
  return TRY(stmt.query_all(sqlite::record<Component>()));
}

// Existence test: step gives true when a row was found, and LIMIT 1 ends the search at the first.
// Names are compared within one network, so the same name in another network does not count.
Result<bool, DbError> name_taken(sqlite::Connection& db, std::int64_t network_id, std::string_view name) {
  auto stmt = TRY(db.prepare("SELECT 1 FROM components WHERE network_id = ?1 AND name = ?2 LIMIT 1"));
  TRY(stmt.bind_all(network_id, name));
  return TRY(stmt.step());
}

// A description can only be stored where the type has a rule for it.
Result<void, DbError> check_description_allowed(sqlite::Connection& db, std::string_view component_type) {
  // The rule itself is not needed, just the failure that a missing one gives. insert_component
  // asks this before its INSERT, so a refused description costs no write.
  TRY(load_validation_rule(db, component_type, "description"));
  return {};
}

}  // namespace

// Errors are swallowed here on purpose of the default: a failed prepare or bind, a missing network
// row and a NULL column all give true. The answer is false just when the column was read and holds
// false.
bool network_unmet_load_active(sqlite::Connection& db, std::int64_t network_id) {
  auto stmt = db.prepare("SELECT COALESCE(unmet_load_active, 1) AS unmet_load_active FROM networks WHERE id = ?1");
  if (!stmt || !stmt->bind_all(network_id)) return true;
  auto value = stmt->query_one(sqlite::column<bool>("unmet_load_active"));
  return value ? *value : true;
}

// Opens no transaction of its own, so the caller needs one around it if the row and its attributes
// are to land together; insert_component calls it inside atomic_write. The bus row must exist
// already, since the companion's bus_id points at it.
Result<void, DbError> insert_unmet_load_companion(sqlite::Connection& db, std::int64_t network_id, std::int64_t bus_id,
                                                  std::string_view bus_name, std::int64_t carrier_id) {
  const bool active = network_unmet_load_active(db, network_id);
  auto existing = TRY(db.prepare(
      "SELECT id FROM components WHERE network_id = ?1 AND bus_id = ?2 AND component_type = 'UNMET_LOAD' LIMIT 1"));
  TRY(existing.bind_all(network_id, bus_id));
  // A companion that exists is left as it is, name and attributes included, so a second call for
  // the same bus changes nothing.
  if (TRY(existing.step())) return {};
  TRY(db.execute("INSERT INTO components (network_id, component_type, name, carrier_id, bus_id, created_at, updated_at) "
                 "VALUES (?1, 'UNMET_LOAD', ?2, ?3, ?4, datetime('now'), datetime('now'))",
                 network_id, unmet_load_name(bus_name), carrier_id, bus_id));
  // Must be read before the loop below: storing attributes inserts rows too, and SQLite's last
  // rowid would then no longer be the companion's.
  const std::int64_t companion = db.last_insert_rowid();
  for (const auto& [attribute, value] : unmet_load_values(active))
    TRY(set_static_attribute(db, companion, attribute, value, std::nullopt));
  return {};
}

namespace {

// What a component points at, as far as a write sets it.
struct References {
  // An empty field means that the write did not touch that column, and check_references skips it.
  // It does not mean that the column is NULL.
  std::optional<std::int64_t> carrier_id, bus_id, bus0_id, bus1_id;
};

// Checks what a write has just set on component `id` (inside the write's
// transaction, so that a refusal leaves nothing behind): its carrier must be
// one of its network's, and each bus reference must name another component
// that is a bus of the same network. A reference to no row at all is the
// foreign key's to refuse.
Result<void, DbError> check_references(sqlite::Connection& db, std::int64_t id, const References& set) {
  // The network is read from the row itself instead of being passed in, which lets an insert and
  // an update share this check. The row must therefore exist by now; the update tests its change
  // count first.
  auto own = TRY(db.prepare("SELECT network_id FROM components WHERE id = ?1"));
  TRY(own.bind_all(id));
  const std::int64_t network_id = TRY(own.query_one(sqlite::column<std::int64_t>("network_id")));

  if (set.carrier_id) {
    auto carrier = TRY(db.prepare("SELECT network_id FROM carriers WHERE id = ?1"));
    TRY(carrier.bind_all(*set.carrier_id));
    // An optional read, so that an id without a carrier row passes through here and is not
    // mistaken for one of another network.
    auto carrier_network = TRY(carrier.query_optional(sqlite::column<std::int64_t>("network_id")));
    if (carrier_network && *carrier_network != network_id)
      return fail(DbError::validation(
          fmt::format("Carrier {} does not belong to network {}", *set.carrier_id, network_id)));
  }

  // Prepared once and used again for up to three references.
  auto target = TRY(db.prepare("SELECT network_id, component_type FROM components WHERE id = ?1"));
  // The pairs hold references to the optionals in `set`, not copies. The field name is kept beside
  // each one for the error text.
  const std::pair<const char*, const std::optional<std::int64_t>&> buses[] = {
      {"bus_id", set.bus_id}, {"bus0_id", set.bus0_id}, {"bus1_id", set.bus1_id}};
  for (const auto& [field, bus] : buses) {
    if (!bus) continue;
    // The tests below would not catch this: if bus 7 gets bus0_id 7, the target is a bus and is in
    // the same network. This is why the check needs the id, which an insert has only after its row
    // is written.
    if (*bus == id)
      return fail(DbError::validation(fmt::format("Component {} cannot be its own {}", id, field)));
    // SQLite refuses new bindings on a statement that has been stepped and not reset, so the reset
    // has to come before the bind on each round.
    target.reset();
    TRY(target.bind_all(*bus));
    auto found = TRY(target.query_optional(
        sqlite::columns<std::int64_t, std::string>("network_id", "component_type").then([](std::int64_t network, std::string type) {
          return std::pair{network, std::move(type)};
        })));
    if (!found) continue;
    const auto& [bus_network, bus_type] = *found;
    if (upper_case_type(bus_type) != "BUS")
      return fail(DbError::validation(fmt::format("Component {} is not a bus", *bus)));
    if (bus_network != network_id)
      return fail(DbError::validation(fmt::format("Bus {} does not belong to network {}", *bus, network_id)));
  }
  return {};
}

}  // namespace

// Works byte by byte, for example "storage_unit" becomes "STORAGE_UNIT". The lambda takes unsigned
// char because toupper is undefined for negative values, which a plain char can hold for bytes
// above 127.
std::string upper_case_type(std::string_view component_type) {
  std::string out(component_type);
  std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::toupper(c); });
  return out;
}

// The table name is spliced into the SQL text, so it must be a name fixed in the code, as the "c"
// used by the callers here. The list has to hold each column that sqlite::record<Component> reads.
std::string component_columns(std::string_view table) {
  return fmt::format(
      "{0}.id, {0}.network_id, {0}.component_type, {0}.name, {0}.longitude, {0}.latitude, {0}.carrier_id, "
      "{0}.bus_id, {0}.bus0_id, {0}.bus1_id",
      table);
}

Result<Component, DbError> load_component(sqlite::Connection& db, std::int64_t component_id) {
  auto stmt = TRY(db.prepare(fmt::format("SELECT {} FROM components c WHERE c.id = ?1", component_columns("c"))));
  TRY(stmt.bind_all(component_id));
  // The optional read keeps two outcomes apart: a failed query returns its own error, while a
  // query that ran and found no row becomes ComponentNotFound.
  auto component = TRY(stmt.query_optional(sqlite::record<Component>()));
  if (!component) return fail(DbError::component_not_found(component_id));
  return std::move(*component);
}

Result<std::vector<Component>, DbError> load_network_components(sqlite::Connection& db, std::int64_t network_id,
                                                                std::optional<std::string_view> component_type) {
  if (component_type) {
    auto stmt = TRY(db.prepare(fmt::format(
        "SELECT {} FROM components c WHERE c.network_id = ?1 AND c.component_type = ?2 ORDER BY c.name",
        component_columns("c"))));
    // The argument is upper-cased but the stored column is compared as it stands, which relies on
    // the table holding upper-case types.
    TRY(stmt.bind_all(network_id, upper_case_type(*component_type)));
    return query_components(stmt);
  }
  auto stmt = TRY(db.prepare(fmt::format(
      "SELECT {} FROM components c WHERE c.network_id = ?1 ORDER BY c.component_type, c.name", component_columns("c"))));
  TRY(stmt.bind_all(network_id));
  return query_components(stmt);
}

// The id is bound three times, once per column. A component that names the bus in two columns
// still comes back once, since the OR is tested per row. A bus's unmet-load companion is in the
// list too, through its bus_id.
Result<std::vector<Component>, DbError> load_components_on_bus(sqlite::Connection& db, std::int64_t bus_id) {
  auto stmt = TRY(db.prepare(fmt::format("SELECT {} FROM components c WHERE c.bus_id = ?1 OR c.bus0_id = ?2 OR "
                                         "c.bus1_id = ?3 ORDER BY c.component_type, c.name",
                                         component_columns("c"))));
  TRY(stmt.bind_all(bus_id, bus_id, bus_id));
  return query_components(stmt);
}

// Tries three lookups in turn and returns the first id found. With carriers 4 "wind" and 5 "AC", a
// type that prefers "electricity" gets 5; with 4 "wind" and 6 "gas" it gets 4, the lowest id.
Result<std::int64_t, DbError> default_carrier_for_type(sqlite::Connection& db, std::int64_t network_id,
                                                       std::string_view component_type) {
  auto count = db.prepare("SELECT COUNT(*) AS count FROM carriers WHERE network_id = ?1");
  // Starts at zero, so a count that cannot be bound or read ends in the same Validation error as a
  // network without carriers.
  std::int64_t carriers = 0;
  if (count && count->bind_all(network_id)) {
    auto n = count->query_one(sqlite::column<std::int64_t>("count"));
    if (n) carriers = *n;
  }
  if (carriers == 0) return fail(DbError::validation(std::string(kNoCarriers)));

  const ComponentKind* kind = component_kind(upper_case_type(component_type));
  // A type that component_kind does not know gives a null pointer and is treated as preferring
  // "AC".
  const std::string_view preferred = kind ? kind->default_carrier : "AC";

  // Turns both a missing row and a failed read into nullopt, so that the search moves on to the
  // next lookup. A failed prepare is different: TRY returns it at once.
  auto first_id = [](sqlite::Statement& stmt) -> std::optional<std::int64_t> {
    auto id = stmt.query_one(sqlite::column<std::int64_t>("id"));
    return id ? std::optional<std::int64_t>(*id) : std::nullopt;
  };
  auto by_name = TRY(db.prepare("SELECT id FROM carriers WHERE network_id = ?1 AND name = ?2 LIMIT 1"));
  if (by_name.bind_all(network_id, preferred)) {
    if (auto id = first_id(by_name)) return *id;
  }
  auto ac = TRY(db.prepare("SELECT id FROM carriers WHERE network_id = ?1 AND name = 'AC' LIMIT 1"));
  if (ac.bind_all(network_id)) {
    if (auto id = first_id(ac)) return *id;
  }
  auto lowest = TRY(db.prepare("SELECT id FROM carriers WHERE network_id = ?1 ORDER BY id LIMIT 1"));
  if (lowest.bind_all(network_id)) {
    if (auto id = first_id(lowest)) return *id;
  }
  // Reached when the count saw carriers but none of the three lookups gave an id.
  return fail(DbError::validation(std::string(kNoCarriers)));
}

// The order of steps matters: carriers and the description rule are settled first, then the row is
// inserted, then references and the companion's name are checked, and at the end the description
// and the companion are stored. An error at any of these points returns from the lambda, not from
// a half-finished write.
Result<std::int64_t, DbError> insert_component(sqlite::Connection& db, const NewComponent& component) {
  return atomic_write(db, [&]() -> Result<std::int64_t, DbError> {
    const std::string type = upper_case_type(component.component_type);
    const bool is_bus = type == "BUS";
    // An empty description counts as none: no rule is asked for and no attribute is stored.
    const bool has_description = component.description && !component.description->empty();

    // What can be checked before writing is; the rest is checked in the
    // transaction, which a refusal rolls back whole.
    std::optional<std::int64_t> carrier;
    // A constraint is stored with a NULL carrier, even when the caller passed one. For other types
    // a given carrier wins, and the default is looked up when there is none.
    if (type != "CONSTRAINT") {
      carrier = component.carrier_id ? *component.carrier_id
                                     : TRY(default_carrier_for_type(db, component.network_id, component.component_type));
    }
    if (has_description) TRY(check_description_allowed(db, component.component_type));
    // The companion gets the carrier that a new generator would get, not the bus's own. The zero
    // is a placeholder for components that are not buses and is not read for them.
    std::int64_t companion_carrier = 0;
    if (is_bus) companion_carrier = TRY(default_carrier_for_type(db, component.network_id, "GENERATOR"));

    // The component's own row first: a name it shares with another component
    // is refused here, before the companion's name is looked at.
    TRY(db.execute("INSERT INTO components (network_id, component_type, name, longitude, latitude, carrier_id, bus_id, "
                   "bus0_id, bus1_id, created_at, updated_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, "
                   "datetime('now'), datetime('now'))",
                   component.network_id, component.component_type, component.name, component.longitude,
                   component.latitude, carrier, component.bus_id, component.bus0_id, component.bus1_id));
    // Kept now because the inserts further down move SQLite's last rowid. This is also what makes
    // the function return the bus's id and not its companion's.
    const std::int64_t id = db.last_insert_rowid();
    // Passes the carrier that was really stored, so a default is checked like a given one. It has
    // to follow the INSERT, since the check reads the new row and compares references with its id.
    TRY(check_references(db, id, References{carrier, component.bus_id, component.bus0_id, component.bus1_id}));
    if (is_bus) {
      const std::string companion = unmet_load_name(component.name);
      // A bus named "North" needs "unmet_load_North" to be free. Testing it here gives an error
      // that names the derived name, which the user never typed.
      if (TRY(name_taken(db, component.network_id, companion)))
        return fail(DbError::validation(
            fmt::format("Component name '{}' already exists in network {}", companion, component.network_id)));
    }
    if (has_description)
      TRY(set_static_attribute(db, id, "description", StaticValue::String(*component.description), std::nullopt));
    if (is_bus) TRY(insert_unmet_load_companion(db, component.network_id, id, component.name, companion_carrier));
    return id;
  });
}

// Builds one UPDATE from the fields that are present; an absent field keeps its stored value. A
// name and a carrier, for example, give "name = ?, carrier_id = ?, updated_at = datetime('now')",
// with the component id as third parameter.
Result<void, DbError> update_component_fields(sqlite::Connection& db, std::int64_t component_id,
                                              const ComponentChanges& changes) {
  // Column names are fixed here; only values come from outside.
  std::vector<std::string> assignments;
  if (changes.name) assignments.push_back("name = ?");
  if (changes.longitude) assignments.push_back("longitude = ?");
  if (changes.latitude) assignments.push_back("latitude = ?");
  if (changes.carrier_id) assignments.push_back("carrier_id = ?");
  if (changes.bus_id) assignments.push_back("bus_id = ?");
  if (changes.bus0_id) assignments.push_back("bus0_id = ?");
  if (changes.bus1_id) assignments.push_back("bus1_id = ?");

  return atomic_write(db, [&]() -> Result<void, DbError> {
    // A renamed bus's unmet-load companion follows it, while it still has the
    // name derived from the bus's (one renamed by hand keeps its own).
    std::optional<std::string> renamed_bus;
    // The old name has to be read before the UPDATE overwrites it. The query matches buses only,
    // so renamed_bus stays empty for other types and when the name is not changed.
    if (changes.name) {
      auto before = TRY(db.prepare("SELECT name FROM components WHERE id = ?1 AND component_type = 'BUS'"));
      TRY(before.bind_all(component_id));
      if (TRY(before.step())) renamed_bus = TRY(before.row().get<std::string>(0));
    }
    if (!assignments.empty()) {
      // Added within the column branch, so a change of the description alone leaves the
      // component's updated_at as it was. It has no placeholder and so takes no position in the
      // binding below.
      assignments.push_back("updated_at = datetime('now')");
      auto stmt = TRY(db.prepare(
          fmt::format("UPDATE components SET {} WHERE id = ?", fmt::join(assignments.begin(), assignments.end(), ", "))));
      // The placeholders are unnumbered, so these binds must test the same fields in the same
      // order as the list of assignments above. A new field needs a line in both places, at the
      // same point; the id comes last.
      int position = 0;
      if (changes.name) TRY(stmt.bind(++position, *changes.name));
      if (changes.longitude) TRY(stmt.bind(++position, *changes.longitude));
      if (changes.latitude) TRY(stmt.bind(++position, *changes.latitude));
      if (changes.carrier_id) TRY(stmt.bind(++position, *changes.carrier_id));
      if (changes.bus_id) TRY(stmt.bind(++position, *changes.bus_id));
      if (changes.bus0_id) TRY(stmt.bind(++position, *changes.bus0_id));
      if (changes.bus1_id) TRY(stmt.bind(++position, *changes.bus1_id));
      TRY(stmt.bind(++position, component_id));
      while (TRY(stmt.step())) {
      }
      // Read right after the UPDATE, before another write changes the count. SQLite counts matched
      // rows even when their values stay the same, so zero means that no row has this id.
      if (db.changes() == 0) return fail(DbError::component_not_found(component_id));
      TRY(check_references(db, component_id,
                           References{changes.carrier_id, changes.bus_id, changes.bus0_id, changes.bus1_id}));
      // renamed_bus is set only when changes.name is, which makes the dereference valid. Renaming
      // "A" to "B" turns "unmet_load_A" into "unmet_load_B"; a companion called otherwise does not
      // match the WHERE, and matching no row is no error.
      if (renamed_bus && *renamed_bus != *changes.name)
        TRY(db.execute("UPDATE components SET name = ?1, updated_at = datetime('now') "
                       "WHERE bus_id = ?2 AND component_type = 'UNMET_LOAD' AND name = ?3",
                       unmet_load_name(*changes.name), component_id, unmet_load_name(*renamed_bus)));
    }
    // Three cases: an absent description leaves the stored one, an empty one deletes it, and any
    // other text replaces it.
    if (!changes.description) return {};
    if (changes.description->empty()) {
      // No stored description is no failure; neither is a component without a rule for one.
      (void)delete_attribute_value(db, component_id, "description", std::nullopt);
      return {};
    }
    return set_static_attribute(db, component_id, "description", StaticValue::String(*changes.description),
                                std::nullopt);
  });
}

Result<void, DbError> delete_component_with_unmet_load(sqlite::Connection& db, std::int64_t component_id) {
  return atomic_write(db, [&]() -> Result<void, DbError> {
    // Read first, so that an unknown id fails here and does not pass as a DELETE that matched
    // nothing.
    const std::string type = TRY(load_component_type(db, component_id));
    auto remove = TRY(db.prepare("DELETE FROM components WHERE id = ?1"));
    if (upper_case_type(type) == "BUS") {
      // Companions go before the bus because their bus_id refers to it, and the foreign key would
      // hold the bus back.
      auto companions = TRY(db.prepare("SELECT id FROM components WHERE bus_id = ?1 AND component_type = 'UNMET_LOAD'"));
      TRY(companions.bind_all(component_id));
      // The ids are collected before anything is deleted, so the scan is over by the time rows
      // leave the table it reads.
      std::vector<std::int64_t> ids;
      const auto read_id = TRY(sqlite::column<std::int64_t>("id").bind(companions));
      while (TRY(companions.step())) {
        if (auto id = read_id(companions.row())) ids.push_back(*id);
      }
      for (std::int64_t id : ids) TRY(remove.execute(id));
    }
    // Fails when something other than a companion still refers to the bus. The error leaves the
    // lambda, and the companions deleted above come back with the rollback.
    TRY(remove.execute(component_id));
    return {};
  });
}

// Unlike delete_component_with_unmet_load, this removes whatever refers to the bus. A line between
// buses 3 and 8 goes when bus 3 is deleted, while bus 8 stays.
Result<void, DbError> delete_bus_with_connected_components(sqlite::Connection& db, std::int64_t bus_id) {
  return atomic_write(db, [&]() -> Result<void, DbError> {
    // Not wrapped in TRY, because one kind of failure, the missing component, is turned into
    // success below; other errors are passed on.
    auto type = load_component_type(db, bus_id);
    // A bus already gone (deleted twice, or from another view) leaves
    // nothing to delete.
    if (!type && type.error().is<DbError::ComponentNotFound>()) return {};
    if (!type) return fail(std::move(type).error());
    if (upper_case_type(*type) != "BUS")
      return fail(DbError::validation(fmt::format("Component {} is not a bus", bus_id)));
    auto remove = TRY(db.prepare("DELETE FROM components WHERE id = ?1"));
    // The list is read in full before the first delete. It covers the unmet-load companion through
    // its bus_id, so that needs no step of its own, and the bus goes last, when these references
    // are gone.
    for (const Component& attached : TRY(load_components_on_bus(db, bus_id))) TRY(remove.execute(attached.id));
    TRY(remove.execute(bus_id));
    return {};
  });
}

// Types without components do not appear in the map, so a reader must take a missing key as zero.
// Errors are plain texts here, worded by the phase that failed.
Result<std::map<std::string, std::int64_t>> count_components_by_type(sqlite::Connection& db, std::int64_t network_id) {
  auto stmt =
      db.prepare("SELECT component_type, COUNT(*) AS count FROM components WHERE network_id = ?1 GROUP BY component_type");
  if (!stmt) return fail(fmt::format("Failed to prepare component counts query: {}", stmt.error().message));
  if (auto bound = stmt->bind_all(network_id); !bound)
    return fail(fmt::format("Failed to execute component counts query: {}", bound.error().message));
  auto read = sqlite::columns<std::string, std::int64_t>("component_type", "count").bind(*stmt);
  if (!read) return fail(fmt::format("Failed to collect component counts: {}", read.error().message));
  std::map<std::string, std::int64_t> counts;
  // SQLite runs the query while it is stepped. A failure of the first step is therefore reported
  // as a failed execution, and one of a later step as a failed collection.
  for (bool first = true;; first = false) {
    auto more = stmt->step();
    if (!more) {
      const std::string_view step = first ? "Failed to execute component counts query: " : "Failed to collect component counts: ";
      return fail(std::string(step) + more.error().message);
    }
    if (!*more) break;
    auto row = (*read)(stmt->row());
    if (!row) return fail(fmt::format("Failed to collect component counts: {}", row.error().message));
    auto& [type, count] = *row;
    counts[type] = count;
  }
  return counts;
}

}  // namespace vt::db
