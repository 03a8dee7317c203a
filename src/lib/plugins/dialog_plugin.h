// The page's native dialogs: choosing files and folders, and messages and
// questions. The page's alert and confirm come here too (see the front end's
// bridge), so a question is answered by a native dialog, asynchronously.
#pragma once

#include <atomic>
#include <memory>

#include "foundation/command/dispatcher.h"
#include "platform/desktop/native_dialogs.h"

namespace vt {

// The dialogs in use: the desktop window's, or none in browser mode. Set once
// the host is known; calls before that fail.
class DialogProvider {
 public:
  void use(std::shared_ptr<platform::NativeDialogs> dialogs) { std::atomic_store(&dialogs_, std::move(dialogs)); }
  std::shared_ptr<platform::NativeDialogs> current() const { return std::atomic_load(&dialogs_); }

 private:
  std::shared_ptr<platform::NativeDialogs> dialogs_;
};

// "open" {options: {title, defaultPath, directory, multiple, filters}} → a
//   path, a list of paths when `multiple`, or null when cancelled;
// "save" {options: {title, defaultPath, filters}} → a path or null;
// "message" {message, title, kind, okLabel} → null;
// "ask" {message, title, kind, okLabel, cancelLabel} → true for Yes;
// "confirm" {message, title, kind, okLabel, cancelLabel} → true for Ok.
// `filters` is a list of {name, extensions}; `kind` is "info", "warning" or "error".
void register_dialog_plugin(CommandTable& table, std::shared_ptr<const DialogProvider> dialogs);

}  // namespace vt
