// A solve through the real backend's HTTP interface, as the application
// starts one, read back through `voltaryne invoke` as the results viewer
// reads it: two generators (50 MW at 10, 100 MW at 50) and an 80 MW load on
// one bus over 24 hourly periods.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "solve_test_support.h"
#include "support/backend_process.h"
#include "support/process.h"

namespace vt::test {
namespace {

using namespace std::chrono_literals;

class BackendSolveHttp : public ::testing::Test {
 protected:
  BackendSolveHttp() : n(24) {
    const auto bus = n.bus("Bus");
    cheap = n.add("GENERATOR", "Cheap", bus, {}, "coal");
    const auto dear = n.add("GENERATOR", "Dear", bus, {}, "gas");
    const auto load = n.add("LOAD", "Demand", bus);
    n.set_all(cheap, {{"p_nom", 50}, {"marginal_cost", 10}});
    n.set_all(dear, {{"p_nom", 100}, {"marginal_cost", 50}});
    n.set(load, "p_set", 80);
    n.db.reset();  // the backend opens the file itself
  }

  json::Json post(const std::string& path, const json::Json& body, int status) {
    auto client = backend.client();
    auto r = client.Post(path.c_str(), body.dump(), "application/json");
    EXPECT_TRUE(r);
    if (!r) return {};
    EXPECT_EQ(r->status, status) << r->body;
    return r->status < 400 ? json::Json::parse(r->body) : json::Json(r->body);
  }
  json::Json finished(const std::string& id) {
    auto client = backend.client();
    const auto until = std::chrono::steady_clock::now() + 60s;
    json::Json job;
    while (std::chrono::steady_clock::now() < until) {
      auto r = client.Get(("/api/jobs/" + id).c_str());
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
  EXPECT_TRUE(job["message"].get<std::string>().starts_with("Solved with clp (asked for highs): objective 48000;"))
      << job["message"];

  auto result = invoke_json("get_solve_results", {{"dbPath", n.path}, {"networkId", 1}});
  EXPECT_EQ(result["objective_value"], 48000.0);
  EXPECT_EQ(result["solver_name"], "clp");
  EXPECT_EQ(result["status"], "optimal");
  auto stats = json::Json::parse(result["results_json"].get<std::string>())["network_statistics"];
  EXPECT_EQ(stats["core_summary"]["total_cost"], 48000.0);
  EXPECT_EQ(stats["core_summary"]["total_generation_mwh"], 1920.0);
  EXPECT_EQ(stats["custom_statistics"]["unmet_load_percentage"], 0.0);
  EXPECT_EQ(stats["custom_statistics"]["capacity_by_carrier"], json::Json::parse(R"({"coal":50.0,"gas":100.0})"));

  auto years = invoke_json("get_solve_results_by_year", {{"dbPath", n.path}, {"networkId", 1}});
  ASSERT_EQ(years.size(), 1u);
  EXPECT_EQ(years[0]["year"], 2024);
  EXPECT_EQ(json::Json::parse(years[0]["results_json"].get<std::string>())["network_statistics"]["core_summary"]
                ["total_cost"],
            48000.0);

  auto dispatch = invoke_json("get_carrier_dispatch_data_all_periods", {{"dbPath", n.path}, {"networkId", 1}});
  ASSERT_EQ(dispatch["dispatch_points"].size(), 24u);
  for (const auto& point : dispatch["dispatch_points"]) {
    EXPECT_EQ(point["carrier_values"]["coal"], 50.0) << point.dump();
    EXPECT_EQ(point["carrier_values"]["gas"], 30.0) << point.dump();
  }
  EXPECT_EQ(dispatch["load_demand"]["0"], 80.0);
}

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

}  // namespace
}  // namespace vt::test
