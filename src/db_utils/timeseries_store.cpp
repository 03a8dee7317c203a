// Storing and loading timeseries attribute values as Parquet blobs.
#include "db_utils/timeseries_store.h"

#include <fmt/format.h>

#include "db_utils/attributes.h"
#include "db_utils/column_reader.h"
#include "db_utils/parquet/timeseries_blob.h"
#include "db_utils/validation_rules.h"

namespace vt::db {

Result<void, DbError> store_timeseries_attribute(sqlite::Connection& db, std::int64_t component_id,
                                                 std::string_view attribute_name,
                                                 const std::vector<TimeseriesPoint>& points,
                                                 std::optional<std::int64_t> scenario_id) {
  // The rule is looked up by the component's type, so the type is loaded first; an unknown
  // component or rule ends the call before anything is encoded.
  const std::string component_type = TRY(load_component_type(db, component_id));
  const ValidationRule rule = TRY(load_validation_rule(db, component_type, attribute_name));
  if (!rule.allows_timeseries)
    return fail(DbError::validation(
        fmt::format("Attribute '{}' for {} does not allow timeseries values", attribute_name, component_type)));
  // The blob is complete before the file is touched.
  const sqlite::Blob blob = TRY(encode_timeseries(points));
  const std::int64_t scenario = TRY(resolve_scenario_id(db, component_id, scenario_id));
  // The empty optional stands where a static value would go and the blob takes its place, so the
  // row written is a timeseries. The blob is passed by address and lives until the call returns.
  return replace_attribute_row(db, component_id, attribute_name, scenario, rule, std::nullopt, &blob);
}

Result<std::vector<TimeseriesPoint>, DbError> load_timeseries_attribute(sqlite::Connection& db,
                                                                        std::int64_t component_id,
                                                                        std::string_view attribute_name,
                                                                        std::optional<std::int64_t> scenario_id) {
  // Settles which scenario to read and whether the master may answer in its place; the query below
  // runs once or twice accordingly.
  const AttributeReadScope scope = TRY(scope_attribute_read(db, component_id, attribute_name, scenario_id));
  // A static row is no timeseries: it neither answers nor stops the fallback.
  auto stmt = TRY(db.prepare("SELECT timeseries_data FROM component_attributes WHERE component_id = ?1 AND "
                             "attribute_name = ?2 AND storage_type = 'timeseries' AND scenario_id = ?3"));
  const auto read_blob = sqlite::column<sqlite::Blob>("timeseries_data");
  TRY(stmt.bind_all(component_id, attribute_name, scope.target_scenario_id));
  auto blob = TRY(stmt.query_optional(read_blob));
  // Tests whether a row was found, not whether it holds points: a scenario's own empty series is a
  // zero-length blob, which counts as an answer and keeps the master's from showing through.
  if (!blob && scope.reads_master_when_missing()) {
    // SQLite refuses to bind to a statement that has been stepped and not reset. A reset keeps the
    // bindings, so the component and attribute stay in place and only the third parameter, the
    // scenario, is bound again.
    stmt.reset();
    TRY(stmt.bind(3, scope.master_scenario_id));
    blob = TRY(stmt.query_optional(read_blob));
  }
  // Reached when neither scenario has a timeseries row, which includes an attribute that holds
  // only a static value.
  if (!blob) return fail(DbError::attribute_not_found(component_id, std::string(attribute_name)));
  return decode_timeseries(*blob);
}

// ---- the blob format (the Parquet codec's texts carry their fixed prefixes) ----

Result<sqlite::Blob, DbError> encode_timeseries(const std::vector<TimeseriesPoint>& points) {
  // A longer one would be stored but never read back.
  if (points.size() > static_cast<std::size_t>(parquet::kMaxTimeseriesPoints)) {
    // Refused before any encoding, and since store_timeseries_attribute encodes before it writes,
    // a series that is too long leaves the stored one as it was.
    return fail(DbError::timeseries_serialization(fmt::format("a timeseries holds at most {} points, this one has {}",
                                                              parquet::kMaxTimeseriesPoints, points.size())));
  }
  return parquet::encode_timeseries_blob(points);
}

// The codec reports failures as plain text; this and the two functions below wrap it as a
// serialization error, so that callers handle one error type for the database and the blob alike.
Result<std::vector<TimeseriesPoint>, DbError> decode_timeseries(std::span<const std::uint8_t> blob) {
  auto points = parquet::decode_timeseries_blob(blob);
  if (!points) return fail(DbError::timeseries_serialization(std::move(points).error()));
  return std::move(*points);
}

// Fills memory the caller owns instead of building a list of points, which suits reading many
// series into columns. The column must stay valid for the whole call.
Result<void, DbError> decode_timeseries_into(std::span<const std::uint8_t> blob, std::span<double> column) {
  auto decoded = parquet::decode_timeseries_blob_into(blob, column);
  if (!decoded) return fail(DbError::timeseries_serialization(std::move(decoded).error()));
  return {};
}

// Gives the length without handing out any points, for callers that need only the size.
Result<std::int64_t, DbError> count_timeseries_rows(std::span<const std::uint8_t> blob) {
  auto rows = parquet::count_timeseries_blob_rows(blob);
  if (!rows) return fail(DbError::timeseries_serialization(std::move(rows).error()));
  return *rows;
}

}  // namespace vt::db
