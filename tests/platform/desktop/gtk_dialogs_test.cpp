// GTK's dialogs, asked for from a worker thread and answered on the main
// thread as a user would press a button. Needs a display: ctest runs these
// under xvfb-run (see tests/CMakeLists.txt); elsewhere they are skipped.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <future>
#include <string>

#include "platform/desktop/native_dialogs.h"
#include "support/temp_dir.h"

namespace vt::platform {
namespace {

using namespace std::chrono_literals;

// The test body runs on GTK's main thread and asks for each dialog through std::async. Nothing
// iterates the main context in the background, so every wait here has to do it, or neither the
// dialog nor its answer would make progress.
class GtkDialogs : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* display = std::getenv("DISPLAY");
    // gtk_init_check reports failure where gtk_init would end the process, which lets a DISPLAY
    // that cannot be opened lead to a skip.
    if (display == nullptr || display[0] == '\0' || !gtk_init_check(nullptr, nullptr)) GTEST_SKIP() << "no display";
  }

  // Runs the main loop until `found` gives a toplevel window, or fails.
  GtkWidget* wait_for_window(const std::function<bool(GtkWidget*)>& found) {
    auto until = std::chrono::steady_clock::now() + 20s;
    while (std::chrono::steady_clock::now() < until) {
      // FALSE keeps the iteration from blocking when no event is pending, so the deadline is still
      // checked.
      g_main_context_iteration(nullptr, FALSE);
      GList* windows = gtk_window_list_toplevels();
      GtkWidget* match = nullptr;
      for (GList* w = windows; w != nullptr && match == nullptr; w = w->next)
        if (gtk_widget_get_visible(GTK_WIDGET(w->data)) && found(GTK_WIDGET(w->data))) match = GTK_WIDGET(w->data);
      // Only the list belongs to the caller; the windows in it stay GTK's, so match remains usable
      // after this.
      g_list_free(windows);
      if (match != nullptr) return match;
      std::this_thread::sleep_for(5ms);
    }
    ADD_FAILURE() << "no dialog appeared";
    return nullptr;
  }

  // Calling get() straight away would block the main thread while the worker waits for it to serve
  // the dialog. The loop alternates 5 ms waits with main loop iterations instead, and has no
  // deadline of its own. The future is used up by the call.
  template <typename T>
  T wait_for_answer(std::future<T>& answer) {
    while (answer.wait_for(5ms) != std::future_status::ready) g_main_context_iteration(nullptr, FALSE);
    return answer.get();
  }

  // Labels come in the order of the action area and keep their mnemonic underscore, hence "_Yes"
  // in the expected values.
  static std::vector<std::string> button_labels(GtkWidget* dialog) {
    std::vector<std::string> labels;
    GList* buttons = gtk_container_get_children(
        GTK_CONTAINER(gtk_dialog_get_action_area(GTK_DIALOG(dialog))));  // NOLINT: deprecated but exact
    for (GList* b = buttons; b != nullptr; b = b->next)
      if (GTK_IS_BUTTON(b->data)) labels.emplace_back(gtk_button_get_label(GTK_BUTTON(b->data)));
    g_list_free(buttons);
    return labels;
  }

  // As a user does: a click on the dialog's button for `response`, once the
  // dialog has settled (a file chooser still loading its folder drops a click).
  static void press(GtkWidget* dialog, GtkResponseType response) {
    for (auto until = std::chrono::steady_clock::now() + 500ms; std::chrono::steady_clock::now() < until;)
      g_main_context_iteration(nullptr, FALSE);
    // Finding the button by its response also checks that the dialog tied that response to a
    // button.
    GtkWidget* button = gtk_dialog_get_widget_for_response(GTK_DIALOG(dialog), response);
    ASSERT_NE(button, nullptr);
    gtk_button_clicked(GTK_BUTTON(button));
  }

  std::shared_ptr<NativeDialogs> dialogs_ = gtk_dialogs();
};

