#include "platform/desktop/http_web_host.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <future>
#include <list>
#include <mutex>
#include <thread>

#include <glib.h>
#include <httplib.h>

#include <fmt/format.h>

#include "platform/desktop/main_thread.h"
#include "platform/loopback_guard.h"

namespace vt::platform {

namespace {

using namespace std::chrono_literals;

constexpr const char* kInvokePath = "/bridge/invoke";
constexpr const char* kEventsPath = "/bridge/events";
constexpr std::size_t kMaxQueuedEvents = 10000;
constexpr auto kKeepAliveInterval = 15s;

std::optional<std::string_view> header(const httplib::Request& request, const char* name) {
  if (!request.has_header(name)) return std::nullopt;
  auto it = request.headers.find(name);
  return std::string_view(it->second);
}

// One reader of the event stream.
struct Subscriber {
  std::mutex mutex;
  std::condition_variable ready;
  std::deque<std::string> queue;
  bool closed = false;
};

class HttpWebHost final : public BrowserHost {
 public:
  HttpWebHost(PageSource pages, std::string token) : pages_(std::move(pages)), token_(std::move(token)) {}

  ~HttpWebHost() override {
    stop_serving();
    if (loop_ != nullptr) g_main_loop_unref(loop_);
  }

  Result<void> bind(std::uint16_t requested) {
    server_.new_task_queue = [] { return new httplib::ThreadPool(32); };
    server_.set_payload_max_length(512u << 20);
    // An idle connection holds a worker until it times out, and holds up the stop.
    server_.set_keep_alive_timeout(1);
    server_.set_pre_routing_handler([this](const httplib::Request& request, httplib::Response& response) {
      // The page's files need no token; the bridge does.
      bool bridge = request.path.starts_with("/bridge/");
      if (auto refusal = check_request(port_, token_, header(request, "Host").value_or(""),
                                       header(request, "Origin"), header(request, "X-Voltaryne-Token"), bridge)) {
        response.status = refusal->status;
        response.set_content(refusal->text, "text/plain; charset=utf-8");
        return httplib::Server::HandlerResponse::Handled;
      }
      return httplib::Server::HandlerResponse::Unhandled;
    });
    server_.Post(kInvokePath, [this](const httplib::Request& request, httplib::Response& response) {
      invoke(request, response);
    });
    server_.Get(kEventsPath, [this](const httplib::Request&, httplib::Response& response) { stream(response); });
    server_.Get(".*", [this](const httplib::Request& request, httplib::Response& response) {
      PageResponse page = pages_(request.path);
      response.status = page.status;
      for (const auto& [name, value] : page.headers) response.set_header(name, value);
      response.set_content(std::move(page.body), page.content_type);
    });

    int port = requested == 0 ? server_.bind_to_any_port("127.0.0.1") : (server_.bind_to_port("127.0.0.1", requested) ? requested : -1);
    if (port <= 0) return fail(fmt::format("cannot listen on 127.0.0.1:{}", requested));
    port_ = static_cast<std::uint16_t>(port);
    return {};
  }

  std::string url() const override { return fmt::format("http://127.0.0.1:{}/#token={}", port_, token_); }
  std::uint16_t port() const override { return port_; }

  void run(WebHostClient& client) override {
    client_ = &client;
    loop_ = g_main_loop_new(nullptr, FALSE);
    server_thread_ = std::thread([this] { server_.listen_after_bind(); });
    on_termination_signal([this] { close(); });
    run_on_main_thread([this] { client_->on_ready(); });
    g_main_loop_run(loop_);
    stop_serving();
    client_ = nullptr;
  }

  void quit() override {
    run_on_main_thread([this] { close(); });
  }

  void send_event(std::string envelope_json) override {
    std::lock_guard lock(subscribers_mutex_);
    for (auto& subscriber : subscribers_) {
      std::lock_guard guard(subscriber->mutex);
      if (subscriber->queue.size() >= kMaxQueuedEvents) {
        // A reader that stopped reading is dropped; the page reconnects.
        subscriber->closed = true;
      } else {
        subscriber->queue.push_back(envelope_json);
      }
      subscriber->ready.notify_one();
    }
  }

  void set_theme(Theme) override {}  // the browser draws its own window

  bool open_external(const std::string&) override { return false; }

