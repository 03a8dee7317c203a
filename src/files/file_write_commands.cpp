/*
 * Writes text or bytes to a path after the shared FileDialogs has granted it as a write place.
 * Both commands go through write_checked and differ in their wording and in how the content
 * reaches it as bytes.
 */
#include "files/file_write_commands.h"

#include <string_view>

#include "foundation/command/dispatcher.h"
#include "foundation/console.h"
#include "foundation/text/os_error_text.h"
#include "platform/file_writes.h"

namespace vt::files {

namespace {

// The lines and the error prefix of one of the two commands.
struct WriteWords {
  std::string_view writing;
  std::string_view written;
  std::string_view failed;
};

constexpr WriteWords kText{"📝 [write_text_file] Writing to file: ", "✅ [write_text_file] Successfully wrote file",
                           "Failed to write file: "};
constexpr WriteWords kBinary{"📝 [write_binary_file] Writing binary file: ",
                             "✅ [write_binary_file] Successfully wrote binary file", "Failed to write binary file: "};

Result<void> write_checked(FileDialogs& dialogs, const std::string& path, std::string_view bytes,
                           const WriteWords& words) {
  console::print_out(std::string(words.writing) + path);
  // This comes before any write: a path that is refused leaves the disk untouched.
  auto place = dialogs.write_places().open(path);
  if (!place) return fail(std::string(words.failed) + text::with_os_error_number(place.error()));
  // The write goes by the folder and name that open answered, not by the path again, so it lands
  // in the place that was checked.
  if (auto written = platform::replace_file_in(place->folder, place->name, bytes); !written)
    return fail(std::string(words.failed) + text::with_os_error_number(written.error()));
  // Printed after the replacement succeeded; failures are returned to the caller without a line of
  // their own.
  console::print_out(words.written);
  return {};
}

}  // namespace

Result<void> write_text_file(FileDialogs& dialogs, const std::string& path, const std::string& content) {
  return write_checked(dialogs, path, content, kText);
}

Result<void> write_binary_file(FileDialogs& dialogs, const std::string& path, const std::vector<std::uint8_t>& data) {
  // The view carries its length, so zero bytes inside an image do not end it, and empty data gives
  // a length of zero.
  return write_checked(dialogs, path,
                       std::string_view(reinterpret_cast<const char*>(data.data()), data.size()), kBinary);
}

void register_file_write_commands(CommandTable& table) {
  table.task("write_text_file", {"fileDialogs", "path", "content"}, &write_text_file);
  table.task("write_binary_file", {"fileDialogs", "path", "data"}, &write_binary_file);
}

}  // namespace vt::files
