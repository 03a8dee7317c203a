/*
 * Looks up embedded files by URL path and unpacks them on demand. read() finds the entry by binary
 * search, checks its range against the data block, and decompresses into a new string, so nothing
 * is cached between calls. media_type_for works apart from the table, on the path's extension
 * alone.
 */
#include "lib/assets/asset_table.h"

#include <zstd.h>

#include <algorithm>

#include "foundation/log.h"

namespace vt::assets {

// Neither the entries nor the data are copied; both have to outlive the table.
AssetTable::AssetTable(std::span<const AssetEntry> entries, const unsigned char* data, std::size_t data_size)
    : entries_(entries), data_(data), data_size_(data_size) {}

const AssetEntry* AssetTable::find(std::string_view key) const {
  // The binary search relies on the entries being sorted by key in string_view order; an unsorted
  // table would miss keys it holds.
  auto it = std::lower_bound(entries_.begin(), entries_.end(), key,
                             [](const AssetEntry& e, std::string_view k) { return e.key < k; });
  // lower_bound gives the first key not less than the wanted one, which may be a different key.
  if (it == entries_.end() || it->key != key) return nullptr;
  return &*it;
}

bool AssetTable::contains(std::string_view key) const { return find(key) != nullptr; }

std::optional<std::string> AssetTable::read(std::string_view key) const {
  const AssetEntry* entry = find(key);
  if (entry == nullptr) return std::nullopt;
  // Subtracting instead of adding keeps huge values from wrapping round. With 100 bytes of data,
  // offset 90 and compressed size 20, 20 > 10 refuses the entry.
  if (entry->offset > data_size_ || entry->compressed_size > data_size_ - entry->offset) {
    log::error(log::kApp, "Embedded asset {} lies outside the asset data", key);
    return std::nullopt;
  }
  std::string out(entry->size, '\0');
  std::size_t n = ZSTD_decompress(out.data(), out.size(), data_ + entry->offset, entry->compressed_size);
  // A result shorter than the recorded size is refused too, or the string would end in zero bytes.
  if (ZSTD_isError(n) || n != entry->size) {
    log::error(log::kApp, "Embedded asset {} cannot be decompressed: {}", key,
               ZSTD_isError(n) ? ZSTD_getErrorName(n) : "wrong size");
    return std::nullopt;
  }
  return out;
}

std::vector<std::string_view> AssetTable::keys() const {
  std::vector<std::string_view> out;
  out.reserve(entries_.size());
  for (const auto& e : entries_) out.push_back(e.key);
  return out;
}

std::string_view media_type_for(std::string_view path) {
  struct Type {
    std::string_view extension, media_type;
  };
  // Module scripts must be served as JavaScript, or the page will not run them.
  static constexpr Type kTypes[] = {
      {".html", "text/html; charset=utf-8"},
      {".js", "text/javascript; charset=utf-8"},
      {".mjs", "text/javascript; charset=utf-8"},
      {".css", "text/css; charset=utf-8"},
      {".json", "application/json"},
      {".map", "application/json"},
      {".svg", "image/svg+xml"},
      {".png", "image/png"},
      {".jpg", "image/jpeg"},
      {".jpeg", "image/jpeg"},
      {".gif", "image/gif"},
      {".webp", "image/webp"},
      {".ico", "image/x-icon"},
      {".woff", "font/woff"},
      {".woff2", "font/woff2"},
      {".ttf", "font/ttf"},
      {".wasm", "application/wasm"},
      {".txt", "text/plain; charset=utf-8"},
  };
  // The folder part is cut off first, so the dot in "/v1.2/readme" is not taken for an extension.
  auto slash = path.find_last_of('/');
  std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  auto dot = name.find_last_of('.');
  if (dot == std::string_view::npos) return "application/octet-stream";
  // Lower-cased to match the table: "LOGO.PNG" is looked up as ".png".
  std::string extension(name.substr(dot));
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  for (const auto& t : kTypes)
    if (t.extension == extension) return t.media_type;
  return "application/octet-stream";
}

}  // namespace vt::assets
