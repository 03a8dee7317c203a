// GeoJSON layer commands.
#include "api_commands/geojson_commands.h"

#include <fmt/format.h>

#include <nlohmann/json.hpp>

#include "db_utils/geojson_layers.h"
#include "db_utils/network_database.h"
#include "foundation/json/writer.h"
#include "foundation/text/os_error_text.h"
#include "foundation/text/utf8.h"
#include "platform/regular_file.h"

namespace vt::api_commands {

namespace {

// Checks that the text is one JSON value with only white space after it,
// without building the document (layers can be large). The error names the
// line and column.
Result<void> check_json_text(std::string_view text) {
  // The library's parser skips a leading UTF-8 byte order mark, so it would accept such a file.
  // The mark is also valid UTF-8 and passes the encoding check in import_geojson_file, which makes
  // this the one place that refuses it.
  if (text.starts_with("\xEF\xBB\xBF")) {
    return fail("parse error at line 1, column 1: syntax error while parsing value - byte order mark before the value");
  }
  // The parser calls one handler for each token. The handlers drop the value and return true,
  // which means go on, so memory does not grow into a document tree. The error text is the one
  // thing kept.
  struct Checker : nlohmann::json_sax<nlohmann::json> {
    std::string error;
    bool null() override { return true; }
    bool boolean(bool) override { return true; }
    bool number_integer(number_integer_t) override { return true; }
    bool number_unsigned(number_unsigned_t) override { return true; }
    bool number_float(number_float_t, const string_t&) override { return true; }
    bool string(string_t&) override { return true; }
    bool binary(binary_t&) override { return true; }
    bool start_object(std::size_t) override { return true; }
    bool key(string_t&) override { return true; }
    bool end_object() override { return true; }
    bool start_array(std::size_t) override { return true; }
    bool end_array() override { return true; }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& e) override {
      // Drop the library's "[json.exception.parse_error.101] " tag.
      std::string_view what = e.what();
      if (auto end = what.find("] "); what.starts_with("[json.exception.") && end != std::string_view::npos) {
        what.remove_prefix(end + 2);
      }
      // The view points into the exception's text, so it is copied into the checker, which
      // outlives the exception. Returning false stops the parse and makes sax_parse return false.
      error = what;
      return false;
    }
  } checker;
  // sax_parse is strict by default: after the first value it expects the end of the input, so "{}
  // {}" is refused.
  if (!nlohmann::json::sax_parse(text, &checker)) return fail(checker.error);
  return {};
}

}  // namespace

std::string format_rfc3339_utc(std::chrono::system_clock::time_point time) {
  using namespace std::chrono;
  const auto nanos_total = time_point_cast<nanoseconds>(time);
  // floor rounds towards the past, also before 1970, so the remainder below is never negative:
  // -0.5 s gives second -1 and 500,000,000 ns, where a plain cast would give second 0 and a
  // negative fraction.
  const auto secs = floor<seconds>(nanos_total);
  const auto day = floor<days>(secs);
  const year_month_day ymd{day};
  const hh_mm_ss hms{secs - day};
  const auto nanos = (nanos_total - secs).count();
  std::string out = fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}", int(ymd.year()), unsigned(ymd.month()),
                                unsigned(ymd.day()), hms.hours().count(), hms.minutes().count(),
                                hms.seconds().count());
  // Picks the shortest of the three widths that loses nothing: 120,000,000 ns gives ".120",
  // 120,500,000 gives ".120500" and 120,500,001 gives ".120500001". Zero padding matters, as
  // 5,000,000 must become ".005" and not ".5". Exactly 0 matches no branch and adds no fraction.
  if (nanos % 1'000'000 == 0 && nanos != 0) {
    out += fmt::format(".{:03}", nanos / 1'000'000);
  } else if (nanos % 1'000 == 0 && nanos != 0) {
    out += fmt::format(".{:06}", nanos / 1'000);
  } else if (nanos != 0) {
    out += fmt::format(".{:09}", nanos);
  }
  return out + "+00:00";
}

