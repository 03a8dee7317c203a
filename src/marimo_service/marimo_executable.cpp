/*
 * Searches for marimo from the most specific place to the most general and returns at the first
 * hit. Each stage builds a candidate list and hands it to first_executable, which tests and
 * announces the paths, so the order of the stages decides which installation wins.
 */
#include "marimo_service/marimo_executable.h"

#include <cstdlib>
#include <optional>
#include <string_view>
#include <vector>

#include "foundation/console.h"
#include "foundation/text/os_error_text.h"
#include "foundation/text/utf8.h"
#include "platform/child_process.h"
#include "platform/file_queries.h"
#include "platform/known_folders.h"

namespace vt::marimo_service {

namespace fs = std::filesystem;

namespace {

// The first executable among `candidates`, each announced with `checking`
// (when not empty) and the hit with `found`.
std::optional<fs::path> first_executable(const std::vector<fs::path>& candidates, std::string_view checking,
                                         std::string_view found) {
  for (const auto& candidate : candidates) {
    // Only the printed text is made valid UTF-8; the path returned keeps its original bytes.
    if (!checking.empty()) console::print_out(std::string(checking) + utf8::to_valid(candidate.string()));
    if (platform::is_executable_file(candidate)) {
      console::print_out(std::string(found) + utf8::to_valid(candidate.string()));
      return candidate;
    }
  }
  return std::nullopt;
}

// The order matters: with both venv and .venv present, venv wins.
std::vector<fs::path> venvs_under(const fs::path& folder) {
  return {folder / "venv/bin/marimo", folder / ".venv/bin/marimo", folder / "env/bin/marimo"};
}

}  // namespace

Result<fs::path> find_marimo_executable() {
  // An empty variable counts as unset; joined to the rest it would give a path relative to the
  // current folder.
  if (const char* source = std::getenv("VOLTARYNE_SOURCE_DIR"); source != nullptr && source[0] != '\0')
    if (auto hit = first_executable({fs::path(source) / "venv/bin/marimo"}, "", "✅ Found marimo at project venv path: "))
      return *hit;

  if (auto on_path = platform::find_program_in_path("marimo"))
    if (auto hit = first_executable({*on_path}, "", "✅ Found marimo in system PATH: ")) return *hit;

  // Without a current folder the search ends here with an error, before the system places.
  auto here = platform::current_directory();
  if (!here) return fail("Failed to get current directory: " + text::with_os_error_number(here.error()));
  console::print_out("🔍 Current directory: " + utf8::to_valid(here->string()));
  if (auto hit = first_executable(venvs_under(*here), "🔍 Checking venv path: ", "✅ Found marimo in venv: "))
    return *hit;
  // The root folder is its own parent: at "/" this stage would only repeat the three candidates
  // just tried.
  if (here->parent_path() != *here)
    if (auto hit = first_executable(venvs_under(here->parent_path()), "🔍 Checking parent venv path: ",
                                    "✅ Found marimo in parent venv: "))
      return *hit;

  std::vector<fs::path> system_places;
  // With no home folder known, the list holds just the two fixed paths.
  if (auto home = platform::home_dir()) system_places.push_back(*home / ".local/bin/marimo");
  system_places.insert(system_places.end(), {"/usr/local/bin/marimo", "/usr/bin/marimo"});
  if (auto hit = first_executable(system_places, "🔍 Checking system path: ", "✅ Found marimo at system location: "))
    return *hit;

  console::print_out("❌ Marimo not found in any expected location");
  return fail("Marimo executable not found. Please install marimo with 'pip install marimo' or ensure it's in your PATH");
}

}  // namespace vt::marimo_service
