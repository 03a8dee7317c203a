// Networks, time periods and timeseries alignment.
#include "db_utils/networks.h"

#include <algorithm>
#include <unordered_set>

#include <fmt/format.h>

#include "db_utils/column_reader.h"
#include "db_utils/network_database.h"
#include "db_utils/time_text.h"

namespace vt::db {

namespace {

// A NetworkInfo's columns (created_by is not read), and its reader.
constexpr const char* kNetworkColumns =
    "SELECT id, name, description, created_at, updated_at, time_interval, time_start, time_end, unmet_load_active "
    "FROM networks";
// Each pair names the record's field first and the selected column second. The three columns keep
// their table names in the SELECT, so a change to either side must be made here as well.
constexpr auto kNetworkRow = sqlite::record<NetworkInfo>()
                                 .renamed("time_resolution", "time_interval")
                                 .renamed("start_time", "time_start")
                                 .renamed("end_time", "time_end");

// A `network_time_periods` row: the stored text read as UTC seconds, or the
// period index when the text is not "%Y-%m-%d %H:%M:%S".
constexpr auto kTimePeriodRow = sqlite::columns<std::string, std::int32_t>("timestamp", "period_index")
                                    .then([](std::string text, std::int32_t period_index) {
                                      TimePeriod p;
                                      p.formatted_time = std::move(text);
                                      p.period_index = period_index;
                                      // The text has already been moved into the period, so it is
                                      // parsed from there and no longer from the parameter.
                                      auto time = parse_db_time(p.formatted_time);
                                      // Text that cannot be read does not fail the whole load.
                                      // Both cases share this field, so a timestamp of 5 can stand
                                      // for period 5 rather than for five seconds after the epoch.
                                      p.timestamp = time ? time->time_since_epoch().count() : std::int64_t{period_index};
                                      return p;
                                    });

}  // namespace

Result<std::vector<NetworkInfo>, DbError> load_networks(sqlite::Connection& db) {
  // insert_network stores datetime('now'), whose text sorts in time order but has whole seconds
  // only. Networks added within the same second therefore come in no fixed order.
  auto stmt = TRY(db.prepare(fmt::format("{} ORDER BY created_at DESC", kNetworkColumns)));
  return TRY(stmt.query_all(kNetworkRow));
}

Result<bool, DbError> network_exists(sqlite::Connection& db, std::int64_t network_id) {
  // COUNT(*) yields one row even when no network matches, so query_one has a row to read and an
  // unknown id gives false, not an error.
  auto stmt = TRY(db.prepare("SELECT COUNT(*) > 0 AS found FROM networks WHERE id = ?1"));
  TRY(stmt.bind_all(network_id));
  return TRY(stmt.query_one(sqlite::column<bool>("found")));
}

Result<NetworkInfo, DbError> load_network(sqlite::Connection& db, std::int64_t network_id) {
  auto stmt = TRY(db.prepare(fmt::format("{} WHERE id = ?1", kNetworkColumns)));
  TRY(stmt.bind_all(network_id));
  auto network = TRY(stmt.query_optional(kNetworkRow));
  // A missing row is a mistake in the request, not an engine failure, so it gets its own kind of
  // error. Callers that only want a yes or no use network_exists.
  if (!network) return fail(DbError::validation(fmt::format("Network with ID {} not found", network_id)));
  return std::move(*network);
}

Result<std::vector<TimePeriod>, DbError> load_network_time_periods(sqlite::Connection& db, std::int64_t network_id) {
  auto stmt = TRY(db.prepare(
      "SELECT timestamp, period_index FROM network_time_periods WHERE network_id = ?1 ORDER BY period_index"));
  TRY(stmt.bind_all(network_id));
  return TRY(stmt.query_all(kTimePeriodRow));
}

Result<TimeseriesValidationResult, DbError> validate_timeseries_alignment_body(
    sqlite::Connection& db, std::int64_t network_id, const std::vector<TimeseriesPoint>& points) {
  // A network that does not exist has no periods: every supplied index is extra.
  const auto periods = TRY(load_network_time_periods(db, network_id));

  std::unordered_set<std::int32_t> network_indexes;
  network_indexes.reserve(periods.size());
  // Only the index matters for the comparison; timestamps are not looked at.
  for (const auto& p : periods) network_indexes.insert(p.period_index);

  // A repeated index counts once here (and each time in provided_periods).
  std::unordered_set<std::int32_t> supplied;
  supplied.reserve(points.size());
  for (const auto& point : points) supplied.insert(point.period_index);

  // With periods 0, 1, 2 and points at 1, 2, 2, 5, the missing list is {0}, the extra list is {5},
  // the total is 3 and the provided count is 4.
  TimeseriesValidationResult result;
  for (std::int32_t index : network_indexes) {
    if (!supplied.contains(index)) result.missing_periods.push_back(index);
  }
  for (std::int32_t index : supplied) {
    if (!network_indexes.contains(index)) result.extra_periods.push_back(index);
  }
  // Callers treat the lists as sets; ascending order reads best.
  std::sort(result.missing_periods.begin(), result.missing_periods.end());
  // The lists were filled from hash sets, whose order is unspecified; sorting also makes the
  // answer repeatable.
  std::sort(result.extra_periods.begin(), result.extra_periods.end());
  // The counts play no part in validity: points at 0, 1, 1 against periods 0, 1 are valid although
  // 3 were provided for 2 periods.
  result.is_valid = result.missing_periods.empty() && result.extra_periods.empty();
  result.total_network_periods = static_cast<std::int32_t>(periods.size());
  result.provided_periods = static_cast<std::int32_t>(points.size());
  return result;
}

Result<std::int64_t, DbError> insert_network(sqlite::Connection& db, const NewNetwork& network) {
  TRY(db.execute(
      "INSERT INTO networks (name, description, time_interval, time_start, time_end, created_at, updated_at) "
      "VALUES (?1, ?2, ?3, ?4, ?5, datetime('now'), datetime('now'))",
      network.name, network.description, network.time_interval, network.time_start, network.time_end));
  // This must be read before another insert on the same connection. Rows added by a trigger do not
  // disturb it: SQLite restores the value when the trigger ends, so this is the network's id and
  // not the scenario's.
  return db.last_insert_rowid();
}

Result<bool, sqlite::Error> update_network_name_row(sqlite::Connection& db, std::int64_t network_id,
                                                    const std::string& name) {
  TRY(db.execute("UPDATE networks SET name = ?1, updated_at = datetime('now') WHERE id = ?2", name, network_id));
  // SQLite counts matched rows, even if the new name equals the old one, so false means that no
  // network has this id. The count belongs to the latest statement and must be read straight after
  // it.
  return db.changes() > 0;
}

Result<bool, DbError> validate_database_file(const std::string& path) {
  auto db = open_network_database(path);
  if (!db) return false;
  auto checked = check_required_tables(*db);
  if (checked) return true;
  // Of the errors from the table check only a busy engine is passed on, since it says nothing
  // about the file; the others become a plain false. The pointer looks into the result, so it is
  // used before the error is moved out.
  if (const auto* sql = checked.error().get_if<DbError::Sql>(); sql != nullptr && sql->error.is_busy())
    return fail(std::move(checked).error());
  return false;
}

}  // namespace vt::db
