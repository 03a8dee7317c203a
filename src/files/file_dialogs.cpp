/*
 * Passes dialog requests to whichever native dialogs are set at the moment, and records save paths
 * and chosen folders as write places before the caller sees them.
 */
#include "files/file_dialogs.h"

#include <atomic>

namespace vt::files {

using platform::FileDialogRequest;

FileDialogs::FileDialogs(std::shared_ptr<platform::NativeDialogs> dialogs) : dialogs_(std::move(dialogs)) {}

void FileDialogs::use(std::shared_ptr<platform::NativeDialogs> dialogs) { std::atomic_store(&dialogs_, std::move(dialogs)); }

Result<std::shared_ptr<platform::NativeDialogs>> FileDialogs::current() const {
  // The loaded copy shares ownership, so the dialogs stay alive through a call even if use()
  // replaces them meanwhile.
  auto dialogs = std::atomic_load(&dialogs_);
  if (!dialogs) return fail("Native dialogs are not available yet");
  return dialogs;
}

Result<std::optional<std::vector<std::string>>> FileDialogs::choose_files(const FileDialogRequest& request) {
  auto dialogs = TRY(current());
  auto chosen = TRY(dialogs->choose_files(request));
  // A cancel records nothing, and neither does a file chosen to open.
  if (chosen) {
    for (const auto& path : *chosen) {
      if (request.kind == FileDialogRequest::Kind::Save)
        places_.allow_file(path);
      else if (request.directory)
        places_.allow_folder(path);
    }
  }
  return chosen;
}

Result<bool> FileDialogs::show_message(const platform::MessageRequest& request) {
  auto dialogs = TRY(current());
  return dialogs->show_message(request);
}

}  // namespace vt::files
