// GTK's own dialogs for the desktop window. The caller is a worker thread:
// the dialog is built and shown on the main thread, non-modally for the event
// loop (the page stays painted and events keep flowing), and the worker waits
// for its answer.
#include <gtk/gtk.h>

#include <future>

#include "platform/desktop/main_thread.h"
#include "platform/desktop/native_dialogs.h"

namespace vt::platform {

namespace {

constexpr const char* kClosing = "The dialog was not shown: the application is closing";

// One answer handed from the main thread to the waiting worker. If the work
// is dropped unrun (the event loop has ended), the last owner answers for it.
template <typename T>
class Answer {
 public:
  // Runs when the last shared_ptr to the answer goes. Without a value set here the promise would
  // be broken, and the worker's future.get() would throw instead of returning a Result.
  ~Answer() {
    if (!answered_) promise_.set_value(fail(kClosing));
  }
  std::future<Result<T>> future() { return promise_.get_future(); }
  void set(Result<T> value) {
    // A promise takes one value; a second set_value would throw, so a later answer is dropped.
    if (answered_) return;
    answered_ = true;
    promise_.set_value(std::move(value));
  }

 private:
  std::promise<Result<T>> promise_;
  // Needs no lock: the response handlers set it on the main thread, and the destructor reads it
  // when no other owner is left.
  bool answered_ = false;
};

// The application's window, for the dialog to sit over; none before it exists.
GtkWindow* main_window() {
  GList* windows = gtk_window_list_toplevels();
  GtkWindow* found = nullptr;
  for (GList* w = windows; w != nullptr; w = w->next) {
    auto* window = GTK_WINDOW(w->data);
    // The first visible window that is not transient for another: a dialog already open over its
    // parent is passed over.
    if (gtk_widget_get_visible(GTK_WIDGET(window)) && gtk_window_get_window_type(window) == GTK_WINDOW_TOPLEVEL &&
        gtk_window_get_transient_for(window) == nullptr) {
      found = window;
      break;
    }
  }
  // The list is ours to free, but it holds no references to the windows in it.
  g_list_free(windows);
  return found;
}

// Makes one GTK filter per entry. Extensions come without their dot: "db" becomes the patterns
// "*.db" and "*.DB".
void add_filters(GtkFileChooser* chooser, const std::vector<FileFilter>& filters) {
  for (const auto& filter : filters) {
    GtkFileFilter* f = gtk_file_filter_new();
    gtk_file_filter_set_name(f, filter.name.c_str());
    for (const auto& extension : filter.extensions) {
      // Taken apart from the rest, since "*.*" would leave out names without a dot.
      if (extension == "*") {
        gtk_file_filter_add_pattern(f, "*");
        continue;
      }
      // GTK's patterns tell case apart; "grid.DB" is a database too.
      std::string lower, upper;
      for (char c : extension) {
        lower += static_cast<char>(g_ascii_tolower(c));
        upper += static_cast<char>(g_ascii_toupper(c));
      }
      gtk_file_filter_add_pattern(f, ("*." + lower).c_str());
      // An extension without letters, such as "7", is the same in both cases and gets one pattern.
      if (upper != lower) gtk_file_filter_add_pattern(f, ("*." + upper).c_str());
    }
    gtk_file_chooser_add_filter(chooser, f);  // takes the floating reference
  }
}

// Opens the dialog at the default path. A folder is opened itself; any other path is split, so
// "/data/grid.db" gives the folder "/data" and the name "grid.db". If that folder does not exist,
// the dialog keeps its own starting folder.
void start_at(GtkFileChooser* chooser, const FileDialogRequest& request) {
  if (request.default_path.empty()) return;
  const char* path = request.default_path.c_str();
  if (g_file_test(path, G_FILE_TEST_IS_DIR)) {
    gtk_file_chooser_set_current_folder(chooser, path);
    return;
  }
  gchar* folder = g_path_get_dirname(path);
  gchar* name = g_path_get_basename(path);
  if (g_file_test(folder, G_FILE_TEST_IS_DIR)) gtk_file_chooser_set_current_folder(chooser, folder);
  // A save may propose a name that does not exist yet, while an open can only select a file that
  // is there.
  if (request.kind == FileDialogRequest::Kind::Save)
    gtk_file_chooser_set_current_name(chooser, name);
  else if (g_file_test(path, G_FILE_TEST_EXISTS))
    gtk_file_chooser_select_filename(chooser, path);
  g_free(folder);
  g_free(name);
}

using FilesAnswer = Answer<std::optional<std::vector<std::string>>>;

// Connects `handler` to the dialog's "response" with its own reference to
// the answer, released with the dialog: a dialog destroyed unanswered (its
// window went first) still wakes the worker.
template <typename T>
void on_response(gpointer dialog, GCallback handler, const std::shared_ptr<Answer<T>>& answer) {
  // The heap copy of the shared_ptr belongs to the signal connection. GLib calls the lambda that
  // deletes it when the handler is disconnected, which happens at the latest when the dialog is
  // destroyed.
  g_signal_connect_data(
      dialog, "response", handler, new std::shared_ptr<Answer<T>>(answer),
      [](gpointer data, GClosure*) { delete static_cast<std::shared_ptr<Answer<T>>*>(data); }, GConnectFlags{});
}

// Turns the response into the worker's answer: the chosen paths on accept, and nullopt, which is
// not an error, on cancel or when the dialog is closed.
void on_file_response(GtkNativeDialog* dialog, gint response, gpointer data) {
  auto* answer = static_cast<std::shared_ptr<FilesAnswer>*>(data);
  std::optional<std::vector<std::string>> chosen;
  if (response == GTK_RESPONSE_ACCEPT) {
    chosen.emplace();
    GSList* files = gtk_file_chooser_get_filenames(GTK_FILE_CHOOSER(dialog));
    for (GSList* f = files; f != nullptr; f = f->next) chosen->emplace_back(static_cast<const char*>(f->data));
    g_slist_free_full(files, g_free);
    // An accept that yields no file names counts as a cancel, so a list that is present has at
    // least one entry.
    if (chosen->empty()) chosen.reset();
  }
  (*answer)->set(std::move(chosen));
  // A native dialog is not owned by a parent widget, so the reference from its creation is dropped
  // here. That releases the handler's data too: `answer` must not be used after this.
  g_object_unref(dialog);
}

void show_file_dialog(const FileDialogRequest& request, std::shared_ptr<FilesAnswer> answer) {
  bool save = request.kind == FileDialogRequest::Kind::Save;
  GtkFileChooserAction action = save                ? GTK_FILE_CHOOSER_ACTION_SAVE
                                : request.directory ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER
                                                    : GTK_FILE_CHOOSER_ACTION_OPEN;
  std::string title = !request.title.empty() ? request.title : save ? "Save File" : "Open File";
  GtkFileChooserNative* dialog =
      gtk_file_chooser_native_new(title.c_str(), main_window(), action, save ? "_Save" : "_Open", "_Cancel");
  auto* chooser = GTK_FILE_CHOOSER(dialog);
  gtk_file_chooser_set_local_only(chooser, TRUE);
  if (save) gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
  // GTK has no multiple selection for saving, so this is left alone there.
  if (!save) gtk_file_chooser_set_select_multiple(chooser, request.multiple);
  if (!request.directory) add_filters(chooser, request.filters);
  start_at(chooser, request);
  // Modal towards the parent window only: the show call below returns at once, and the choice
  // arrives later in on_file_response.
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(dialog), TRUE);
  on_response(dialog, G_CALLBACK(on_file_response), answer);
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog));
}

