// The user settings file: entries read and written one at a time, the file's
// form (sorted keys, two spaces, no final line break, owner only), what a
// file that is not a settings object does, overlapping changes, and keys of
// outside services kept out of the log.
#include "files/user_settings.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <regex>
#include <sstream>

#include "foundation/json/json.h"
#include "support/command_harness.h"
#include "support/process.h"
#include "support/temp_dir.h"

namespace vt::files {
namespace {

namespace fs = std::filesystem;

// Exercises the settings commands against a real file in a temporary data folder. The redirected
// XDG_DATA_HOME decides where the file lies, so a test can prepare it beforehand or read it back
// afterwards, while get() and set() go through the command harness. Damaged files, a folder or
// file in the wrong place and overlapping writes are each set up on disk or by parallel calls. The
// last test leaves this fixture and runs the commands through expect_invoke, to inspect the error
// output as well.
class UserSettingsCommands : public ::testing::Test {
 protected:
  UserSettingsCommands() {
    harness.manage(std::make_shared<UserSettings>());
    register_user_settings_commands(harness.table);
  }
  Answer get(const std::string& key) { return harness.call("get_user_setting", R"({"key":)" + test::json_text(key) + "}"); }
  Answer set(const std::string& key, const std::string& value) {
    return harness.call("set_user_setting", R"({"key":)" + test::json_text(key) + R"(,"value":)" + test::json_text(value) + "}");
  }
  fs::path folder() const { return data.path() / "com.voltaryne.desktop"; }
  fs::path file() const { return folder() / "user_settings.json"; }
  // The folder must exist, as directory_iterator throws otherwise. The names are collected first,
  // so a caller may delete the files while going through the result.
  std::vector<std::string> kept_aside() const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(folder()))
      if (e.path().filename().string().starts_with("user_settings.json.broken-")) names.push_back(e.path().filename());
    return names;
  }

  test::TempDir data;
  // Has to follow data, whose path it uses, since members are set up in the order they are
  // declared.
  test::ScopedEnv data_env{"XDG_DATA_HOME", data.path().string()};
  test::CommandHarness harness;
};

TEST_F(UserSettingsCommands, EntriesRoundTripInAFileOfSortedKeys) {
  EXPECT_EQ(get("maptiler_api_key").json, R"("Setting 'maptiler_api_key' not found")");
  EXPECT_TRUE(fs::is_directory(folder()));  // a read makes the folder, not the file
  EXPECT_FALSE(fs::exists(file()));

  // Given out of order, "last_directory" before "default_solver", so that the sorting in the file
  // is seen.
  const std::pair<std::string, std::string> entries[] = {
      {"last_directory", "/home/ana/models"},
      {"default_solver", "highs"},
      {"theme_preference", ""},  // cleared, but kept
      {"weird", "quote \" backslash \\ line\nbreak, tab\t, é €"},
  };
  for (const auto& [key, value] : entries) ASSERT_EQ(set(key, value).json, "null") << key;
  // Read back after all the writes, so an entry lost to a later write would be noticed.
  for (const auto& [key, value] : entries) EXPECT_EQ(get(key).json, test::json_text(value)) << key;
  // Letters outside ASCII are stored as they are, while quotes, backslashes, line breaks and tabs
  // are escaped.
  EXPECT_EQ(test::read_file(file()),
            "{\n"
            "  \"default_solver\": \"highs\",\n"
            "  \"last_directory\": \"/home/ana/models\",\n"
            "  \"theme_preference\": \"\",\n"
            "  \"weird\": \"quote \\\" backslash \\\\ line\\nbreak, tab\\t, é €\"\n"
            "}");
  struct stat st {};
  ::stat(file().c_str(), &st);
  // The mask keeps the permission bits and drops the file type: reading and writing for the owner,
  // nothing for others.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(UserSettingsCommands, OtherEntriesStayAsTheyAre) {
  fs::create_directories(folder());
  std::ofstream(file()) << R"({"auto_save_interval": 30, "nested": {"list": [1, 2.5, null], "empty": {}}})";
  // The key is there but holds a number, and that is answered like a missing key, not converted to
  // text.
  EXPECT_EQ(get("auto_save_interval").json, R"("Setting 'auto_save_interval' not found")");  // not a string
  ASSERT_EQ(set("auto_save_interval", "30").json, "null");
  EXPECT_EQ(get("auto_save_interval").json, R"("30")");
  // The untouched entry keeps its values, with 2.5 and null intact, but the file is laid out anew:
  // "empty" now precedes "list".
  EXPECT_EQ(test::read_file(file()),
            "{\n"
            "  \"auto_save_interval\": \"30\",\n"
            "  \"nested\": {\n"
            "    \"empty\": {},\n"
            "    \"list\": [\n"
            "      1,\n"
            "      2.5,\n"
            "      null\n"
            "    ]\n"
            "  }\n"
            "}");
}

