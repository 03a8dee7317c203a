// Browser mode's server: who it lets in, and what no caller can make it hold.
// The load cases talk to a live server on 127.0.0.1 through plain sockets
// whose every wait is bounded, in loops of fixed length.
#include "platform/desktop/http_web_host.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "foundation/log.h"
#include "support/held_port.h"
#include "support/slow_callers.h"

namespace vt::platform {
namespace {

using namespace std::chrono_literals;

TEST(BrowserModeAdmission, OwnHostOwnOriginAndTheToken) {
  constexpr std::uint16_t kPort = 41234;
  constexpr std::string_view kToken = "0123abcd";
  using O = std::optional<std::string_view>;
  struct Case {
    std::string_view host;
    O origin;
    O token;
    bool bridge;
    int status;  // 0: admitted
  } cases[] = {
      {"127.0.0.1:41234", {}, {}, false, 0},  // the page's files need no token
      {"localhost:41234", {}, {}, false, 0},
      {"127.0.0.1:41234", O("http://127.0.0.1:41234"), O("0123abcd"), true, 0},
      {"localhost:41234", O("http://localhost:41234"), O("0123abcd"), true, 0},
      {"127.0.0.1:41234", {}, O("0123abcd"), true, 0},
      {"127.0.0.1:41234", {}, {}, true, 401},
      {"127.0.0.1:41234", {}, O(""), true, 401},
      {"127.0.0.1:41234", {}, O("0123abce"), true, 401},
      {"127.0.0.1:41234", {}, O("0123abcd0"), true, 401},
      {"127.0.0.1:41234", O("http://evil.example"), O("0123abcd"), true, 403},
      {"127.0.0.1:41234", O("null"), O("0123abcd"), true, 403},
      {"127.0.0.1:41234", O("http://127.0.0.1:41235"), O("0123abcd"), true, 403},
      {"127.0.0.1:41234", O("https://127.0.0.1:41234"), O("0123abcd"), true, 403},
      {"127.0.0.1:41234", O("http://127.0.0.1:41234"), {}, false, 0},
      {"127.0.0.1:41234", O("http://evil.example"), {}, false, 403},
      {"evil.example:41234", {}, O("0123abcd"), true, 403},  // a rebound DNS name
      {"127.0.0.1:412345", {}, {}, false, 403},
      {"127.0.0.1", {}, {}, false, 403},
      {"", {}, {}, false, 403},
  };
  for (const auto& c : cases) {
    auto refusal = check_request(kPort, kToken, c.host, c.origin, c.token, c.bridge);
    EXPECT_EQ(refusal ? refusal->status : 0, c.status)
        << c.host << " origin=" << c.origin.value_or("-") << " token=" << c.token.value_or("-");
  }
}

// --- a client made of a plain socket, every wait bounded

constexpr auto kWaitBound = 10s;

struct HttpAnswer {
  int status = 0;  // 0: the connection ended, or nothing came within the bound
  std::string body;
};

class RawClient {
 public:
  explicit RawClient(std::uint16_t port, std::chrono::milliseconds bound = kWaitBound) {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    timeval tv{static_cast<time_t>(bound.count() / 1000), static_cast<suseconds_t>((bound.count() % 1000) * 1000)};
    ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    ::setsockopt(fd_, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
    sockaddr_in address = test::loopback_address(port);
    connected_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  }
  ~RawClient() { ::close(fd_); }
  RawClient(const RawClient&) = delete;
  RawClient& operator=(const RawClient&) = delete;

  bool connected() const { return connected_; }

  bool send(std::string_view bytes) {
    while (!bytes.empty()) {
      ssize_t n = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
      if (n <= 0) return false;
      bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
  }

  // True when the server closed the connection (end of stream or reset)
  // within the bound; false when it was still open.
  bool closed_by_server() {
    char byte;
    for (;;) {
      ssize_t n = ::recv(fd_, &byte, 1, 0);
      if (n == 0) return true;
      if (n < 0) return errno == ECONNRESET;
    }
  }

  HttpAnswer read_answer() {
    HttpAnswer answer;
    auto head = read_until("\r\n\r\n");
    if (!head || head->size() < 12) return answer;
    std::size_t length = 0;
    if (auto at = lower(*head).find("content-length:"); at != std::string::npos)
      length = std::stoul(head->substr(at + 15));
    auto body = read_exact(length);
    if (!body) return answer;
    answer.status = std::stoi(head->substr(9, 3));
    answer.body = std::move(*body);
    return answer;
  }

  HttpAnswer request(std::string_view method, std::string_view target, std::uint16_t port,
                     const std::vector<std::string>& headers = {}, std::string_view body = {}) {
    std::string text = fmt::format("{} {} HTTP/1.1\r\nHost: 127.0.0.1:{}\r\n", method, target, port);
    for (const auto& h : headers) text += h + "\r\n";
    if (!body.empty()) text += fmt::format("Content-Length: {}\r\n", body.size());
    text += "\r\n";
    text += body;
    if (!send(text)) return {};
    return read_answer();
  }

  // A WebSocket to the event stream; true when the server switched protocols.
  bool open_event_stream(std::uint16_t port) {
    send(fmt::format("GET /bridge/events HTTP/1.1\r\nHost: 127.0.0.1:{}\r\nOrigin: http://127.0.0.1:{}\r\n"
                     "Upgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n"
                     "Sec-WebSocket-Version: 13\r\n\r\n",
                     port, port));
    auto head = read_until("\r\n\r\n");
    return head && head->starts_with("HTTP/1.1 101");
  }
  // One text message from the page (masked, with a mask of zeros).
  bool send_text(std::string_view text) {
    std::string frame{'\x81', static_cast<char>(0x80 | text.size()), 0, 0, 0, 0};
    return send(frame + std::string(text));
  }
  struct Frame {
    int opcode = -1;  // -1: nothing came within the bound
    std::string payload;
  };
  Frame read_frame() {
    auto head = read_exact(2);
    if (!head) return {};
    std::size_t length = static_cast<unsigned char>((*head)[1]) & 0x7f;
    if (length == 126) {
      auto ext = read_exact(2);
      if (!ext) return {};
      length = (static_cast<unsigned char>((*ext)[0]) << 8) | static_cast<unsigned char>((*ext)[1]);
    }
    auto payload = read_exact(length);
    if (!payload) return {};
    return {static_cast<unsigned char>((*head)[0]) & 0x0f, std::move(*payload)};
  }

 private:
  static std::string lower(std::string text) {
    for (auto& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
  }
  bool fill() {
    char chunk[4096];
    ssize_t n = ::recv(fd_, chunk, sizeof chunk, 0);
    if (n <= 0) return false;
    pending_.append(chunk, static_cast<std::size_t>(n));
    return true;
  }
  std::optional<std::string> read_until(std::string_view end) {
    std::size_t at;
    while ((at = pending_.find(end)) == std::string::npos)
      if (!fill()) return std::nullopt;
    std::string out = pending_.substr(0, at + end.size());
    pending_.erase(0, at + end.size());
    return out;
  }
  std::optional<std::string> read_exact(std::size_t n) {
    while (pending_.size() < n)
      if (!fill()) return std::nullopt;
    std::string out = pending_.substr(0, n);
    pending_.erase(0, n);
    return out;
  }

  int fd_ = -1;
  bool connected_ = false;
  std::string pending_;
};

// The application behind the host: each call is answered with its length.
class EchoClient : public WebHostClient {
 public:
  void on_ready() override {}
  void on_close_requested() override {}
  void on_message(std::string message, ReplyFn reply) override {
    reply(BridgeReply{"null", true, std::to_string(message.size())});
  }
};

// A running browser-mode server on a free port, with short time-outs.
class BrowserServer : public ::testing::Test {
 protected:
  void SetUp() override {
    BrowserLimits limits;
    limits.header_timeout = 500ms;
    limits.body_timeout = 1s;
    start(limits);
  }
  void TearDown() override { stop(); }

  void start(BrowserLimits limits) {
    auto made = make_browser_host({.port = 0, .limits = limits}, [](std::string_view path) {
      PageResponse page;
      page.content_type = "text/html; charset=utf-8";
      if (path == "/" || path == "/index.html") {
        page.body = "<!doctype html><title>Voltaryne</title>";
      } else {
        page.status = 404;
        page.body = "Not found";
      }
      return page;
    });
    ASSERT_TRUE(made) << made.error();
    host_ = std::move(*made);
    port_ = host_->port();
    token_ = host_->url().substr(host_->url().find("#token=") + 7);
    runner_ = std::thread([this] { host_->run(client_); });
  }
  void stop() {
    if (!host_) return;
    host_->quit();
    runner_.join();
    host_.reset();
  }

  std::string token_header() const { return std::string(kTokenHeader) + ": " + token_; }
  HttpAnswer get_page() { return RawClient(port_).request("GET", "/", port_); }

  EchoClient client_;
  std::unique_ptr<BrowserHost> host_;
  std::thread runner_;
  std::uint16_t port_ = 0;
  std::string token_;
};

TEST_F(BrowserServer, SecondListenerOnThePortIsRefused) {
  auto second = make_browser_host({.port = port_, .limits = {}}, [](std::string_view) { return PageResponse{}; });
  ASSERT_FALSE(second);
  EXPECT_EQ(second.error(), fmt::format("cannot listen on 127.0.0.1:{}: address already in use", port_));

  // Nor can another program of the same user share the port by asking for it.
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  int yes = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEPORT, &yes, sizeof yes);
  sockaddr_in address = test::loopback_address(port_);
  EXPECT_NE(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  EXPECT_EQ(errno, EADDRINUSE);
  ::close(fd);
  EXPECT_EQ(get_page().status, 200);
}

TEST_F(BrowserServer, BodiesAreReadOnlyForAdmittedCallsWithinTheLimit) {
  // Each request announces a body of 512 MiB and sends none of it: the
  // answer comes at once, and the connection ends, as nothing is read.
  const std::string huge = "Content-Length: 536870912";
  const std::string token = token_header();
  struct Case {
    std::string_view what, method, target;
    std::vector<std::string> headers;
    int status;
  } cases[] = {
      {"a page's path", "POST", "/index.html", {huge}, 405},
      {"a missing file", "PUT", "/nothing.js", {huge}, 405},
      {"a chunked body to a page", "POST", "/", {"Transfer-Encoding: chunked"}, 405},
      {"a call without the token", "POST", "/bridge/invoke", {huge}, 401},
      {"a call from another site", "POST", "/bridge/invoke", {huge, token, "Origin: http://evil.example"}, 403},
      {"another bridge path", "POST", "/bridge/other", {huge, token}, 404},
      {"the event stream", "POST", "/bridge/events", {huge, token}, 426},
      {"a call over the limit", "POST", "/bridge/invoke", {huge, token}, 413},
  };
  for (const auto& c : cases) {
    RawClient client(port_);
    auto answer = client.request(c.method, c.target, port_, c.headers);
    EXPECT_EQ(answer.status, c.status) << c.what << ": " << answer.body;
    EXPECT_TRUE(client.closed_by_server()) << c.what;
  }

  // A call within the limit is read whole and answered; the connection stays.
  RawClient client(port_);
  std::string body = R"({"cmd":"get_log_directory","args":{"pad":")" + std::string(3 << 20, 'x') + "\"}}";
  auto answer = client.request("POST", "/bridge/invoke", port_, {token}, body);
  EXPECT_EQ(answer.status, 200);
  EXPECT_EQ(answer.body, fmt::format(R"({{"ok":true,"value":{}}})", body.size()));
  EXPECT_EQ(client.request("GET", "/", port_).status, 200);
}

TEST_F(BrowserServer, SlowHeadersAreCutOffWithoutStoppingService) {
  // 64 connections each send a header line every 100 ms, never ending the
  // header: the server ends each once its header time-out has passed, and
  // answers others all the while.
  constexpr int kSlow = 64;
  std::vector<std::unique_ptr<RawClient>> slow;
  for (int i = 0; i < kSlow; ++i) {
    slow.push_back(std::make_unique<RawClient>(port_, 3s));
    slow.back()->send(fmt::format("GET / HTTP/1.1\r\nHost: 127.0.0.1:{}\r\n", port_));
  }
  std::vector<int> answered;
  for (int round = 0; round < 10; ++round) {  // 1 s of trickling, twice the time-out
    for (auto& client : slow) client->send("X-Trickle: 1\r\n");
    if (round % 3 == 1) answered.push_back(get_page().status);
    std::this_thread::sleep_for(100ms);
  }
  EXPECT_EQ(answered, std::vector<int>(answered.size(), 200));
  int cut_off = 0;
  for (auto& client : slow) cut_off += client->closed_by_server() ? 1 : 0;
  EXPECT_EQ(cut_off, kSlow);
}

TEST_F(BrowserServer, ACallWhoseBodyStopsComingIsCutOff) {
  RawClient client(port_);
  client.send(fmt::format("POST /bridge/invoke HTTP/1.1\r\nHost: 127.0.0.1:{}\r\n{}\r\nContent-Length: 1000\r\n\r\n",
                          port_, token_header()));
  client.send(R"({"cmd":"get_log_directory",)");
  EXPECT_TRUE(client.closed_by_server());
  EXPECT_EQ(get_page().status, 200);
}

TEST_F(BrowserServer, ABurstOfConnectionsIsAnsweredInFull) {
  constexpr int kBurst = 500;
  // Both ends live in this process.
  rlimit files{};
  ::getrlimit(RLIMIT_NOFILE, &files);
  if (files.rlim_cur < 4 * kBurst) {
    files.rlim_cur = std::min<rlim_t>(files.rlim_max, 4 * kBurst);
    ::setrlimit(RLIMIT_NOFILE, &files);
  }
  std::vector<std::unique_ptr<RawClient>> clients;
  for (int i = 0; i < kBurst; ++i) clients.push_back(std::make_unique<RawClient>(port_));
  int connected = 0;
  for (auto& client : clients) {
    connected += client->connected() ? 1 : 0;
    client->send(fmt::format("GET / HTTP/1.1\r\nHost: 127.0.0.1:{}\r\n\r\n", port_));
  }
  int answered = 0;
  for (auto& client : clients) answered += client->read_answer().status == 200 ? 1 : 0;
  EXPECT_EQ(connected, kBurst);
  EXPECT_EQ(answered, kBurst);
}

// Twice as many callers as the server has places trickle their headers a
// byte at a time and come back whenever it closes them, with a header
// time-out longer than the test: only a newcomer's taking the place of the
// longest wait keeps the page's calls answered, and the page's own event
// stream keeps its place throughout.
TEST_F(BrowserServer, ThePagesCallsAreAnsweredWhileTwoThousandCallersTrickleTheirHeaders) {
  constexpr int kCrowd = 2000;
  rlimit files{};
  ::getrlimit(RLIMIT_NOFILE, &files);
  // Both ends live in this process: the crowd, and the server's places and
  // the connections it is closing.
  const rlim_t needed = 3 * kCrowd + 256;
  if (files.rlim_cur < needed) {
    files.rlim_cur = std::min<rlim_t>(files.rlim_max, needed);
    ::setrlimit(RLIMIT_NOFILE, &files);
  }
  if (files.rlim_cur < needed) GTEST_SKIP() << "this system allows fewer than " << needed << " open files";
  stop();
  BrowserLimits limits;  // the places `voltaryne serve` has
  ASSERT_LT(limits.max_connections, static_cast<std::size_t>(kCrowd));
  limits.header_timeout = 10min;
  start(limits);

  RawClient page_events(port_);
  ASSERT_TRUE(page_events.open_event_stream(port_));
  page_events.send_text(token_);
  ASSERT_EQ(page_events.read_frame().payload, R"({"event":"bridge://connection","payload":{"state":"connected"}})");

  test::Tricklers crowd(port_, kCrowd);
  std::vector<int> answered;
  for (int round = 0; round < 10; ++round) {
    crowd.step();
    answered.push_back(RawClient(port_).request("POST", "/bridge/invoke", port_, {token_header()}, "{}").status);
  }
  EXPECT_EQ(answered, std::vector<int>(answered.size(), 200));
  EXPECT_GT(crowd.reconnected(), 0) << "no slow caller was ever closed";

  host_->send_event(R"({"event":"main-log","payload":"still here"})");
  EXPECT_EQ(page_events.read_frame().payload, R"({"event":"main-log","payload":"still here"})");
}

TEST_F(BrowserServer, EventStreamsHoldNoWorkerAndGetEveryEventInOrder) {
  constexpr int kStreams = 40;  // more than any pool of workers the server had
  std::vector<std::unique_ptr<RawClient>> streams;
  for (int i = 0; i < kStreams; ++i) {
    streams.push_back(std::make_unique<RawClient>(port_));
    ASSERT_TRUE(streams.back()->open_event_stream(port_)) << i;
    streams.back()->send_text(token_);
    auto hello = streams.back()->read_frame();
    ASSERT_EQ(hello.payload, R"({"event":"bridge://connection","payload":{"state":"connected"}})") << i;
  }
  RawClient caller(port_);
  EXPECT_EQ(caller.request("POST", "/bridge/invoke", port_, {token_header()}, "{}").status, 200);
  EXPECT_EQ(get_page().status, 200);

  for (int i = 0; i < 3; ++i) host_->send_event(fmt::format(R"({{"event":"main-log","payload":"{}"}})", i));
  for (auto& stream : streams)
    for (int i = 0; i < 3; ++i) {
      auto frame = stream->read_frame();
      EXPECT_EQ(frame.opcode, 1);
      EXPECT_EQ(frame.payload, fmt::format(R"({{"event":"main-log","payload":"{}"}})", i));
    }
}

TEST_F(BrowserServer, RefusalsAreLoggedWithoutTheToken) {
  std::mutex mutex;
  std::vector<std::string> lines;
  auto sink = log::add_callback_sink([&](log::Level, const std::string& line) {
    std::lock_guard lock(mutex);
    lines.push_back(line);
  });

  EXPECT_EQ(RawClient(port_).request("POST", "/bridge/invoke?key=s3cret", port_, {}, "{}").status, 401);
  EXPECT_EQ(RawClient(port_).request("POST", "/bridge/invoke", port_, {token_header(), "Origin: http://evil.example"}, "{}").status, 403);
  RawClient stream(port_);
  ASSERT_TRUE(stream.open_event_stream(port_));
  stream.send_text(std::string(64, '0'));
  auto closing = stream.read_frame();
  EXPECT_EQ(closing.opcode, 8);
  ASSERT_GE(closing.payload.size(), 2u);
  EXPECT_EQ((static_cast<unsigned char>(closing.payload[0]) << 8) | static_cast<unsigned char>(closing.payload[1]),
            kEventStreamUnauthorized);
  EXPECT_EQ(closing.payload.substr(2), "Unauthorized: open the address that `voltaryne serve` printed");
  stream.closed_by_server();
  stop();  // the server's thread has written all it will
  log::remove_sink(sink);

  std::vector<std::string> refused;
  for (const auto& line : lines) {
    EXPECT_EQ(line.find(token_), std::string::npos) << line;
    if (line.find("][app_lib::bridge][WARN] Refused ") != std::string::npos) refused.push_back(line.substr(line.find("Refused")));
  }
  EXPECT_EQ(refused, (std::vector<std::string>{
                         "Refused POST /bridge/invoke?…: 401 Unauthorized: open the address that `voltaryne serve` printed",
                         "Refused POST /bridge/invoke: 403 Forbidden: requests from other sites are refused",
                         "Refused GET /bridge/events: 401 Unauthorized: open the address that `voltaryne serve` printed",
                     }));
}

}  // namespace
}  // namespace vt::platform
