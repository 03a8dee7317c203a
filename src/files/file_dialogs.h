// The file, folder and message dialogs in use, as one piece of managed state
// shared by the page's dialog plugin and the dialog commands: the desktop
// window's GTK dialogs, none in browser mode (every call fails with the
// reason), or the scripted ones of headless tests. It remembers what the user
// chose to save to, and which folders, as the places the page may write
// (write_places.h).
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "files/write_places.h"
#include "foundation/result.h"
#include "platform/desktop/native_dialogs.h"

namespace vt::files {

class FileDialogs {
 public:
  static constexpr bool kManagedState = true;

  explicit FileDialogs(std::shared_ptr<platform::NativeDialogs> dialogs = nullptr);

  // Set once the host is known; calls before that fail.
  void use(std::shared_ptr<platform::NativeDialogs> dialogs);

  // Shows a file or folder dialog and waits for the user: the chosen paths,
  // or nothing when cancelled. Blocks the calling thread (not the main one).
  Result<std::optional<std::vector<std::string>>> choose_files(const platform::FileDialogRequest& request);
  // Shows a message or a question: true for Ok or Yes.
  Result<bool> show_message(const platform::MessageRequest& request);

  WritePlaces& write_places() { return places_; }

 private:
  Result<std::shared_ptr<platform::NativeDialogs>> current() const;

  std::shared_ptr<platform::NativeDialogs> dialogs_;  // read and set atomically
  WritePlaces places_;
};

}  // namespace vt::files