 private:
  // A close of browser mode: the application's close request, then the end of the loop.
  void close() {
    if (closing_.exchange(true)) return;
    if (client_ != nullptr) client_->on_close_requested();
    g_main_loop_quit(loop_);
  }

  void stop_serving() {
    stopping_ = true;
    {
      std::lock_guard lock(subscribers_mutex_);
      for (auto& subscriber : subscribers_) {
        std::lock_guard guard(subscriber->mutex);
        subscriber->closed = true;
        subscriber->ready.notify_one();
      }
    }
    server_.stop();
    if (server_thread_.joinable()) server_thread_.join();
  }

  void invoke(const httplib::Request& request, httplib::Response& response) {
    // Calls are handed to the main thread, which runs the dispatcher (and the
    // synchronous commands) as in the window.
    auto answered = std::make_shared<std::promise<BridgeReply>>();
    auto future = answered->get_future();
    run_on_main_thread([this, body = request.body, answered]() mutable {
      if (client_ == nullptr) return;
      client_->on_message(std::move(body), [answered](BridgeReply reply) { answered->set_value(std::move(reply)); });
    });
    while (future.wait_for(200ms) != std::future_status::ready) {
      if (stopping_) {
        response.status = 503;
        response.set_content("Voltaryne is closing", "text/plain; charset=utf-8");
        return;
      }
    }
    BridgeReply reply = future.get();
    std::string body = reply.ok ? "{\"ok\":true,\"value\":" + reply.json + "}"
                                : "{\"ok\":false,\"error\":" + reply.json + "}";
    response.set_header("Cache-Control", "no-store");
    response.set_content(std::move(body), "application/json");
  }

  void stream(httplib::Response& response) {
    auto subscriber = std::make_shared<Subscriber>();
    {
      std::lock_guard lock(subscribers_mutex_);
      subscribers_.push_back(subscriber);
    }
    response.set_header("Cache-Control", "no-store");
    response.set_chunked_content_provider(
        "text/event-stream",
        [subscriber, first = true](std::size_t, httplib::DataSink& sink) mutable {
          if (first) {
            first = false;
            return sink.write(": connected\n\n", 13);
          }
          std::unique_lock lock(subscriber->mutex);
          subscriber->ready.wait_for(lock, kKeepAliveInterval,
                                     [&] { return !subscriber->queue.empty() || subscriber->closed; });
          if (subscriber->closed) return false;
          std::string out;
          if (subscriber->queue.empty()) out = ": keep-alive\n\n";
          while (!subscriber->queue.empty()) {
            out += "data: ";
            out += subscriber->queue.front();
            out += "\n\n";
            subscriber->queue.pop_front();
          }
          lock.unlock();
          return sink.write(out.data(), out.size());
        },
        [this, subscriber](bool) {
          std::lock_guard lock(subscribers_mutex_);
          subscribers_.remove(subscriber);
        });
  }

  PageSource pages_;
  std::string token_;
  std::uint16_t port_ = 0;
  httplib::Server server_;
  std::thread server_thread_;
  GMainLoop* loop_ = nullptr;
  WebHostClient* client_ = nullptr;
  std::atomic<bool> closing_{false};
  std::atomic<bool> stopping_{false};
  std::mutex subscribers_mutex_;
  std::list<std::shared_ptr<Subscriber>> subscribers_;
};

}  // namespace

std::optional<Refusal> check_request(std::uint16_t port, std::string_view token, std::string_view host_header,
                                     std::optional<std::string_view> origin_header,
                                     std::optional<std::string_view> token_header, bool needs_token) {
  // Our own address under either name; anything else is another site's
  // (a rebound DNS name, say).
  if (!is_own_host(port, host_header)) return Refusal{403, "Forbidden: this server answers only to its own address"};
  if (origin_header && !is_own_http_origin(port, *origin_header))
    return Refusal{403, "Forbidden: requests from other sites are refused"};
  if (needs_token && !(token_header && equal_in_constant_time(*token_header, token)))
    return Refusal{401, "Unauthorized: open the address that `voltaryne serve` printed"};
  return std::nullopt;
}

Result<std::unique_ptr<BrowserHost>> make_browser_host(BrowserOptions options, PageSource pages) {
  auto host = std::make_unique<HttpWebHost>(std::move(pages), random_hex(32));
  TRY(host->bind(options.port));
  return std::unique_ptr<BrowserHost>(std::move(host));
}

}  // namespace vt::platform
