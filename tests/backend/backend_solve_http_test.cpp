// A solve through the real backend's HTTP interface, as the application
// starts one, read back through `voltaryne invoke` as the results viewer
// reads it: two generators (50 MW at 10, 100 MW at 50) and an 80 MW load on
// one bus over 24 hourly periods.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

#include "solve_test_support.h"
#include "support/backend_process.h"
#include "support/process.h"

namespace vt::test {
namespace {

using namespace std::chrono_literals;

// Each test gets its own network file, backend process and home. The members are built in the
// order they are declared, so the backend is already running when the constructor's body fills in
// the network, and no test posts a job before that body has ended. Destruction runs the other way,
// so the backend object goes before the network it works on.
class BackendSolveHttp : public ::testing::Test {
 protected:
  BackendSolveHttp() : n(24) {
    const auto bus = n.bus("Bus");
    cheap = n.add("GENERATOR", "Cheap", bus, {}, "coal");
    const auto dear = n.add("GENERATOR", "Dear", bus, {}, "gas");
    const auto load = n.add("LOAD", "Demand", bus);
    n.set_all(cheap, {{"p_nom", 50}, {"marginal_cost", 10}});
    n.set_all(dear, {{"p_nom", 100}, {"marginal_cost", 50}});
    // Each hour Cheap gives its full 50 MW and Dear the other 30 MW, which costs 50 × 10 + 30 × 50
    // = 2000. Over 24 hours that is the 48000 the tests expect, for 80 × 24 = 1920 MWh.
    n.set(load, "p_set", 80);
    n.db.reset();  // the backend opens the file itself
  }

  // Posts a body and checks the status without stopping the test. When no answer comes, the
  // failure is recorded and an empty value returned, so the caller's own checks fail after it.
  json::Json post(const std::string& path, const json::Json& body, int status) {
    auto client = backend.client();
    auto r = client.Post(path.c_str(), body.dump(), "application/json");
    EXPECT_TRUE(r);
    if (!r) return {};
    EXPECT_EQ(r->status, status) << r->body;
    // A refusal is plain text that would not parse, so it is wrapped as a JSON string, which a
    // caller can compare with the expected message.
    return r->status < 400 ? json::Json::parse(r->body) : json::Json(r->body);
  }
  // Polls a job until its status is neither pending nor running. Failed and cancelled jobs count
  // as finished too, so the caller has to check which end it got. After 60 seconds it records a
  // failure and returns the last state it read.
  json::Json finished(const std::string& id) {
    auto client = backend.client();
    const auto until = std::chrono::steady_clock::now() + 60s;
    json::Json job;
    while (std::chrono::steady_clock::now() < until) {
      auto r = client.Get(("/api/jobs/" + id).c_str());
      // A poll without a good answer is simply tried again; `job` keeps the last state read for
      // the failure message.
      if (r && r->status == 200) {
        job = json::Json::parse(r->body);
        if (job["status"] != "pending" && job["status"] != "running") return job;
      }
      std::this_thread::sleep_for(20ms);
    }
    ADD_FAILURE() << "job " << id << " did not finish: " << job.dump();
    return job;
  }
  json::Json invoke_json(const std::string& name, const json::Json& args) {
    auto r = invoke(home, name, args.dump());
    EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
    return json::Json::parse(r.out);
  }

