// GeoJSON layers: import, list, read and delete, with the file checks of the
// import.
#include "api_commands/geojson_commands.h"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "db_utils/network_file_fixture.h"
#include "support/peak_memory.h"
#include "support/invoke_session.h"

namespace vt {
using namespace vt::api_commands;
using namespace vt::db;
namespace {

namespace fs = std::filesystem;
using test::answer;

// Imports files into a network file's data store and checks what can be listed, read back and
// deleted, mostly by calling the command functions directly in the test process. Files are written
// into the fixture's folder, imported through a short helper, and the stored rows are then
// examined with SQL or planted by SQL where an import could not produce them. One test instead
// reads a large layer through a running executable to measure its memory. The last test needs no
// database and checks only how the import time is written.
class GeoJsonCommandsTest : public test::NetworkFileTest {
 protected:
  // Answers the full path, so a call can stand directly as the source argument of an import. The
  // stream is a temporary that closes at the end of its statement, which means the bytes are on
  // file before the path is handed out.
  std::string write_file(const std::string& name, const std::string& bytes) {
    // Binary mode keeps line ends and invalid UTF-8 as given; the size and encoding checks depend
    // on the exact bytes.
    std::ofstream(file(name), std::ios::binary) << bytes;
    return file(name);
  }
  // Imports into the fixture's database, by default into network 1 and without a description. The
  // result is handed back unjudged, so the same helper serves imports that must fail.
  Result<std::int64_t> import(const std::string& geojson_path, const std::string& name,
                              std::optional<std::string> description = std::nullopt, std::int64_t network_id = 1) {
    return import_geojson_file(path, network_id, geojson_path, name, std::move(description));
  }
};

// A large layer read back through `voltaryne invoke` is held about twice at
// the peak (its text, and its JSON answer with the quotes escaped), not
// once more for every copy on its way.
TEST_F(GeoJsonCommandsTest, ALargeLayerIsReadBackHoldingItAboutTwice) {
  // Comes before the layer is built, so a skipped run does not spend time on 64 MiB of text.
  if (!test::kJobPeaksAreMeasured) GTEST_SKIP() << "peaks under AddressSanitizer say little of the program's own";
  std::string layer = R"({"type":"FeatureCollection","features":[)";
  // The size alone ends the loop; i numbers the features and keeps the comma away from the first
  // one. Doubled braces are the format library's way to write a single brace.
  for (int i = 0; layer.size() < 64 * test::kMiB; ++i)
    layer += fmt::format(R"({}{{"type":"Feature","properties":{{"name":"line {}"}},"geometry":{{"type":"LineString",)"
                         R"("coordinates":[[13.404954,52.520008],[11.576124,48.137154]]}}}})",
                         i == 0 ? "" : ",", i);
  layer += "]}";
  // The import runs in the test process, not in the executable measured below, so its own memory
  // does not enter the figures.
  ASSERT_EQ(answer(import(write_file("lines.geojson", layer), "Lines")), "1");
  // Taken now because the text is dropped on the next line, and both size checks below still need
  // it.
  const std::uint64_t layer_bytes = layer.size();
  layer = std::string();

  // The executable's peak resident memory, after a call that reads no layer
  // and after the one that reads it.
  test::InvokeSession session(VOLTARYNE_BINARY, {});
  ASSERT_TRUE(session.send(fmt::format(R"(list_geojson_entries {{"dbPath":"{}","networkId":1}})", path))
                  .starts_with(R"({"ok":true)"));
  // A peak never goes down again, so the idle figure has to be taken before the layer is read.
  // Subtracting it later removes what starting up and opening the database cost.
  const std::uint64_t idle = test::peak_resident_bytes(session.pid());
  const std::string read = session.send(fmt::format(R"(get_geojson_data {{"dbPath":"{}","entryId":1}})", path));
  const std::uint64_t reading = test::peak_resident_bytes(session.pid());
  EXPECT_TRUE(read.starts_with(R"({"ok":true,"answer":"{\"type\":\"FeatureCollection\")")) << read.substr(0, 200);
  // The answer must be longer than the layer: each quote in the text gains a backslash, and the ok
  // and answer keys surround it.
  EXPECT_GT(read.size(), layer_bytes);
  EXPECT_EQ(session.finish(), 0);
  // The limit is two and a half layers. For 64 MiB that is 160 MiB: room for the text and its
  // somewhat longer escaped form, but not for a third full copy, which would need at least 192
  // MiB.
  EXPECT_LT(reading - idle, layer_bytes * 5 / 2)
      << "layer " << layer_bytes / test::kMiB << " MiB, peak " << (reading - idle) / test::kMiB << " MiB above an idle call";
}

// The uneven blanks, the line breaks and the é are deliberate: a layer that was parsed and printed
// again on its way would not compare equal.
TEST_F(GeoJsonCommandsTest, ImportedTextComesBackByteForByte) {
  const std::string layer = "{ \"type\" : \"FeatureCollection\",\n  \"features\": [], \"name\": \"Bré\" }\n";
  const std::string source = write_file("zones.geojson", layer);
  ASSERT_EQ(answer(import(source, "Zones", "Bidding zones")), "1");
  // The command answers the layer as one JSON string, not as a JSON object, so the expected value
  // is the quoted and escaped text.
  EXPECT_EQ(answer(get_geojson_data(path, 1)), json::to_json(layer));

  // The import time in the middle differs from run to run, so the metadata is compared in two
  // pieces: everything up to the time, and everything from its UTC offset on.
  const std::string metadata = text("SELECT metadata FROM network_data_store WHERE id = 1");
  const std::string prefix =
      R"({"description":"Bidding zones","file_type":"geojson","imported_at":")";
  ASSERT_EQ(metadata.substr(0, prefix.size()), prefix);
  // Bytes, not characters: the é takes two.
  EXPECT_TRUE(metadata.ends_with(R"(+00:00","original_file":")" + source + R"(","size_bytes":)" +
                                 std::to_string(layer.size()) + "}"))
      << metadata;
  // Guards the example itself: 66 characters with one of two bytes make 67. If the é were saved in
  // a one-byte encoding, the size check above would no longer tell bytes from characters.
  EXPECT_EQ(layer.size(), 67u);
  // The stored type matters as much as the content, because get_geojson_data refuses a text
  // column, as a later test shows.
  EXPECT_EQ(text("SELECT category || '|' || name || '|' || data_format || '|' || typeof(data) FROM network_data_store"),
            "geojson|Zones|json|blob");

