/*
 * Shows the application's page in a WebKit view inside a GTK window and carries messages between
 * that page and a WebHostClient. run() builds the window and stays in gtk_main until the window is
 * destroyed. Calls from the page come through a script in a separate world to on_message; replies
 * and events go back as scripts evaluated in the page. Sending events, quitting and setting the
 * theme queue their work for the main thread, where a shared flag tells whether the host still
 * lives. prepare_web_engine sets the environment WebKit reads, so it belongs before the host is
 * run.
 */
#include "platform/desktop/gtk_web_host.h"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <thread>

#include "foundation/log.h"
#include "platform/desktop/main_thread.h"
#include "platform/open_external.h"

namespace vt::platform {

namespace {

// The handler and the bridge script must be registered under the same world, or the script finds
// no handler.
constexpr const char* kScriptWorld = "voltaryne-bridge";
// Also written out in the bridge script and in the signal name in build(); the three must change
// together.
constexpr const char* kMessageHandler = "voltaryne";
// Has to pass own_origin(), or serve() would answer 404 and on_message would refuse the page's
// calls.
constexpr const char* kPageUri = "voltaryne://app/index.html";

// Runs in our own script world, in the top frame only: forwards the page's
// calls (DOM events whose detail is the JSON text of the call) to the
// message handler, which the page's own world cannot see.
constexpr const char* kBridgeScript = R"js(
(function () {
  if (location.protocol !== 'voltaryne:' || location.host !== 'app') return;
  var handlers = window.webkit && window.webkit.messageHandlers;
  var handler = handlers && handlers.voltaryne;
  if (!handler) return;
  document.addEventListener('voltaryne:invoke', function (event) {
    if (typeof event.detail === 'string') handler.postMessage(event.detail);
  });
})();
)js";

// `prefix` must be in lower case, as only `text` is lowered. The cast keeps tolower defined for
// bytes above 127.
bool starts_with_ci(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(text[i])) != prefix[i]) return false;
  return true;
}

bool own_origin(std::string_view uri) {
  // The slash ends the host name, so a longer host that merely starts the same does not pass. The
  // index is in range: a URI equal to the origin was accepted before it, so here the URI is
  // longer.
  return uri == kPageOrigin || (uri.starts_with(kPageOrigin) && uri[kPageOrigin.size()] == '/');
}

class GtkWebHost final : public WebHost {
 public:
  GtkWebHost(WindowOptions options, PageSource pages) : options_(std::move(options)), pages_(std::move(pages)) {}

  ~GtkWebHost() override {
    *alive_ = false;
    if (window_ != nullptr) {
      // Disconnected first, so that destroying the window does not call on_destroy on a host that
      // is being taken down.
      g_signal_handlers_disconnect_by_data(window_, this);
      gtk_widget_destroy(window_);
    }
    // Only these two are held by references of our own; the view belongs to the window and went
    // with it.
    if (content_ != nullptr) g_object_unref(content_);
    if (context_ != nullptr) g_object_unref(context_);
  }

  void run(WebHostClient& client) override {
    client_ = &client;
    build();
    // The callback takes the same way as the user's close, so the client still hears
    // on_close_requested.
    TerminationSignals signals([this] { close_window(); });
    auto alive = alive_;
    run_on_main_thread([this, alive] {
      // The client is checked too: it is null again once run() has returned, though the host may
      // live on.
      if (*alive && client_ != nullptr) client_->on_ready();
    });
    gtk_main();
    // The client is only borrowed for the length of the run.
    client_ = nullptr;
  }

  void quit() override {
    // Copied into the closure so that the flag outlives the host. Reading it through `this` would
    // touch the host before knowing whether it is still there.
    auto alive = alive_;
    run_on_main_thread([this, alive] {
      if (*alive) close_window();
    });
  }

  void send_event(std::string envelope_json) override {
    // Before the page has set up __VOLTARYNE_IPC__ the && makes this do nothing: such an event is
    // lost, not kept for later.
    std::string script = "window.__VOLTARYNE_IPC__&&window.__VOLTARYNE_IPC__.event(" +
                         js_string_literal(envelope_json) + ")";
    evaluate_soon(std::move(script));
  }

