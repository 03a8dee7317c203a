#include "lib/run_application.h"

#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <future>
#include <thread>
#include <vector>

#include "backend_service/backend_service.h"
#include "files/file_dialogs.h"
#include "foundation/log.h"
#include "lib/app_config.h"
#include "lib/app_identity.h"
#include "lib/app_log.h"
#include "lib/application.h"
#include "lib/bridge.h"
#include "lib/lifecycle.h"
#include "lib/page_source.h"
#include "lib/plugins/builtin_plugins.h"
#include "lib/plugins/dialog_plugin.h"
#include "platform/desktop/http_web_host.h"
#include "platform/desktop/main_thread.h"
#include "platform/desktop/native_dialogs.h"
#include "platform/child_process.h"
#include "platform/free_memory.h"
#include "platform/known_folders.h"

namespace vt {

namespace {

using namespace std::chrono_literals;

// `voltaryne window` without a display: the refusal, after its reason.
void refuse_window(const char* reason) {
  std::fprintf(stderr,
               "voltaryne: cannot open the window: %s. `voltaryne window` needs a display; `voltaryne serve` "
               "runs Voltaryne in the browser instead.\n",
               reason);
}

// How often the allocator's free pages go back to the system.
constexpr unsigned kReleaseFreeMemorySeconds = 5;

// How long running work (the stop task above all) may take once the window is gone.
constexpr auto kShutdownGrace = 10s;

// Start-up failures end the process as an unrecoverable error does.
[[noreturn]] void fatal(const std::string& message) {
  std::fprintf(stderr, "%s\n", message.c_str());
  log::flush();
  std::_Exit(101);
}

// The plugins' way to the host, which exists only once the event loop is near.
class HostControl : public ShellControl {
 public:
  void attach(platform::WebHost* host, bool can_restart) {
    host_ = host;
    can_restart_ = can_restart;
  }
  void set_theme(platform::Theme theme) override {
    if (auto* host = host_.load()) host->set_theme(theme);
  }
  void exit(int code) override {
    exit_code_ = code;
    if (auto* host = host_.load()) host->quit();
  }
  Result<void> restart() override {
    if (!can_restart_) return fail("Restarting is not available in browser mode");
    restart_ = true;
    if (auto* host = host_.load()) host->quit();
    return {};
  }
  Result<void> open_external(const std::string& url) override {
    auto* host = host_.load();
    if (host == nullptr || !host->open_external(url)) return fail("Could not open " + url + " in the browser");
    return {};
  }

  int exit_code() const { return exit_code_; }
  bool restart_requested() const { return restart_; }

 private:
  std::atomic<platform::WebHost*> host_{nullptr};
  std::atomic<bool> can_restart_{false};
  std::atomic<int> exit_code_{0};
  std::atomic<bool> restart_{false};
};

// The application as the host sees it: the hooks and the bridge.
class Application : public platform::WebHostClient {
 public:
  Application(AppHandle app, const Bridge& bridge) : app_(std::move(app)), bridge_(bridge) {}

  void on_ready() override {
    if (auto ready = setup_application(app_); !ready)
      fatal("Failed to setup app: error encountered during setup hook: " + ready.error());
  }
  void on_close_requested() override { handle_window_event(app_, WindowEvent::CloseRequested); }
  void on_message(std::string message, platform::ReplyFn reply) override { bridge_.handle(message, std::move(reply)); }

 private:
  AppHandle app_;
  const Bridge& bridge_;
};

// Replaces this process with the window's executable beside it, given the
// same arguments; answers only when that failed, with the reason.
std::string start_window_executable(int argc, char** argv, const Result<std::filesystem::path>& executable) {
  if (!executable || !executable->has_parent_path()) return "the application's own executable is not known";
  std::string program = (executable->parent_path() / kWindowExecutableName).string();
  std::vector<char*> args(argv, argv + argc);
  args[0] = program.data();
  args.push_back(nullptr);
  execv(program.c_str(), args.data());
  return "cannot start " + program + ": " + std::strerror(errno);
}

bool has_display() {
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY"}) {
    const char* value = std::getenv(name);
    if (value != nullptr && value[0] != '\0') return true;
  }
  return false;
}

// Waits for the worker pool to run dry; false when it did not in time.
bool finish_running_work(TaskPool& tasks) {
  std::promise<void> done;
  auto finished = done.get_future();
  std::thread joiner([&] {
    tasks.join();
    done.set_value();
  });
  if (finished.wait_for(kShutdownGrace) == std::future_status::ready) {
    joiner.join();
    return true;
  }
  joiner.detach();
  return false;
}

}  // namespace

namespace {

// The number after a port option: 1 to 65535.
Result<std::uint16_t> parse_port(const std::string& option, const std::string& text) {
  unsigned value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size() || value == 0 || value > 65535)
    return fail(option + " needs a port number from 1 to 65535");
  return static_cast<std::uint16_t>(value);
}

}  // namespace

Result<LaunchOptions> parse_launch_options(std::span<const std::string> args) {
  LaunchOptions options;
  if (args.empty()) return options;
  if (args[0] == "window") {
    options.mode = LaunchOptions::Mode::Window;
    if (args.size() == 1) return options;
    if (args.size() != 3 || args[1] != "--automation") return fail("window takes only --automation PORT");
    auto port = parse_port(args[1], args[2]);
    if (!port) return fail(port.error());
    options.automation_port = *port;
    return options;
  }
  if (args[0] != "serve") return fail("unknown command " + args[0]);
  options.mode = LaunchOptions::Mode::Browser;
  for (std::size_t i = 1; i < args.size(); ++i) {
    if (args[i] != "--port" || i + 1 >= args.size()) return fail("serve takes only --port N");
    auto port = parse_port(args[i], args[i + 1]);
    if (!port) return fail(port.error());
    options.port = *port;
    ++i;
  }
  return options;
}

