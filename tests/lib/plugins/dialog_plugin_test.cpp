// The page's dialogs through the plugin, answered by the scripted dialogs:
// what each dialog is asked, what the page gets back, and the errors.
#include "lib/plugins/dialog_plugin.h"

#include <gtest/gtest.h>

#include <fstream>
#include <future>
#include <nlohmann/json.hpp>

#include "files/file_dialogs.h"
#include "support/temp_dir.h"

namespace vt {
namespace {

namespace fs = std::filesystem;

// Each test writes the user's answers to a file with queue(), sends commands through the real
// dispatcher with call(), and reads back with asked() what the dialogs were told to show.
class DialogPlugin : public ::testing::Test {
 protected:
  // The context shares ownership of dialogs_ instead of getting its own object, so a test that
  // calls dialogs_->use() later changes what the registered commands see.
  DialogPlugin() {
    dialogs_->use(platform::scripted_dialogs(answers()));
    register_dialog_plugin(table_);
    context_->tasks = &tasks_;
    (void)context_->state.manage(dialogs_);
  }

  fs::path answers() const { return dir_.path() / "answers"; }
  // Appends, so a test may queue in several steps. Each answer is one line of JSON, and the caller
  // supplies the line break.
  void queue(std::string_view lines) { std::ofstream(answers(), std::ios::app) << lines; }
  // The scripted dialogs log each request as one JSON line beside the answers file. If no dialog
  // was asked, the file cannot be opened and the list is empty.
  std::vector<nlohmann::json> asked() const {
    std::vector<nlohmann::json> out;
    std::ifstream in(answers().string() + ".asked");
    for (std::string line; std::getline(in, line);) out.push_back(nlohmann::json::parse(line));
    return out;
  }

  // Turns the callback into a plain return value. The callback holds a reference to the local
  // promise, which stays valid because this function blocks until the answer arrives; a command
  // that never answered would hang the test.
  Answer call(std::string command, std::string_view args) {
    std::promise<Answer> answered;
    route_invocation(table_, Invocation{std::move(command), Payload::of(nlohmann::json::parse(args)),
                                        AppHandle(context_), [&](Answer a) { answered.set_value(std::move(a)); }});
    return answered.get_future().get();
  }