  // A name can be used once per network and category. Importing it again is an error and does not
  // replace the stored layer.
  EXPECT_EQ(answer(import(source, "Zones")),
            "Failed to store GeoJSON in database: UNIQUE constraint failed: network_data_store.network_id, "
            "network_data_store.category, network_data_store.name");
  EXPECT_EQ(answer(import(source, "Zones", std::nullopt, 404)),
            "Failed to store GeoJSON in database: FOREIGN KEY constraint failed");
  // Neither refused import left a row behind.
  EXPECT_EQ(count("SELECT COUNT(*) FROM network_data_store"), 1);
}

// Each source gets either the id of the stored layer or the text of the first check it fails.
TEST_F(GeoJsonCommandsTest, ImportChecksTheFileFirst) {
  const std::string fifo = file("pipe.geojson");
  // Nothing ever writes to this pipe. An import that simply opened it for reading would wait for a
  // writer and hang the test, so the file type has to be checked first.
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const std::string huge = file("huge.geojson");
  // One byte over the limit named in the expected message. The empty file is created first because
  // truncate only resizes a file that exists.
  ASSERT_EQ(truncate(write_file("huge.geojson", "").c_str(), kMaxGeoJsonFileBytes + 1), 0);  // sparse
  struct Case {
    std::string name;
    std::string source;
    std::string answer;
  };
  // The files are written while this table is built, from top to bottom, so they all exist before
  // the first import. The accepted sources come first and take ids 1 and 2; they show that a bare
  // array or number passes, since the content only has to be JSON. The NUL path is built with an
  // explicit length because a plain literal would end at the NUL.
  const Case cases[] = {
      {"an empty array", write_file("a.json", "[]"), "1"},
      {"a number with blanks after it", write_file("n.json", " 42 \n"), "2"},
      {"missing file", file("none.geojson"), "Failed to read GeoJSON file: No such file or directory (os error 2)"},
      {"a folder", home.path().string(), "Failed to read GeoJSON file: not a regular file"},
      {"a named pipe", fifo, "Failed to read GeoJSON file: not a regular file"},
      {"too large", huge, "Failed to read GeoJSON file: file is larger than 268435456 bytes"},
      // The part before the NUL names a readable file, which is not the one asked for.
      {"a path with a NUL", file("a.json") + std::string("\0x", 2),
       "Failed to read GeoJSON file: the path contains a NUL character"},
      {"Latin-1 text", write_file("latin.json", "{\"name\": \"Br\xE9\"}"),
       "Failed to read GeoJSON file: stream did not contain valid UTF-8"},
      {"byte order mark", write_file("bom.json", "\xEF\xBB\xBF{}"),
       "Invalid JSON in GeoJSON file: parse error at line 1, column 1: syntax error while parsing value - byte order "
       "mark before the value"},
      {"trailing text", write_file("trail.json", "{} {}"),
       "Invalid JSON in GeoJSON file: parse error at line 1, column 4: syntax error while parsing value - unexpected "
       "'{'; expected end of input"},
      {"empty file", write_file("empty.json", ""),
       "Invalid JSON in GeoJSON file: parse error at line 1, column 1: syntax error while parsing value - unexpected end "
       "of input; expected '[', '{', or a literal"},
  };
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].name);
    // A name of its own for each layer keeps the unique constraint from answering in place of the
    // check under test.
    EXPECT_EQ(answer(import(cases[i].source, "layer " + std::to_string(i))), cases[i].answer);
  }
  // The file is read before the database is opened.
  EXPECT_EQ(answer(import_geojson_file(file("none.db"), 1, file("none.geojson"), "x", std::nullopt)),
            "Failed to read GeoJSON file: No such file or directory (os error 2)");
  // With a readable source the import gets as far as the database, and now the missing database is
  // what it reports.
  EXPECT_EQ(answer(import_geojson_file(file("none.db"), 1, cases[0].source, "x", std::nullopt)),
            "Database connection failed: Failed to open database at " + file("none.db") +
                ": unable to open database file");
}