TEST_F(UserSettingsCommands, AFileThatIsNoSettingsObjectIsKeptAsideAndReported) {
  fs::create_directories(folder());
  struct Case {
    std::string content;
    std::string command;  // the call that finds it
    std::string error;    // the answer's beginning
  } cases[] = {
      {R"(["an", "array"])", "get", "Settings file is not a valid JSON object; it is kept as user_settings.json.broken-"},
      {R"({"a": "b",)", "set", "Failed to parse settings file: "},
      {"", "get", "Failed to parse settings file: "},
      {"\xEF\xBB\xBF", "set", "Failed to parse settings file: "},  // a byte-order mark and nothing else
      {"\xEF\xBB\xBF\xEF\xBB\xBF{}", "get", "Failed to parse settings file: "},  // one mark is all a file may start with
      {"{\"a\": \"\xFF\"}", "get", "Failed to parse settings file: the file is not UTF-8; it is kept as "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.content);
    // Clears what the case before kept aside, as exactly one such file is expected below.
    for (const auto& name : kept_aside()) fs::remove(folder() / name);
    std::ofstream(file(), std::ios::binary) << c.content;
    Answer a = c.command == "get" ? get("a") : set("a", "new");
    EXPECT_FALSE(a.ok);
    // The answer is itself JSON text; parsing it gives the plain message, so the comparisons need
    // no escaping.
    const std::string error = json::Json::parse(a.json).get<std::string>();
    EXPECT_TRUE(error.starts_with(c.error)) << error;
    EXPECT_TRUE(error.ends_with(" and the settings start empty")) << error;
    // Nothing is lost: the file is kept under the name the error gives.
    auto aside = kept_aside();
    // Must hold before aside[0] is used.
    ASSERT_EQ(aside.size(), 1u);
    // The ending is a date and time to the second, in the form 20240131T235959Z.
    EXPECT_TRUE(std::regex_match(aside[0], std::regex(R"(user_settings\.json\.broken-\d{8}T\d{6}Z)"))) << aside[0];
    EXPECT_NE(error.find("it is kept as " + aside[0]), std::string::npos);
    // Compared byte for byte, including the byte-order marks and the byte that is not UTF-8.
    EXPECT_EQ(test::read_file(folder() / aside[0]), c.content);
    // The file was moved and not copied; otherwise the next call would meet the same damage again.
    EXPECT_FALSE(fs::exists(file()));
    // The settings start afresh.
    EXPECT_EQ(get("a").json, R"("Setting 'a' not found")");
    ASSERT_EQ(set("a", "fresh").json, "null");
    EXPECT_EQ(get("a").json, R"("fresh")");
    // Leaves the next case without the file made by the fresh start.
    fs::remove(file());
  }
}

TEST_F(UserSettingsCommands, AByteOrderMarkAnEditorAddedIsReadAsSuchAndDroppedOnTheNextWrite) {
  fs::create_directories(folder());
  std::ofstream(file(), std::ios::binary) << "\xEF\xBB\xBF{\"default_solver\": \"highs\", \"last_directory\": \"/d\"}";
  EXPECT_EQ(get("default_solver").json, R"("highs")");
  ASSERT_EQ(set("last_directory", "/e").json, "null");
  // A single mark before a valid object does not count as damage, so nothing was set aside.
  EXPECT_TRUE(kept_aside().empty());
  EXPECT_EQ(test::read_file(file()), "{\n  \"default_solver\": \"highs\",\n  \"last_directory\": \"/e\"\n}");
}

TEST_F(UserSettingsCommands, AFolderInThePlaceOfTheFileCannotBeRead) {
  // Makes a folder that bears the settings file's own name.
  fs::create_directories(file());
  EXPECT_EQ(get("a").json, R"("Failed to read settings file: not a regular file")");
  EXPECT_EQ(set("a", "b").json, R"("Failed to read settings file: not a regular file")");
  // Unlike a damaged file, the folder stays in its place and is not set aside.
  EXPECT_TRUE(fs::is_directory(file()));
}

TEST_F(UserSettingsCommands, ASystemErrorEndsWithItsNumber) {
  // Puts a plain file where the folder should be made. A read fails as well, because it too makes
  // the folder first.
  std::ofstream(folder()) << "a file where the settings folder belongs";
  // The x in the delimiter is needed: the text contains a closing bracket followed by a quote,
  // which would end an ordinary raw string early.
  const std::string refused = R"x("Failed to create app data directory: Not a directory (os error 20)")x";
  EXPECT_EQ(get("a").json, refused);
  EXPECT_EQ(set("a", "b").json, refused);
}

TEST_F(UserSettingsCommands, OverlappingChangesKeepEveryEntry) {
  // The calls are started without waiting for one another. A change reads the file, adds its key
  // and writes the whole back, so two that interleaved would lose an entry.
  std::vector<std::future<Answer>> calls;
  for (int i = 0; i < 24; ++i)
    calls.push_back(harness.start("set_user_setting", R"({"key":"k)" + std::to_string(i) + R"(","value":"v"})"));
  // get() waits for its call, so the writes are finished before the file is read.
  for (auto& c : calls) EXPECT_EQ(c.get().json, "null");
  auto stored = json::Json::parse(test::read_file(file()));
  // The 24 keys, k0 to k23, are distinct, so a smaller number means that one write undid another.
  EXPECT_EQ(stored.size(), 24u);
}

TEST(UserSettingsThroughInvoke, KeysOfOutsideServicesNeverReachTheLogOrEvents) {
  test::TempHome home;
  const std::string secret = "pk.eyJ1IjoiYW5hIiwiYSI6ImNsMTIzIn0.s3cr3tV4lu3";
  for (const char* key : {"maptiler_api_key", "capacity_factor_api_key", "weather_api_key"}) {
    auto r = test::expect_invoke(home, "set_user_setting", std::string(R"({"key":")") + key + R"(","value":")" + secret + "\"}",
                                 0, "null");
    EXPECT_EQ(r.err.find(secret), std::string::npos) << r.err;
    // Reading must return the value in the answer itself; it is just the error output that may not
    // contain it.
    r = test::expect_invoke(home, "get_user_setting", std::string(R"({"key":")") + key + "\"}", 0, test::json_text(secret));
    EXPECT_EQ(r.err.find(secret), std::string::npos) << r.err;
  }
  test::expect_invoke(home, "get_app_version", "{}", 0, R"("0.2.2")");
}

}  // namespace
}  // namespace vt::files