Result<std::int64_t> import_geojson_file(std::string db_path, std::int64_t network_id, std::string geojson_path,
                                         std::string name, std::optional<std::string> description) {
  // The file comes first, before the database is opened.
  auto text = platform::read_regular_file(geojson_path, kMaxGeoJsonFileBytes);
  if (!text) return fail("Failed to read GeoJSON file: " + text::with_os_error_number(text.error()));
  // The encoding is checked before the syntax, so a file with both faults is reported as invalid
  // UTF-8.
  if (utf8::first_invalid(*text)) return fail("Failed to read GeoJSON file: stream did not contain valid UTF-8");
  if (auto checked = check_json_text(*text); !checked) {
    return fail("Invalid JSON in GeoJSON file: " + checked.error());
  }

  // From here on the text has passed its checks; a file that fails one of them ends the command
  // without the database being opened.
  auto db = TRY(db::open_network_database(db_path));
  // A missing description is written as JSON null, so the key is present in either case.
  // size_bytes counts the bytes of the text, not its characters.
  json::Json metadata = {
      {"original_file", geojson_path},
      {"description", description ? json::Json(*description) : json::Json(nullptr)},
      {"imported_at", format_rfc3339_utc(std::chrono::system_clock::now())},
      {"file_type", "geojson"},
      {"size_bytes", text->size()},
  };
  return TRY(db::insert_geojson_layer(db, network_id, name, *text, json::to_json(metadata))
                 .map_error(db::prefixed("Failed to store GeoJSON in database: ")));
}

Result<std::vector<GeoJsonEntry>> list_geojson_entries(std::string db_path, std::int64_t network_id) {
  auto db = TRY(db::open_network_database(db_path));
  // One prefix for each stage at which the query can fail, in the order prepare, execute, collect.
  // map_error puts the matching one before the error.
  static constexpr db::StagePrefixes kPrefixes{
      "Failed to prepare query: ", "Failed to execute query: ", "Failed to collect results: "};
  return TRY(db::load_geojson_entries(db, network_id).map_error(kPrefixes));
}

Result<std::string> get_geojson_data(std::string db_path, std::int64_t entry_id) {
  // Opened without TRY, because this command puts its own words before the error of a failed open.
  auto db = db::open_network_database(db_path);
  if (!db) return fail("Failed to open database: " + std::string(db.error()));
  // The last two stages share a prefix, so an error from either one begins with "GeoJSON entry not
  // found".
  static constexpr db::StagePrefixes kPrefixes{
      "Failed to prepare query: ", "GeoJSON entry not found: ", "GeoJSON entry not found: "};
  std::string text = TRY(db::load_geojson_data(*db, entry_id).map_error(kPrefixes));
  // The check gives the index of the first bad byte as an optional, so a fault at index 0 still
  // counts as found. The text is checked again on the way out because it comes from the database
  // and not from the import.
  if (auto at = utf8::first_invalid(text)) {
    return fail(fmt::format("Failed to convert GeoJSON data to string: invalid utf-8 sequence from index {}", *at));
  }
  return text;
}

Result<void> delete_geojson_entry(std::string db_path, std::int64_t entry_id) {
  auto db = TRY(db::open_network_database(db_path));
  const bool deleted =
      TRY(db::delete_geojson_layer(db, entry_id).map_error(db::prefixed("Failed to delete GeoJSON entry: ")));
  // The delete itself succeeded but removed nothing. An unknown id is answered as an error, so a
  // second delete of the same entry fails.
  if (!deleted) return fail("GeoJSON entry not found");
  return {};
}

void register_geojson_commands(CommandTable& table) {
  table.task("import_geojson_file", {"dbPath", "networkId", "geojsonPath", "name", "description"},
             &import_geojson_file);
  table.task("list_geojson_entries", {"dbPath", "networkId"}, &list_geojson_entries);
  table.task("get_geojson_data", {"dbPath", "entryId"}, &get_geojson_data);
  table.task("delete_geojson_entry", {"dbPath", "entryId"}, &delete_geojson_entry);
}

}  // namespace vt::api_commands