int run_application(int argc, char** argv, const assets::AssetTable& assets, const WindowHostParts* window_parts) {
  std::vector<std::string> args(argv + 1, argv + argc);
  // Named now: once an update has replaced the executable, /proc/self/exe
  // still leads to the old one, and a restart must start the new one.
  const auto executable = platform::current_executable();
  auto options = parse_launch_options(args);
  if (!options) {
    std::fprintf(stderr,
                 "voltaryne: %s\nusage: voltaryne [window [--automation PORT] | serve [--port N] | invoke NAME "
                 "[ARGS_JSON]]\n",
                 options.error().c_str());
    return 2;
  }
  // Asked for by name, the window is the only choice: no display is an error, not browser mode.
  bool window_only = options->mode == LaunchOptions::Mode::Window;
  if (window_only && !has_display()) {
    refuse_window("neither DISPLAY nor WAYLAND_DISPLAY is set");
    return 1;
  }
  bool window = window_only || (options->mode == LaunchOptions::Mode::Automatic && has_display());
  if (window && window_parts == nullptr) {
    const std::string why = start_window_executable(argc, argv, executable);
    if (window_only) {
      refuse_window(why.c_str());
      return 1;
    }
    std::fprintf(stderr, "voltaryne: %s; starting in browser mode instead\n", why.c_str());
    window = false;
  }
  // Before any thread starts: the engine reads its settings from the environment.
  if (window) window_parts->prepare_engine(options->automation_port);
  // A child we start, or a page that went away, must not end the process.
  std::signal(SIGPIPE, SIG_IGN);

  TaskPool tasks;
  auto page_events = std::make_shared<PageEvents>();

  // 1. The log, with its three sinks.
  auto application_log = start_application_log(page_events, tasks);
  if (!application_log) fatal("error while running the application: " + application_log.error());
  platform::route_library_messages([](int level, const char* domain, const char* text) {
    log::write(static_cast<log::Level>(level), domain, text);
  });

  // 2. The plugins of the shell.
  const AppConfig& config = generated_context();
  auto control = std::make_shared<HostControl>();
  PluginRegistry plugins;
  register_all_plugins(plugins, config, control);

  // 3. The managed services, and 4. the dispatcher behind the bridge.
  AppHandle app(make_app_context(page_events, tasks));
  const CommandTable commands = build_command_table();
  const Bridge bridge(commands, plugins, config.capabilities, app);

  // 5. The hooks.
  Application application(app, bridge);

  // 6. The page, and the host that shows it.
  platform::PageSource pages = make_page_source(assets, config.content_security_policy);
  std::unique_ptr<platform::WebHost> host;
  // The window's dialogs answer the dialog commands and the page's file inputs alike.
  std::shared_ptr<platform::NativeDialogs> window_dialogs;
  if (window) {
    window_dialogs = platform::dialogs_or_test_script(window_parts->make_dialogs());
    platform::WindowOptions window_options{
        .title = std::string(config.window.title),
        .width = config.window.width,
        .height = config.window.height,
        .min_width = config.window.min_width,
        .min_height = config.window.min_height,
        .resizable = config.window.resizable,
        .data_dir = app_data_dir().value_or(".") / "webview",
        .cache_dir = platform::cache_home().value_or(".") / kAppIdentifier / "webview",
        .developer_tools = std::getenv("VOLTARYNE_DEVTOOLS") != nullptr,
        .file_inputs = window_dialogs,
        .automation = options->automation_port != 0,
    };
    auto made = window_parts->make_host(window_options, pages);
    if (made) {
      host = std::move(*made);
    } else if (window_only) {
      refuse_window(made.error().c_str());
      return 1;
    } else {
      std::fprintf(stderr, "voltaryne: %s; starting in browser mode instead\n", made.error().c_str());
      window = false;
    }
  }
  if (!window) {
    auto made = platform::make_browser_host({.port = options->port, .limits = {}}, pages);
    if (!made) fatal("error while running the application: " + made.error());
    // The address comes first on standard output, before any log line.
    std::printf("%s\n", (*made)->url().c_str());
    std::fflush(stdout);
    log::info(log::kApp, "Browser mode on http://127.0.0.1:{}/ (open the address printed above)", (*made)->port());
    // The page follows its jobs by calling the backend itself.
    app.state<backend_service::BackendService>().allow_page_origin("http://127.0.0.1:" +
                                                                   std::to_string((*made)->port()));
    host = std::move(*made);
  }
  log::info(log::kApp, "{} {} starting", config.product_name, config.version);
  page_events->attach(host.get());
  control->attach(host.get(), window);
  app.state<files::FileDialogs>().use(
      window ? window_dialogs
             : platform::dialogs_or_test_script(
                   platform::unavailable_dialogs("Native dialogs are not available in browser mode")));

  // 7. The event loop, until the window closes.
  {
    platform::RepeatingTimer release_memory(kReleaseFreeMemorySeconds, &platform::release_free_memory);
    host->run(application);
  }

  if (!finish_running_work(tasks)) {
    log::warn(log::kApp, "Stopping with work still running");
    page_events->detach();
    log::flush();
    std::_Exit(control->exit_code());
  }
  log::info(log::kApp, "{} stopped", config.product_name);
  page_events->detach();
  control->attach(nullptr, false);
  (*application_log)->stop();
  log::flush();
  host.reset();

  if (control->restart_requested()) {
    execv(executable ? executable->c_str() : "/proc/self/exe", argv);
    std::perror("voltaryne: restart failed");
    return 1;
  }
  return control->exit_code();
}

}  // namespace vt
