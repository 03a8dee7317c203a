// Starting and running the application in the window or in browser mode:
//
//   voltaryne                 the window where there is a display
//                             (DISPLAY or WAYLAND_DISPLAY), browser mode where not
//   voltaryne window          the window
//   voltaryne window --automation PORT
//                             the window, driven by a WebDriver client for the
//                             end-to-end tests: WebKitWebDriver --target=127.0.0.1:PORT
//                             connects to it and is handed the window's page.
//                             Never on otherwise: it lets a local program drive
//                             the application.
//   voltaryne serve [--port N]  browser mode; the first line on standard
//                             output is the address to open
//
// The window is shown by `voltaryne-window`, the same application with the
// window's GTK and WebKitGTK linked in; `voltaryne` replaces itself with it
// (same process, same arguments) when it is to show the window, so that its
// other starts never load the browser engine.
//
// The order of start-up: the log, the plugins, the managed services, the
// dispatcher and the hooks, the compiled-in context, then the event loop.
// When the loop ends (the window closed, or SIGINT/SIGTERM), running work
// gets a few seconds to finish before the process ends.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "foundation/result.h"
#include "lib/assets/asset_table.h"
#include "platform/desktop/gtk_web_host.h"

namespace vt {

struct LaunchOptions {
  enum class Mode { Automatic, Window, Browser } mode = Mode::Automatic;
  std::uint16_t port = 0;
  // The window under WebDriver automation, on this loopback port; 0: off.
  std::uint16_t automation_port = 0;
};

// Reads the arguments after the program name.
Result<LaunchOptions> parse_launch_options(std::span<const std::string> args);

// The window's parts, given by the executable that has them linked in.
struct WindowHostParts {
  Result<std::unique_ptr<platform::WebHost>> (*make_host)(platform::WindowOptions, platform::PageSource);
  std::shared_ptr<platform::NativeDialogs> (*make_dialogs)();
  // Called before any thread starts, with the automation port (0: off).
  void (*prepare_engine)(std::uint16_t automation_port);
};

// The name of the executable that shows the window, beside `voltaryne`.
inline constexpr const char* kWindowExecutableName = "voltaryne-window";

// `window`: null in `voltaryne`, which starts kWindowExecutableName for the window.
int run_application(int argc, char** argv, const assets::AssetTable& assets, const WindowHostParts* window = nullptr);

}  // namespace vt