TEST_F(GtkDialogs, AQuestionAnswersWhichButtonWasPressed) {
  struct Case {
    MessageRequest::Buttons buttons;
    // Empty leaves the default "_OK"; "Delete" replaces it exactly, without an underscore.
    std::string ok_label;
    // GTK_RESPONSE_DELETE_EVENT stands for closing the window, which must answer false just as No
    // does.
    GtkResponseType pressed;
    std::vector<std::string> labels;
    bool answer;
  } cases[] = {
      {MessageRequest::Buttons::YesNo, "", GTK_RESPONSE_YES, {"_No", "_Yes"}, true},
      {MessageRequest::Buttons::YesNo, "", GTK_RESPONSE_NO, {"_No", "_Yes"}, false},
      {MessageRequest::Buttons::OkCancel, "Delete", GTK_RESPONSE_OK, {"_Cancel", "Delete"}, true},
      {MessageRequest::Buttons::OkCancel, "", GTK_RESPONSE_DELETE_EVENT, {"_Cancel", "_OK"}, false},
      {MessageRequest::Buttons::Ok, "", GTK_RESPONSE_OK, {"_OK"}, true},
  };
  for (const auto& c : cases) {
    // The last label is the affirmative button, which tells the cases apart in a failure message.
    SCOPED_TRACE(c.labels.back());
    MessageRequest request{
        .title = "Delete", .message = "Delete bus North?", .buttons = c.buttons, .ok_label = c.ok_label};
    // The lambda holds request by reference. As answer is declared later it is destroyed first,
    // and the destructor of a future from std::async waits for its task, so request outlives its
    // use.
    auto answer = std::async(std::launch::async, [&] { return dialogs_->show_message(request); });
    GtkWidget* dialog = wait_for_window([](GtkWidget* w) { return GTK_IS_MESSAGE_DIALOG(w); });
    ASSERT_NE(dialog, nullptr);
    EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(dialog)), "Delete");
    EXPECT_EQ(button_labels(dialog), c.labels);
    // No button carries this response, so press would find none; the response is emitted directly.
    if (c.pressed == GTK_RESPONSE_DELETE_EVENT)
      gtk_dialog_response(GTK_DIALOG(dialog), c.pressed);  // closed from its title bar
    else
      press(dialog, c.pressed);
    auto result = wait_for_answer(answer);
    ASSERT_TRUE(result.ok()) << result.error();
    EXPECT_EQ(*result, c.answer);
  }
}

TEST_F(GtkDialogs, FileDialogsStartWhereAskedAndAnswerTheChoice) {
  test::TempDir dir;
  FileDialogRequest save{.kind = FileDialogRequest::Kind::Save,
                         .title = "Save Database File",
                         .default_path = (dir.path() / "network.db").string(),
                         .filters = {{"Database Files", {"db"}}, {"All Files", {"*"}}}};
  auto saved = std::async(std::launch::async, [&] { return dialogs_->choose_files(save); });
  GtkWidget* dialog = wait_for_window([](GtkWidget* w) { return GTK_IS_FILE_CHOOSER_DIALOG(w); });
  ASSERT_NE(dialog, nullptr);
  EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(dialog)), "Save Database File");
  // GTK returns a new string here, which the caller frees.
  gchar* name = gtk_file_chooser_get_current_name(GTK_FILE_CHOOSER(dialog));
  EXPECT_STREQ(name, "network.db");
  g_free(name);
  GSList* filters = gtk_file_chooser_list_filters(GTK_FILE_CHOOSER(dialog));
  EXPECT_EQ(g_slist_length(filters), 2u);
  // Frees the list alone, as the filters belong to the chooser.
  g_slist_free(filters);
  // Nothing has created network.db in the new directory, so there is no existing file to ask about
  // overwriting.
  press(dialog, GTK_RESPONSE_ACCEPT);
  auto chosen = wait_for_answer(saved);
  ASSERT_TRUE(chosen.ok()) << chosen.error();
  ASSERT_TRUE(chosen->has_value());
  // The outer level is success or error, the next is chosen or cancelled, and the innermost is the
  // list of paths.
  EXPECT_EQ(**chosen, std::vector<std::string>{(dir.path() / "network.db").string()});

  // Open together with directory must give a folder chooser, checked below through its action.
  FileDialogRequest open{.kind = FileDialogRequest::Kind::Open, .directory = true};
  auto opened = std::async(std::launch::async, [&] { return dialogs_->choose_files(open); });
  dialog = wait_for_window([](GtkWidget* w) { return GTK_IS_FILE_CHOOSER_DIALOG(w); });
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(gtk_file_chooser_get_action(GTK_FILE_CHOOSER(dialog)), GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER);
  press(dialog, GTK_RESPONSE_CANCEL);
  auto cancelled = wait_for_answer(opened);
  ASSERT_TRUE(cancelled.ok()) << cancelled.error();
  // Cancelling is no error: the result is ok and holds an empty optional.
  EXPECT_FALSE(cancelled->has_value());
}

}  // namespace
}  // namespace vt::platform
