/*
 * Creates and lists notebooks as files in one folder, and registers both operations as commands in
 * the table it is given. Both start from notebooks_folder(), which makes the folder when it is
 * missing, so a listing before the first notebook gives an empty list rather than an error. No
 * list is kept in memory: each listing reads the folder again.
 */
#include "marimo_service/notebook_commands.h"

#include <fmt/format.h>

#include <algorithm>

#include "foundation/command/dispatcher.h"
#include "foundation/console.h"
#include "foundation/text/os_error_text.h"
#include "foundation/text/utc_time.h"
#include "foundation/text/utf8.h"
#include "marimo_service/marimo_service.h"
#include "platform/file_queries.h"
#include "platform/file_writes.h"

namespace vt::marimo_service {

namespace {

// A name that is not valid UTF-8 is left out of the list.
bool is_notebook_name(std::string_view name) {
  // "a.py", not ".py" (a hidden file with no extension) nor "a.PY".
  return name.size() > 3 && name.ends_with(".py") && utf8::is_valid(name);
}

}  // namespace

std::string notebook_base_name(std::chrono::system_clock::time_point when) {
  return "notebook_" + text::format_utc(when, "%Y%m%d_%H%M%S");
}

Result<std::string> create_marimo_notebook() {
  const auto folder = TRY(notebooks_folder());
  const std::string base = notebook_base_name(std::chrono::system_clock::now());
  // The create call itself tells whether the name was free: false moves on to the next number,
  // while an error ends the loop, so a folder that cannot be written does not loop for ever.
  for (int n = 1;; ++n) {
    std::string name = n == 1 ? base + ".py" : fmt::format("{}_{}.py", base, n);
    auto created = platform::create_new_file(folder / name, kNotebookTemplate);
    if (!created) return fail("Failed to create notebook file: " + text::with_os_error_number(created.error()));
    if (*created) {
      console::print_out("📝 Created new notebook: " + utf8::to_valid((folder / name).string()));
      return name;
    }
  }
}

Result<std::vector<std::string>> list_marimo_notebooks() {
  const auto folder = TRY(notebooks_folder());
  auto entries = platform::list_folder(folder, platform::Links::Followed);
  if (!entries) {
    const auto& error = entries.error();
    if (error.stage == platform::FolderListError::Stage::Open)
      return fail("Failed to read notebooks directory: " + text::with_os_error_number(error.reason));
    return fail("Failed to read directory entry: " + text::with_os_error_number(error.reason));
  }
  std::vector<std::string> names;
  for (auto& entry : *entries)
    if (entry.kind == platform::FolderEntry::Kind::RegularFile && is_notebook_name(entry.name))
      names.push_back(std::move(entry.name));
  // '.' sorts before '_', so a plain name comes before its numbered ones, but _10 comes before _2.
  std::sort(names.begin(), names.end());
  console::print_out(fmt::format("📂 Found {} notebook(s) in {}", names.size(), utf8::to_valid(folder.string())));
  return names;
}

void open_marimo_notebook() {}

void register_notebook_commands(CommandTable& table) {
  table.task("create_marimo_notebook", {}, &create_marimo_notebook);
  table.task("list_marimo_notebooks", {}, &list_marimo_notebooks);
  table.task("open_marimo_notebook", {}, &open_marimo_notebook);
}

}  // namespace vt::marimo_service
