#include "lib/plugins/update_package.h"

#include <archive.h>
#include <archive_entry.h>

#include <algorithm>
#include <map>
#include <memory>
#include <optional>

#include <fmt/format.h>

namespace vt {

namespace {

struct ArchiveDeleter {
  void operator()(archive* a) const { archive_read_free(a); }
};

constexpr std::size_t kMaxVersionBytes = 64;

std::string archive_error(archive* a) {
  const char* text = archive_error_string(a);
  return text != nullptr ? text : "the archive cannot be read";
}

// The name an entry stands for, or nothing for the top folder itself.
std::optional<std::string> entry_name(std::string_view path) {
  while (path.starts_with("./")) path.remove_prefix(2);
  if (path.empty() || path == ".") return std::nullopt;
  return std::string(path);
}

bool wanted(std::string_view name) {
  return name == "version" || std::find(std::begin(kPackagedExecutables), std::end(kPackagedExecutables), name) !=
                                  std::end(kPackagedExecutables);
}

}  // namespace

Result<UpdatePackage> read_update_package(std::span<const std::uint8_t> bytes, std::size_t max_file_bytes) {
  std::unique_ptr<archive, ArchiveDeleter> a(archive_read_new());
  if (!a) return fail("out of memory");
  archive_read_support_filter_gzip(a.get());
  archive_read_support_format_tar(a.get());
  if (archive_read_open_memory(a.get(), bytes.data(), bytes.size()) != ARCHIVE_OK)
    return fail("not a gzip-compressed tar archive: " + archive_error(a.get()));

  std::map<std::string, std::string, std::less<>> contents;
  for (;;) {
    archive_entry* entry = nullptr;
    const int status = archive_read_next_header(a.get(), &entry);
    if (status == ARCHIVE_EOF) break;
    if (status != ARCHIVE_OK) return fail(archive_error(a.get()));
    const char* path = archive_entry_pathname(entry);
    const auto name = entry_name(path != nullptr ? path : "");
    if (!name) {
      if (archive_entry_filetype(entry) == AE_IFDIR) continue;
      return fail("an entry has no name");
    }
    if (!wanted(*name)) return fail(fmt::format("unexpected entry \"{}\"", *name));
    if (archive_entry_filetype(entry) != AE_IFREG) return fail(fmt::format("\"{}\" is not a regular file", *name));
    if (contents.contains(*name)) return fail(fmt::format("\"{}\" appears twice", *name));
    const std::size_t cap = *name == "version" ? kMaxVersionBytes : max_file_bytes;
    if (archive_entry_size_is_set(entry) && archive_entry_size(entry) > static_cast<la_int64_t>(cap))
      return fail(fmt::format("\"{}\" is larger than {} bytes", *name, cap));

    std::string data;
    char buffer[64 * 1024];
    for (;;) {
      const la_ssize_t n = archive_read_data(a.get(), buffer, sizeof buffer);
      if (n < 0) return fail(archive_error(a.get()));
      if (n == 0) break;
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
  while (!package.version.empty() && (package.version.back() == '\n' || package.version.back() == '\r' ||
                                      package.version.back() == ' '))
    package.version.pop_back();
  for (std::string_view name : kPackagedExecutables) {
    auto file = contents.find(name);
    if (file == contents.end()) return fail(fmt::format("it holds no \"{}\"", name));
    if (file->second.empty()) return fail(fmt::format("\"{}\" is empty", name));
    package.files.push_back({std::string(name), std::move(file->second)});
  }
  return package;
}

}  // namespace vt
