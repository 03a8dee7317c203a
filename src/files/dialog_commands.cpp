/*
 * Turns each of five commands into a dialog request and its outcome into one path. The commands
 * differ in title, filters, kind and printed lines; ask does the rest for all of them. It shows
 * the dialog through the shared FileDialogs, which also records the chosen save paths and folders,
 * so a later write command can find its place there. A failure, a cancel and a choice stay three
 * separate outcomes up to the caller.
 */
#include "files/dialog_commands.h"

#include <string_view>

#include "foundation/command/dispatcher.h"
#include "foundation/console.h"

namespace vt::files {

namespace {

using platform::FileDialogRequest;
using platform::FileFilter;

// What a command prints around its dialog; the CSV and PNG dialogs print nothing.
struct DialogLines {
  std::string_view opening;    // before the dialog is shown
  std::string_view selected;   // followed by the path
  std::string_view cancelled;
  std::string_view failed;     // followed by the reason
};

// All four lines are empty, and ask prints nothing for an empty line.
constexpr DialogLines kSilent{};

// Shows the dialog and reduces its list of paths to the first one. The calling thread waits in
// choose_files until the user answers.
Result<std::optional<std::string>> ask(FileDialogs& dialogs, const FileDialogRequest& request,
                                       const DialogLines& lines) {
  // An empty line drops its rest as well, so the silent dialogs do not print the chosen path or
  // the reason of a failure.
  auto say = [&](std::string_view line, std::string_view rest = {}) {
    if (!line.empty()) console::print_out(std::string(line) + std::string(rest));
  };
  say(lines.opening);
  auto chosen = dialogs.choose_files(request);
  // Two layers are tested in turn: the Result fails when the dialog could not be shown or asked,
  // and the optional inside it is empty when the user cancelled.
  if (!chosen) {
    say(lines.failed, chosen.error());
    return fail(chosen.error());
  }
  if (!*chosen) {
    say(lines.cancelled);
    // A cancel is a success without a value, so the caller gets no error to report.
    return std::optional<std::string>{};
  }
  // front() needs a list with at least one path; a cancel must therefore arrive as no list, not as
  // an empty one.
  say(lines.selected, (*chosen)->front());
  return std::optional((*chosen)->front());
}

// Builds the request of the three save commands. Kind::Save also makes choose_files record the
// answer as a file the page may write.
FileDialogRequest save_request(std::string title, std::vector<FileFilter> filters,
                               const std::optional<std::string>& default_name) {
  FileDialogRequest request;
  request.kind = FileDialogRequest::Kind::Save;
  request.title = std::move(title);
  request.filters = std::move(filters);
  // Without a default name the path is empty.
  request.default_path = default_name.value_or("");
  return request;
}

}  // namespace

Result<std::optional<std::string>> save_file_dialog(FileDialogs& dialogs,
                                                    const std::optional<std::string>& default_name) {
  // The lines stand in the order of DialogLines' fields: opening, selected, cancelled, failed. The
  // last two words of the selected line's text are followed directly by the path, hence its
  // closing space.
  static constexpr DialogLines kLines{"🔍 [save_file_dialog] Opening save file dialog...",
                                      "✅ [save_file_dialog] Selected file: ",
                                      "ℹ️ [save_file_dialog] No file selected (user cancelled)",
                                      "❌ [save_file_dialog] "};
  return ask(dialogs,
             save_request("Save Database File", {{"Database Files", {"db"}}, {"All Files", {"*"}}}, default_name),
             kLines);
}

Result<std::optional<std::string>> open_file_dialog(FileDialogs& dialogs, const std::optional<std::string>& title,
                                                    const std::optional<std::vector<FilterPair>>& filters) {
  static constexpr DialogLines kLines{"🔍 [open_file_dialog] Opening file dialog...",
                                      "✅ [open_file_dialog] Selected file: ",
                                      "ℹ️ [open_file_dialog] No file selected (user cancelled)",
                                      "❌ [open_file_dialog] "};
  FileDialogRequest request;
  request.kind = FileDialogRequest::Kind::Open;
  request.title = title.value_or("Open File");
  // A list given by the caller is used as it is, even an empty one; "All Files" is added just when
  // no list was given.
  if (filters) {
    for (const auto& [name, extensions] : *filters) request.filters.push_back({name, extensions});
  } else {
    request.filters.push_back({"All Files", {"*"}});
  }
  return ask(dialogs, request, kLines);
}

Result<std::optional<std::string>> select_folder(FileDialogs& dialogs) {
  static constexpr DialogLines kLines{"🔍 [select_folder] Opening folder selection dialog...",
                                      "✅ [select_folder] Selected folder: ",
                                      "ℹ️ [select_folder] No folder selected (user cancelled)",
                                      "❌ [select_folder] "};
  FileDialogRequest request;
  request.kind = FileDialogRequest::Kind::Open;
  request.title = "Select Folder";
  // This flag separates a folder from a file to open. It also makes choose_files record the folder
  // as a place to write, which does not happen for an opened file.
  request.directory = true;
  return ask(dialogs, request, kLines);
}

Result<std::optional<std::string>> save_csv_file_dialog(FileDialogs& dialogs,
                                                        const std::optional<std::string>& default_name) {
  return ask(dialogs, save_request("Save CSV File", {{"CSV", {"csv"}}}, default_name), kSilent);
}

Result<std::optional<std::string>> save_png_file_dialog(FileDialogs& dialogs,
                                                        const std::optional<std::string>& default_name) {
  return ask(dialogs, save_request("Save PNG Image", {{"PNG Images", {"png"}}}, default_name), kSilent);
}

// The names in braces follow the order of each function's parameters, "fileDialogs" standing for
// the shared FileDialogs; keep them in step when a signature changes.
void register_dialog_commands(CommandTable& table) {
  table.task("save_file_dialog", {"fileDialogs", "defaultName"}, &save_file_dialog);
  table.task("open_file_dialog", {"fileDialogs", "title", "filters"}, &open_file_dialog);
  table.task("select_folder", {"fileDialogs"}, &select_folder);
  table.task("save_csv_file_dialog", {"fileDialogs", "defaultName"}, &save_csv_file_dialog);
  table.task("save_png_file_dialog", {"fileDialogs", "defaultName"}, &save_png_file_dialog);
}

}  // namespace vt::files