  // Declared first because answers() needs it while the constructor runs, and destroyed last,
  // after the members that use the folder.
  test::TempDir dir_;
  std::shared_ptr<files::FileDialogs> dialogs_ = std::make_shared<files::FileDialogs>();
  CommandTable table_;
  TaskPool tasks_{1};
  std::shared_ptr<AppContext> context_ = std::make_shared<AppContext>();
};

TEST_F(DialogPlugin, AnswersComeFromTheQueueInOrder) {
  // Six answers serve nine dialogs: the message between the first null and true takes none, and
  // the last two rows find the queue empty, which gives null for a path and false for a question.
  queue("\"/home/u/grid.db\"\n[\"/a.csv\",\"/b.csv\"]\nnull\ntrue\nfalse\n\"/home/u/out.png\"\n");
  struct Case {
    std::string command, args;
    bool ok;
    std::string answer;
  } cases[] = {
      {"open", R"({"options":{"title":"Open Network","filters":[{"name":"Database Files","extensions":["db"]}]}})",
       true, R"("/home/u/grid.db")"},
      {"open", R"({"options":{"multiple":true}})", true, R"(["/a.csv","/b.csv"])"},
      {"save", R"({"options":{"defaultPath":"/home/u/network.db"}})", true, "null"},
      {"message", R"({"message":"Saved","kind":"warning"})", true, "null"},  // takes no answer
      {"ask", R"({"message":"Delete bus North?","title":"Delete"})", true, "true"},
      {"confirm", R"({"message":"Overwrite?","okLabel":"Overwrite","cancelLabel":"Keep"})", true, "false"},
      {"save", R"({})", true, R"("/home/u/out.png")"},
      {"open", R"({"options":null})", true, "null"},  // the queue is empty: cancelled
      {"confirm", R"({"message":"Again?"})", true, "false"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command + " " + c.args);
    Answer a = call(c.command, c.args);
    EXPECT_EQ(a.ok, c.ok) << a.json;
    EXPECT_EQ(a.json, c.answer);
  }
  auto seen = asked();
  ASSERT_EQ(seen.size(), std::size(cases));
  // The dump lists keys in alphabetical order. It also shows the defaults filled in for options
  // the page left out: an empty defaultPath, and false for directory and multiple.
  EXPECT_EQ(seen[0].dump(), R"({"defaultPath":"","dialog":"open","directory":false,"filters":[{"extensions":["db"],)"
                            R"("name":"Database Files"}],"multiple":false,"title":"Open Network"})");
  EXPECT_EQ(seen[3]["level"], "warning");
  EXPECT_EQ(seen[4]["buttons"], "yesNo");
  EXPECT_EQ(seen[5]["okLabel"], "Overwrite");
  EXPECT_EQ(seen[5]["buttons"], "okCancel");
  EXPECT_EQ(seen[2]["dialog"], "save");
  EXPECT_FALSE(seen[2].contains("multiple"));
}

TEST_F(DialogPlugin, BadOptionsAndAnswersAreErrors) {
  // The first three rows each take one line. The last two fail on their arguments before any
  // answer is read, so "/x" is still there for the final call.
  queue("[\"/a\",\"/b\"]\n7\nnot json\n\"/x\"\n");
  struct Case {
    std::string command, args, error;
  } cases[] = {
      {"open", R"({})", R"("The scripted dialog answer gives 2 paths to a dialog that chooses one")"},
      {"confirm", R"({"message":"Sure?"})", R"("The scripted dialog answer 7 is not true, false or null")"},
      {"save", R"({})", R"("The scripted dialog answer is not JSON: not json")"},
      {"message", R"({"message":"Hi","kind":"shout"})",
       R"("Unknown dialog kind shout: expected info, warning or error")"},
      {"ask", R"({"title":"No message"})",
       R"("invalid args `message` for command `ask`: command ask missing required key message")"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command + " " + c.args);
    Answer a = call(c.command, c.args);
    EXPECT_FALSE(a.ok);
    EXPECT_EQ(a.json, c.error);
  }
  // A failed answer is used up: the next dialog takes the next one.
  EXPECT_EQ(call("save", "{}").json, R"("/x")");
}

TEST_F(DialogPlugin, ChoicesToSaveAndFoldersBecomePlacesThePageMayWrite) {
  // Only the folder is created. The file to save does not exist yet, as is usual for a save
  // dialog, and its path must be admitted all the same.
  const fs::path saved = dir_.path() / "chart.png", folder = dir_.path() / "exports", opened = dir_.path() / "in.csv";
  fs::create_directory(folder);
  queue(nlohmann::json(saved.string()).dump() + "\n" + nlohmann::json(folder.string()).dump() + "\n" +
        nlohmann::json(opened.string()).dump() + "\n");
  ASSERT_TRUE(call("save", "{}").ok);
  ASSERT_TRUE(call("open", R"({"options":{"directory":true}})").ok);
  ASSERT_TRUE(call("open", "{}").ok);
  auto& places = dialogs_->write_places();
  EXPECT_TRUE(places.check(saved.string()));
  EXPECT_TRUE(places.check((folder / "a.csv").string()));
  EXPECT_FALSE(places.check(opened.string()));  // chosen to be read, not written
}

TEST_F(DialogPlugin, WithoutDialogsEveryCallFails) {
  dialogs_->use(platform::unavailable_dialogs("Native dialogs are not available in browser mode"));
  EXPECT_EQ(call("open", "{}").json, R"("Native dialogs are not available in browser mode")");
  EXPECT_EQ(call("confirm", R"({"message":"Sure?"})").json, R"("Native dialogs are not available in browser mode")");
  // Having no dialogs set at all is a state of its own, with a different message from dialogs that
  // are set but unavailable.
  dialogs_->use(nullptr);
  EXPECT_EQ(call("message", R"({"message":"Hi"})").json, R"("Native dialogs are not available yet")");
}

}  // namespace
}  // namespace vt