TEST_F(GeoJsonCommandsTest, ListTakesTheDescriptionFromTheMetadata) {
  // The new network gets id 2, which row 8 relies on. Rows 1 to 6 differ in their metadata; row 7
  // has another category and row 8 another network, so a listing of network 1 must leave both out.
  sql("INSERT INTO networks (name, time_start, time_end, time_interval) VALUES"
      " ('Other', '2024-01-01 00:00:00', '2024-01-02 00:00:00', 'PT1H');"
      "INSERT INTO network_data_store (id, network_id, category, name, data, metadata, created_at, updated_at) VALUES"
      " (1, 1, 'geojson', 'described', X'7B7D', '{\"description\":\"Lines\"}', '2024-01-01 00:00:01', 'u1'),"
      " (2, 1, 'geojson', 'empty', X'7B7D', '{}', '2024-01-01 00:00:02', 'u2'),"
      " (3, 1, 'geojson', 'null', X'7B7D', '{\"description\":null}', '2024-01-01 00:00:03', 'u3'),"
      " (4, 1, 'geojson', 'number', X'7B7D', '{\"description\":5}', '2024-01-01 00:00:04', 'u4'),"
      " (5, 1, 'geojson', 'not json', X'7B7D', 'description: x', '2024-01-01 00:00:05', 'u5'),"
      " (6, 1, 'geojson', 'array', X'7B7D', '[\"description\"]', '2024-01-01 00:00:06', 'u6'),"
      " (7, 1, 'results', 'other category', X'7B7D', '{}', '2024-01-01 00:00:07', 'u7'),"
      " (8, 2, 'geojson', 'other network', X'7B7D', '{}', '2024-01-01 00:00:08', 'u8')");
  std::string listed;
  const auto entries = list_geojson_entries(path, 1);
  ASSERT_TRUE(entries.ok()) << entries.error();
  for (const auto& e : *entries) {
    listed += std::to_string(e.id) + ":" + e.description.value_or("null") + " ";
  }
  // The newest entry comes first, as created_at rises with the id here. Only a description that is
  // a string is answered; a missing key, a null, a number, an array and text that is not JSON all
  // give null without failing the list.
  EXPECT_EQ(listed, "6:null 5:null 4:null 3:null 2:null 1:Lines ");
  EXPECT_EQ(answer(list_geojson_entries(path, 2)),
            R"([{"id":8,"name":"other network","description":null,"created_at":"2024-01-01 00:00:08",)"
            R"("updated_at":"u8"}])");
  // A network that does not exist has an empty list, not an error.
  EXPECT_EQ(answer(list_geojson_entries(path, 3)), "[]");
  // Unlike unreadable metadata, a NULL in the column is an error, and this one row fails the whole
  // listing.
  sql("UPDATE network_data_store SET metadata = NULL WHERE id = 2");
  EXPECT_EQ(answer(list_geojson_entries(path, 1)),
            "Failed to collect results: Invalid column type Null at index: 2, name: metadata");
}

