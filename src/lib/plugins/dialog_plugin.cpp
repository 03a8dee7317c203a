/*
 * Lets the page show native file dialogs and message boxes through the application's FileDialogs
 * state. For files, the page's options become a FileDialogRequest with defaults filled in, and the
 * chosen paths come back as JSON. For messages, one shared body builds the request and differs by
 * the button set it was made with. An error on the way, such as an unknown kind, ends the command
 * through TRY and becomes its answer.
 */
#include "lib/plugins/dialog_plugin.h"

#include <optional>
#include <string>
#include <vector>

#include "files/file_dialogs.h"
#include "foundation/json/json.h"
#include "foundation/json/record.h"

namespace vt {

namespace {

using platform::FileDialogRequest;
using platform::MessageRequest;

// The options as the page writes them; members are named after their keys.
struct DialogFilter {
  std::string name;
  std::vector<std::string> extensions;
};
VT_RECORD(DialogFilter, name, extensions)

struct FileDialogOptions {
  // Absent options get their defaults in file_request: empty text, false, or no filters.
  std::optional<std::string> title;
  std::optional<std::string> defaultPath;
  std::optional<bool> directory;
  std::optional<bool> multiple;
  std::optional<std::vector<DialogFilter>> filters;
};
VT_RECORD(FileDialogOptions, title, defaultPath, directory, multiple, filters)

FileDialogRequest file_request(FileDialogRequest::Kind kind, const std::optional<FileDialogOptions>& given) {
  FileDialogOptions options = given.value_or(FileDialogOptions{});
  FileDialogRequest request;
  request.kind = kind;
  request.title = options.title.value_or("");
  request.default_path = options.defaultPath.value_or("");
  // A save dialog picks one file name, so `directory` and `multiple` are ignored for it even when
  // the page sends them.
  if (kind == FileDialogRequest::Kind::Open) {
    request.directory = options.directory.value_or(false);
    request.multiple = options.multiple.value_or(false);
  }
  // value_or returns a separate list that lives until the loop ends, so moving the names and
  // extensions out of it leaves `options` untouched.
  for (auto& filter : options.filters.value_or(std::vector<DialogFilter>{}))
    request.filters.push_back({std::move(filter.name), std::move(filter.extensions)});
  return request;
}

// A missing kind counts as "info". The comparison is exact, so "Warning" is an error, not a
// warning.
Result<MessageRequest::Level> level_of(const std::optional<std::string>& kind) {
  if (!kind || *kind == "info") return MessageRequest::Level::Info;
  if (*kind == "warning") return MessageRequest::Level::Warning;
  if (*kind == "error") return MessageRequest::Level::Error;
  return fail("Unknown dialog kind " + *kind + ": expected info, warning or error");
}

// message, ask and confirm differ only in their buttons.
auto message_body(MessageRequest::Buttons buttons) {
  // The parameters stand in the order of the key lists given at registration; changing one order
  // without the other would pair keys with the wrong values.
  return [buttons](std::string message, std::optional<std::string> title, std::optional<std::string> kind,
                   std::optional<std::string> ok_label, std::optional<std::string> cancel_label,
                   const AppHandle& app) -> Result<bool> {
    // Decided before the request is built, so an unknown kind shows no dialog at all.
    auto level = TRY(level_of(kind));
    MessageRequest request{.title = title.value_or(""),
                           .message = std::move(message),
                           .level = level,
                           .buttons = buttons,
                           .ok_label = ok_label.value_or(""),
                           .cancel_label = cancel_label.value_or("")};
    return app.state<files::FileDialogs>().show_message(request);
  };
}

}  // namespace

void register_dialog_plugin(CommandTable& table) {
  table.task("open", {"options", "appHandle"},
             [](std::optional<FileDialogOptions> options, const AppHandle& app) -> Result<json::Json> {
               FileDialogRequest request = file_request(FileDialogRequest::Kind::Open, options);
               auto chosen = TRY(app.state<files::FileDialogs>().choose_files(request));
               // Cancelling is not an error: the page gets null and can tell it from a failure.
               if (!chosen) return json::Json(nullptr);
               // The shape follows the request, not the number chosen: one file a.csv gives
               // ["a.csv"] with `multiple` and "a.csv" without. The single form takes the first
               // path, so it relies on a choice that is not empty.
               if (request.multiple) return json::Json(*chosen);
               return json::Json(chosen->front());
             });
  table.task("save", {"options", "appHandle"},
             [](std::optional<FileDialogOptions> options, const AppHandle& app) -> Result<json::Json> {
               // Cancelling gives null here as well; otherwise the answer is a single path, never
               // a list.
               auto chosen = TRY(app.state<files::FileDialogs>().choose_files(
                   file_request(FileDialogRequest::Kind::Save, options)));
               if (!chosen) return json::Json(nullptr);
               return json::Json(chosen->front());
             });
  // Wraps the shared body to drop its true or false, since a message with one button asks nothing.
  // There is no cancel label to pass on, hence the nullopt.
  table.task("message", {"message", "title", "kind", "okLabel", "appHandle"},
             [body = message_body(MessageRequest::Buttons::Ok)](
                 std::string message, std::optional<std::string> title, std::optional<std::string> kind,
                 std::optional<std::string> ok_label, const AppHandle& app) -> Result<void> {
               TRY(body(std::move(message), std::move(title), std::move(kind), std::move(ok_label), std::nullopt,
                        app));
               return {};
             });
  // This command and "confirm" register the shared body directly, so the page receives its boolean
  // as the answer.
  table.task("ask", {"message", "title", "kind", "okLabel", "cancelLabel", "appHandle"},
             message_body(MessageRequest::Buttons::YesNo));
  table.task("confirm", {"message", "title", "kind", "okLabel", "cancelLabel", "appHandle"},
             message_body(MessageRequest::Buttons::OkCancel));
}

}  // namespace vt
