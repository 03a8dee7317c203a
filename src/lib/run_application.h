// Starting and running the application in the window or in browser mode:
//
//   voltaryne                 the window where there is a display
//                             (DISPLAY or WAYLAND_DISPLAY), browser mode where not
//   voltaryne window          the window
//   voltaryne serve [--port N]  browser mode; the first line on standard
//                             output is the address to open
//
// The order of start-up: the log, the plugins, the managed services, the
// dispatcher and the hooks, the compiled-in context, then the event loop.
// When the loop ends (the window closed, or SIGINT/SIGTERM), running work
// gets a few seconds to finish before the process ends.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "foundation/result.h"
#include "lib/assets/asset_table.h"

namespace vt {

struct LaunchOptions {
  enum class Mode { Automatic, Window, Browser } mode = Mode::Automatic;
  std::uint16_t port = 0;
};

// Reads the arguments after the program name.
Result<LaunchOptions> parse_launch_options(std::span<const std::string> args);

int run_application(int argc, char** argv, const assets::AssetTable& assets);

}  // namespace vt
