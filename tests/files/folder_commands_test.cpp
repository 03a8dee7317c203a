// The file browser's commands: a folder's listing and its order, the parent
// of a path, the current folder, and showing an entry in the file manager
// (here without a session bus, so through xdg-open, which a stand-in records).
#include "files/folder_commands.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <thread>

#include "foundation/json/json.h"
#include "support/command_harness.h"
#include "support/temp_dir.h"

namespace vt::files {
namespace {

namespace fs = std::filesystem;

// Runs the file browser's commands on real folders made in a temporary directory and compares the
// JSON text they answer. The constructor registers the commands in the harness's table, and call()
// wraps a single value as the arguments. Listings and errors are checked directly on the answer.
// Showing an entry starts another program, so that test redirects it by environment variables and
// then waits for the record it leaves.
class FolderCommands : public ::testing::Test {
 protected:
  FolderCommands() { register_folder_commands(harness.table); }
  // The value is escaped by json_text, but the key is pasted in as it is, so it must be a plain
  // name.
  Answer call(const std::string& command, const std::string& key, const std::string& value) {
    return harness.call(command, "{\"" + key + "\":" + test::json_text(value) + "}");
  }
  test::TempDir dir;
  test::CommandHarness harness;
};

TEST_F(FolderCommands, ListingsPutFoldersFirstThenNamesInByteOrder) {
  // An empty folder gives an empty list and not an error.
  EXPECT_EQ(call("read_directory", "path", dir.path().string()).json, "[]");
  fs::create_directory(dir.path() / "b");
  fs::create_directory(dir.path() / "A");
  std::ofstream(dir.path() / "a.txt") << "four";
  std::ofstream(dir.path() / "B.txt");
  std::ofstream(dir.path() / "10.csv") << "1,2\n";
  // A link to a folder is listed among the files, with type "file" and a null size; it is not
  // followed.
  fs::create_directory_symlink(dir.path() / "b", dir.path() / "link-to-b");
  // This name is not valid UTF-8, so it cannot stand in JSON and is listed as "Unknown".
  std::ofstream(dir.path() / "bad\xFFname");
  // Sorting uses the name as shown: "Unknown" comes before "a.txt" because U is 0x55 and a is
  // 0x61, while the real name, starting with b, would come after it. By the same order the digit
  // in "10.csv" (0x31) precedes the B of "B.txt" (0x42).
  EXPECT_EQ(call("read_directory", "path", dir.path().string()).json,
            R"([{"name":"A","type":"directory","size":null},{"name":"b","type":"directory","size":null},)"
            R"({"name":"10.csv","type":"file","size":4},{"name":"B.txt","type":"file","size":0},)"
            R"({"name":"Unknown","type":"file","size":0},{"name":"a.txt","type":"file","size":4},)"
            R"({"name":"link-to-b","type":"file","size":null}])");
  // What else the root holds differs between machines, so a single entry is looked for.
  Answer root = call("read_directory", "path", "/");
  EXPECT_TRUE(root.ok);
  EXPECT_NE(root.json.find(R"({"name":"tmp","type":"directory","size":null})"), std::string::npos);
}

TEST_F(FolderCommands, AFolderThatCannotBeListedIsNamedInTheError) {
  const std::string missing = (dir.path() / "missing").string(), file = (dir.path() / "f.txt").string();
  // Gives the second error a path that exists but is no folder, which the system reports with
  // number 20 instead of 2.
  std::ofstream(file) << "x";
  EXPECT_EQ(call("read_directory", "path", missing).json,
            test::json_text("Failed to read directory '" + missing + "': No such file or directory (os error 2)"));
  EXPECT_EQ(call("read_directory", "path", file).json,
            test::json_text("Failed to read directory '" + file + "': Not a directory (os error 20)"));
  // The system would list the folder named by the part before the NUL.
  fs::create_directory(dir.path() / "b");
  // The length 2 keeps the NUL and the x after it; without it the string would end before the NUL
  // and name the real folder "b".
  const std::string cut = (dir.path() / "b").string() + std::string("\0x", 2);
  EXPECT_EQ(call("read_directory", "path", cut).json,
            test::json_text("Failed to read directory '" + cut + "': the path contains a NUL character"));
}

TEST_F(FolderCommands, TheParentIsThePathWithoutItsLastComponent) {
  // The path is treated as text and not looked up: "/data/.." gives "/data", where resolving it
  // would give the root. Repeated and trailing slashes and a "." in the middle vanish, while a
  // leading "." counts as a component, so "./grid.db" gives "." and "." gives an empty string.
  // Null is left for the root and the empty path, which have no last component.
  const std::pair<std::string, std::string> cases[] = {
      {"/data/nets", R"("/data")"},  {"/data/nets/", R"("/data")"}, {"/data", R"("/")"},
      {"/home/ana//models", R"("/home/ana")"},                       {"grid.db", R"("")"},
      {"models/grid.db", R"("models")"},                              {"/data/..", R"("/data")"},
      {"/data/./nets", R"("/data")"}, {"./grid.db", R"(".")"},        {".", R"("")"},
      {"/", "null"},                  {"", "null"},                   {"//", "null"},
  };
  for (const auto& [path, parent] : cases) EXPECT_EQ(call("get_parent_directory", "path", path).json, parent) << path;
}

TEST_F(FolderCommands, TheCurrentFolderIsTheProcesssOwn) {
  char here[4096];
  // getcwd returns null when the path does not fit the buffer, and the buffer could not be
  // compared then.
  ASSERT_NE(::getcwd(here, sizeof here), nullptr);
  EXPECT_EQ(harness.call("get_current_working_directory").json, test::json_text(here));
}

TEST_F(FolderCommands, ShowingAnEntryOpensItsFolder) {
  // No session bus to ask a file manager on: xdg-open is used.
  fs::create_directory(dir.path() / "bin");
  const fs::path record = dir.path() / "opened";
  // Writes one line per argument and appends, since two openers may run at once and neither may
  // wipe the other's line.
  std::ofstream(dir.path() / "bin" / "xdg-open") << "#!/bin/sh\nprintf '%s\\n' \"$@\" >> '" << record.string() << "'\n";
  // Without the execute permission the search through PATH would pass over the script.
  fs::permissions(dir.path() / "bin" / "xdg-open", fs::perms::owner_all);
  test::ScopedEnv path("PATH", (dir.path() / "bin").string() + ":/usr/bin:/bin");
  // Names a socket that does not exist, so connecting to the bus fails even on a desktop where one
  // is running.
  test::ScopedEnv bus("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + (dir.path() / "no-bus").string());
  fs::create_directory(dir.path() / "models");
  std::ofstream(dir.path() / "models" / "grid.db");

  const std::string missing = dir.path().string() + "/models/none.db";
  EXPECT_EQ(call("show_in_explorer", "filePath", missing).json, test::json_text("File does not exist: " + missing));
  // Cut at the NUL this would name grid.db, which exists by now, so a success here would mean the
  // wrong entry was shown.
  const std::string cut = dir.path().string() + "/models/grid.db" + std::string("\0.txt", 5);  // not grid.db
  EXPECT_EQ(call("show_in_explorer", "filePath", cut).json, test::json_text("File does not exist: " + cut));
  EXPECT_EQ(call("show_in_explorer", "filePath", dir.path().string() + "/models/grid.db").json, "null");
  EXPECT_EQ(call("show_in_explorer", "filePath", dir.path().string() + "/models").json, "null");
  std::string opened;
  // The command answers without waiting for the opener, so the record is polled: at most 200
  // rounds with 10 ms between them, about 2 seconds.
  for (int i = 0; i < 200; ++i, std::this_thread::sleep_for(std::chrono::milliseconds(10))) {
    std::ifstream in(record);
    opened.assign(std::istreambuf_iterator<char>(in), {});
    // Two line breaks mean that both lines are complete; counting them avoids taking a
    // half-written record.
    if (std::count(opened.begin(), opened.end(), '\n') == 2) break;
  }
  // The folder holding each entry (the two openers run side by side).
  std::vector<std::string> folders;
  std::istringstream lines(opened);
  for (std::string line; std::getline(lines, line);) folders.push_back(line);
  // Sorting removes the chance order of the openers; the temporary folder comes first, being the
  // beginning of the other path.
  std::sort(folders.begin(), folders.end());
  EXPECT_EQ(folders, (std::vector<std::string>{dir.path().string(), (dir.path() / "models").string()}));
}

}  // namespace
}  // namespace vt::files
