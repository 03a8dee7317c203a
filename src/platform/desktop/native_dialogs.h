// Native file, folder and message dialogs: one small interface with three
// implementations. The desktop window shows GTK's own dialogs; browser mode
// has none to show; and a scripted one answers from a file of queued answers,
// so that headless tests can drive every dialog the page opens.
//
// The scripted dialogs are switched on by the environment variable
// VOLTARYNE_DIALOG_ANSWERS, naming a file with one JSON answer per line:
//   a path ("/home/me/grid.db"), a list of paths, null (cancelled),
//   true or false (a confirmation).
// Each file dialog and each question takes the first line and writes the file
// back without it; an empty or missing file answers "cancelled" (null, or
// false). A message with only an Ok button takes no line. What each dialog
// asked is appended, one JSON object a line, to the same name plus ".asked".
// Unset, nothing of this exists.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "foundation/result.h"

namespace vt::platform {

struct FileFilter {
  std::string name;
  // Without the dot; "*" matches every file.
  std::vector<std::string> extensions;
};

struct FileDialogRequest {
  enum class Kind { Open, Save };
  Kind kind = Kind::Open;
  std::string title;
  // A folder to start in, or a file (its folder, and for Save its name).
  std::string default_path;
  std::vector<FileFilter> filters;
  bool directory = false;  // Open only: choose folders
  bool multiple = false;   // Open only
};

struct MessageRequest {
  enum class Level { Info, Warning, Error };
  enum class Buttons { Ok, OkCancel, YesNo };
  std::string title;
  std::string message;
  Level level = Level::Info;
  Buttons buttons = Buttons::Ok;
  // Replace the buttons' own labels when not empty.
  std::string ok_label;
  std::string cancel_label;
};

class NativeDialogs {
 public:
  virtual ~NativeDialogs() = default;
  // The chosen paths (one unless `multiple`), or nothing when cancelled.
  // Blocks the calling thread, which must not be the main thread.
  virtual Result<std::optional<std::vector<std::string>>> choose_files(const FileDialogRequest& request) = 0;
  // True for Ok or Yes; false for Cancel, No or a dismissed dialog.
  // Blocks the calling thread, which must not be the main thread.
  virtual Result<bool> show_message(const MessageRequest& request) = 0;
};

// GTK's dialogs, shown on the main thread over the application's window
// (gtk_dialogs.cpp, linked only into the window's executable).
std::shared_ptr<NativeDialogs> gtk_dialogs();
// Dialogs that cannot be shown: every call fails with `why`.
std::shared_ptr<NativeDialogs> unavailable_dialogs(std::string why);
// The scripted dialogs described above, answering from `answers`.
std::shared_ptr<NativeDialogs> scripted_dialogs(std::filesystem::path answers);
// The scripted dialogs when VOLTARYNE_DIALOG_ANSWERS is set, otherwise `usual`.
std::shared_ptr<NativeDialogs> dialogs_or_test_script(std::shared_ptr<NativeDialogs> usual);

}  // namespace vt::platform
