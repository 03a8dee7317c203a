/*
 * Keeps string settings as members of one JSON object in the app data folder. Nothing is cached:
 * each get and set takes the mutex, finds the file and loads it whole, and a set then replaces it
 * whole. The mutex is held from the load to the write, so two sets in this process cannot lose
 * each other's change. When the content is broken the call fails and the file is renamed aside,
 * after which the next call finds no file and starts empty.
 */
#include "files/user_settings.h"

#include <fmt/format.h>

#include <chrono>
#include <filesystem>

#include "foundation/command/dispatcher.h"
#include "foundation/json/json.h"
#include "foundation/json/text_reader.h"
#include "foundation/log.h"
#include "foundation/text/os_error_text.h"
#include "foundation/text/utc_time.h"
#include "foundation/text/utf8.h"
#include "platform/app_folders.h"
#include "platform/file_queries.h"
#include "platform/file_writes.h"
#include "platform/regular_file.h"

namespace vt::files {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kFileName = "user_settings.json";
// 16 << 20 is 16,777,216 bytes, or 16 MiB.
constexpr std::uint64_t kLargestFile = 16 << 20;
// Octal: read and write for the owner, nothing for group and others.
constexpr unsigned kOwnerOnly = 0600;
// Some editors put a UTF-8 byte-order mark in front of what they save; it is
// no part of the JSON text, and the file is written back without it.
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// Creates the folder when needed, so even a get on first use leaves it behind.
Result<fs::path> settings_file() {
  auto folder = platform::app_data_folder();
  if (!folder) return fail("Failed to get app data directory: " + folder.error());
  if (auto made = platform::create_folders(*folder); !made)
    return fail("Failed to create app data directory: " + text::with_os_error_number(made.error()));
  return *folder / kFileName;
}

// Renames the broken file aside, under a name no other file has, and says where.
std::string keep_aside(const fs::path& file) {
  const std::string stamp = text::format_utc(std::chrono::system_clock::now(), "%Y%m%dT%H%M%SZ");
  // The stamp counts whole seconds, so a second broken file can meet a taken name. The first try
  // ends in the stamp alone, the next ones in -2 up to -99.
  for (int n = 1; n < 100; ++n) {
    fs::path aside = file;
    aside += n == 1 ? ".broken-" + stamp : fmt::format(".broken-{}-{}", stamp, n);
    // A failure ends the search, while false means that the name is taken and the next number is
    // tried.
    auto moved = platform::rename_without_replacing(file, aside);
    if (!moved) return "it could not be kept aside (" + moved.error() + ") and is left as it is";
    if (*moved) {
      log::warn(log::kApp, "The settings file was broken; it is kept as {} and the settings start empty",
                utf8::to_valid(aside.string()));
      return "it is kept as " + utf8::to_valid(aside.filename().string()) + " and the settings start empty";
    }
  }
  return "it could not be kept aside and is left as it is";
}

// The settings object; an object with no members when there is no file yet.
Result<json::Json> load(const fs::path& file) {
  if (!platform::entry_exists(file)) return json::Json::object();
  auto text = platform::read_regular_file(file, kLargestFile);
  // A file that cannot be read stays where it is, since its content may be fine; the checks below
  // move it aside once the content itself is known to be broken.
  if (!text) return fail("Failed to read settings file: " + text::with_os_error_number(text.error()));
  if (!utf8::is_valid(*text)) return fail("Failed to parse settings file: the file is not UTF-8; " + keep_aside(file));
  std::string_view json_text = *text;
  // Removed before parsing, as the mark is not JSON and would make a good file count as broken.
  if (json_text.starts_with(kByteOrderMark)) json_text.remove_prefix(kByteOrderMark.size());
  auto parsed = json::parse_json(json_text);
  if (!parsed) return fail("Failed to parse settings file: " + parsed.error().to_string() + "; " + keep_aside(file));
  // Valid JSON such as a list also counts as broken, because settings are looked up and stored by
  // key.
  if (!parsed->is_object()) return fail("Settings file is not a valid JSON object; " + keep_aside(file));
  return std::move(*parsed);
}

}  // namespace

Result<std::string> get_user_setting(UserSettings& settings, const std::string& key) {
  std::lock_guard lock(settings.mutex);
  const fs::path file = TRY(settings_file());
  const json::Json values = TRY(load(file));
  auto it = values.find(key);
  // A member that is a number, an object or another non-string is reported just like a missing
  // key.
  if (it == values.end() || !it->is_string()) return fail("Setting '" + key + "' not found");
  return it->get<std::string>();
}

Result<void> set_user_setting(UserSettings& settings, const std::string& key, const std::string& value) {
  std::lock_guard lock(settings.mutex);
  const fs::path file = TRY(settings_file());
  json::Json values = TRY(load(file));
  // Adds the key or replaces its value; other members, non-strings included, are written back.
  // Bytes that are not UTF-8 do not make the dump throw: its replace handler puts the replacement
  // character in their place.
  values[key] = value;
  // Keys come out in byte order: the object keeps them sorted.
  const std::string text = values.dump(2, ' ', false, json::Json::error_handler_t::replace);
  // The load above has already failed for a broken file, so a set does not write over one that
  // could not be kept aside.
  if (auto written = platform::replace_file(file, text, kOwnerOnly); !written)
    return fail("Failed to write settings file: " + text::with_os_error_number(written.error()));
  return {};
}

void register_user_settings_commands(CommandTable& table) {
  table.task("get_user_setting", {"userSettings", "key"}, &get_user_setting);
  table.task("set_user_setting", {"userSettings", "key", "value"}, &set_user_setting);
}

}  // namespace vt::files
