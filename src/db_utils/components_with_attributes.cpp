// Components with their attribute values, read in bulk.
#include "db_utils/components_with_attributes.h"

#include <fmt/format.h>

#include <map>
#include <unordered_map>
#include <unordered_set>

#include "db_utils/attributes.h"
#include "db_utils/column_reader.h"
#include "db_utils/components.h"
#include "db_utils/timeseries_store.h"
#include "foundation/json/writer.h"

namespace vt::db {

namespace {

// The conditions that pick a network's components, shared by the component
// statement and the attribute statement (which joins components as c).
// Parameters: ?1 network, ?2 type, ?3 ids (a JSON array), ?4 names (a JSON
// array); only those that appear are bound.
struct ComponentFilter {
  std::int64_t network_id = 0;
  std::optional<std::string> component_type;  // already upper-cased
  // Lists travel as one JSON text that json_each unpacks in SQL, so the statement has the same
  // shape for any number of entries.
  std::optional<std::string> ids_json;
  std::optional<std::string> names_json;

  // A condition is added for each field that is set, and its placeholder number stays the same
  // whatever else is present. With ids but no type the text uses ?1 and ?3. bind must test the
  // same fields, or a placeholder would be left unbound.
  std::string component_conditions() const {
    std::string sql = "c.network_id = ?1";
    if (component_type) sql += " AND c.component_type = ?2";
    if (ids_json) sql += " AND c.id IN (SELECT value FROM json_each(?3))";
    return sql;
  }
  // Kept apart from the component conditions because it restricts attribute rows: a component
  // without any of the named attributes must still be listed. The text starts with " AND " so that
  // it can be appended directly, and is empty when no names are set.
  std::string name_condition(std::string_view table) const {
    return names_json ? fmt::format(" AND {}.attribute_name IN (SELECT value FROM json_each(?4))", table) : "";
  }
  // Pass with_names as true just for a statement that contains name_condition. The component
  // statement has no ?4, and SQLite rejects a bind to a parameter number beyond the highest one in
  // the text.
  Result<void, sqlite::Error> bind(sqlite::Statement& stmt, bool with_names) const {
    TRY(stmt.bind(1, network_id));
    if (component_type) TRY(stmt.bind(2, *component_type));
    if (ids_json) TRY(stmt.bind(3, *ids_json));
    if (with_names && names_json) TRY(stmt.bind(4, *names_json));
    return {};
  }
};

// The order set here, type and then name, is the order of the results that callers build, since
// attribute rows are later sorted into these positions.
Result<std::vector<Component>, DbError> load_filtered_components(sqlite::Connection& db, const ComponentFilter& filter) {
  auto stmt = TRY(db.prepare(fmt::format("SELECT {} FROM components c WHERE {} ORDER BY c.component_type, c.name",
                                         component_columns("c"), filter.component_conditions())));
  TRY(filter.bind(stmt, false));
  return TRY(stmt.query_all(sqlite::record<Component>()));
}

// Maps a component id to its position in the list, so that attribute rows can arrive in any order
// and still find their component without a search.
std::unordered_map<std::int64_t, std::size_t> index_by_id(const std::vector<Component>& components) {
  std::unordered_map<std::int64_t, std::size_t> index;
  index.reserve(components.size());
  for (std::size_t i = 0; i < components.size(); ++i) index.emplace(components[i].id, i);
  return index;
}

// Whether each (component type, attribute) may read the master's value when
// a scenario lacks its own: false only for a readable rule that marks an
// output.
class FallbackRules {
 public:
  // Reads the whole rule table once, so that the choice made per component and attribute is a set
  // lookup and not a query.
  static Result<FallbackRules, DbError> load(sqlite::Connection& db) {
    FallbackRules rules;
    auto stmt = TRY(db.prepare("SELECT component_type, attribute_name, is_input FROM attribute_validation_rules"));
    // A rule that does not read is skipped.
    auto read = TRY(sqlite::columns<std::string, std::string, bool>("component_type", "attribute_name", "is_input")
                        .bind(stmt));
    while (TRY(stmt.step())) {
      auto rule = read(stmt.row());
      if (!rule) continue;
      auto& [type, name, is_input] = *rule;
      // Only outputs are stored. The newline keeps the two parts of the key apart: without it,
      // type "AB" with name "C" and type "A" with name "BC" would share one key.
      if (!is_input) rules.outputs_.emplace(type + '\n' + name);
    }
    return rules;
  }
  // A pair that has no rule is not in the set either, so it falls back to the master like an input
  // does.
  bool falls_back(const std::string& type, const std::string& name) const {
    return !outputs_.contains(type + '\n' + name);
  }

