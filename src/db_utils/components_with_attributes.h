// Bulk reads of components together with their attribute values, for tables,
// maps and charts: a fixed, small number of statements whatever the number of
// components (the timeseries visitor adds one prepared lookup, stepped once
// per stored series), and filters bound as one JSON array each (no limit on
// how many ids or names a filter holds).
//
// Two ways of choosing values:
//   - components_with_attributes_filtered shows every stored attribute, in
//     whichever scenario it is stored, with the value written last;
//   - the scenario reads give, per component and attribute, exactly what
//     get_attribute_value gives for the scenario (the scenario's row, else the
//     master's for an input attribute), leaving out what it cannot read.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "db_utils/db_error.h"
#include "db_utils/sqlite.h"
#include "foundation/records/component_records.h"

namespace vt::db {

// The network's components (of the type, upper-cased, when given; of the ids
// when the list holds any), ordered by type, then name, each with its stored
// attributes (all of them, or the named ones) in any scenario: of an
// attribute stored in several scenarios, the value written last. A
// timeseries is TimeseriesLazy; values that do not fit their data type are
// left out; a static text that is not JSON or an unreadable blob fails the
// call.
Result<std::vector<ComponentWithAttributes>, DbError> components_with_attributes_filtered(
    sqlite::Connection& db, std::int64_t network_id, std::optional<std::string_view> component_type,
    const std::vector<std::string>& attribute_names, const std::optional<std::vector<std::int64_t>>& component_ids);

// Which components a scenario read covers.
struct ComponentSelection {
  std::int64_t network_id = 0;
  std::optional<std::string> component_type;  // compared in upper case
  std::optional<std::int64_t> component_id;   // one component only
};

// The row a scenario read chooses for one attribute of one component (the
// scenario's own, else the master's for an input attribute), without its
// blob.
struct ChosenAttributeRow {
  std::int64_t row_id = 0;
  std::string storage_type;
  std::optional<std::string> static_value;
  std::optional<std::string> data_type;  // read for static rows only
};
struct ChosenAttributeRows {
  std::vector<Component> components;  // by type, then name
  // Per component, attribute name to its chosen row.
  std::vector<std::map<std::string, ChosenAttributeRow>> rows;
};

// The chosen rows of the selected components and the named attributes (none
// named: every attribute). An id that names no scenario of the network reads
// as a scenario without values of its own; a network without a master
// scenario has no rows.
Result<ChosenAttributeRows, DbError> choose_attribute_rows_in_scenario(sqlite::Connection& db,
                                                                      const ComponentSelection& selection,
                                                                      const std::vector<std::string>& attribute_names,
                                                                      std::optional<std::int64_t> scenario_id);

// Reads the points of chosen timeseries rows, one prepared statement for
// all; each blob is decoded straight from the engine's buffer.
class TimeseriesRowReader {
 public:
  static Result<TimeseriesRowReader, DbError> prepare(sqlite::Connection& db);
  // None when the row holds no blob. A blob that cannot be decoded fails with
  // its TimeseriesSerialization error, naming the component and attribute.
  Result<std::optional<std::vector<TimeseriesPoint>>, DbError> read(std::int64_t row_id, std::int64_t component_id,
                                                                    std::string_view attribute_name);
  // The values straight into a column by period index (cells no point names
  // keep theirs); false when the row holds no blob. The same errors.
  Result<bool, DbError> read_into(std::int64_t row_id, std::int64_t component_id, std::string_view attribute_name,
                                  std::span<double> column);

 private:
  // Hands the row's blob (none when it holds none) to `decode`, naming the
  // component and attribute in a decoding error.
  template <class Decode>
  Result<bool, DbError> with_blob(std::int64_t row_id, std::int64_t component_id, std::string_view attribute_name,
                                  Decode&& decode);
  explicit TimeseriesRowReader(sqlite::Statement statement) : statement_(std::move(statement)) {}
  sqlite::Statement statement_;
};

// The selected components (by name with a type, else by type and name), each
// with the named attributes (none named: every attribute the component
// stores) as read in the scenario (none: the master). An attribute that
// cannot be read is left out.
Result<std::vector<ComponentWithAttributes>, DbError> load_components_with_values_in_scenario(
    sqlite::Connection& db, const ComponentSelection& selection, const std::vector<std::string>& attribute_names,
    std::optional<std::int64_t> scenario_id);

// The components of the network (and type) with the one attribute read in
// the scenario, or an empty map where it cannot be read.
Result<std::vector<ComponentWithAttributes>, DbError> load_components_with_attribute_values(
    sqlite::Connection& db, std::int64_t network_id, std::optional<std::string_view> component_type,
    std::string_view attribute_name, std::optional<std::int64_t> scenario_id);

// A component and the points of one of its timeseries attributes.
struct ComponentTimeseries {
  Component component;
  // None when the scenario holds no value of the attribute (and may not read
  // the master's) or holds a static value.
  std::optional<std::vector<TimeseriesPoint>> points;
};

// Called once per component; `points` is null where ComponentTimeseries holds
// none. The points live only for the length of the call (the visitor may take
// them).
using TimeseriesVisitor = std::function<void(const Component& component, std::vector<TimeseriesPoint>* points)>;

// Visits the components of the network and type, in name order, with the
// points of the attribute as read in the scenario (the same choice of row as
// get_attribute_value), for the dispatch charts (attribute "p"). Each blob is
// decoded once, and one component's points are held at a time, so that
// summing hundreds of year-long series does not hold them all. A blob that
// cannot be decoded ends the visit with its TimeseriesSerialization error,
// naming the component and attribute, rather than passing for a component
// without values (the components before it have been visited).
Result<void, DbError> visit_components_with_timeseries(sqlite::Connection& db, std::int64_t network_id,
                                                       std::string_view component_type,
                                                       std::string_view attribute_name,
                                                       std::optional<std::int64_t> scenario_id,
                                                       const TimeseriesVisitor& visit);

// The same, collected into a list.
Result<std::vector<ComponentTimeseries>, DbError> load_components_with_timeseries(
    sqlite::Connection& db, std::int64_t network_id, std::string_view component_type, std::string_view attribute_name,
    std::optional<std::int64_t> scenario_id);

}  // namespace vt::db
