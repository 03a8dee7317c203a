// The dialog and file-writing commands over the scripted dialogs: answers
// queued in a file, what each dialog asked read back.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "files/dialog_commands.h"
#include "files/file_dialogs.h"
#include "files/file_write_commands.h"
#include "support/command_harness.h"
#include "support/temp_dir.h"

namespace vt::files::test_support {

// Wires the dialog and file-writing commands to dialogs that take their answers from a file. A
// test queues answers, calls commands through the harness, and reads the requests back from a
// second file beside the first. The user's data folder is redirected to a temporary one.
class ScriptedDialogsTest : public ::testing::Test {
 protected:
  ScriptedDialogsTest() {
    dialogs->use(platform::scripted_dialogs(answers()));
    harness.manage(dialogs);
    register_dialog_commands(harness.table);
    register_file_write_commands(harness.table);
  }

  std::filesystem::path answers() const { return dir.path() / "answers"; }
  void queue(const std::vector<nlohmann::json>& lines) {
    std::ofstream out(answers(), std::ios::app);
    for (const auto& line : lines) out << line.dump() << "\n";
  }
  // Before the first dialog there is no record file; the stream then fails to open and the result
  // is empty.
  std::vector<nlohmann::json> asked() const {
    std::vector<nlohmann::json> out;
    std::ifstream in(answers().string() + ".asked");
    for (std::string line; std::getline(in, line);) out.push_back(nlohmann::json::parse(line));
    return out;
  }

  test::TempDir dir;
  test::TempDir data;  // the user's data folder
  // Declared after data, whose path it needs.
  test::ScopedEnv data_env{"XDG_DATA_HOME", data.path().string()};
  std::shared_ptr<FileDialogs> dialogs = std::make_shared<FileDialogs>();
  test::CommandHarness harness;
};

}  // namespace vt::files::test_support
