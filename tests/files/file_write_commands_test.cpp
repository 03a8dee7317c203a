// Writing files from the page: only to a file chosen in a save dialog, inside
// a folder chosen in a folder dialog, or inside the application's data
// folder; neither ".." nor a link leads out of those. Writes replace the file
// whole.
#include "files/file_write_commands.h"

#include <fcntl.h>
#include <stdio.h>

#include <atomic>
#include <sstream>
#include <thread>

#include "files/scripted_dialogs_fixture.h"
#include "foundation/json/json.h"

namespace vt::files {
namespace {

namespace fs = std::filesystem;

// Checks where the page may write and what a write leaves on disk. A test first earns permission
// by running a save or folder dialog with a queued answer, or uses the application's data folder,
// which needs none; then it calls a write command and compares both the JSON answer and the files.
// Refusals are confirmed on disk as well, by looking for files that should not be there. The last
// test writes while a second thread keeps exchanging a folder with a link, so there the outcome of
// a single write is open and just its place is fixed.
class FileWriteCommands : public test_support::ScriptedDialogsTest {
 protected:
  // Path and content go through json_text, so quotes, line breaks and NUL characters in them
  // arrive as data instead of breaking the JSON of the arguments.
  Answer write_text(const std::string& path, const std::string& content) {
    return harness.call("write_text_file", R"({"path":)" + test::json_text(path) + R"(,"content":)" + test::json_text(content) + "}");
  }
  // The refusal of the text command as it appears in the answer, a JSON string. The path is quoted
  // as the page gave it, with any ".." or doubled slash left in.
  std::string refused(const std::string& path) {
    return test::json_text("Failed to write file: " + path +
                     " was not chosen in a save or folder dialog, and is not in the application's data folder");
  }
  fs::path app_folder() const { return data.path() / "com.voltaryne.desktop"; }
};

TEST_F(FileWriteCommands, WritesGoOnlyWhereTheUserChose) {
  const fs::path chosen = dir.path() / "chosen", exports = dir.path() / "exports", outside = dir.path() / "outside";
  // The folders are made beforehand, so a refused write below cannot be mistaken for one that
  // failed because its folder was missing.
  for (const auto& f : {chosen, exports, exports / "sub", outside, app_folder()}) fs::create_directories(f);
  fs::create_directory_symlink(outside, exports / "link-out");
  // Answers are used in order: the first goes to the save dialog and the second to the folder
  // dialog, so the two calls below must keep this order.
  queue({(chosen / "dispatch.csv").string(), exports.string()});
  // Both dialogs must succeed before the table means anything, as the permissions come from them;
  // hence ASSERT.
  ASSERT_TRUE(harness.call("save_csv_file_dialog", R"({"defaultName":"dispatch.csv"})").ok);
  ASSERT_TRUE(harness.call("select_folder").ok);

  struct Case {
    std::string path;
    bool allowed;
  } cases[] = {
      {(chosen / "dispatch.csv").string(), true},
      {chosen.string() + "//./dispatch.csv", true},          // the same file, written differently
      {(chosen / "other.csv").string(), false},              // beside the chosen file is not chosen
      {(exports / "a.csv").string(), true},                  // inside a chosen folder
      {(exports / "sub" / "b.csv").string(), true},
      {exports.string() + "/../outside/c.csv", false},       // ".." out of it
      {(exports / "link-out" / "d.csv").string(), false},    // a link out of it
      {(outside / "e.csv").string(), false},
      {(app_folder() / "f.json").string(), true},            // the application's own folder
      {"relative.csv", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    Answer a = write_text(c.path, "x,y\n");
    if (c.allowed) {
      EXPECT_EQ(a.json, "null");
      // Read through the path as written in the case, so the spelling with "//./" must reach the
      // same file on disk.
      EXPECT_EQ(test::read_file(c.path), "x,y\n");
    } else if (c.path == "relative.csv") {
      // A relative path gets its own message, since it is turned down for its form and not for its
      // place.
      EXPECT_EQ(a.json, test::json_text("Failed to write file: relative.csv is not an absolute path"));
    } else {
      EXPECT_EQ(a.json, refused(c.path));
    }
  }
  // Three cases aim at this folder, by "..", by a link and directly. A write that was reported as
  // refused but still happened would show here.
  EXPECT_TRUE(fs::is_empty(outside));
}

TEST_F(FileWriteCommands, TextAndBytesReplaceTheWholeFile) {
  fs::create_directories(app_folder());
  const std::string csv = (app_folder() / "t.csv").string(), png = (app_folder() / "c.png").string();
  ::testing::internal::CaptureStdout();
  // Longer than what follows on purpose: the next content is 7 bytes, so a write that did not drop
  // the old tail would leave remains of this one.
  ASSERT_EQ(write_text(csv, "a much longer first content\r\nwith two lines").json, "null");
  std::string printed = ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(printed, "📝 [write_text_file] Writing to file: " + csv + "\n✅ [write_text_file] Successfully wrote file\n");
  ASSERT_EQ(write_text(csv, "é,€\n").json, "null");
  EXPECT_EQ(test::read_file(csv), "é,€\n");
  // Empty content is a valid write that leaves an empty file, not a request to do nothing.
  ASSERT_EQ(write_text(csv, "").json, "null");
  EXPECT_EQ(test::read_file(csv), "");

  ASSERT_EQ(harness.call("write_binary_file", R"({"path":)" + test::json_text(png) + R"(,"data":[137,80,78,71,0,255]})").json,
            "null");
  // The length 6 is needed because the literal holds a NUL: without it the string would end after
  // the 4 bytes before it.
  EXPECT_EQ(test::read_file(png), std::string("\x89PNG\x00\xFF", 6));
  ASSERT_EQ(harness.call("write_binary_file", R"({"path":)" + test::json_text(png) + R"(,"data":[]})").json, "null");
  EXPECT_EQ(test::read_file(png), "");
  // One above the range of a byte, one below it, and one that is not whole.
  for (const char* bad : {"[256]", "[-1]", "[1.5]"}) {
    // The temporary stream closes at the end of this statement, so the text is on disk before the
    // command runs.
    std::ofstream(png) << "kept";
    Answer a = harness.call("write_binary_file", R"({"path":)" + test::json_text(png) + R"(,"data":)" + bad + "}");
    EXPECT_FALSE(a.ok) << bad;
    EXPECT_NE(a.json.find("invalid args `data` for command `write_binary_file`"), std::string::npos) << a.json;
    // The old content survives, so the arguments must be checked before the file is opened for
    // writing.
    EXPECT_EQ(test::read_file(png), "kept");
  }
}

TEST_F(FileWriteCommands, AFolderThatIsNotThereIsNotMade) {
  fs::create_directories(app_folder());
  // The application's folder is there and permitted; just the folder below it is missing. The
  // answer is therefore the system's error and not a refusal.
  const std::string path = (app_folder() / "missing" / "t.csv").string();
  EXPECT_EQ(write_text(path, "x").json,
            test::json_text("Failed to write file: No such file or directory (os error 2)"));
  EXPECT_EQ(harness.call("write_binary_file", R"({"path":)" + test::json_text(path) + R"(,"data":[1]})").json,
            test::json_text("Failed to write binary file: No such file or directory (os error 2)"));
  EXPECT_FALSE(fs::exists(app_folder() / "missing"));
}

TEST_F(FileWriteCommands, APathHoldingANulIsRefusedAndWritesNothing) {
  fs::create_directories(app_folder());
  // The 5 counts the NUL and ".txt". A system call that takes a C string would stop at the NUL and
  // see the path of "b", which lies in a permitted folder.
  const std::string cut = (app_folder() / "b").string() + std::string("\0.txt", 5);
  EXPECT_EQ(write_text(cut, "x").json, test::json_text("Failed to write file: the path contains a NUL character"));
  EXPECT_EQ(harness.call("write_binary_file", R"({"path":)" + test::json_text(cut) + R"(,"data":[1]})").json,
            test::json_text("Failed to write binary file: the path contains a NUL character"));
  // An empty folder shows that no file "b" was made from the part before the NUL.
  EXPECT_TRUE(fs::is_empty(app_folder()));
}

// A folder inside a chosen one swapped back and forth with a link to another
// folder while the page writes into it: each write lands inside or fails,
// never outside.
TEST_F(FileWriteCommands, AFolderSwappedForALinkNeverLeadsAWriteOutside) {
  const fs::path exports = dir.path() / "exports", outside = dir.path() / "outside";
  fs::create_directories(exports / "rs2");
  fs::create_directories(outside);
  fs::create_directory_symlink(outside, exports / "rs2-link");
  queue({exports.string()});
  ASSERT_TRUE(harness.call("select_folder").ok);

  // Atomic because the test's thread sets it while the swapper reads it.
  std::atomic<bool> stop = false;
  // RENAME_EXCHANGE swaps the two names in one step, so "rs2" exists at each moment, as the real
  // folder or as the link. From here to join() no ASSERT may be used: it would return early and
  // destroy a running thread object, which ends the process.
  std::thread swapper([&] {
    const std::string a = (exports / "rs2").string(), b = (exports / "rs2-link").string();
    while (!stop) ::renameat2(AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), RENAME_EXCHANGE);
  });
  const std::string target = (exports / "rs2" / "race.txt").string();
  int landed = 0;
  // Up to 2000 tries, ending at the first file that appears outside, so that the evidence is kept
  // for the check below.
  for (int attempt = 0; attempt < 2000 && fs::is_empty(outside); ++attempt) {
    // A failed write is an accepted outcome here and is merely not counted.
    if (write_text(target, "inside").json == "null") ++landed;
  }
  stop = true;
  // The names must stand still before the checks below look at them.
  swapper.join();
  // The message is evaluated on failure alone, when the folder has an entry; on an empty folder
  // the iterator could not be dereferenced.
  EXPECT_TRUE(fs::is_empty(outside)) << fs::directory_iterator(outside)->path();
  // The real folder is under one of the two names now; what landed is in it.
  const fs::path real = fs::is_symlink(exports / "rs2") ? exports / "rs2-link" : exports / "rs2";
  // With no successful write there may be no file to read.
  if (landed > 0) EXPECT_EQ(test::read_file(real / "race.txt"), "inside");
}

}  // namespace
}  // namespace vt::files
