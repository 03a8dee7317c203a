/*
 * Unpacks an update package held in memory into its version text and executables, without writing
 * to disk. read_update_package gets libarchive's functions from archive_api, walks the entries
 * once and collects their contents by name, stopping at the first entry that breaks a rule. Only
 * after the whole archive has been read does it check that nothing is missing and build the
 * result, in the order of kPackagedExecutables.
 */
#include "lib/plugins/update_package.h"

#include <archive.h>
#include <archive_entry.h>

#include <algorithm>
#include <map>
#include <memory>
#include <optional>

#include <fmt/format.h>

#include "platform/on_demand_library.h"

namespace vt {

namespace {

// libarchive's entry points, read when the first package is read (the
// executables do not link it, see platform/on_demand_library.h).
struct ArchiveApi {
  // decltype takes each signature from libarchive's header without evaluating the expression, so
  // the pointer types match the library's declarations and no link-time reference arises.
  decltype(&::archive_read_new) read_new;
  decltype(&::archive_read_support_filter_gzip) read_support_filter_gzip;
  decltype(&::archive_read_support_format_tar) read_support_format_tar;
  decltype(&::archive_read_open_memory) read_open_memory;
  decltype(&::archive_read_next_header) read_next_header;
  decltype(&::archive_read_data) read_data;
  decltype(&::archive_read_free) read_free;
  decltype(&::archive_error_string) error_string;
  decltype(&::archive_entry_pathname) entry_pathname;
  decltype(&::archive_entry_filetype) entry_filetype;
  decltype(&::archive_entry_size_is_set) entry_size_is_set;
  decltype(&::archive_entry_size) entry_size;
};

// The entry points, or why packages cannot be read.
Result<const ArchiveApi*> archive_api() {
  // Both statics are set up once, on the first call, even with several threads. library has to
  // stand before api, whose initializer binds through it.
  static platform::OnDemandLibrary library("libarchive.so.13");
  static const ArchiveApi api = [] {
    ArchiveApi a{};
    library.bind(a.read_new, "archive_read_new");
    library.bind(a.read_support_filter_gzip, "archive_read_support_filter_gzip");
    library.bind(a.read_support_format_tar, "archive_read_support_format_tar");
    library.bind(a.read_open_memory, "archive_read_open_memory");
    library.bind(a.read_next_header, "archive_read_next_header");
    library.bind(a.read_data, "archive_read_data");
    library.bind(a.read_free, "archive_read_free");
    library.bind(a.error_string, "archive_error_string");
    library.bind(a.entry_pathname, "archive_entry_pathname");
    library.bind(a.entry_filetype, "archive_entry_filetype");
    library.bind(a.entry_size_is_set, "archive_entry_size_is_set");
    library.bind(a.entry_size, "archive_entry_size");
    return a;
  }();
  if (!library.usable()) return fail(library.error());
  // The table is static, so callers may keep the pointer and never free it.
  return &api;
}

// The deleter carries the table because the free function is reachable only through it. unique_ptr
// skips the deleter for a null archive.
struct ArchiveDeleter {
  const ArchiveApi* api;
  void operator()(archive* a) const { api->read_free(a); }
};

// Counts the raw text of the "version" entry, a trailing newline included.
constexpr std::size_t kMaxVersionBytes = 64;

// Returns a copy, since libarchive's text belongs to the archive object, which is freed when the
// reader returns.
std::string archive_error(const ArchiveApi& api, archive* a) {
  const char* text = api.error_string(a);
  return text != nullptr ? text : "the archive cannot be read";
}

// The name an entry stands for, or nothing for the top folder itself.
std::optional<std::string> entry_name(std::string_view path) {
  while (path.starts_with("./")) path.remove_prefix(2);
  // The entry "./" is empty by now and "." is unchanged; both mean the top folder. "./version" has
  // become "version".
  if (path.empty() || path == ".") return std::nullopt;
  return std::string(path);
}

// Only the exact name matches, so "bin/voltaryne" is refused just like an unknown file.
bool wanted(std::string_view name) {
  return name == "version" || std::find(std::begin(kPackagedExecutables), std::end(kPackagedExecutables), name) !=
                                  std::end(kPackagedExecutables);
}

}  // namespace

Result<UpdatePackage> read_update_package(std::span<const std::uint8_t> bytes, std::size_t max_file_bytes) {
  auto loaded = archive_api();
  if (!loaded) return fail("packages cannot be read here: " + loaded.error());
  const ArchiveApi& api = **loaded;
  // Owned from here on, so every early return below frees the archive.
  std::unique_ptr<archive, ArchiveDeleter> a(api.read_new(), ArchiveDeleter{&api});
  if (!a) return fail("out of memory");
  api.read_support_filter_gzip(a.get());
  api.read_support_format_tar(a.get());
  // libarchive reads from the caller's buffer as it goes, so bytes must stay valid until the last
  // entry has been read.
  if (api.read_open_memory(a.get(), bytes.data(), bytes.size()) != ARCHIVE_OK)
    return fail("not a gzip-compressed tar archive: " + archive_error(api, a.get()));

  std::map<std::string, std::string, std::less<>> contents;
  for (;;) {
    archive_entry* entry = nullptr;
    const int status = api.read_next_header(a.get(), &entry);
    if (status == ARCHIVE_EOF) break;
    // Warnings count as failures too: anything but a clean header ends the read.
    if (status != ARCHIVE_OK) return fail(archive_error(api, a.get()));
    const char* path = api.entry_pathname(entry);
    const auto name = entry_name(path != nullptr ? path : "");
    if (!name) {
      // An entry without a usable name is accepted only as the archive's own top folder.
      if (api.entry_filetype(entry) == AE_IFDIR) continue;
      return fail("an entry has no name");
    }
    if (!wanted(*name)) return fail(fmt::format("unexpected entry \"{}\"", *name));
    if (api.entry_filetype(entry) != AE_IFREG) return fail(fmt::format("\"{}\" is not a regular file", *name));
    // Without this check emplace would quietly keep the first of two entries with one name.
    if (contents.contains(*name)) return fail(fmt::format("\"{}\" appears twice", *name));
    const std::size_t cap = *name == "version" ? kMaxVersionBytes : max_file_bytes;
    // A declared size over the cap fails before any data is unpacked. The loop below counts again,
    // which covers entries that declare no size.
    if (api.entry_size_is_set(entry) && api.entry_size(entry) > static_cast<la_int64_t>(cap))
      return fail(fmt::format("\"{}\" is larger than {} bytes", *name, cap));

    std::string data;
    char buffer[64 * 1024];
    for (;;) {
      const la_ssize_t n = api.read_data(a.get(), buffer, sizeof buffer);
      if (n < 0) return fail(archive_error(api, a.get()));
      if (n == 0) break;
      // Tested before appending, so data never grows beyond cap.
      if (data.size() + static_cast<std::size_t>(n) > cap)
        return fail(fmt::format("\"{}\" is larger than {} bytes", *name, cap));
      data.append(buffer, static_cast<std::size_t>(n));
    }
    contents.emplace(*name, std::move(data));
  }

  UpdatePackage package;
  auto version = contents.find("version");
  if (version == contents.end()) return fail("it holds no \"version\"");
  package.version = version->second;
  // A version file usually ends in a newline: "0.2.3\n" becomes "0.2.3". The updater compares this
  // text exactly with the offered version, so a leftover newline would make it refuse the package.
  while (!package.version.empty() && (package.version.back() == '\n' || package.version.back() == '\r' ||
                                      package.version.back() == ' '))
    package.version.pop_back();
  // Walks the constant, not the map: the map's sorted order would put "voltaryne" before
  // "voltaryne-backend", while the installer takes over the order of package.files and needs the
  // backend first.
  for (std::string_view name : kPackagedExecutables) {
    auto file = contents.find(name);
    if (file == contents.end()) return fail(fmt::format("it holds no \"{}\"", name));
    if (file->second.empty()) return fail(fmt::format("\"{}\" is empty", name));
    package.files.push_back({std::string(name), std::move(file->second)});
  }
  return package;
}

}  // namespace vt