TEST_F(GeoJsonCommandsTest, ReadAndDeleteOnlyGeoJsonRows) {
  // Row 1 holds the bytes of [] as a blob and row 3 the same characters as text, so those two
  // differ in storage type alone. Row 4 has the byte E9 between two quotes, which is not valid
  // UTF-8.
  sql("INSERT INTO network_data_store (id, network_id, category, name, data) VALUES"
      " (1, 1, 'geojson', 'layer', X'5B5D'), (2, 1, 'results', 'r', X'7B7D'),"
      " (3, 1, 'geojson', 'text', '[]'), (4, 1, 'geojson', 'latin', X'22E922')");
  EXPECT_EQ(answer(get_geojson_data(path, 1)), R"("[]")");
  // An id of another category is treated like an id that does not exist.
  EXPECT_EQ(answer(get_geojson_data(path, 2)), "GeoJSON entry not found: Query returned no rows");
  EXPECT_EQ(answer(get_geojson_data(path, 3)),
            "GeoJSON entry not found: Invalid column type Text at index: 0, name: data");
  EXPECT_EQ(answer(get_geojson_data(path, 4)),
            "Failed to convert GeoJSON data to string: invalid utf-8 sequence from index 1");
  EXPECT_EQ(answer(get_geojson_data(file("none.db"), 1)),
            "Failed to open database: Database connection failed: Failed to open database at " + file("none.db") +
                ": unable to open database file");

  // The category also protects against deletion: row 2 is there, but not for this command.
  EXPECT_EQ(answer(delete_geojson_entry(path, 2)), "GeoJSON entry not found");
  EXPECT_EQ(answer(delete_geojson_entry(path, 1)), "null");
  EXPECT_EQ(answer(delete_geojson_entry(path, 1)), "GeoJSON entry not found");
  // Four rows less the one layer deleted; the results row is among those left.
  EXPECT_EQ(count("SELECT COUNT(*) FROM network_data_store"), 3);
}

// The fraction is absent for whole seconds and otherwise has 3, 6 or 9 digits, the fewest that
// lose nothing. So 123456700 ns needs nine digits, trailing zeros included, because it is not a
// whole number of microseconds.
TEST(GeoJsonImportTime, Rfc3339WithTheShortestFraction) {
  using namespace std::chrono;
  const sys_seconds base = sys_days{2025y / August / 4} + 10h + 15min + 30s;
  // The last case lies before 1970, where the count is negative. Its second has to be rounded
  // down, not toward zero, for the fraction to come out as a positive 5 ns. The nanosecond values
  // convert to this time point only where system_clock counts nanoseconds; elsewhere the table
  // does not compile.
  const std::pair<system_clock::time_point, std::string> cases[] = {
      {base, "2025-08-04T10:15:30+00:00"},
      {base + 120ms, "2025-08-04T10:15:30.120+00:00"},
      {base + 123456us, "2025-08-04T10:15:30.123456+00:00"},
      {base + 123456700ns, "2025-08-04T10:15:30.123456700+00:00"},
      {sys_days{1969y / December / 31} + 23h + 59min + 59s + 5ns, "1969-12-31T23:59:59.000000005+00:00"},
  };
  for (const auto& [time, text] : cases) EXPECT_EQ(format_rfc3339_utc(time), text);
}

}  // namespace
}  // namespace vt
