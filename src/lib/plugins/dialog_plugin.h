// The page's native dialogs: choosing files and folders, and messages and
// questions. The page's alert and confirm come here too (see the front end's
// bridge), so a question is answered by a native dialog, asynchronously.
#pragma once

#include "foundation/command/dispatcher.h"

namespace vt {

// "open" {options: {title, defaultPath, directory, multiple, filters}} → a
//   path, a list of paths when `multiple`, or null when cancelled;
// "save" {options: {title, defaultPath, filters}} → a path or null;
// "message" {message, title, kind, okLabel} → null;
// "ask" {message, title, kind, okLabel, cancelLabel} → true for Yes;
// "confirm" {message, title, kind, okLabel, cancelLabel} → true for Ok.
// `filters` is a list of {name, extensions}; `kind` is "info", "warning" or "error".
//
// The dialogs are the application's (files::FileDialogs, managed state), the
// same ones the dialog commands show; a path chosen to save to, and a folder
// chosen, become places the page may write.
void register_dialog_plugin(CommandTable& table);

}  // namespace vt
