// The embedded front end: every file of the front end's build output, held
// compressed (zstd) inside the executable and looked up by its URL path.
//
// A build step (tools/embed_assets) writes the table as a generated source
// that defines embedded_assets(); only the executable and the tests link it.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vt::assets {

struct AssetEntry {
  std::string_view key;         // the URL path, beginning with "/"
  std::size_t offset = 0;       // where the compressed bytes start in the data block
  std::size_t compressed_size = 0;
  std::size_t size = 0;         // the file's own size
};

class AssetTable {
 public:
  // `entries` are sorted by key; `data` holds every entry's compressed bytes.
  AssetTable(std::span<const AssetEntry> entries, const unsigned char* data, std::size_t data_size);

  // The file whose key equals `key` exactly, decompressed; none when the
  // table has no such key.
  std::optional<std::string> read(std::string_view key) const;
  bool contains(std::string_view key) const;
  std::vector<std::string_view> keys() const;

 private:
  const AssetEntry* find(std::string_view key) const;

  std::span<const AssetEntry> entries_;
  const unsigned char* data_;
  std::size_t data_size_;
};

// The media type a file is served with, from its extension.
std::string_view media_type_for(std::string_view path);

// The table of the front end this executable was built with (generated).
const AssetTable& embedded_assets();

}  // namespace vt::assets