// OK and Yes give true; Cancel, No and closing the dialog give false. The answer is set before the
// dialog is destroyed, since that frees `data`.
void on_message_response(GtkDialog* dialog, gint response, gpointer data) {
  auto* answer = static_cast<std::shared_ptr<Answer<bool>>*>(data);
  (*answer)->set(response == GTK_RESPONSE_OK || response == GTK_RESPONSE_YES);
  gtk_widget_destroy(GTK_WIDGET(dialog));
}

void show_message_dialog(const MessageRequest& request, std::shared_ptr<Answer<bool>> answer) {
  // The level comes first: an error with Yes and No still looks like an error. Only below a
  // warning do the buttons decide, a lone OK being information and a choice being a question.
  GtkMessageType type = request.level == MessageRequest::Level::Error     ? GTK_MESSAGE_ERROR
                        : request.level == MessageRequest::Level::Warning ? GTK_MESSAGE_WARNING
                        : request.buttons == MessageRequest::Buttons::Ok  ? GTK_MESSAGE_INFO
                                                                          : GTK_MESSAGE_QUESTION;
  // The message goes through "%s", so a percent sign in it is not read as a format. If the parent
  // window is destroyed, the dialog goes with it and the answer's destructor wakes the worker.
  GtkWidget* dialog = gtk_message_dialog_new(
      main_window(), static_cast<GtkDialogFlags>(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT), type,
      GTK_BUTTONS_NONE, "%s", request.message.c_str());
  if (!request.title.empty()) gtk_window_set_title(GTK_WINDOW(dialog), request.title.c_str());
  auto label = [](const std::string& chosen, const char* usual) { return chosen.empty() ? usual : chosen.c_str(); };
  switch (request.buttons) {
    case MessageRequest::Buttons::Ok:
      gtk_dialog_add_button(GTK_DIALOG(dialog), label(request.ok_label, "_OK"), GTK_RESPONSE_OK);
      break;
    case MessageRequest::Buttons::OkCancel:
      gtk_dialog_add_button(GTK_DIALOG(dialog), label(request.cancel_label, "_Cancel"), GTK_RESPONSE_CANCEL);
      gtk_dialog_add_button(GTK_DIALOG(dialog), label(request.ok_label, "_OK"), GTK_RESPONSE_OK);
      break;
    case MessageRequest::Buttons::YesNo:
      gtk_dialog_add_button(GTK_DIALOG(dialog), label(request.cancel_label, "_No"), GTK_RESPONSE_NO);
      gtk_dialog_add_button(GTK_DIALOG(dialog), label(request.ok_label, "_Yes"), GTK_RESPONSE_YES);
      break;
  }
  // The button that Enter presses; it has to be one of those added above.
  gtk_dialog_set_default_response(
      GTK_DIALOG(dialog), request.buttons == MessageRequest::Buttons::YesNo ? GTK_RESPONSE_YES : GTK_RESPONSE_OK);
  on_response(dialog, G_CALLBACK(on_message_response), answer);
  gtk_widget_show(dialog);
}

class GtkDialogs final : public NativeDialogs {
 public:
  // Blocks the calling thread until the user answers. On the main thread it would hold up the very
  // loop that the dialog needs.
  Result<std::optional<std::vector<std::string>>> choose_files(const FileDialogRequest& request) override {
    auto answer = std::make_shared<FilesAnswer>();
    auto future = answer->future();
    // The answer is moved into the closure, not copied. A reference kept here would outlive a
    // closure dropped unrun, ~Answer would not run, and get() would wait forever. The request is
    // copied for the main thread's use.
    run_on_main_thread([request, answer = std::move(answer)]() mutable { show_file_dialog(request, answer); });
    return future.get();
  }

  Result<bool> show_message(const MessageRequest& request) override {
    auto answer = std::make_shared<Answer<bool>>();
    auto future = answer->future();
    // Moved for the same reason as in choose_files: the waiting worker must not own the answer it
    // waits for.
    run_on_main_thread([request, answer = std::move(answer)]() mutable { show_message_dialog(request, answer); });
    return future.get();
  }
};

}  // namespace

std::shared_ptr<NativeDialogs> gtk_dialogs() {
  return std::make_shared<GtkDialogs>();
}

}  // namespace vt::platform
