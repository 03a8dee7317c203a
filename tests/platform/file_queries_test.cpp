// What a folder listing says of links: entries of their own, or what they
// point to.
#include "platform/file_queries.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>

#include "support/temp_dir.h"

namespace vt::platform {
namespace {

namespace fs = std::filesystem;

// Builds one temp folder holding a directory, a five-byte file and three symlinks, then lists it
// twice with list_folder and compares each name's kind and size with an exact map. Because whole
// maps are compared, a missing entry or an extra one fails the test too.
TEST(ListFolder, LinksAsThemselvesOrAsWhatTheyPointTo) {
  test::TempDir dir;
  fs::create_directory(dir.path() / "sub");
  std::ofstream(dir.path() / "data.bin") << "12345";
  fs::create_directory_symlink(dir.path() / "sub", dir.path() / "to-sub");
  fs::create_symlink(dir.path() / "data.bin", dir.path() / "to-data");
  // The target is never created, so following this link has nothing to find.
  fs::create_symlink(dir.path() / "nowhere", dir.path() / "dangling");
  using K = FolderEntry::Kind;
  // Collecting into a map sorts by name, so the expectations do not rest on the order in which the
  // folder is read.
  auto kinds = [&](Links links) {
    std::map<std::string, std::pair<K, std::uint64_t>> out;
    auto entries = list_folder(dir.path(), links);
    for (const auto& e : *entries) out[e.name] = {e.kind, e.size};
    return out;
  };
  // Kept links are Other with size 0, whatever they point to.
  EXPECT_EQ(kinds(Links::Kept), (std::map<std::string, std::pair<K, std::uint64_t>>{{"sub", {K::Directory, 0}},
                                                                                   {"data.bin", {K::RegularFile, 5}},
                                                                                   {"to-sub", {K::Other, 0}},
                                                                                   {"to-data", {K::Other, 0}},
                                                                                   {"dangling", {K::Other, 0}}}));
  // Followed links take the kind and size of their target: to-data reports the 5 bytes of
  // data.bin. The dangling one stays in the listing as Other instead of being dropped.
  EXPECT_EQ(kinds(Links::Followed), (std::map<std::string, std::pair<K, std::uint64_t>>{
                                        {"sub", {K::Directory, 0}},
                                        {"data.bin", {K::RegularFile, 5}},
                                        {"to-sub", {K::Directory, 0}},
                                        {"to-data", {K::RegularFile, 5}},
                                        {"dangling", {K::Other, 0}}}));
}

}  // namespace
}  // namespace vt::platform
