// `voltaryne invoke` end to end: the real executable, dispatcher and argument rules.
#include <gtest/gtest.h>

#include "support/process.h"

namespace vt {
namespace {

TEST(Invoke, UnknownCommandAnswersNotFound) {
  test::TempHome home;
  // This name differs from the command in the next test only by its capital G, so it shows that
  // command names are matched with their case.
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
  // Exit code 2 is for a call that cannot be run as written, here broken JSON and then no command
  // name at all; an unknown command gives 1 instead.
  EXPECT_EQ(test::invoke(home, "get_log_directory", "{not json").exit_code, 2);
  auto r = test::run_process({VOLTARYNE_BINARY, "invoke"}, home.env());
  EXPECT_EQ(r.exit_code, 2);
  EXPECT_TRUE(r.out.empty());
}

}  // namespace
}  // namespace vt

namespace vt {
namespace {

TEST(Invoke, ProgressLinesOfACommandStayOffStandardOutput) {
  test::TempHome home;
  std::string path = (home.path() / "models" / "net").string();
  auto r = test::invoke(home, "create_network_database",
                        R"({"filePath":")" + path + R"(","networkConfig":{"name":"n","description":"d",)"
                        R"("timeResolutionMinutes":60,"startDateTime":"2024-01-01 00:00:00",)"
                        R"("endDateTime":"2024-01-01 03:00:00","initializeWithDefaultCarriers":false}})");
  EXPECT_EQ(r.exit_code, 0) << r.err;
  // The path passed in has no extension, so models/net comes back as models/net.db. Comparing the
  // whole output also proves that no progress line was mixed in.
  EXPECT_EQ(r.out, "\"" + path + ".db\"\n");
  EXPECT_NE(r.err.find("[create_network_database]"), std::string::npos);
}

}  // namespace
}  // namespace vt