  void set_theme(Theme theme) override {
    auto alive = alive_;
    run_on_main_thread([this, alive, theme] {
      if (!*alive) return;
      // Theme::System uses the value read in build(), because the property itself is overwritten
      // here.
      gboolean dark = theme == Theme::Dark || (theme == Theme::System && system_prefers_dark_);
      g_object_set(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", dark, nullptr);
    });
  }

  bool open_external(const std::string& url) override { return open_external_address(url).ok(); }

 private:
  void build() {
    // Read before set_theme can replace it with the application's choice.
    g_object_get(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", &system_prefers_dark_, nullptr);

    WebKitWebsiteDataManager* data = webkit_website_data_manager_new(
        "base-data-directory", options_.data_dir.c_str(), "base-cache-directory", options_.cache_dir.c_str(),
        nullptr);
    context_ = webkit_web_context_new_with_website_data_manager(data);
    // The context holds its own reference to the data manager.
    g_object_unref(data);
    webkit_web_context_register_uri_scheme(context_, std::string(kPageScheme).c_str(), &GtkWebHost::serve, this,
                                           nullptr);
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(context_);
    // A scheme of our own has neither trait by default. Secure keeps its resources from counting
    // as mixed content; CORS-enabled lets cross-origin requests to it go through the usual checks.
    webkit_security_manager_register_uri_scheme_as_secure(security, std::string(kPageScheme).c_str());
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, std::string(kPageScheme).c_str());

    content_ = webkit_user_content_manager_new();
    // Connected before the handler is registered, so that no message can come in between.
    g_signal_connect(content_, "script-message-received::voltaryne", G_CALLBACK(&GtkWebHost::on_message), this);
    webkit_user_content_manager_register_script_message_handler_in_world(content_, kMessageHandler, kScriptWorld);
    // Injected at document start, so the listener is in place before the page's own scripts make
    // their first call.
    WebKitUserScript* script = webkit_user_script_new_for_world(
        kBridgeScript, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME, WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START,
        kScriptWorld, nullptr, nullptr);
    webkit_user_content_manager_add_script(content_, script);
    webkit_user_script_unref(script);

    if (options_.automation) {
      // Automation needs both this and the view's is-controlled-by-automation property below: the
      // context accepts the session, and the view can then be handed to it.
      webkit_web_context_set_automation_allowed(context_, TRUE);
      g_signal_connect(context_, "automation-started", G_CALLBACK(&GtkWebHost::on_automation_started), this);
      log::warn(log::kApp, "The window can be driven by a WebDriver client (automation mode)");
    }
    // These properties can be set only at construction, which is why the view is not made with a
    // plain constructor call and adjusted later.
    view_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context_, "user-content-manager",
                                         content_, "is-controlled-by-automation", gboolean(options_.automation),
                                         nullptr));
    WebKitSettings* settings = webkit_web_view_get_settings(view_);
    webkit_settings_set_enable_developer_extras(settings, options_.developer_tools);
    // Scripts cannot open windows by themselves. Those that follow a user's click arrive in
    // on_decide_policy as new-window actions.
    webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
    g_signal_connect(view_, "decide-policy", G_CALLBACK(&GtkWebHost::on_decide_policy), this);
    g_signal_connect(view_, "web-process-terminated", G_CALLBACK(&GtkWebHost::on_web_process_terminated), this);
    // Without a dialogs object the signal stays unconnected and WebKit shows its own file chooser.
    if (options_.file_inputs)
      g_signal_connect(view_, "run-file-chooser", G_CALLBACK(&GtkWebHost::on_run_file_chooser), this);

