// A loopback HTTP server whose answers a test writes in advance, for what a
// real backend never does: a 500, a body that is not JSON, a body that
// breaks off, an answer that never comes. It records every request.
//
//   test::ScriptedServer server;
//   server.push(test::reply(500, "boom", "text/plain"));
//   ... send a request to server.base_url() + "/api/jobs" ...
//   EXPECT_EQ(server.requests()[0].body, R"({"job_type":...})");
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace vt::test {

struct ScriptedReply {
  std::string raw;                         // the answer's bytes as sent
  std::chrono::milliseconds delay{0};      // before anything is sent
  bool silent = false;                     // never answer; close when the server ends
};

// A whole answer with Content-Length.
ScriptedReply reply(int status, const std::string& body, const std::string& content_type = "application/json");
// A head that promises more body than is sent before the connection closes.
ScriptedReply broken_body(int status);
// No answer at all.
ScriptedReply silence();

struct RecordedRequest {
  std::string method;
  std::string target;                          // path and query as sent
  std::map<std::string, std::string> headers;  // names in lower case
  std::string body;
};

class ScriptedServer {
 public:
  ScriptedServer();
  ~ScriptedServer();
  ScriptedServer(const ScriptedServer&) = delete;
  ScriptedServer& operator=(const ScriptedServer&) = delete;

  std::uint16_t port() const { return port_; }
  std::string base_url() const { return "http://127.0.0.1:" + std::to_string(port_); }

  // Answers in order of arrival; when none is queued, the default one.
  void push(ScriptedReply r);
  void set_default(ScriptedReply r);
  std::vector<RecordedRequest> requests() const;

 private:
  void serve();
  void handle(int fd);

  int listen_fd_ = -1;
  int stop_pipe_[2] = {-1, -1};
  std::uint16_t port_ = 0;
  mutable std::mutex mutex_;
  std::deque<ScriptedReply> queue_;
  ScriptedReply default_;
  std::vector<RecordedRequest> requests_;
  std::thread thread_;
};

}  // namespace vt::test
