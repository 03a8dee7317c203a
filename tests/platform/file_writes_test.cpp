// Writing files: replacing a file in one step (its mode, a link in its
// place, nothing left of a failed attempt), creating without replacing.
#include "platform/file_writes.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <sstream>

#include "support/temp_dir.h"

namespace vt::platform {
namespace {

namespace fs = std::filesystem;

// Runs the writing functions on real files in a fresh temp folder for each test, then checks what
// is on disk: content, permission bits and the names in the folder. The list of names is what
// reveals a forgotten temporary file, since one extra entry breaks the comparison. mode_of uses
// lstat, so a link is reported as itself and not as its target, and the mask 07777 drops the file
// type bits that st_mode also carries.
unsigned mode_of(const fs::path& p) {
  struct stat st {};
  ::lstat(p.c_str(), &st);
  return st.st_mode & 07777;
}

// directory_iterator gives no fixed order, hence the sort. It skips only "." and "..", so a
// leftover with a leading dot is listed as well.
std::vector<std::string> names_in(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

TEST(ReplaceFile, ReplacesWholeAndKeepsOrSetsTheMode) {
  test::TempDir dir;
  const fs::path file = dir.path() / "table.csv";
  // The umask belongs to the whole process and varies by environment. Fixing it at 022 makes the
  // new file's mode predictable: 0666 without 022 is 0644.
  const mode_t old_mask = ::umask(022);
  ASSERT_TRUE(replace_file(file, "a,b\n1,2\n"));
  EXPECT_EQ(mode_of(file), 0644u);  // a new file: 0666 less the umask
  ::chmod(file.c_str(), 0640);
  // With the mode now 0640, a result of 0644 would show that the file was made anew without taking
  // over the old mode.
  ASSERT_TRUE(replace_file(file, "x"));
  EXPECT_EQ(test::read_file(file), "x");  // nothing of the longer old content
  EXPECT_EQ(mode_of(file), 0640u);  // the replaced file's mode
  // Empty content is a valid replacement and leaves an empty file. The third argument wins over
  // the 0640 that would otherwise be kept.
  ASSERT_TRUE(replace_file(file, "", 0600));
  EXPECT_EQ(test::read_file(file), "");
  EXPECT_EQ(mode_of(file), 0600u);  // an explicit mode, exactly
  ::umask(old_mask);
  EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"table.csv"});
}

TEST(ReplaceFile, ALinkInThePlaceIsReplacedNotFollowed) {
  test::TempDir dir;
  fs::create_directory(dir.path() / "elsewhere");
  std::ofstream(dir.path() / "elsewhere" / "precious.txt") << "keep me";
  fs::create_symlink(dir.path() / "elsewhere" / "precious.txt", dir.path() / "out.txt");
  ASSERT_TRUE(replace_file(dir.path() / "out.txt", "new"));
  EXPECT_FALSE(fs::is_symlink(dir.path() / "out.txt"));
  EXPECT_EQ(test::read_file(dir.path() / "out.txt"), "new");
  // Shows that the new text was not written through the link.
  EXPECT_EQ(test::read_file(dir.path() / "elsewhere" / "precious.txt"), "keep me");
}

TEST(ReplaceFile, FailuresLeaveNothingBehind) {
  test::TempDir dir;
  fs::create_directory(dir.path() / "folder");
  fs::create_directory(dir.path() / "locked");
  // Three targets that cannot be replaced: one whose parent does not exist, a folder, and a path
  // ending in "..", which resolves to the temp folder itself.
  struct Case {
    fs::path target;
    std::string reason;
  } cases[] = {
      {dir.path() / "missing" / "a.csv", "No such file or directory"},
      {dir.path() / "folder", "Is a directory"},
      {dir.path() / "folder" / "..", "Is a directory"},
  };
  for (const auto& c : cases) {
    auto r = replace_file(c.target, "x");
    ASSERT_FALSE(r) << c.target;
    EXPECT_EQ(r.error(), c.reason);
  }
  // Mode 0500 lets the owner list and enter the folder but not create entries in it. Root bypasses
  // these bits, so the call would succeed there.
  if (::geteuid() != 0) {  // root writes anywhere
    ::chmod((dir.path() / "locked").c_str(), 0500);
    auto r = replace_file(dir.path() / "locked" / "a.csv", "x");
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), "Permission denied");
    ::chmod((dir.path() / "locked").c_str(), 0700);
  }
  // The missing parent was not created as a side effect either.
  EXPECT_EQ(names_in(dir.path()), (std::vector<std::string>{"folder", "locked"}));
  EXPECT_TRUE(fs::is_empty(dir.path() / "folder"));
}

TEST(ReplaceFiles, AllAreWrittenBeforeAnyIsReplaced) {
  test::TempDir dir;
  const fs::path app = dir.path() / "app", helper = dir.path() / "helper";
  test::write_file(app, "old app");
  test::write_file(helper, "old helper");

  // The second cannot be written (its target is a folder): the first, staged
  // already, is not renamed, and nothing of either attempt stays.
  fs::create_directory(dir.path() / "folder");
  // The order matters: the good target comes first, so by the time the folder fails there is a
  // staged file that must not be put in place.
  const FileReplacement failing[] = {{app, "new app", 0755}, {dir.path() / "folder", "x", 0755}};
  auto r = replace_files(failing);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "Is a directory");
  EXPECT_EQ(test::read_file(app), "old app");
  EXPECT_EQ(names_in(dir.path()), (std::vector<std::string>{"app", "folder", "helper"}));

  // The same kind of call with two writable targets, this time replacing both and leaving no
  // staged file beside them.
  const FileReplacement both[] = {{helper, "new helper", 0755}, {app, "new app", 0755}};
  ASSERT_TRUE(replace_files(both));
  EXPECT_EQ(test::read_file(app), "new app");
  EXPECT_EQ(test::read_file(helper), "new helper");
  EXPECT_EQ(mode_of(app), 0755u);
  EXPECT_EQ(names_in(dir.path()), (std::vector<std::string>{"app", "folder", "helper"}));
}

TEST(CreateNewFile, NeverReplaces) {
  test::TempDir dir;
  const fs::path file = dir.path() / "notebook.py";
  // The result has two layers: the outer one says whether the call failed, the bool inside whether
  // the file was created. A name already taken is therefore false, not an error.
  EXPECT_TRUE(*create_new_file(file, "first"));
  EXPECT_FALSE(*create_new_file(file, "second"));
  EXPECT_EQ(test::read_file(file), "first");
  // An existence check that follows links would call this name free, and a plain create would then
  // make "nowhere". The link itself has to count as taken.
  fs::create_symlink(dir.path() / "nowhere", dir.path() / "dangling.py");
  EXPECT_FALSE(*create_new_file(dir.path() / "dangling.py", "x"));  // not created through the link
  EXPECT_FALSE(fs::exists(dir.path() / "nowhere"));
}

TEST(RenameWithoutReplacing, RefusesAnExistingName) {
  test::TempDir dir;
  std::ofstream(dir.path() / "a") << "a";
  std::ofstream(dir.path() / "b") << "b";
  // A plain rename would silently replace b. The refusal must also leave a in place, as the next
  // rename still needs it.
  EXPECT_FALSE(*rename_without_replacing(dir.path() / "a", dir.path() / "b"));
  EXPECT_EQ(test::read_file(dir.path() / "b"), "b");
  EXPECT_TRUE(*rename_without_replacing(dir.path() / "a", dir.path() / "c"));
  EXPECT_EQ(test::read_file(dir.path() / "c"), "a");
}

}  // namespace
}  // namespace vt::platform
