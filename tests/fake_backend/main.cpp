// A stand-in for the analysis backend in tests: started like the real one
// ("--host 127.0.0.1 --port P"), it answers /health and keeps a job queue in
// memory whose jobs complete a moment after they are queued. What it does
// besides is chosen by FAKE_BACKEND_MODE:
//   (unset)      serve; write "ready" on standard output and a line with
//                bytes that are not UTF-8 on standard error
//   exit         write a line and exit with code 3 at once
//   unhealthy    answer /health with 503
//   healthy_once answer the first /health with 200, every later one with 503
//   slow_health  answer /health after 8 seconds
//   stubborn     ignore SIGTERM (only SIGKILL ends it)
//   late_bind    wait 3 seconds before listening on its port
// Like the real backend, it answers only requests that carry the token of
// VOLTARYNE_BACKEND_TOKEN in X-Voltaryne-Token, when that is set.
#include <httplib.h>
#include <signal.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>
#include <string>
#include <thread>

namespace {

struct Job {
  std::string name;
  std::chrono::steady_clock::time_point queued;
  bool cancelled = false;
};

std::mutex jobs_mutex;
std::map<std::string, Job> jobs;
int next_job = 1;

std::string escape(const std::string& s) {
  std::string out;
  for (char c : s) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out;
}

std::string status_of(const Job& job) {
  if (job.cancelled) return "cancelled";
  return std::chrono::steady_clock::now() - job.queued > std::chrono::milliseconds(300) ? "completed" : "running";
}

std::string record(const std::string& id, const Job& job) {
  return "{\"job_id\":\"" + id + "\",\"name\":\"" + escape(job.name) + "\",\"status\":\"" + status_of(job) + "\"}";
}

std::string list(bool active_only) {
  std::lock_guard lock(jobs_mutex);
  std::string out = "{\"jobs\":[";
  bool first = true;
  for (const auto& [id, job] : jobs) {
    if (active_only && status_of(job) != "running") continue;
    if (!first) out += ',';
    first = false;
    out += record(id, job);
  }
  return out + "]}";
}

// The "name" member of the submission, found the plain way.
std::string name_of(const std::string& body) {
  auto at = body.find("\"name\":\"");
  if (at == std::string::npos) return "";
  at += 8;
  return body.substr(at, body.find('"', at) - at);
}

}  // namespace

int main(int argc, char** argv) {
  std::string host = "127.0.0.1";
  int port = 0;
  for (int i = 1; i + 1 < argc; i += 2) {
    std::string key = argv[i];
    if (key == "--host") host = argv[i + 1];
    if (key == "--port") port = std::atoi(argv[i + 1]);
  }
  const char* mode_env = std::getenv("FAKE_BACKEND_MODE");
  const std::string mode = mode_env ? mode_env : "";
  if (mode == "exit") {
    std::printf("giving up\n");
    std::fflush(stdout);
    return 3;
  }
  if (mode == "stubborn") signal(SIGTERM, SIG_IGN);

  httplib::Server server;
  // One listener per port, as the real backend has it.
  server.set_socket_options([](socket_t sock) {
    int yes = 1;
    ::setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  });
  const char* token = std::getenv("VOLTARYNE_BACKEND_TOKEN");
  server.set_pre_routing_handler([token](const httplib::Request& req, httplib::Response& res) {
    if (token == nullptr || req.get_header_value("X-Voltaryne-Token") == token)
      return httplib::Server::HandlerResponse::Unhandled;
    res.status = 401;
    res.set_content("Unauthorized", "text/plain");
    return httplib::Server::HandlerResponse::Handled;
  });
  std::atomic<int> health_checks{0};
  server.Get("/health", [&](const httplib::Request&, httplib::Response& res) {
    if (mode == "slow_health") std::this_thread::sleep_for(std::chrono::seconds(8));
    const bool first = health_checks++ == 0;
    res.status = mode == "unhealthy" || (mode == "healthy_once" && !first) ? 503 : 200;
    res.set_content("{\"status\":\"ok\"}", "application/json");
  });
  server.Post("/api/jobs", [](const httplib::Request& req, httplib::Response& res) {
    std::lock_guard lock(jobs_mutex);
    std::string id = "job-" + std::to_string(next_job++);
    jobs[id] = Job{name_of(req.body), std::chrono::steady_clock::now()};
    res.set_content("{\"status\":\"pending\",\"job_id\":\"" + id + "\"}", "application/json");
  });
  server.Get("/api/jobs", [](const httplib::Request&, httplib::Response& res) {
    res.set_content(list(false), "application/json");
  });
  server.Get("/api/jobs/active", [](const httplib::Request&, httplib::Response& res) {
    res.set_content(list(true), "application/json");
  });
  server.Delete("/api/jobs/completed", [](const httplib::Request&, httplib::Response& res) {
    std::lock_guard lock(jobs_mutex);
    std::erase_if(jobs, [](const auto& entry) { return status_of(entry.second) != "running"; });
    res.set_content("{\"message\":\"cleared\"}", "application/json");
  });
  server.Post(R"(/api/jobs/([^/]+)/cancel)", [](const httplib::Request& req, httplib::Response& res) {
    std::lock_guard lock(jobs_mutex);
    auto it = jobs.find(req.matches[1]);
    if (it == jobs.end()) {
      res.status = 404;
      res.set_content("Job not found", "text/plain");
      return;
    }
    it->second.cancelled = true;
    res.set_content("{\"message\":\"Job cancelled\",\"job_id\":\"" + it->first + "\"}", "application/json");
  });
  server.Get(R"(/api/jobs/([^/]+))", [](const httplib::Request& req, httplib::Response& res) {
    std::lock_guard lock(jobs_mutex);
    auto it = jobs.find(req.matches[1]);
    if (it == jobs.end()) {
      res.status = 404;
      res.set_content("{\"detail\":\"Job not found\"}", "application/json");
      return;
    }
    res.set_content(record(it->first, it->second), "application/json");
  });

  // Long enough for a test on a busy machine to take the port first.
  if (mode == "late_bind") std::this_thread::sleep_for(std::chrono::seconds(3));
  if (!server.bind_to_port(host.c_str(), port)) {
    std::fprintf(stderr, "cannot listen on %s:%d\n", host.c_str(), port);
    return 1;
  }
  std::printf("ready\n");
  std::fflush(stdout);
  std::fprintf(stderr, "bad bytes \xFF\xFE here\n");
  std::fflush(stderr);
  server.listen_after_bind();
  return 0;
}