    window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(window_), options_.title.c_str());
    gtk_window_set_default_size(GTK_WINDOW(window_), options_.width, options_.height);
    GdkGeometry hints{};
    hints.min_width = options_.min_width;
    hints.min_height = options_.min_height;
    gtk_window_set_geometry_hints(GTK_WINDOW(window_), nullptr, &hints, GDK_HINT_MIN_SIZE);
    gtk_window_set_resizable(GTK_WINDOW(window_), options_.resizable);
    // The window takes over the view's floating reference, so view_ is valid only as long as the
    // window; on_destroy clears both.
    gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(view_));
    g_signal_connect(window_, "delete-event", G_CALLBACK(&GtkWebHost::on_delete), this);
    g_signal_connect(window_, "destroy", G_CALLBACK(&GtkWebHost::on_destroy), this);

    webkit_web_view_load_uri(view_, kPageUri);
    gtk_widget_show_all(window_);
  }

  // Asks for a close by way of on_delete instead of destroying the window outright. Does nothing
  // once the window is gone.
  void close_window() {
    if (window_ != nullptr) gtk_window_close(GTK_WINDOW(window_));
  }

  // Queues the script for the main thread; from any thread, while the host lives.
  void evaluate_soon(std::string script) {
    auto alive = alive_;
    run_on_main_thread([this, alive, script = std::move(script)] {
      if (*alive) evaluate_now(script);
    });
  }

  // Main thread only. The view is null when the window has been destroyed but the host still
  // lives.
  void evaluate_now(const std::string& script) {
    if (view_ == nullptr) return;
    // Failures are not logged: a log record would itself come back here.
    webkit_web_view_evaluate_javascript(view_, script.data(), static_cast<gssize>(script.size()), nullptr,
                                        "voltaryne://app/bridge", nullptr, &GtkWebHost::evaluated, nullptr);
  }

  // The finish call hands over either a value or an error, and whichever comes must be freed.
  static void evaluated(GObject* view, GAsyncResult* result, gpointer) {
    GError* error = nullptr;
    JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(view), result, &error);
    if (value != nullptr) g_object_unref(value);
    if (error != nullptr) g_error_free(error);
  }

  // Looks at the address the view shows now. It is a second check behind the bridge script's own
  // test of location, made outside the page's process.
  bool page_is_own() const {
    const char* uri = view_ != nullptr ? webkit_web_view_get_uri(view_) : nullptr;
    return uri != nullptr && own_origin(uri);
  }

  // Answers one request for the page's scheme. The page source is asked directly on the main
  // thread, so a slow one holds up the window.
  static void serve(WebKitURISchemeRequest* request, gpointer data) {
    auto* self = static_cast<GtkWebHost*>(data);
    const char* uri = webkit_uri_scheme_request_get_uri(request);
    const char* path = webkit_uri_scheme_request_get_path(request);
    PageResponse page;
    if (uri != nullptr && own_origin(uri)) {
      page = self->pages_(path != nullptr ? path : "/");
    } else {
      page.status = 404;
      page.content_type = "text/plain";
      page.body = "Not found";
    }
    // Copies the body, since WebKit may read the stream after `page` is gone.
    GBytes* bytes = g_bytes_new(page.body.data(), page.body.size());
    GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
    WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, static_cast<gint64>(page.body.size()));
    webkit_uri_scheme_response_set_status(response, static_cast<guint>(page.status), nullptr);
    // The setter gets the bare type, the header below the full value: "text/html; charset=utf-8"
    // is cut to "text/html". Without a semicolon find() gives npos and the whole text is kept.
    std::string media_type = page.content_type.substr(0, page.content_type.find(';'));
    webkit_uri_scheme_response_set_content_type(response, media_type.c_str());
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    soup_message_headers_append(headers, "Content-Type", page.content_type.c_str());
    for (const auto& [name, value] : page.headers) soup_message_headers_append(headers, name.c_str(), value.c_str());
    // The response takes over the headers, so they are not freed with the rest below.
    webkit_uri_scheme_response_set_http_headers(response, headers);
    webkit_uri_scheme_request_finish_with_response(request, response);
    g_object_unref(response);
    g_object_unref(stream);
    g_bytes_unref(bytes);
  }

  static void on_message(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer data) {
    auto* self = static_cast<GtkWebHost*>(data);
    if (self->client_ == nullptr) return;
    if (!self->page_is_own()) {
      log::warn(log::kBridge, "A call from a page outside the application was refused");
      return;
    }
    JSCValue* value = webkit_javascript_result_get_js_value(result);
    // The bridge script posts only strings; any other value is dropped without an answer.
    if (!jsc_value_is_string(value)) return;
    char* text = jsc_value_to_string(value);
    std::string message = text != nullptr ? text : "";
    g_free(text);
    auto alive = self->alive_;
    // The reply may come from a worker thread after the window is gone: it
    // touches the host only on the main thread, and only while it lives.
    self->client_->on_message(std::move(message), [self, alive](BridgeReply reply) {
      // The id goes in as it stands and the payload as a quoted string: id 7 with the JSON {}
      // becomes answer(7,true,'{}').
      std::string script = "window.__VOLTARYNE_IPC__&&window.__VOLTARYNE_IPC__.answer(" + reply.id_json + "," +
                           (reply.ok ? "true" : "false") + "," + js_string_literal(reply.json) + ")";
      run_on_main_thread([self, alive, script = std::move(script)] {
        if (*alive) self->evaluate_now(script);
      });
    });
  }

  static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                   gpointer) {
    // Responses are left to WebKit. The two other types, navigation and new window, both carry a
    // navigation action, which the cast below relies on.
    if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
    WebKitNavigationAction* action =
        webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    std::string_view target = uri != nullptr ? uri : "";
    // A new window is not allowed even for an address of our own; it falls through to the checks
    // below.
    if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && navigation_allowed(target)) {
      webkit_policy_decision_use(decision);
      return TRUE;
    }
    // Leaving the application: an address the user chose goes to the browser.
    if (webkit_navigation_action_is_user_gesture(action) && is_external_address(target)) {
      if (auto opened = open_external_address(std::string(target)); !opened)
        log::warn(log::kBridge, "Could not open an address in the browser: {}", opened.error());
    } else {
      log::warn(log::kBridge, "Navigation away from the application was refused");
    }
    // Whether the browser took the address or it was refused, this view stays where it is. TRUE
    // tells WebKit that the decision has been made.
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }

  // The dialog blocks the thread that asks, which must not be this one: a
  // thread of its own asks, and the answer goes back to WebKit here.
  static gboolean on_run_file_chooser(WebKitWebView*, WebKitFileChooserRequest* request, gpointer data) {
    auto* self = static_cast<GtkWebHost*>(data);
    FileDialogRequest ask;
    ask.kind = FileDialogRequest::Kind::Open;
    ask.title = "Open File";
    ask.multiple = webkit_file_chooser_request_get_select_multiple(request);
    // WebKit does not hand over the extensions the input accepts: every file is
    // offered, and the page checks what it reads.
    ask.filters = {{"All Files", {"*"}}};
    // Keeps the request alive after this handler returns; the reference is dropped on the main
    // thread once WebKit has its answer.
    g_object_ref(request);
    // Captures no pointer to the host, so the host may go while the dialog is open.
    std::thread([dialogs = self->options_.file_inputs, ask = std::move(ask), request] {
      auto chosen = dialogs->choose_files(ask);
      if (!chosen) log::warn(log::kBridge, "The file dialog of a file input failed: {}", chosen.error());
      // The outer level is the Result, the inner one the optional: a failure and a cancel both end
      // as an empty list.
      std::vector<std::string> files = chosen && *chosen ? **chosen : std::vector<std::string>{};
      run_on_main_thread([request, files = std::move(files)] {
        if (files.empty()) {
          webkit_file_chooser_request_cancel(request);
        } else {
          std::vector<const char*> list;
          // The list only points into `files`, which the closure keeps for the length of the call;
          // WebKit expects a null pointer at its end.
          for (const auto& f : files) list.push_back(f.c_str());
          list.push_back(nullptr);
          webkit_file_chooser_request_select_files(request, list.data());
        }
        g_object_unref(request);
      });
    }).detach();
    return TRUE;
  }

  // A WebDriver session began: it drives the page already shown, not a new one.
  static void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer data) {
    g_signal_connect(session, "create-web-view", G_CALLBACK(&GtkWebHost::on_automation_view), data);
  }

  static WebKitWebView* on_automation_view(WebKitAutomationSession*, gpointer data) {
    return static_cast<GtkWebHost*>(data)->view_;
  }

  static gboolean on_web_process_terminated(WebKitWebView* view, WebKitWebProcessTerminationReason reason,
                                            gpointer) {
    log::error(log::kApp, "The page's web process ended ({}); reloading the page",
               reason == WEBKIT_WEB_PROCESS_CRASHED ? "crashed" : "out of memory");
    // Loads the start page in a new web process; whatever state the page held is lost.
    webkit_web_view_load_uri(view, kPageUri);
    return TRUE;
  }

  // The client is told while the window still exists; it cannot stop the close.
  static gboolean on_delete(GtkWidget*, GdkEvent*, gpointer data) {
    auto* self = static_cast<GtkWebHost*>(data);
    if (self->client_ != nullptr) self->client_->on_close_requested();
    return FALSE;  // the close goes ahead
  }

  // Runs however the window goes, except from the destructor, which disconnects it. The pointers
  // are cleared so that work still queued finds null, and leaving gtk_main lets run() return.
  static void on_destroy(GtkWidget*, gpointer data) {
    auto* self = static_cast<GtkWebHost*>(data);
    self->view_ = nullptr;
    self->window_ = nullptr;
    gtk_main_quit();
  }

  WindowOptions options_;
  PageSource pages_;
  WebHostClient* client_ = nullptr;
  // Work queued for the main thread checks it: the host may be gone by then.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  // A gboolean, not a bool: g_object_get writes a whole int through the pointer.
  gboolean system_prefers_dark_ = FALSE;
  WebKitWebContext* context_ = nullptr;
  WebKitUserContentManager* content_ = nullptr;
  WebKitWebView* view_ = nullptr;
  GtkWidget* window_ = nullptr;
};

}  // namespace