 private:
  std::unordered_set<std::string> outputs_;
};

// Which component, attribute and scenario a stored row belongs to.
const auto kRowKey = sqlite::columns<std::int64_t, std::string, std::int64_t>("component_id", "attribute_name",
                                                                               "scenario_id");

// What the chooser reads of each stored row: the select list (columns of
// component_attributes as ca) and the mapper of those columns.
template <class Reader>
struct StoredColumns {
  // Inserted into the SELECT after the three key columns. It must name the columns that `read`
  // looks up.
  std::string select;
  Reader read;
};

// The whole value of a row.
auto stored_values() {
  return StoredColumns{stored_attribute_columns("ca"), sqlite::record<StoredAttribute>()};
}

// A row without its blob: the columns before the blob in the stored record,
// and the data type only where no blob stands before it, so that choosing
// reads none of the blob's pages.
auto chosen_row_heads() {
  // The CASE gives NULL for rows that are not static, so a timeseries row comes back without its
  // data type. SQLite evaluates the THEN branch only when the condition holds, which is what keeps
  // it from walking past the blob.
  return StoredColumns{
      "ca.id, ca.storage_type, ca.static_value, CASE WHEN ca.storage_type = 'static' THEN ca.data_type END AS "
      "data_type",
      sqlite::columns<std::int64_t, std::string, std::optional<std::string>, std::optional<std::string>>(
          "id", "storage_type", "static_value", "data_type")
          .then([](std::int64_t id, std::string storage_type, std::optional<std::string> static_value,
                   std::optional<std::string> data_type) {
            return ChosenAttributeRow{id, std::move(storage_type), std::move(static_value), std::move(data_type)};
          })};
}

// The stored rows of one attribute of one component: the target scenario's
// and the master's.
template <class Stored>
struct RowPair {
  // When the target scenario is the master itself, rows land here and `master` stays empty.
  std::optional<Stored> target;
  std::optional<Stored> master;
};

template <class Stored>
struct ChosenRows {
  // Matched by index with `rows`: entry i of one belongs to entry i of the other.
  std::vector<Component> components;
  // Per component, attribute name to the row get_attribute_value would read.
  std::vector<std::map<std::string, Stored>> rows;
};

// Works in three passes: list the components, read the target's and the master's rows into pairs,
// then pick one row per attribute. What is read of each row depends on `columns`, so that whole
// values and blob-free heads follow the same choice. Stored is deduced from what the reader
// yields.
template <class Reader, class Stored = typename sqlite::mapped_row_t<Reader>::value_type>
Result<ChosenRows<Stored>, DbError> choose_rows_in_scenario(sqlite::Connection& db,
                                                            const ComponentSelection& selection,
                                                            const std::vector<std::string>& attribute_names,
                                                            std::optional<std::int64_t> scenario_id,
                                                            const StoredColumns<Reader>& columns) {
  ComponentFilter filter;
  filter.network_id = selection.network_id;
  if (selection.component_type) filter.component_type = upper_case_type(*selection.component_type);
  // A single id becomes a JSON array of one, for example "[42]", and so uses the same condition as
  // a list.
  if (selection.component_id) filter.ids_json = fmt::format("[{}]", *selection.component_id);
  if (!attribute_names.empty()) filter.names_json = json::to_json(attribute_names);

  ChosenRows<Stored> chosen;
  chosen.components = TRY(load_filtered_components(db, filter));
  // Sized before the early returns, so that callers can index rows by component even when no value
  // was read.
  chosen.rows.resize(chosen.components.size());
  if (chosen.components.empty()) return chosen;

  // Without a master scenario no value can be read (the reads of single
  // values fail the same way), so every map stays empty.
  auto master_id = master_scenario_id(db, selection.network_id);
  if (!master_id) {
    // A Validation error is taken as the absence of a master scenario and gives components without
    // values. Other errors, such as a failed query, are passed on.
    if (master_id.error().is<DbError::Validation>()) return chosen;
    return fail(std::move(master_id).error());
  }
  const std::int64_t master = *master_id;
  // No scenario given means the master.
  const std::int64_t target = scenario_id.value_or(master);
  std::optional<FallbackRules> rules;
  // The rules are loaded only when there is a master to fall back to. An empty `rules` below
  // therefore also means that no fallback takes place.
  if (target != master) rules = TRY(FallbackRules::load(db));

  auto stmt = TRY(db.prepare(fmt::format(
      "SELECT ca.component_id, ca.attribute_name, ca.scenario_id, {} FROM component_attributes ca JOIN components c "
      "ON c.id = ca.component_id WHERE {} AND ca.scenario_id IN (?5, ?6){}",
      columns.select, filter.component_conditions(), filter.name_condition("ca"))));
  TRY(filter.bind(stmt, true));
  // Parameters 5 and 6 belong to this statement and not to the filter. If both hold the same id,
  // IN still returns each row once.
  TRY(stmt.bind(5, target));
  TRY(stmt.bind(6, master));

  const auto index = index_by_id(chosen.components);
  std::vector<std::map<std::string, RowPair<Stored>>> found(chosen.components.size());
  const auto read_key = TRY(kRowKey.bind(stmt));
  const auto read_stored = TRY(columns.read.bind(stmt));
  while (TRY(stmt.step())) {
    const sqlite::Row row = stmt.row();
    auto [component_id, name, scenario] = TRY(read_key(row));
    auto slot = index.find(component_id);
    // The components and the attributes come from two statements, so a row whose component is not
    // in the first list is passed over.
    if (slot == index.end()) continue;
    // The target is tested first in the assignment below. With target and master both 1, a row of
    // scenario 1 becomes the target's; with target 3 and master 1, it becomes the master's.
    RowPair<Stored>& pair = found[slot->second][std::move(name)];
    (scenario == target ? pair.target : pair.master) = TRY(read_stored(row));
  }

  for (std::size_t i = 0; i < chosen.components.size(); ++i) {
    const std::string& type = chosen.components[i].component_type;
    // The target's row wins as soon as it exists, whatever it holds. With target 3 and master 1,
    // an attribute stored only in 1 is taken from there unless a rule marks it as an output, in
    // which case it is left out.
    auto choose = [&](const std::string& name) {
      auto it = found[i].find(name);
      // A name asked for twice reads the same value twice.
      if (it == found[i].end() || chosen.rows[i].contains(name)) return;
      if (it->second.target) {
        // The row is moved out of its pair, so the pair must not be read again. The contains test
        // above ensures that for a name asked for twice.
        chosen.rows[i].insert_or_assign(name, std::move(*it->second.target));
      } else if (it->second.master && rules && rules->falls_back(type, name)) {
        chosen.rows[i].insert_or_assign(name, std::move(*it->second.master));
      }
    };
    // Without names, each attribute found is a candidate; with names, those asked for. choose does
    // not add or remove entries of `found`, so looping over it here is valid.
    if (attribute_names.empty()) {
      for (const auto& [name, pair] : found[i]) choose(name);
    } else {
      for (const std::string& name : attribute_names) choose(name);
    }
  }
  return chosen;
}

}  // namespace

// Reads across all scenarios and applies no master fallback, unlike the functions below that take
// a scenario. Timeseries come back as a length with type and unit, not as points.
Result<std::vector<ComponentWithAttributes>, DbError> components_with_attributes_filtered(
    sqlite::Connection& db, std::int64_t network_id, std::optional<std::string_view> component_type,
    const std::vector<std::string>& attribute_names, const std::optional<std::vector<std::int64_t>>& component_ids) {
  ComponentFilter filter;
  filter.network_id = network_id;
  if (component_type) filter.component_type = upper_case_type(*component_type);
  // An empty id list is treated like an absent one and restricts nothing, so it returns the
  // network's components and not an empty result.
  if (component_ids && !component_ids->empty()) filter.ids_json = json::to_json(*component_ids);
  if (!attribute_names.empty()) filter.names_json = json::to_json(attribute_names);

  std::vector<Component> components = TRY(load_filtered_components(db, filter));
  std::vector<ComponentWithAttributes> result;
  result.reserve(components.size());
  for (Component& c : components) result.push_back(ComponentWithAttributes{std::move(c), {}});
  // Nothing to attach values to, so the attribute statement is not run.
  if (result.empty()) return result;

  // Every scenario's rows, oldest first: of several rows of one attribute the
  // one written last stands (a write replaces its row with a new one).
  auto stmt = TRY(db.prepare(fmt::format(
      "SELECT ca.component_id, ca.attribute_name, {} FROM component_attributes ca JOIN components c ON c.id = "
      "ca.component_id WHERE {}{} ORDER BY ca.component_id, ca.attribute_name, ca.id",
      stored_attribute_columns("ca"), filter.component_conditions(), filter.name_condition("ca"))));
  TRY(filter.bind(stmt, true));

  // Built here and not with index_by_id, because the components have already been moved into the
  // result items.
  std::unordered_map<std::int64_t, std::size_t> index;
  index.reserve(result.size());
  for (std::size_t i = 0; i < result.size(); ++i) index.emplace(result[i].component.id, i);

  const auto read_key = TRY(sqlite::columns<std::int64_t, std::string>("component_id", "attribute_name").bind(stmt));
  const auto read_stored = TRY(sqlite::record<StoredAttribute>().bind(stmt));
  while (TRY(stmt.step())) {
    const sqlite::Row row = stmt.row();
    auto [component_id, name] = TRY(read_key(row));
    const StoredAttribute stored = TRY(read_stored(row));
    auto slot = index.find(component_id);
    if (slot == index.end()) continue;

    std::optional<AttributeValue> value;
    if (stored.storage_type == "timeseries" && stored.timeseries_data) {
      // Only the number of rows in the blob is kept. A blob that cannot be counted fails the whole
      // read.
      const std::int64_t length = TRY(count_timeseries_rows(*stored.timeseries_data));
      value.emplace(TimeseriesLazy{static_cast<std::uint64_t>(length), stored.data_type, stored.unit});
    } else if (stored.storage_type == "static" && stored.static_value) {
      // Text that is not JSON is a damaged file and fails the read; a value
      // of the wrong kind for its data type is only left out.
      const nlohmann::json parsed = TRY(parse_static_value_json(*stored.static_value));
      if (auto typed = static_value_of_json(parsed, stored.data_type)) value.emplace(std::move(*typed));
    }
    // Rows of one attribute arrive by rising id, so a later value replaces an earlier one: of rows
    // 11 and 15, the value of 15 stays. A row that gave no value leaves the entry untouched.
    if (value) result[slot->second].attributes.insert_or_assign(std::move(name), std::move(*value));
  }
  return result;
}

// Chooses whole stored rows, blobs included, and then converts them. To go through long series one
// at a time, visit_components_with_timeseries holds less in memory.
Result<std::vector<ComponentWithAttributes>, DbError> load_components_with_values_in_scenario(
    sqlite::Connection& db, const ComponentSelection& selection, const std::vector<std::string>& attribute_names,
    std::optional<std::int64_t> scenario_id) {
  auto chosen = TRY(choose_rows_in_scenario(db, selection, attribute_names, scenario_id, stored_values()));
  std::vector<ComponentWithAttributes> result;
  result.reserve(chosen.components.size());
  for (std::size_t i = 0; i < chosen.components.size(); ++i) {
    ComponentWithAttributes item{std::move(chosen.components[i]), {}};
    for (const auto& [name, stored] : chosen.rows[i]) {
      // An attribute whose row yields no value is left out. The choice between target and master
      // was made before this point, so the master's row is not tried instead.
      if (auto value = attribute_value_of(stored)) item.attributes.insert_or_assign(name, std::move(*value));
    }
    result.push_back(std::move(item));
  }
  return result;
}

// The single-attribute form of the function above. A component that lacks the attribute is still
// returned, with an empty map.
Result<std::vector<ComponentWithAttributes>, DbError> load_components_with_attribute_values(
    sqlite::Connection& db, std::int64_t network_id, std::optional<std::string_view> component_type,
    std::string_view attribute_name, std::optional<std::int64_t> scenario_id) {
  ComponentSelection selection;
  selection.network_id = network_id;
  if (component_type) selection.component_type = std::string(*component_type);
  return load_components_with_values_in_scenario(db, selection, {std::string(attribute_name)}, scenario_id);
}

// Makes the same choice as load_components_with_values_in_scenario but reads no blobs. The row ids
// it returns can be given to a TimeseriesRowReader to fetch the series that are wanted.
Result<ChosenAttributeRows, DbError> choose_attribute_rows_in_scenario(sqlite::Connection& db,
                                                                      const ComponentSelection& selection,
                                                                      const std::vector<std::string>& attribute_names,
                                                                      std::optional<std::int64_t> scenario_id) {
  auto chosen = TRY(choose_rows_in_scenario(db, selection, attribute_names, scenario_id, chosen_row_heads()));
  return ChosenAttributeRows{std::move(chosen.components), std::move(chosen.rows)};
}

// The statement is prepared once and kept in the reader, so that reading many rows costs a reset
// and a bind each, not a new parse.
Result<TimeseriesRowReader, DbError> TimeseriesRowReader::prepare(sqlite::Connection& db) {
  return TimeseriesRowReader(TRY(db.prepare("SELECT timeseries_data FROM component_attributes WHERE id = ?1")));
}

// Fetches the blob of one row and hands it to `decode`. The result is true when a blob was there
// and decoded, and false when the row is missing or its blob is NULL; `decode` is not called then.
// The component id and attribute name serve the error text alone.
template <class Decode>
Result<bool, DbError> TimeseriesRowReader::with_blob(std::int64_t row_id, std::int64_t component_id,
                                                    std::string_view attribute_name, Decode&& decode) {
  // Decoded straight from the engine's buffer.
  statement_.reset();
  // Needs the reset above, since SQLite does not accept a bind on a statement that is still being
  // stepped.
  TRY(statement_.bind(1, row_id));
  // Two cases end up empty here: no row at all, and a row whose column is NULL.
  std::optional<sqlite::BlobView> blob;
  if (auto row = TRY(statement_.query_optional(sqlite::column<std::optional<sqlite::BlobView>>("timeseries_data"))))
    blob = *row;
  if (!blob) {
    statement_.reset();
    return false;
  }
  // The view points into memory that SQLite owns and that the reset gives up, so decoding must
  // finish first and must not keep the view.
  Result<void, DbError> decoded = decode(*blob);
  // Comes before the error is looked at, so that a failed decode does not leave the statement
  // holding its row.
  statement_.reset();
  if (!decoded) {
    const auto* cause = decoded.error().get_if<DbError::TimeseriesSerialization>();
    // Only serialization errors get the component and attribute added, for example "... (component
    // 12, attribute 'x')". Others are returned unchanged.
    if (!cause) return fail(std::move(decoded).error());
    return fail(DbError::timeseries_serialization(
        fmt::format("{} (component {}, attribute '{}')", cause->message, component_id, attribute_name)));
  }
  return true;
}

Result<std::optional<std::vector<TimeseriesPoint>>, DbError> TimeseriesRowReader::read(
    std::int64_t row_id, std::int64_t component_id, std::string_view attribute_name) {
  std::vector<TimeseriesPoint> points;
  const bool held = TRY(with_blob(row_id, component_id, attribute_name,
                                  [&](sqlite::BlobView blob) -> Result<void, DbError> {
                                    points = TRY(decode_timeseries(blob));
                                    return {};
                                  }));
  // An empty optional means that there was no blob. A blob that decodes to no points gives an
  // empty vector instead.
  if (!held) return std::optional<std::vector<TimeseriesPoint>>{};
  return std::optional<std::vector<TimeseriesPoint>>(std::move(points));
}

// Decodes into memory that the caller owns, without a vector in between. On false the column has
// not been written to, so the caller has to fill it if it needs defined values.
Result<bool, DbError> TimeseriesRowReader::read_into(std::int64_t row_id, std::int64_t component_id,
                                                     std::string_view attribute_name, std::span<double> column) {
  return with_blob(row_id, component_id, attribute_name,
                   [&](sqlite::BlobView blob) { return decode_timeseries_into(blob, column); });
}

// Chooses the rows for all components first, without their blobs, and then fetches and decodes one
// series at a time. Just one decoded series is held here at any moment.
Result<void, DbError> visit_components_with_timeseries(sqlite::Connection& db, std::int64_t network_id,
                                                       std::string_view component_type,
                                                       std::string_view attribute_name,
                                                       std::optional<std::int64_t> scenario_id,
                                                       const TimeseriesVisitor& visit) {
  ComponentSelection selection;
  selection.network_id = network_id;
  selection.component_type = std::string(component_type);
  const std::string name(attribute_name);
  auto chosen = TRY(choose_attribute_rows_in_scenario(db, selection, {name}, scenario_id));
  auto reader = TRY(TimeseriesRowReader::prepare(db));
  for (std::size_t i = 0; i < chosen.components.size(); ++i) {
    const Component& component = chosen.components[i];
    auto it = chosen.rows[i].find(name);
    std::optional<std::vector<TimeseriesPoint>> points;
    // A static row may be the one chosen for this attribute. It has no series to read, so the
    // visitor gets a null pointer, as for a component without the attribute.
    if (it != chosen.rows[i].end() && it->second.storage_type == "timeseries")
      points = TRY(reader.read(it->second.row_id, component.id, attribute_name));
    // Called once per component, in the order of the list. The points live until the end of this
    // round: the visitor may move them out, but must not keep the pointer.
    visit(component, points ? &*points : nullptr);
  }
  return {};
}

// Collects what the visitor sees, so all the series are in memory together at the end.
Result<std::vector<ComponentTimeseries>, DbError> load_components_with_timeseries(
    sqlite::Connection& db, std::int64_t network_id, std::string_view component_type, std::string_view attribute_name,
    std::optional<std::int64_t> scenario_id) {
  std::vector<ComponentTimeseries> result;
  TRY(visit_components_with_timeseries(db, network_id, component_type, attribute_name, scenario_id,
                                       [&](const Component& component, std::vector<TimeseriesPoint>* points) {
                                         // The entry is added before the points are looked at, so
                                         // a component without a series is listed too, with empty
                                         // points. The component is copied because the visitor
                                         // receives it as const.
                                         result.push_back(ComponentTimeseries{component, std::nullopt});
                                         // Moving is allowed since the visitor gets a pointer to
                                         // non-const points that are not used after the call.
                                         if (points) result.back().points = std::move(*points);
                                       }));
  return result;
}

}  // namespace vt::db
