#include "lib/plugins/dialog_plugin.h"

#include <optional>
#include <string>
#include <vector>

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
  std::optional<std::string> title;
  std::optional<std::string> defaultPath;
  std::optional<bool> directory;
  std::optional<bool> multiple;
  std::optional<std::vector<DialogFilter>> filters;
};
VT_RECORD(FileDialogOptions, title, defaultPath, directory, multiple, filters)

Result<std::shared_ptr<platform::NativeDialogs>> dialogs_of(const DialogProvider& provider) {
  auto dialogs = provider.current();
  if (!dialogs) return fail("Native dialogs are not available yet");
  return dialogs;
}

FileDialogRequest file_request(FileDialogRequest::Kind kind, const std::optional<FileDialogOptions>& given) {
  FileDialogOptions options = given.value_or(FileDialogOptions{});
  FileDialogRequest request;
  request.kind = kind;
  request.title = options.title.value_or("");
  request.default_path = options.defaultPath.value_or("");
  if (kind == FileDialogRequest::Kind::Open) {
    request.directory = options.directory.value_or(false);
    request.multiple = options.multiple.value_or(false);
  }
  for (auto& filter : options.filters.value_or(std::vector<DialogFilter>{}))
    request.filters.push_back({std::move(filter.name), std::move(filter.extensions)});
  return request;
}

Result<MessageRequest::Level> level_of(const std::optional<std::string>& kind) {
  if (!kind || *kind == "info") return MessageRequest::Level::Info;
  if (*kind == "warning") return MessageRequest::Level::Warning;
  if (*kind == "error") return MessageRequest::Level::Error;
  return fail("Unknown dialog kind " + *kind + ": expected info, warning or error");
}

// message, ask and confirm differ only in their buttons.
auto message_body(std::shared_ptr<const DialogProvider> provider, MessageRequest::Buttons buttons) {
  return [provider, buttons](std::string message, std::optional<std::string> title, std::optional<std::string> kind,
                             std::optional<std::string> ok_label,
                             std::optional<std::string> cancel_label) -> Result<bool> {
    auto dialogs = TRY(dialogs_of(*provider));
    auto level = TRY(level_of(kind));
    MessageRequest request{.title = title.value_or(""),
                           .message = std::move(message),
                           .level = level,
                           .buttons = buttons,
                           .ok_label = ok_label.value_or(""),
                           .cancel_label = cancel_label.value_or("")};
    return dialogs->show_message(request);
  };
}

}  // namespace

void register_dialog_plugin(CommandTable& table, std::shared_ptr<const DialogProvider> provider) {
  table.task("open", {"options"}, [provider](std::optional<FileDialogOptions> options) -> Result<json::Json> {
    auto dialogs = TRY(dialogs_of(*provider));
    FileDialogRequest request = file_request(FileDialogRequest::Kind::Open, options);
    auto chosen = TRY(dialogs->choose_files(request));
    if (!chosen) return json::Json(nullptr);
    if (request.multiple) return json::Json(*chosen);
    return json::Json(chosen->front());
  });
  table.task("save", {"options"}, [provider](std::optional<FileDialogOptions> options) -> Result<json::Json> {
    auto dialogs = TRY(dialogs_of(*provider));
    auto chosen = TRY(dialogs->choose_files(file_request(FileDialogRequest::Kind::Save, options)));
    if (!chosen) return json::Json(nullptr);
    return json::Json(chosen->front());
  });
  table.task("message", {"message", "title", "kind", "okLabel"},
             [body = message_body(provider, MessageRequest::Buttons::Ok)](
                 std::string message, std::optional<std::string> title, std::optional<std::string> kind,
                 std::optional<std::string> ok_label) -> Result<void> {
               TRY(body(std::move(message), std::move(title), std::move(kind), std::move(ok_label), std::nullopt));
               return {};
             });
  table.task("ask", {"message", "title", "kind", "okLabel", "cancelLabel"},
             message_body(provider, MessageRequest::Buttons::YesNo));
  table.task("confirm", {"message", "title", "kind", "okLabel", "cancelLabel"},
             message_body(provider, MessageRequest::Buttons::OkCancel));
}

}  // namespace vt