  SolveNetwork n;
  std::int64_t cheap = 0;
  BackendProcess backend;
  TempHome home;
};

TEST_F(BackendSolveHttp, AQueuedSolveCompletesAndTheResultsViewerReadsTheOptimum) {
  // The body queue_solve_network posts.
  auto queued = post("/api/jobs",
                     {{"job_type", "solve"},
                      {"name", "Solve Network: Grid"},
                      {"metadata", {{"db_path", n.path}, {"network_id", 1}, {"network_name", "Grid"},
                                    {"solver_name", "highs"}}}},
                     201);
  auto job = finished(queued["job_id"]);
  EXPECT_EQ(job["status"], "completed") << job.dump();
  EXPECT_EQ(job["progress"], 100);
  // Only the text up to the semicolon is compared. The job asked for highs, and the message as
  // well as the stored solver name must say that clp did the work.
  EXPECT_TRUE(job["message"].get<std::string>().starts_with("Solved with clp (asked for highs): objective 48000;"))
      << job["message"];

  auto result = invoke_json("get_solve_results", {{"dbPath", n.path}, {"networkId", 1}});
  EXPECT_EQ(result["objective_value"], 48000.0);
  EXPECT_EQ(result["solver_name"], "clp");
  EXPECT_EQ(result["status"], "optimal");
  // `results_json` is a string that itself holds JSON, so it takes a second parse.
  auto stats = json::Json::parse(result["results_json"].get<std::string>())["network_statistics"];
  EXPECT_EQ(stats["core_summary"]["total_cost"], 48000.0);
  EXPECT_EQ(stats["core_summary"]["total_generation_mwh"], 1920.0);
  EXPECT_EQ(stats["custom_statistics"]["unmet_load_percentage"], 0.0);
  EXPECT_EQ(stats["custom_statistics"]["capacity_by_carrier"], json::Json::parse(R"({"coal":50.0,"gas":100.0})"));

  // All 24 hours fall in one year, so there is a single entry and it carries the whole cost.
  auto years = invoke_json("get_solve_results_by_year", {{"dbPath", n.path}, {"networkId", 1}});
  ASSERT_EQ(years.size(), 1u);
  EXPECT_EQ(years[0]["year"], 2024);
  EXPECT_EQ(json::Json::parse(years[0]["results_json"].get<std::string>())["network_statistics"]["core_summary"]
                ["total_cost"],
            48000.0);

  auto dispatch = invoke_json("get_carrier_dispatch_data_all_periods", {{"dbPath", n.path}, {"networkId", 1}});
  ASSERT_EQ(dispatch["dispatch_points"].size(), 24u);
  // Coal is at its 50 MW limit in every period and gas fills the gap, 80 − 50 = 30.
  for (const auto& point : dispatch["dispatch_points"]) {
    EXPECT_EQ(point["carrier_values"]["coal"], 50.0) << point.dump();
    EXPECT_EQ(point["carrier_values"]["gas"], 30.0) << point.dump();
  }
  EXPECT_EQ(dispatch["load_demand"]["0"], 80.0);
}

// The direct request answers 200 where the job queue answers 201. Two kinds of failure follow: an
// unknown network is accepted as a job and fails when it runs, while metadata without `db_path` is
// refused on submission.
TEST_F(BackendSolveHttp, TheDirectSolveStartsAtOnceAndFailuresReachTheJobList) {
  auto started = post("/api/network/solve",
                      {{"constraints_dsl", nullptr}, {"db_path", n.path}, {"network_id", 1},
                       {"run_type", "optimization"}, {"solver_name", "highs"}},
                      200);
  EXPECT_EQ(started["message"], "Solve job started");
  auto job = finished(started["job_id"]);
  EXPECT_EQ(job["status"], "completed") << job.dump();
  EXPECT_EQ(job["name"], "Simple Network Solve");

  auto missing = post("/api/jobs",
                      {{"job_type", "solve"}, {"name", "Solve Network: Nowhere"},
                       {"metadata", {{"db_path", n.path}, {"network_id", 7}, {"network_name", "Nowhere"},
                                     {"solver_name", "highs"}}}},
                      201);
  auto failed = finished(missing["job_id"]);
  EXPECT_EQ(failed["status"], "failed");
  EXPECT_EQ(failed["error"], "Validation error: Network with ID 7 not found");

  auto refused = post("/api/jobs", {{"job_type", "solve"}, {"name", "x"}, {"metadata", {{"network_id", 1}}}}, 400);
  EXPECT_EQ(refused, "Invalid metadata for a solve job: missing field `db_path`");
}

// Many direct solves of one database at once: they wait for a worker as
// pending jobs, and their result writes take turns, so none is lost.
TEST_F(BackendSolveHttp, ManyDirectSolvesOfOneDatabaseAllWriteTheirResults) {
  constexpr int kClients = 8, kEach = 4;
  // One slot for each of the 8 × 4 = 32 solves, allocated before the threads start. Client c
  // writes only slots c × 4 to c × 4 + 3, so client 2's third solve lands in slot 10, and no lock
  // is needed.
  std::vector<std::string> ids(kClients * kEach);
  std::vector<std::thread> clients;
  for (int c = 0; c < kClients; ++c)
    clients.emplace_back([&, c] {
      auto client = backend.client();
      client.set_read_timeout(60, 0);
      json::Json body = {{"db_path", n.path}, {"network_id", 1}, {"solver_name", "highs"}};
      for (int i = 0; i < kEach; ++i) {
        auto r = client.Post("/api/network/solve", body.dump(), "application/json");
        // A failed start leaves its slot empty, to be reported by the main thread after the join.
        if (r && r->status == 200) ids[c * kEach + i] = json::Json::parse(r->body)["job_id"];
      }
    });
  for (auto& t : clients) t.join();
  for (const std::string& id : ids) {
    // Fatal, because polling with an empty id would name no job.
    ASSERT_FALSE(id.empty()) << "a solve was not started";
    auto job = finished(id);
    EXPECT_EQ(job["status"], "completed") << job.dump();
  }
  // The solves are all of the same network, so whichever writes last must leave the same
  // objective.
  auto results = invoke_json("get_solve_results", {{"dbPath", n.path}, {"networkId", 1}});
  EXPECT_EQ(results["objective_value"], 48000.0) << results.dump();
}

// Submitting a direct solve, cancelling it at once and submitting again, from
// eight clients while every core is busy, never wedges the backend: /health
// answers afterwards and SIGTERM ends it.
TEST_F(BackendSolveHttp, SubmitAndCancelInALoopUnderLoadLeavesTheBackendServing) {
  std::atomic<bool> burning{true};
  std::vector<std::thread> burners;
  // `hardware_concurrency()` may return 0 when the count is unknown, so at least two threads burn.
  for (unsigned i = 0; i < std::max(2u, std::thread::hardware_concurrency()); ++i)
    burners.emplace_back([&] {
      // Volatile keeps the compiler from dropping a loop whose result is not used.
      volatile unsigned long x = 0;
      while (burning.load(std::memory_order_relaxed)) x = x + 1;
    });
  constexpr int kClients = 8, kCycles = 2000;
  std::atomic<int> unanswered{0};
  std::vector<std::thread> clients;
  for (int c = 0; c < kClients; ++c)
    clients.emplace_back([&] {
      auto client = backend.client();
      client.set_keep_alive(true);
      client.set_tcp_nodelay(true);
      // The timeouts turn a backend that hangs into a counted failure after 30 seconds, where the
      // test would otherwise wait on it.
      client.set_connection_timeout(30, 0);
      client.set_read_timeout(30, 0);
      // A database that is not there: each job that starts ends at once, so
      // the loop is all starting and cancelling.
      const std::string body = json::Json{{"db_path", n.path + ".missing"}, {"network_id", 1}}.dump();
      // The shared counter ends the loop in all clients once one of them has gone unanswered.
      for (int i = 0; i < kCycles && unanswered == 0; ++i) {
        auto started = client.Post("/api/network/solve", body, "application/json");
        if (!started || started->status != 200) {
          // The increment returns the old value atomically, so only the first client to fail
          // writes a message; later ones just raise the count.
          if (unanswered++ == 0)
            ADD_FAILURE() << "cycle " << i << ": "
                          << (started ? std::to_string(started->status) + " " + started->body : httplib::to_string(started.error()));
          break;
        }
        const std::string id = json::Json::parse(started->body)["job_id"];
        auto cancelled = client.Post(("/api/jobs/" + id + "/cancel").c_str());
        // Any status is accepted here, since the job may have ended before the cancel reached it.
        // Only a missing answer counts.
        if (!cancelled && unanswered++ == 0) ADD_FAILURE() << "cycle " << i << ": " << httplib::to_string(cancelled.error());
      }
    });
  for (auto& t : clients) t.join();
  // Cleared after the clients are done, so the load lasts through all their cycles, and before the
  // burners are joined, as they would not return otherwise.
  burning = false;
  for (auto& t : burners) t.join();
  EXPECT_EQ(unanswered.load(), 0) << "requests went unanswered";
  auto health = backend.client().Get("/health");
  ASSERT_TRUE(health) << "/health does not answer";
  EXPECT_EQ(health->status, 200);
  EXPECT_EQ(backend.terminate(), 0);
}

// A week of a ring of buses, each with a cyclic battery: enough work for
// Clp to be stopped in the middle.
TEST(BackendSolveCancel, ACancelStopsARunningSolveAtClpsNextIteration) {
  SolveNetwork n(168);
  std::vector<std::int64_t> buses;
  for (int i = 0; i < 30; ++i) buses.push_back(n.bus(fmt::format("Bus {}", i)));
  for (int i = 0; i < 30; ++i) {
    const auto b = buses[i];
    const auto line = n.add("LINE", fmt::format("Line {}", i), b, buses[(i + 1) % 30]);
    n.set_all(line, {{"x", 0.1 + 0.01 * i}, {"s_nom", 150}});
    const auto cheap = n.add("GENERATOR", fmt::format("Wind {}", i), b);
    n.set(cheap, "p_nom", 200);
    std::vector<double> wind(168), demand(168);
    for (int t = 0; t < 168; ++t) {
      // Availability swings between 0.05 and 0.95, so 200 MW of wind gives 10 to 190 MW, against a
      // demand of 50 to 110 MW. Wind alone falls short at times, while the 200 MW of gas at each
      // bus can cover any demand.
      wind[t] = 0.5 + 0.45 * std::sin(t / 7.0 + i);
      demand[t] = 80 + 30 * std::sin(t * 0.26 + i * 0.3);
    }
    n.set_series(cheap, "p_max_pu", wind);
    const auto dear = n.add("GENERATOR", fmt::format("Gas {}", i), b);
    n.set_all(dear, {{"p_nom", 200}, {"marginal_cost", 50.0 + i}});
    n.set_series(n.add("LOAD", fmt::format("Load {}", i), b), "p_set", demand);
    const auto battery = n.add("STORAGE_UNIT", fmt::format("Battery {}", i), b);
    // Each battery holds up to 40 × 6 = 240 MWh and returns 0.9 × 0.9 = 0.81 of what it takes in.
    n.set_all(battery, {{"p_nom", 40}, {"max_hours", 6}, {"efficiency_store", 0.9}, {"efficiency_dispatch", 0.9}});
    n.set_flag(battery, "cyclic_state_of_charge", true);
  }
  n.db.reset();

  BackendProcess backend;
  auto client = backend.client();
  json::Json body = {{"job_type", "solve"},
                     {"name", "Solve Network: Ring"},
                     {"metadata", {{"db_path", n.path}, {"network_id", 1}, {"network_name", "Ring"}}}};
  auto queued = client.Post("/api/jobs", body.dump(), "application/json");
  ASSERT_TRUE(queued && queued->status == 201);
  const std::string id = json::Json::parse(queued->body)["job_id"];
  const std::string path = "/api/jobs/" + id;
  json::Json job;
  for (auto until = std::chrono::steady_clock::now() + 60s; std::chrono::steady_clock::now() < until;) {
    job = json::Json::parse(client.Get(path.c_str())->body);
    // The loop ends when the message shows Clp at work or when the job is neither pending nor
    // running. A running job with some other message is polled again.
    if (job["message"].get<std::string>().starts_with("Solving with Clp") || job["status"] != "pending") {
      if (job["status"] != "running" || job["message"].get<std::string>().starts_with("Solving with Clp")) break;
    }
    std::this_thread::sleep_for(5ms);
  }
  // Both checks are needed before the cancel: a job that had already ended, or had not reached
  // Clp, would not show that Clp can be stopped midway.
  ASSERT_EQ(job["status"], "running") << job.dump();
  ASSERT_TRUE(job["message"].get<std::string>().starts_with("Solving with Clp")) << job.dump();
  const auto asked = std::chrono::steady_clock::now();
  auto cancel = client.Post((path + "/cancel").c_str());
  ASSERT_TRUE(cancel && cancel->status == 200) << (cancel ? cancel->body : "no answer");
  // The answer to the cancel does not mean that the solve has stopped, so the job is polled until
  // it leaves running, for at most 30 seconds.
  for (auto until = asked + 30s; std::chrono::steady_clock::now() < until && job["status"] == "running";) {
    std::this_thread::sleep_for(5ms);
    job = json::Json::parse(client.Get(path.c_str())->body);
  }
  EXPECT_EQ(job["status"], "cancelled") << job.dump();
  EXPECT_EQ(job["message"], "Job cancelled");
  // A cancel is not a failure, so the job carries no error.
  EXPECT_TRUE(job["error"].is_null());
  TempHome home;
  auto result = invoke(home, "get_solve_results", json::Json{{"dbPath", n.path}, {"networkId", 1}}.dump());
  EXPECT_EQ(result.out, "null\n") << "a cancelled solve writes nothing";
}

}  // namespace
}  // namespace vt::test
