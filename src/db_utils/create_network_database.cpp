// The create_network_database command and its helpers.
//
// The new file is built completely under a staged name beside the target,
// in one transaction, and renamed over the target only at the end: a failed
// creation leaves an existing file as it was and nothing half-built behind.
#include "db_utils/create_network_database.h"

#include <fmt/format.h>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <system_error>
#include <vector>

#include "db_utils/column_reader.h"
#include "db_utils/network_database.h"
#include "db_utils/query_stage.h"
#include "db_utils/schema_texts.h"
#include "db_utils/time_text.h"
#include "foundation/command/dispatcher.h"
#include "foundation/json/json.h"
#include "foundation/json/value_reader.h"
#include "foundation/log.h"
#include "foundation/text/os_error_text.h"
#include "platform/path_text.h"
#include "platform/staged_file.h"

namespace vt::db {

namespace fs = std::filesystem;

namespace {

// Some("text") or None, as the carrier log lines show optional fields.
std::string optional_text(const std::optional<std::string>& value) {
  // Quotes and backslashes get a backslash in front, so the end of the value stays visible in the
  // log: the text a"b comes out as Some("a\"b"), while an absent value is the bare word None.
  if (!value) return "None";
  std::string out = "Some(\"";
  for (char c : *value) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  out += "\")";
  return out;
}

// Steps 5 to 11 of a creation, on the staged file's connection, in one
// transaction; nothing is committed unless every step works. Returns the new
// network's id.
Result<std::int64_t> build_network_database(sqlite::Connection& db, const NetworkConfig& config,
                                            const std::string& interval) {
  // The whole file is built in one transaction, so every statement of it
  // keeps a statement journal of the pages it changes; in memory rather than
  // in a temporary file, that costs no writes. The setting lives only as long
  // as this connection.
  TRY(db.execute_script("PRAGMA temp_store = MEMORY").map_error(prefixed("Failed to create database: ")));
  // This transaction spans the schema, the network row, the periods and the carriers. The helpers
  // called below start one of their own only when none is active, so here they leave the commit to
  // this function.
  auto tx = TRY(sqlite::Transaction::begin(db).map_error(prefixed("Failed to create database: ")));

  // The tables have to exist before the first insert below.
  TRY(create_network_schema(db));

  std::optional<std::string> description;
  // An empty description is stored as NULL, not as empty text.
  if (!config.description.empty()) description = config.description;
  // The start, end and interval texts must be in this row before the periods are made, because
  // generate_time_periods takes only the id and reads the axis back from here.
  TRY(db.execute("INSERT INTO networks (name, description, time_start, time_end, time_interval, created_at, "
                 "updated_at) VALUES (?1, ?2, ?3, ?4, ?5, datetime('now'), datetime('now'))",
                 config.name, description, config.startDateTime, config.endDateTime, interval)
          .map_error(prefixed("Failed to create network: ")));
  // The master-scenario trigger's insert does not change this id.
  const std::int64_t network_id = db.last_insert_rowid();

  TRY(generate_time_periods(db, network_id));
  std::string line =
      fmt::format("🔄 [create_network_database] Successfully generated time periods for network {}\n", network_id);
  // Written straight to stdout rather than through the log, and flushed at once so that a reader
  // on a pipe sees it without waiting for the buffer to fill.
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fflush(stdout);

  if (config.initializeWithDefaultCarriers) {
    log::info(log::kApiCommands, "🔄 [create_network_database] Initializing network {} with default carriers",
              network_id);
    TRY(insert_default_carriers(db, network_id, schema::kDefaultCarriersJson));
    log::info(log::kApiCommands, "✅ [create_network_database] Successfully initialized network {} with default carriers",
              network_id);
  } else {
    log::info(log::kApiCommands,
              "ℹ️ [create_network_database] Skipping default carriers for network {} "
              "(initialize_with_default_carriers = false)",
              network_id);
  }

  // Each failing step above returns before this line, so a partly filled network is never
  // committed.
  TRY(tx.commit().map_error(prefixed("Failed to create database: ")));
  return network_id;
}

// Opens the file now at `path` as any command will, and finds the network
// just written in it: proof that what the engine reads there is the new file.
Result<void, DbError> check_created(const std::string& path, std::int64_t network_id, const NetworkConfig& config) {
  auto db = TRY(open_network_database(path));
  TRY(check_required_tables(db));
  auto stmt = TRY(db.prepare("SELECT name FROM networks WHERE id = ?1"));
  TRY(stmt.bind_all(network_id));
  auto name = TRY(stmt.query_optional(sqlite::column<std::string>("name")));
  // A missing row and a row with another name count the same: either way the file at the path is
  // not the one just built.
  if (!name || *name != config.name) {
    return fail(DbError::validation(fmt::format("Network with ID {} not found", network_id)));
  }
  return {};
}

}  // namespace

Result<void> create_network_schema(sqlite::Connection& db) {
  // The scripts run in this order and stop at the first failure, whose prefix tells which one it
  // was. No transaction is opened here, so a caller that needs all four or none must hold one, as
  // build_network_database does.
  TRY(db.execute_script(schema::kCoreSchemaSql).map_error(prefixed("Failed to create core schema: ")));
  TRY(db.execute_script(schema::kDataStorageSchemaSql).map_error(prefixed("Failed to create data metadata schema: ")));
  TRY(db.execute_script(schema::kValidationRulesSql).map_error(prefixed("Failed to insert validation data: ")));
  TRY(db.execute_script(schema::kScenarioSchemaSql).map_error(prefixed("Failed to create scenario schema: ")));
  return {};
}

Result<void> check_time_axis_length(DbTime start, DbTime end, std::chrono::seconds step) {
  // An axis that is empty or runs backwards has no periods to count and passes. Returning here
  // also keeps a zero step out of the division below.
  if (end <= start || step.count() <= 0) return {};
  // Whole steps are counted and a remainder adds one more period: 90 minutes in steps of an hour
  // is 5400 / 3600 = 1 with 1800 left over, so 2 periods, at 0 and 60 minutes. The loop in
  // generate_time_periods yields the same number.
  const std::int64_t span = (end - start).count();
  // One period per step from the start while before the end.
  const std::int64_t periods = span / step.count() + (span % step.count() != 0 ? 1 : 0);
  // The limit is inclusive: exactly kMaxTimePeriods periods are accepted.
  if (periods > kMaxTimePeriods) {
    return fail(fmt::format("Time axis too long: {} periods from {} to {}; a network has at most {}", periods,
                            format_db_time(start), format_db_time(end), kMaxTimePeriods));
  }
  return {};
}

// Picks the largest unit that divides the minutes exactly: 2880 gives P2D, 1500 gives PT25H, 120
// gives PT2H and 90 gives PT90M. Zero and negative values are refused.
Result<std::string> time_resolution_to_iso_duration(std::int32_t minutes) {
  if (minutes <= 0) return fail("Time resolution must be positive");
  // Days are tried before hours because every multiple of 1440 is also a multiple of 60; the other
  // way round, 1440 would give PT24H instead of P1D.
  if (minutes >= 1440 && minutes % 1440 == 0) return fmt::format("P{}D", minutes / 1440);
  if (minutes >= 60 && minutes % 60 == 0) return fmt::format("PT{}H", minutes / 60);
  return fmt::format("PT{}M", minutes);
}

// Works from the stored network row alone, so that row must be written first. Periods are numbered
// from 0 in time order.
Result<void> generate_time_periods(sqlite::Connection& db, std::int64_t network_id) {
  auto query = TRY(db.prepare("SELECT time_start, time_end, time_interval FROM networks WHERE id = ?1")
                       .map_error(prefixed("Failed to prepare network query: ")));
  struct Axis {
    std::string start, end, interval;
  };
  TRY(query.bind_all(network_id).map_error(prefixed("Failed to get network time config: ")));
  const auto axis_row = sqlite::columns<std::string, std::string, std::string>("time_start", "time_end", "time_interval")
                            .then([](std::string start, std::string end, std::string interval) {
                              return Axis{std::move(start), std::move(end), std::move(interval)};
                            });
  Axis axis = TRY(query.query_one(axis_row).map_error(prefixed("Failed to get network time config: ")));

  const DbTime start = TRY(parse_db_time(axis.start).map_error(prefixed("Failed to parse start time: ")));
  const DbTime end = TRY(parse_db_time(axis.end).map_error(prefixed("Failed to parse end time: ")));
  const std::chrono::seconds step{TRY(parse_time_step(axis.interval))};
  // Checked before any row is written, and again here although create_network_database has done
  // so, because this function can be called on its own with whatever axis the row holds.
  TRY(check_time_axis_length(start, end, step));

  // Holds a transaction only when the caller has none open; the commit at the end depends on the
  // same test.
  auto tx = TRY(sqlite::Transaction::begin_unless_active(db).map_error(prefixed("Failed to insert time period: ")));
  // Rows go in batches of kBatch per statement (a year of hourly periods is
  // 8760 rows), the rest one by one.
  constexpr int kBatch = 100;
  std::string batch_sql = "INSERT INTO network_time_periods (network_id, timestamp, period_index) VALUES (?, ?, ?)";
  // Adds 99 more rows to the one already in the text, making 100 rows and 300 parameters, which is
  // below SQLite's older default limit of 999 per statement.
  for (int i = 1; i < kBatch; ++i) batch_sql += ", (?, ?, ?)";
  auto insert_batch = TRY(db.prepare(batch_sql).map_error(prefixed("Failed to insert time period: ")));
  auto insert_one = TRY(db.prepare("INSERT INTO network_time_periods (network_id, timestamp, period_index) "
                                   "VALUES (?1, ?2, ?3)")
                            .map_error(prefixed("Failed to insert time period: ")));

  struct Period {
    std::string text;
    std::int32_t index;
  };
  std::vector<Period> pending;
  pending.reserve(kBatch);
  // A full batch goes out in one statement, anything shorter row by row, and an empty list does
  // nothing. With 8760 periods that is 87 batches and 60 single rows.
  auto flush = [&]() -> Result<void, sqlite::Error> {
    if (static_cast<int>(pending.size()) == kBatch) {
      // SQLite refuses new bindings on a statement that has been stepped and not reset, so the
      // reset must come before the binds.
      insert_batch.reset();
      // SQLite numbers parameters from 1, hence the increment before each use: the third row of a
      // batch takes positions 7, 8 and 9.
      int position = 0;
      for (const Period& p : pending) {
        TRY(insert_batch.bind(++position, network_id));
        TRY(insert_batch.bind(++position, p.text));
        TRY(insert_batch.bind(++position, p.index));
      }
      while (TRY(insert_batch.step())) {
      }
    } else {
      for (const Period& p : pending) TRY(insert_one.execute(network_id, p.text, p.index));
    }
    // Cleared only after the rows have been stepped, so the texts are still alive while the
    // statement uses them.
    pending.clear();
    return {};
  };

  std::int32_t index = 0;
  // The end is exclusive. From 00:00 to 02:30 in hourly steps this gives 00:00, 01:00 and 02:00
  // with indexes 0, 1 and 2, then leaves at the break because only 30 minutes remain.
  for (DbTime t = start; t < end; ++index) {
    Period& p = pending.emplace_back();
    append_db_time(p.text, t);
    p.index = index;
    if (static_cast<int>(pending.size()) == kBatch) TRY(flush().map_error(prefixed("Failed to insert time period: ")));
    if (end - t <= step) break;  // also keeps t + step from overflowing
    t += step;
  }
  // Writes the last, shorter batch; when the count is a multiple of kBatch, nothing is pending and
  // this has no effect.
  TRY(flush().map_error(prefixed("Failed to insert time period: ")));
  if (tx) TRY(tx->commit().map_error(prefixed("Failed to insert time period: ")));
  return {};
}

Result<void> insert_default_carriers(sqlite::Connection& db, std::int64_t network_id, std::string_view carriers_json) {
  // With exceptions off, a syntax error comes back as a discarded value, which is tested next and
  // turned into an ordinary failure.
  json::Json carriers = json::Json::parse(carriers_json, nullptr, /*allow_exceptions=*/false);
  if (carriers.is_discarded()) return fail("Failed to parse carriers JSON: the text is not valid JSON");
  if (!carriers.is_array()) {
    return fail(fmt::format("Failed to parse carriers JSON: invalid type: {}, expected a sequence", carriers.type_name()));
  }

  log::info(log::kApiCommands, "🔄 [add_default_carriers] Adding {} default carriers to network {}", carriers.size(),
            network_id);
  auto tx = TRY(sqlite::Transaction::begin_unless_active(db).map_error(prefixed("Failed to insert carrier: ")));
  auto insert = TRY(db.prepare("INSERT INTO carriers (network_id, name, nice_name, color, co2_emissions) "
                               "VALUES (?1, ?2, ?3, ?4, ?5)")
                        .map_error(prefixed("Failed to insert carrier: ")));
  // A missing key and a value that is not a string both read as none. For the name that ends the
  // call; for the other texts it stores NULL.
  auto text_field = [](const json::Json& entry, const char* key) -> std::optional<std::string> {
    auto it = entry.find(key);
    if (it == entry.end() || !it->is_string()) return std::nullopt;
    return it->get<std::string>();
  };
  for (const json::Json& entry : carriers) {
    // Stops at the first bad entry, before the commit, so carriers inserted earlier in the loop
    // are not committed by this function.
    if (!entry.is_object()) return fail("Missing carrier name");
    std::optional<std::string> name = text_field(entry, "name");
    if (!name) return fail("Missing carrier name");
    // The JSON key and the column differ: description fills nice_name.
    std::optional<std::string> nice_name = text_field(entry, "description");
    std::optional<std::string> color = text_field(entry, "color");
    std::optional<double> co2_emissions;
    // Integers and fractions are both accepted. A missing or non-numeric value stays NULL, which
    // keeps an unknown emission distinct from a real 0.
    if (auto it = entry.find("co2_emissions"); it != entry.end() && it->is_number()) co2_emissions = it->get<double>();

    log::info(log::kApiCommands, "🔄 [add_default_carriers] Inserting carrier: {} (nice_name: {}, color: {})", *name,
              optional_text(nice_name), optional_text(color));
    auto inserted = insert.execute(network_id, *name, nice_name, color, co2_emissions);
    if (!inserted) return fail(fmt::format("Failed to insert carrier {}: {}", *name, inserted.error().message));
  }
  if (tx) TRY(tx->commit().map_error(prefixed("Failed to insert carrier: ")));
  log::info(log::kApiCommands, "✅ [add_default_carriers] Successfully added {} default carriers to network {}",
            carriers.size(), network_id);
  return {};
}

Result<std::string> create_network_database(std::string file_path, NetworkConfig config) {
  TRY(platform::check_path_text(file_path).map_error(prefixed("Failed to create database: ")));
  // The test is case-sensitive and looks only at the ending: net becomes net.db, and NET.DB
  // becomes NET.DB.db. The completed path is the one returned to the caller.
  std::string path = file_path.ends_with(".db") ? std::move(file_path) : file_path + ".db";

  // The arguments first: input that cannot make a network changes nothing on disk.
  const std::string interval = TRY(time_resolution_to_iso_duration(config.timeResolutionMinutes));
  const DbTime start = TRY(parse_db_time(config.startDateTime).map_error(prefixed("Failed to parse start time: ")));
  const DbTime end = TRY(parse_db_time(config.endDateTime).map_error(prefixed("Failed to parse end time: ")));
  TRY(check_time_axis_length(start, end, std::chrono::minutes(config.timeResolutionMinutes)));

  const fs::path target(path);
  std::error_code ec;
  // Looks at the entry itself without following a symbolic link, so a link whose target is gone
  // still counts as existing. The error code overload reports failure through the status instead
  // of throwing.
  const fs::file_status existing = fs::symlink_status(target, ec);
  const bool replacing = fs::exists(existing);
  // Refused before any folder or staged file is created, since a file cannot be renamed over a
  // directory.
  if (fs::is_directory(existing)) {
    return fail("Failed to remove existing file: " + std::error_code(EISDIR, std::system_category()).message());
  }

  platform::CreatedFolders folders =
      TRY(platform::CreatedFolders::create(target.parent_path()).map_error([](const auto& e) {
        return "Failed to create directory: " + text::with_os_error_number(e);
      }));
  // Being beside the target puts the staged file in the same folder, so the final rename does not
  // have to cross file systems.
  platform::StagedFile staged =
      TRY(platform::StagedFile::create_beside(target).map_error(prefixed("Failed to create database: ")));
  // Declared outside the block because the id is needed by the check after the connection has
  // closed.
  std::int64_t network_id = 0;
  {
    auto db = TRY(sqlite::Connection::open(staged.path().string(), sqlite::OpenMode::CreateFile)
                      .map_error(prefixed("Failed to create database: ")));
    network_id = TRY(build_network_database(db, config, interval));
  }  // closed before the file moves

  auto replaced = staged.replace_target();
  if (!replaced) {
    // The prefix depends on whether something stood at the target when the call began.
    return fail((replacing ? "Failed to remove existing file: " : "Failed to create database: ") + replaced.error());
  }
  // Kept as soon as the rename has worked, because the folders now hold the new file. A failure of
  // the check below is reported but does not undo the rename.
  folders.keep();
  if (auto proof = check_created(path, network_id, config); !proof) {
    return fail(fmt::format("Failed to create database: {} does not open as the new network database: {}", path,
                            std::string(proof.error())));
  }
  return path;
}

void register_create_network_database_command(CommandTable& table) {
  // The argument names are listed in the order of the function's parameters: filePath, then
  // networkConfig.
  table.task("create_network_database", {"filePath", "networkConfig"}, &create_network_database);
}

}  // namespace vt::db
