// Notebook files: a new notebook is the template under a name from the UTC
// time that never replaces a file; the listing keeps lower-case .py regular
// files in byte order.
#include "marimo_service/notebook_commands.h"

#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <sstream>

#include "foundation/json/json.h"
#include "support/command_harness.h"
#include "support/temp_dir.h"

namespace vt::marimo_service {
namespace {

namespace fs = std::filesystem;
using json::Json;

class NotebookCommands : public ::testing::Test {
 protected:
  NotebookCommands() { register_notebook_commands(harness.table); }
  fs::path folder() const { return home.path() / "com.voltaryne.desktop" / "notebooks"; }

  test::TempDir home;
  test::ScopedEnv data_env{"XDG_DATA_HOME", home.path().string()};
  test::CommandHarness harness;
};

TEST_F(NotebookCommands, TemplateAndNames) {
  EXPECT_EQ(kNotebookTemplate.size(), 1030u);
  EXPECT_TRUE(kNotebookTemplate.starts_with("\"\"\"A new Marimo notebook.\"\"\"\n"));
  EXPECT_TRUE(kNotebookTemplate.ends_with("if __name__ == \"__main__\":\n    app.run()\n"));
  EXPECT_EQ(std::count(kNotebookTemplate.begin(), kNotebookTemplate.end(), '\n'), 55);
  EXPECT_EQ(kNotebookTemplate.find('\r'), std::string_view::npos);

  // 2025-08-04 15:30:12 UTC, whatever the local time zone.
  test::ScopedEnv tz("TZ", "Asia/Tokyo");
  EXPECT_EQ(notebook_base_name(std::chrono::system_clock::time_point(std::chrono::seconds(1754321412))),
            "notebook_20250804_153012");
}

TEST_F(NotebookCommands, ANewNotebookIsTheTemplateAndNeverReplacesAFile) {
  Answer first = harness.call("create_marimo_notebook");
  ASSERT_TRUE(first.ok) << first.json;
  const std::string name = Json::parse(first.json).get<std::string>();
  EXPECT_TRUE(std::regex_match(name, std::regex(R"(notebook_\d{8}_\d{6}\.py)"))) << name;
  EXPECT_EQ(test::read_file(folder() / name), kNotebookTemplate);

  // Files of the names the next seconds would give are there already.
  const auto now = std::chrono::system_clock::now();
  for (int s = 0; s < 3; ++s)
    std::ofstream(folder() / (notebook_base_name(now + std::chrono::seconds(s)) + ".py")) << "mine";
  Answer second = harness.call("create_marimo_notebook");
  ASSERT_TRUE(second.ok) << second.json;
  const std::string other = Json::parse(second.json).get<std::string>();
  EXPECT_TRUE(std::regex_match(other, std::regex(R"(notebook_\d{8}_\d{6}_2\.py)"))) << other;
  EXPECT_EQ(test::read_file(folder() / other), kNotebookTemplate);
  for (int s = 0; s < 3; ++s)
    EXPECT_EQ(test::read_file(folder() / (notebook_base_name(now + std::chrono::seconds(s)) + ".py")), "mine");
}

TEST_F(NotebookCommands, TheListingKeepsLowerCasePyFilesInByteOrder) {
  EXPECT_EQ(harness.call("list_marimo_notebooks").json, "[]");  // the folder is made on the way
  for (const char* name : {"a.py", "B.py", "b.PY", "c.py.txt", "notes.txt", ".py"})
    std::ofstream(folder() / name) << "x";
  fs::create_directory(folder() / "d.py");
  fs::create_symlink(folder() / "a.py", folder() / "e.py");           // a link counts by what it points to
  fs::create_symlink(folder() / "nowhere.py", folder() / "f.py");     // a link to nothing does not
  std::ofstream(folder() / "g\xFF.py") << "x";                        // nor a name that is no UTF-8
  EXPECT_EQ(harness.call("list_marimo_notebooks").json, R"(["B.py","a.py","e.py"])");
  EXPECT_EQ(harness.call("open_marimo_notebook").json, "null");
}

TEST_F(NotebookCommands, AFolderThatCannotBeMadeIsReported) {
  fs::create_directories(folder().parent_path());
  std::ofstream(folder()) << "a file where the folder should be";
  const std::string refusal = R"x("Failed to create notebooks directory: Not a directory (os error 20)")x";
  EXPECT_EQ(harness.call("create_marimo_notebook").json, refusal);
  EXPECT_EQ(harness.call("list_marimo_notebooks").json, refusal);
}

}  // namespace
}  // namespace vt::marimo_service
