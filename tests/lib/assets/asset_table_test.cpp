// The embedded asset table against the front end's build output it was made from.
#include "lib/assets/asset_table.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace vt::assets {
namespace {

// Holds the embedded table to the front end's build folder from both sides: a regular file found
// there must read back byte for byte under its key, and the table may have no key besides. A key
// is the path below the folder with a leading slash and forward slashes. The other two tests fix
// the lookup, where a near miss finds nothing, and the media type chosen from a path.
TEST(AssetTable, EveryBuiltFileDecompressesToItsBytes) {
  const std::filesystem::path dist = VOLTARYNE_FRONTEND_DIST;
  std::vector<std::string> built;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(dist)) {
    if (!entry.is_regular_file()) continue;
    std::string key = "/" + std::filesystem::relative(entry.path(), dist).generic_string();
    built.push_back(key);
    std::ifstream in(entry.path(), std::ios::binary);
    std::string bytes(std::istreambuf_iterator<char>(in), {});
    auto embedded = embedded_assets().read(key);
    ASSERT_TRUE(embedded) << key;
    EXPECT_TRUE(*embedded == bytes) << key;
  }
  // Directory iteration has no set order, so the paths are sorted first. The comparison then also
  // requires keys() to come in ascending order.
  std::sort(built.begin(), built.end());
  auto keys = embedded_assets().keys();
  EXPECT_EQ(std::vector<std::string>(keys.begin(), keys.end()), built);
  EXPECT_TRUE(std::find(built.begin(), built.end(), "/index.html") != built.end());
  EXPECT_TRUE(std::find(built.begin(), built.end(), "/assets/map-symbols/square-diagonal.svg") != built.end());
}

TEST(AssetTable, LookupIsByExactKey) {
  for (std::string_view key : {"index.html", "/index.html/", "/INDEX.HTML", "/", "", "/assets", "/assets/",
                               "/favicon.ico", "/assets/map-symbols/../../index.html"})
    EXPECT_FALSE(embedded_assets().read(key)) << key;
}

// The extension counts in either case, as circle.SVG shows, and the dot in the folder of
// /v.1/noextension starts no extension.
TEST(AssetTable, MediaTypes) {
  struct Case {
    std::string_view path, type;
  } cases[] = {
      {"/assets/index-abc.js", "text/javascript; charset=utf-8"},
      {"/index.html", "text/html; charset=utf-8"},
      {"/assets/index-abc.css", "text/css; charset=utf-8"},
      {"/assets/map-symbols/circle.SVG", "image/svg+xml"},
      {"/icon.png", "image/png"},
      {"/assets/font.woff2", "font/woff2"},
      {"/LICENSE", "application/octet-stream"},
      {"/v.1/noextension", "application/octet-stream"},
  };
  for (const auto& c : cases) EXPECT_EQ(media_type_for(c.path), c.type) << c.path;
}

}  // namespace
}  // namespace vt::assets
