// The dialog commands: what each dialog is asked (title, filters, preset
// name), what it answers, the lines the first three print, and the answer
// where no dialogs can be shown.
#include "files/dialog_commands.h"

#include "files/scripted_dialogs_fixture.h"

namespace vt::files {
namespace {

using Json = nlohmann::json;

// Runs the five dialog commands over scripted dialogs and compares both ends: the request a dialog
// recorded and the JSON text the command returned. An answer is queued before a command runs, the
// call uses it up, and the request is read back from the record afterwards. Standard output is
// captured around a call, because the printed lines are checked too. Two further tests cover
// arguments that do not parse, where no request may be recorded, and dialogs replaced by ones that
// just give a reason.
class DialogCommands : public test_support::ScriptedDialogsTest {};

TEST_F(DialogCommands, EachDialogAsksWhatItShouldAndAnswersTheChoice) {
  // One call with both of its ends. A null answer plays the user cancelling, and the command then
  // replies with the text null; a chosen path comes back as a JSON string, quotes included. An
  // empty list in printed means that the command must print nothing, as for the CSV and PNG
  // dialogs.
  struct Case {
    std::string command, args;
    Json answer;        // queued
    Json asked;         // what the dialog was asked
    std::string reply;  // the command's answer
    std::vector<std::string> printed;
  } cases[] = {
      {"save_file_dialog", R"({"defaultName":"north_sea.db"})", "/home/ana/north_sea.db",
       {{"dialog", "save"}, {"title", "Save Database File"}, {"defaultPath", "north_sea.db"},
        {"filters", {{{"name", "Database Files"}, {"extensions", {"db"}}}, {{"name", "All Files"}, {"extensions", {"*"}}}}}},
       R"("/home/ana/north_sea.db")",
       {"🔍 [save_file_dialog] Opening save file dialog...", "✅ [save_file_dialog] Selected file: /home/ana/north_sea.db"}},
      {"save_file_dialog", R"({})", nullptr,
       {{"dialog", "save"}, {"title", "Save Database File"}, {"defaultPath", ""},
        {"filters", {{{"name", "Database Files"}, {"extensions", {"db"}}}, {{"name", "All Files"}, {"extensions", {"*"}}}}}},
       "null",
       {"🔍 [save_file_dialog] Opening save file dialog...", "ℹ️ [save_file_dialog] No file selected (user cancelled)"}},
      {"open_file_dialog", R"({})", "/data/grid.nc",
       {{"dialog", "open"}, {"title", "Open File"}, {"defaultPath", ""}, {"directory", false}, {"multiple", false},
        {"filters", {{{"name", "All Files"}, {"extensions", {"*"}}}}}},
       R"("/data/grid.nc")",
       {"🔍 [open_file_dialog] Opening file dialog...", "✅ [open_file_dialog] Selected file: /data/grid.nc"}},
      {"open_file_dialog", R"({"title":"Import NetCDF","filters":[["NetCDF Files",["nc"]],["Any",["*"]]]})", nullptr,
       {{"dialog", "open"}, {"title", "Import NetCDF"}, {"defaultPath", ""}, {"directory", false}, {"multiple", false},
        {"filters", {{{"name", "NetCDF Files"}, {"extensions", {"nc"}}}, {{"name", "Any"}, {"extensions", {"*"}}}}}},
       "null",
       {"🔍 [open_file_dialog] Opening file dialog...", "ℹ️ [open_file_dialog] No file selected (user cancelled)"}},
      {"open_file_dialog", R"({"title":null,"filters":[]})", nullptr,
       {{"dialog", "open"}, {"title", "Open File"}, {"defaultPath", ""}, {"directory", false}, {"multiple", false},
        {"filters", Json::array()}},
       "null",
       {"🔍 [open_file_dialog] Opening file dialog...", "ℹ️ [open_file_dialog] No file selected (user cancelled)"}},
      {"select_folder", R"({})", "/data/exports",
       {{"dialog", "open"}, {"title", "Select Folder"}, {"defaultPath", ""}, {"directory", true}, {"multiple", false},
        {"filters", Json::array()}},
       R"("/data/exports")",
       {"🔍 [select_folder] Opening folder selection dialog...", "✅ [select_folder] Selected folder: /data/exports"}},
      {"select_folder", R"({})", nullptr,
       {{"dialog", "open"}, {"title", "Select Folder"}, {"defaultPath", ""}, {"directory", true}, {"multiple", false},
        {"filters", Json::array()}},
       "null",
       {"🔍 [select_folder] Opening folder selection dialog...", "ℹ️ [select_folder] No folder selected (user cancelled)"}},
      {"save_csv_file_dialog", R"({"defaultName":"dispatch.csv"})", "/data/dispatch.csv",
       {{"dialog", "save"}, {"title", "Save CSV File"}, {"defaultPath", "dispatch.csv"},
        {"filters", {{{"name", "CSV"}, {"extensions", {"csv"}}}}}},
       R"("/data/dispatch.csv")", {}},
      {"save_png_file_dialog", R"({"defaultName":null})", nullptr,
       {{"dialog", "save"}, {"title", "Save PNG Image"}, {"defaultPath", ""},
        {"filters", {{{"name", "PNG Images"}, {"extensions", {"png"}}}}}},
       "null", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command + " " + c.args);
    // Exactly one answer for the one dialog this case opens; a leftover would be taken by the next
    // case.
    queue({c.answer});
    // The record grows over the whole test, as the cases share one fixture: the first case starts
    // at 0 requests, the ninth at 8.
    const std::size_t asked_before = asked().size();
    ::testing::internal::CaptureStdout();
    Answer a = harness.call(c.command, c.args);
    std::string printed = ::testing::internal::GetCapturedStdout();
    EXPECT_TRUE(a.ok);
    EXPECT_EQ(a.json, c.reply);
    auto seen = asked();
    // Stops the test unless one request was added, so that back() below is not called on an empty
    // vector and cannot return an earlier case's request.
    ASSERT_EQ(seen.size(), asked_before + 1);
    EXPECT_EQ(seen.back(), c.asked);
    // Joins the lines with a line break after each, so the comparison is exact: an extra line or a
    // missing final break fails it.
    std::string expected;
    for (const auto& line : c.printed) expected += line + "\n";
    EXPECT_EQ(printed, expected);
  }
}

TEST_F(DialogCommands, ArgumentsOfTheWrongFormShowNoDialog) {
  // In order: a number for the title, a bare string where a list of extensions belongs, a filter
  // written as an object instead of a name and list pair, and a list for the preset name.
  const std::pair<std::string, std::string> cases[] = {
      {"open_file_dialog", R"({"title":7})"},
      {"open_file_dialog", R"({"filters":[["NetCDF Files","nc"]]})"},
      {"open_file_dialog", R"({"filters":[{"name":"NetCDF Files","extensions":["nc"]}]})"},
      {"save_csv_file_dialog", R"({"defaultName":["a.csv"]})"},
  };
  for (const auto& [command, args] : cases) {
    Answer a = harness.call(command, args);
    EXPECT_FALSE(a.ok) << command << " " << args;
    // Just the fixed part of the message is compared; the whole answer is shown when it is absent.
    EXPECT_NE(a.json.find("invalid args"), std::string::npos) << a.json;
  }
  // Checked once after the four calls, as a request from any of them would still be in the record.
  EXPECT_TRUE(asked().empty());
}

TEST_F(DialogCommands, WithoutDialogsTheReasonIsTheAnswer) {
  // Replaces the scripted dialogs after the commands were registered, so the commands have to look
  // up the current dialogs when they are called.
  dialogs->use(platform::unavailable_dialogs("Native dialogs are not available in browser mode"));
  for (const char* command :
       {"save_file_dialog", "open_file_dialog", "select_folder", "save_csv_file_dialog", "save_png_file_dialog"}) {
    ::testing::internal::CaptureStdout();
    Answer a = harness.call(command);
    // Taken for each command, even though the text is compared for one: GoogleTest allows a single
    // capture of standard output at a time, so this one must end before the next round begins.
    std::string printed = ::testing::internal::GetCapturedStdout();
    EXPECT_FALSE(a.ok);
    // The reason is the whole answer, as a JSON string with no prefix added.
    EXPECT_EQ(a.json, R"("Native dialogs are not available in browser mode")") << command;
    if (std::string(command) == "select_folder")
      EXPECT_EQ(printed,
                "🔍 [select_folder] Opening folder selection dialog...\n"
                "❌ [select_folder] Native dialogs are not available in browser mode\n");
  }
}

}  // namespace
}  // namespace vt::files
