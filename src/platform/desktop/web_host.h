// The seam between the application and what shows its page. One
// implementation per transport: the desktop window (GTK + WebKitGTK,
// gtk_web_host.h) and browser mode (HTTP on 127.0.0.1, http_web_host.h).
// Above this interface nothing knows which one runs: the page's calls arrive
// as messages, answers and events leave as JSON text.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vt::platform {

// What the host answers for a path of the page's own origin.
struct PageResponse {
  int status = 200;
  std::string content_type;
  std::string body;
  std::vector<std::pair<std::string, std::string>> headers;
};
using PageSource = std::function<PageResponse(std::string_view path)>;

// The answer to one message of the page. `id_json` repeats the message's
// "id" (JSON text), `json` is the result, or the error text as a JSON string.
struct BridgeReply {
  std::string id_json = "null";
  bool ok = false;
  std::string json;
};
// Called exactly once per message, from any thread.
using ReplyFn = std::function<void(BridgeReply)>;

enum class Theme { System, Light, Dark };

// The application as the host sees it. Every call comes on the main thread,
// the thread that runs the host's event loop.
class WebHostClient {
 public:
  virtual ~WebHostClient() = default;
  // The event loop runs and the page is being shown.
  virtual void on_ready() = 0;
  // A window is asked to close (or the process to end); the close goes ahead.
  virtual void on_close_requested() = 0;
  // A call from the page: the JSON text {"id": ..., "cmd": ..., "args": {...}}.
  virtual void on_message(std::string message, ReplyFn reply) = 0;
};

class WebHost {
 public:
  virtual ~WebHost() = default;
  // Runs the event loop on the calling thread until the host ends: the last
  // window has closed, or quit() was called.
  virtual void run(WebHostClient& client) = 0;
  // Asks the event loop to end, as a close request would. Any thread.
  virtual void quit() = 0;
  // Sends an event, the JSON text {"event": name, "payload": value}, to every
  // page that is shown. Any thread; nothing is sent before a page is shown.
  virtual void send_event(std::string envelope_json) = 0;
  virtual void set_theme(Theme theme) = 0;
  // Opens an address in the user's browser; false when this host cannot.
  virtual bool open_external(const std::string& url) = 0;
};

}  // namespace vt::platform
