// The command line of the application.
#include "lib/run_application.h"

#include <gtest/gtest.h>

#include "support/process.h"

namespace vt {
namespace {

// Rows run independently. Where ok is false only the refusal is checked, so the mode and port
// given there are fillers. The port rows sit on the edges of std::uint16_t: 65535 is accepted,
// while 65536 must be refused rather than wrap round to 0.
TEST(LaunchOptions, ModesAndPorts) {
  using Mode = LaunchOptions::Mode;
  struct Case {
    std::vector<std::string> args;
    bool ok;
    Mode mode;
    std::uint16_t port;
    // Rows that leave this column out expect 0, so they also check that no automation port appears
    // unasked.
    std::uint16_t automation_port = 0;
  } cases[] = {
      {{}, true, Mode::Automatic, 0},
      {{"window"}, true, Mode::Window, 0},
      {{"serve"}, true, Mode::Browser, 0},
      {{"serve", "--port", "8765"}, true, Mode::Browser, 8765},
      {{"serve", "--port", "65535"}, true, Mode::Browser, 65535},
      {{"serve", "--port"}, false, {}, 0},
      {{"serve", "--port", "0"}, false, {}, 0},
      {{"serve", "--port", "65536"}, false, {}, 0},
      {{"serve", "--port", "80x"}, false, {}, 0},
      {{"serve", "--host", "0.0.0.0"}, false, {}, 0},
      {{"window", "extra"}, false, {}, 0},
      {{"window", "--automation", "4444"}, true, Mode::Window, 0, 4444},
      {{"window", "--automation"}, false, {}, 0},
      {{"window", "--automation", "0"}, false, {}, 0},
      {{"window", "--automation", "4444", "extra"}, false, {}, 0},
      {{"serve", "--automation", "4444"}, false, {}, 0},
      {{"--automation", "4444"}, false, {}, 0},
      {{"--port", "1"}, false, {}, 0},
  };
  for (const auto& c : cases) {
    auto options = parse_launch_options(c.args);
    // An assertion, not an expectation: the lines below read through options, which holds a value
    // only after a successful parse.
    ASSERT_EQ(options.ok(), c.ok) << ::testing::PrintToString(c.args);
    if (!c.ok) continue;
    EXPECT_EQ(options->mode, c.mode);
    EXPECT_EQ(options->port, c.port);
    EXPECT_EQ(options->automation_port, c.automation_port);
  }
}

TEST(WindowMode, WithoutADisplayIsRefusedNotTurnedIntoBrowserMode) {
  test::TempHome home;
  struct Case {
    std::string display;
    std::string reason;
  } cases[] = {
      {"", "neither DISPLAY nor WAYLAND_DISPLAY is set"},
      {":987", "cannot open the display"},  // set, but no display there
  };
  for (const auto& c : cases) {
    auto env = home.env();
    // Both variables are set in each row, so a desktop session on the machine running the tests
    // cannot lend the program a display. An empty value has to count as unset, as the first row's
    // reason shows.
    env["DISPLAY"] = c.display;
    env["WAYLAND_DISPLAY"] = "";
    auto result = test::run_process({VOLTARYNE_BINARY, "window"}, env);
    EXPECT_EQ(result.exit_code, 1) << c.display;
    // A search, not a comparison, so other text on the error stream does not matter.
    EXPECT_NE(result.err.find("voltaryne: cannot open the window: " + c.reason +
                              ". `voltaryne window` needs a display; `voltaryne serve` runs Voltaryne in the browser "
                              "instead.\n"),
              std::string::npos)
        << result.err;
    EXPECT_EQ(result.out.find("http://127.0.0.1:"), std::string::npos) << "browser mode started: " << result.out;
  }
}

}  // namespace
}  // namespace vt