// Besides our own pages, allows exactly "about:blank" and plain http on this machine. The colon or
// slash closing each prefix ends the host name: localhost:5173 passes, localhostess does not.
bool navigation_allowed(std::string_view uri) {
  if (own_origin(uri) || uri == "about:blank") return true;
  for (std::string_view loopback :
       {"http://127.0.0.1:", "http://127.0.0.1/", "http://localhost:", "http://localhost/"})
    if (starts_with_ci(uri, loopback)) return true;
  return false;
}

// Makes a single-quoted JavaScript literal whose value is the given UTF-8 text: it's becomes
// 'it\'s'. The double quotes of JSON need no escape.
std::string js_string_literal(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 2);
  out += '\'';
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    switch (c) {
      // Doubled so that JSON's own escapes survive: a backslash and n in the text still reach the
      // page as two characters.
      case '\\': out += "\\\\"; break;
      case '\'': out += "\\'"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      default:
        // U+2028 and U+2029 end a line in older script engines.
        if (c == '\xe2' && i + 2 < text.size() && text[i + 1] == '\x80' && (text[i + 2] == '\xa8' || text[i + 2] == '\xa9')) {
          out += text[i + 2] == '\xa8' ? "\\u2028" : "\\u2029";
          // Three bytes became one escape: this skips two of them and the loop's own step the
          // third.
          i += 2;
        } else {
          out += c;
        }
    }
  }
  out += '\'';
  return out;
}

// Call it before WebKit starts and before other threads run, as changing the environment is not
// thread-safe. Port 0 removes the variable even if it was inherited; any other port listens on
// loopback only.
void prepare_web_engine(std::uint16_t automation_port) {
  if (automation_port != 0) {
    setenv("WEBKIT_INSPECTOR_SERVER", ("127.0.0.1:" + std::to_string(automation_port)).c_str(), 1);
  } else {
    unsetenv("WEBKIT_INSPECTOR_SERVER");
  }
  unsetenv("WEBKIT_INSPECTOR_HTTP_SERVER");
}

// gtk_init_check reports a missing display where gtk_init would end the process, so the caller
// gets an error. No window exists until run() builds it.
Result<std::unique_ptr<WebHost>> make_window_host(WindowOptions options, PageSource pages) {
  if (!gtk_init_check(nullptr, nullptr)) return fail("cannot open the display");
  return std::unique_ptr<WebHost>(std::make_unique<GtkWebHost>(std::move(options), std::move(pages)));
}

}  // namespace vt::platform
