// The desktop window: GTK 3 with a WebKitGTK web view showing the page.
// Built into vt_platform_window, which only voltaryne-window links: this
// header is light (no GTK), the definitions are not in vt_platform_desktop.
//
// The page is served from the application's own URI scheme
// (voltaryne://app/...), registered secure and CORS-enabled so the bundle
// loads as a module script. The page's calls reach the native side through
// a script message handler that exists only in a script world of our own,
// injected into the top frame of our own origin; the page hands its calls to
// that world as DOM events. Answers and events come back by evaluating
// script in the page. Navigation away from our origin is refused; links the
// user follows to http(s), mailto or tel go to the system's browser.
//
// Started for the end-to-end tests with an automation port, the window is
// driven through WebKit's own WebDriver server (WebKitWebDriver): the web
// context allows automation and hands the session our one web view.
//
// A file input of the page (<input type="file">) asks the same native
// dialogs as the dialog commands, so that it looks like every other open
// dialog and is answered by the scripted dialogs in tests.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "foundation/result.h"
#include "platform/desktop/native_dialogs.h"
#include "platform/desktop/web_host.h"

namespace vt::platform {

inline constexpr std::string_view kPageScheme = "voltaryne";
inline constexpr std::string_view kPageOrigin = "voltaryne://app";

struct WindowOptions {
  std::string title;
  int width = 0;
  int height = 0;
  int min_width = 0;
  int min_height = 0;
  bool resizable = true;
  // Where the web view keeps its storage (the page's local storage) and cache.
  std::filesystem::path data_dir;
  std::filesystem::path cache_dir;
  bool developer_tools = false;
  // The dialogs that answer the page's file inputs; WebKit's own chooser when null.
  std::shared_ptr<NativeDialogs> file_inputs;
  // The page is handed to a WebDriver session that asks for it (see
  // prepare_web_engine); for the end-to-end tests only.
  bool automation = false;
};

// Sets what the browser engine reads from the environment when it starts;
// call before any thread starts. With a port, its inspector server listens
// on 127.0.0.1:port, where WebKitWebDriver (--target) connects to ask for an
// automation session. Without one, an inspector address inherited from the
// environment is dropped, so that no other program can reach the page.
void prepare_web_engine(std::uint16_t automation_port);

// Opens the display; fails when there is none to open.
Result<std::unique_ptr<WebHost>> make_window_host(WindowOptions options, PageSource pages);

// True for the addresses the web view may show: our own origin, blank
// frames, and loopback HTTP (the notebook server in a frame of the page).
bool navigation_allowed(std::string_view uri);

// A JavaScript string literal holding `text`.
std::string js_string_literal(std::string_view text);

}  // namespace vt::platform
