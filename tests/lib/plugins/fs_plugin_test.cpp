// The page's rename and remove: only inside the allowed folders, never on
// those folders themselves, never through ".." or a link that leads out, and
// never over another file.
#include "lib/plugins/fs_plugin.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <stdio.h>

#include <atomic>
#include <fstream>
#include <future>
#include <thread>

#include "foundation/json/json.h"
#include "support/temp_dir.h"

namespace vt {
namespace {

namespace fs = std::filesystem;

// Runs the commands against real files in a temporary folder. One allowed folder lies inside the
// other, and a third folder beside them stands for everything the page must not touch.
class FsPlugin : public ::testing::Test {
 protected:
  // The scope is built before its folders exist, since members are initialised ahead of the
  // constructor body. root() and documents() read dir_, so dir_ has to stay declared before
  // scope_.
  FsPlugin() : scope_({root(), documents()}) {
    fs::create_directories(root());
    fs::create_directories(documents());
    fs::create_directories(outside());
    register_fs_plugin(table_, scope_);
    context_->tasks = &tasks_;
  }

  fs::path root() const { return dir_.path() / "home"; }
  fs::path outside() const { return dir_.path() / "elsewhere"; }
  // A second allowed folder, inside the first.
  fs::path documents() const { return root() / "work" / "Documents"; }
  static void write(const fs::path& p, std::string_view text) { std::ofstream(p) << text; }
  // A missing file reads as an empty string, so comparing with non-empty text also proves that the
  // file is still there.
  static std::string read(const fs::path& p) {
    std::ifstream in(p);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  // Waits for the answer, which keeps the promise captured by reference alive until the callback
  // has used it.
  Answer call(std::string command, json::Json args) {
    std::promise<Answer> answered;
    route_invocation(table_, Invocation{std::move(command), Payload::of(std::move(args)), AppHandle(context_),
                                        [&](Answer a) { answered.set_value(std::move(a)); }});
    return answered.get_future().get();
  }

  test::TempDir dir_;
  FsScope scope_;
  CommandTable table_;
  TaskPool tasks_{1};
  std::shared_ptr<AppContext> context_ = std::make_shared<AppContext>();
};

// Paths are judged by where they lead, not by their text: models/../grid.db stays inside, while
// ../elsewhere and a link leading out do not. home-sibling begins with the same letters as home,
// so a plain prefix comparison would wrongly admit it. A folder that does not exist yet is
// accepted, but relative and empty paths are not.
TEST_F(FsPlugin, ScopeAdmitsOnlyPathsInsideTheRoots) {
  fs::create_directories(root() / "models");
  fs::create_symlink(outside(), root() / "link-out");
  struct Case {
    std::string path;
    bool allowed;
  } cases[] = {
      {(root() / "models" / "grid.db").string(), true},
      {root().string(), true},
      {root().string() + "/", true},
      {(root() / "new-folder" / "x.db").string(), true},
      {(root() / "models" / ".." / "grid.db").string(), true},
      {(root() / ".." / "elsewhere" / "x").string(), false},
      {(root() / "link-out" / "x.db").string(), false},
      {(dir_.path() / "home-sibling" / "x").string(), false},
      {"/etc/passwd", false},
      {"models/grid.db", false},
      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(scope_.resolve(c.path).ok(), c.allowed) << c.path;
}

TEST_F(FsPlugin, RenameNeverReplacesAnotherFile) {
  write(root() / "a.db", "a");
  write(root() / "b.db", "b");
  // Both names are inside the scope, so only the existing target can cause the refusal. Reading
  // both files afterwards shows that neither was moved or overwritten.
  Answer refused = call("rename", {{"oldPath", (root() / "a.db").string()}, {"newPath", (root() / "b.db").string()}});
  EXPECT_FALSE(refused.ok);
  EXPECT_NE(refused.json.find("already exists"), std::string::npos) << refused.json;
  EXPECT_EQ(read(root() / "a.db"), "a");
  EXPECT_EQ(read(root() / "b.db"), "b");

  Answer renamed = call("rename", {{"oldPath", (root() / "a.db").string()}, {"newPath", (root() / "c.db").string()}});
  EXPECT_TRUE(renamed.ok) << renamed.json;
  EXPECT_EQ(read(root() / "c.db"), "a");
  EXPECT_FALSE(fs::exists(root() / "a.db"));
}

// The target folder exists and holds no a.db, so the rename would succeed if the scope were not
// checked.
TEST_F(FsPlugin, RenameOutOfTheScopeIsRefused) {
  write(root() / "a.db", "a");
  Answer refused =
      call("rename", {{"oldPath", (root() / "a.db").string()}, {"newPath", (outside() / "a.db").string()}});
  EXPECT_FALSE(refused.ok);
  EXPECT_TRUE(fs::exists(root() / "a.db"));
  EXPECT_FALSE(fs::exists(outside() / "a.db"));
}

TEST_F(FsPlugin, RemoveOnlyWhatWasAskedFor) {
  // The tree is several levels deep and has a link to the outside folder at the second level, so
  // the recursive removal has to descend and still treat that link as an entry to delete.
  fs::create_directories(root() / "folder" / "deeper" / "deepest");
  write(root() / "folder" / "x.db", "x");
  write(root() / "folder" / "deeper" / "deepest" / "y.db", "y");
  write(outside() / "keep.db", "k");
  fs::create_symlink(outside() / "keep.db", root() / "link.db");
  fs::create_directory_symlink(outside(), root() / "folder" / "deeper" / "link-out");  // not entered

  // A folder with something in it goes only when asked recursively.
  EXPECT_FALSE(call("remove", {{"path", (root() / "folder").string()}}).ok);
  // The refused call must leave the contents alone too, not empty the folder and then fail.
  EXPECT_TRUE(fs::exists(root() / "folder" / "x.db"));
  EXPECT_TRUE(call("remove", {{"path", (root() / "folder").string()}, {"options", {{"recursive", true}}}}).ok);
  EXPECT_FALSE(fs::exists(root() / "folder"));
  EXPECT_EQ(read(outside() / "keep.db"), "k");

  // A link is removed itself; what it points to stays.
  EXPECT_TRUE(call("remove", {{"path", (root() / "link.db").string()}}).ok);
  EXPECT_EQ(read(outside() / "keep.db"), "k");

  // Removing something that is not there is reported as an error, not as a success with nothing to
  // do.
  Answer missing = call("remove", {{"path", (root() / "gone.db").string()}});
  EXPECT_FALSE(missing.ok);
  EXPECT_FALSE(call("remove", {{"path", (outside() / "keep.db").string()}}).ok);
  EXPECT_TRUE(fs::exists(outside() / "keep.db"));
}

// Resolving a root succeeds, as the scope test shows, so remove and rename need this further
// check. Without it one recursive call could delete a whole allowed folder.
TEST_F(FsPlugin, TheAllowedFoldersThemselvesAreNeverRemovedOrRenamed) {
  write(root() / "notes.txt", "n");
  write(documents() / "report.txt", "r");
  fs::create_directories(root() / "work" / "scratch");
  fs::create_symlink(root(), root() / "link-home");
  const std::string home = root().string();
  // Each spelling of a root, or of a folder holding one.
  const std::string spellings[] = {
      home,
      home + "/",
      home + "/.",
      home + "/./",
      home + "/work/..",
      home + "/link-home",
      home + "/link-home/.",
      documents().string() + "/.",
      home + "/work",
  };
  for (const auto& path : spellings) {
    SCOPED_TRACE(path);
    // The recursive option is set so that a folder with contents cannot be what makes the call
    // fail.
    Answer removed = call("remove", {{"path", path}, {"options", {{"recursive", true}}}});
    EXPECT_FALSE(removed.ok);
    // The message repeats the path as the page spelled it, not the resolved one.
    EXPECT_EQ(removed.json, json::to_json("Path not allowed: " + path +
                                          " is one of the home, downloads, desktop and documents folders or holds one"));
    EXPECT_FALSE(call("rename", {{"oldPath", path}, {"newPath", home + "/moved"}}).ok);
  }
  EXPECT_EQ(read(root() / "notes.txt"), "n");
  EXPECT_EQ(read(documents() / "report.txt"), "r");
  EXPECT_FALSE(fs::exists(root() / "moved"));

  // What lies inside them is still the page's to remove.
  EXPECT_TRUE(call("remove", {{"path", home + "/work/scratch"}, {"options", {{"recursive", true}}}}).ok);
  EXPECT_TRUE(call("remove", {{"path", documents().string() + "/report.txt"}}).ok);
}

TEST_F(FsPlugin, APathHoldingANulIsRefused) {
  write(root() / "a.db", "a");
  // The explicit length of 2 keeps the NUL and the x after it. A system call would stop at the NUL
  // and act on a.db, which exists, so the file's survival shows that the path was refused whole.
  const std::string cut = (root() / "a.db").string() + std::string("\0x", 2);
  Answer removed = call("remove", {{"path", cut}});
  EXPECT_FALSE(removed.ok);
  EXPECT_EQ(removed.json, json::to_json("Path not allowed: the path contains a NUL character"));
  EXPECT_FALSE(call("rename", {{"oldPath", (root() / "a.db").string()}, {"newPath", cut}}).ok);
  EXPECT_EQ(read(root() / "a.db"), "a");
}

// A folder swapped back and forth with a link to another folder while the
// page removes and renames in it: the calls act inside or fail, never on the
// other folder's entries.
TEST_F(FsPlugin, AFolderSwappedForALinkNeverLeadsARemoveOrRenameOutside) {
  fs::create_directories(root() / "rs2");
  fs::create_directory_symlink(outside(), root() / "rs2-link");
  // The outside folder holds the same names as the calls below use, so a call that followed the
  // link would find something to remove or rename.
  write(outside() / "victim.db", "v");
  write(outside() / "old.db", "o");
  // The real folder moves between the two names; it is reached by its descriptor.
  const int real = ::open((root() / "rs2").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  // Checked before the thread starts, because a failed assertion returns at once and destroying a
  // thread that is still joinable ends the program.
  ASSERT_GE(real, 0);

  std::atomic<bool> stop = false;
  // RENAME_EXCHANGE swaps the two names in one atomic step. The path rs2 therefore exists at every
  // moment, sometimes as the real folder and sometimes as the link.
  std::thread swapper([&] {
    const std::string a = (root() / "rs2").string(), b = (root() / "rs2-link").string();
    while (!stop) ::renameat2(AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), RENAME_EXCHANGE);
  });
  const std::string folder = (root() / "rs2").string();
  // The loop stops early once an outside file is gone, as the outcome is then decided. Each round
  // puts victim.db and old.db back through the descriptor, which reaches the real folder under
  // either name, and deletes new.db because rename refuses an existing target.
  for (int attempt = 0; attempt < 2000 && fs::exists(outside() / "victim.db") && fs::exists(outside() / "old.db");
       ++attempt) {
    ::close(::openat(real, "victim.db", O_WRONLY | O_CREAT | O_CLOEXEC, 0644));
    ::close(::openat(real, "old.db", O_WRONLY | O_CREAT | O_CLOEXEC, 0644));
    ::unlinkat(real, "new.db", 0);
    // The answers are ignored: a call that meets the link may fail, and one that meets the folder
    // may succeed. Only the state of the outside folder counts.
    call("remove", {{"path", folder + "/victim.db"}});
    call("rename", {{"oldPath", folder + "/old.db"}, {"newPath", folder + "/new.db"}});
  }
  // The thread must have ended before its locals and the flag it reads go out of scope.
  stop = true;
  swapper.join();
  ::close(real);
  EXPECT_EQ(read(outside() / "victim.db"), "v");
  EXPECT_EQ(read(outside() / "old.db"), "o");
  EXPECT_FALSE(fs::exists(outside() / "new.db"));
}

}  // namespace
}  // namespace vt
