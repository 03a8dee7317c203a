// Reading the user's folders from user-dirs.dirs.
#include "platform/known_folders.h"

#include <gtest/gtest.h>

namespace vt::platform {
namespace {

// Gives parse_user_dir a single file text and a home folder, and checks the path, or the lack of
// one, for each key.
TEST(UserDirs, ReadsTheFolderOfTheKey) {
  const std::filesystem::path home = "/home/ada";
  // Leading spaces are accepted and an absolute path needs no $HOME. $HOMEX must not be taken for
  // $HOME followed by an X. When a key occurs twice the last line wins, so the videos folder is
  // Films.
  constexpr std::string_view kText =
      "# written by xdg-user-dirs-update\n"
      "XDG_DESKTOP_DIR=\"$HOME/Desktop\"\n"
      "XDG_DOWNLOAD_DIR=\"$HOME/\"\n"
      "  XDG_DOCUMENTS_DIR=\"/data/ada docs\"\n"
      "XDG_MUSIC_DIR=\"$HOMEX/Music\"\n"
      "XDG_PICTURES_DIR=relative\n"
      "XDG_VIDEOS_DIR=\"$HOME/Videos\"\n"
      "XDG_VIDEOS_DIR=\"$HOME/Films\"\n";
  using P = std::optional<std::filesystem::path>;
  struct Case {
    std::string_view key;
    P expected;
  } cases[] = {
      {"XDG_DESKTOP_DIR", P("/home/ada/Desktop")},
      {"XDG_DOWNLOAD_DIR", P()},  // the home folder itself: none of its own
      {"XDG_DOCUMENTS_DIR", P("/data/ada docs")},
      {"XDG_MUSIC_DIR", P()},
      {"XDG_PICTURES_DIR", P()},
      {"XDG_VIDEOS_DIR", P("/home/ada/Films")},
      {"XDG_TEMPLATES_DIR", P()},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_user_dir(kText, c.key, home), c.expected) << c.key;
}

}  // namespace
}  // namespace vt::platform
