// `voltaryne invoke` end to end: the real executable, dispatcher and argument rules.
#include <gtest/gtest.h>

#include "support/process.h"

namespace vt {
namespace {

TEST(Invoke, UnknownCommandAnswersNotFound) {
  test::TempHome home;
  auto r = test::invoke(home, "Get_log_directory");
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.out, "\"Command Get_log_directory not found\"\n");
}

TEST(Invoke, LogDirectoryFollowsXdgDataHome) {
  test::TempHome home;
  auto r = test::invoke(home, "get_log_directory");
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.out, "\"" + (home.path() / ".local/share/com.voltaryne.desktop/logs").string() + "\"\n");
}

TEST(Invoke, UsageErrors) {
  test::TempHome home;
  EXPECT_EQ(test::invoke(home, "get_log_directory", "{not json").exit_code, 2);
  auto r = test::run_process({VOLTARYNE_BINARY, "invoke"}, home.env());
  EXPECT_EQ(r.exit_code, 2);
  EXPECT_TRUE(r.out.empty());
}

}  // namespace
}  // namespace vt
