// A NetCDF import whose reader program is stopped (SIGSTOP) never holds the
// backend: a cancel ends the job at once, the backend's own SIGTERM ends the
// backend, and a reader left stopped fails its job after a moment; the job
// queued behind it then runs. Through the real voltaryne-backend over HTTP.
//
// The reader program is caught running: the backend is stopped for as long
// as it takes to stop the reader, whose answer (40 MB) cannot pass through
// the pipe meanwhile.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <thread>

#include "backend/transfer/netcdf_file.h"
#include "backend/transfer/netcdf_test_files.h"
#include "foundation/json/json.h"
#include "support/backend_process.h"
#include "support/process.h"
#include "support/pypsa_csv_fixture.h"
#include "support/temp_dir.h"

namespace vt::backend {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using test::BackendProcess;
using test::TempDir;

std::string submit(httplib::Client& client, const std::string& name, json::Json metadata) {
  const json::Json body = {{"job_type", "import"}, {"name", name}, {"metadata", std::move(metadata)}};
  auto r = client.Post("/api/jobs", body.dump(), "application/json");
  EXPECT_TRUE(r && r->status == 201) << (r ? r->body : "no answer");
  return r ? json::Json::parse(r->body).value("job_id", "") : "";
}

// The job once it has finished; null when it does not within `patience`.
json::Json finished(httplib::Client& client, const std::string& id, std::chrono::seconds patience) {
  const auto until = Clock::now() + patience;
  while (Clock::now() < until) {
    if (auto r = client.Get(("/api/jobs/" + id).c_str())) {
      json::Json job = json::Json::parse(r->body);
      const std::string status = job.value("status", "");
      if (status != "pending" && status != "running") return job;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return nullptr;
}

double seconds_since(Clock::time_point started) {
  return std::chrono::duration<double>(Clock::now() - started).count();
}

TEST(NetcdfImportCancel, AStoppedReaderNeverHoldsTheQueue) {
  TempDir dir;
  const fs::path nc = dir.path() / "series.nc";
  test_files::write_series_file(nc, 8760, 600, /*compressed=*/true);
  test::write_pypsa_csv_fixture(dir.path() / "next");

  enum class Then { Cancel, Wait, StopBackend };
  struct Case {
    const char* what;
    Then then;
    const char* status;  // of the NetCDF import
    const char* text;    // in its message or error
  };
  const std::vector<Case> cases = {
      {"the job cancelled", Then::Cancel, "cancelled", "Job cancelled"},
      {"the reader left stopped", Then::Wait, "failed", "the NetCDF reader was stopped by a signal from another program"},
      {"the backend sent SIGTERM", Then::StopBackend, "", ""},
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.what);
    BackendProcess backend;
    httplib::Client client = backend.client();
    const std::string db = (dir.path() / ("case" + std::to_string(i))).string();
    const std::string import =
        submit(client, "Import NetCDF: slow", {{"import_type", "netcdf"}, {"netcdf_path", nc.string()},
                                               {"db_path", db + "-netcdf.db"}, {"network_name", "slow"}});
    const std::string next =
        submit(client, "Import PyPSA CSV: next", {{"import_type", "csv"}, {"csv_directory", (dir.path() / "next").string()},
                                                  {"db_path", db + "-csv.db"}, {"network_name", "next"}});

    const auto reader = test_files::wait_for_child(backend.pid(), kNetcdfReaderProgram);
    ASSERT_TRUE(reader.has_value()) << "the reader program was not seen running";
    ::kill(backend.pid(), SIGSTOP);
    ::kill(*reader, SIGSTOP);
    ::kill(backend.pid(), SIGCONT);

    const auto started = Clock::now();
    if (c.then == Then::StopBackend) {
      EXPECT_EQ(backend.terminate(), 0);
      std::printf("%s: the backend ended %.2f s after SIGTERM\n", c.what, seconds_since(started));
      EXPECT_LT(seconds_since(started), 20.0);
      EXPECT_TRUE(test::process_gone(*reader)) << "the reader program ended with the backend";
      continue;
    }
    if (c.then == Then::Cancel) {
      auto r = client.Post(("/api/jobs/" + import + "/cancel").c_str(), "", "application/json");
      EXPECT_TRUE(r && r->status == 200) << (r ? r->body : "no answer");
    }
    const json::Json job = finished(client, import, std::chrono::seconds(30));
    std::printf("%s: the import ended %.2f s after the reader was stopped\n", c.what, seconds_since(started));
    ASSERT_FALSE(job.is_null()) << "the import did not end";
    EXPECT_EQ(job["status"], c.status) << job.dump();
    const std::string said = job["message"].get<std::string>() + (job["error"].is_string() ? job["error"].get<std::string>() : "");
    EXPECT_NE(said.find(c.text), std::string::npos) << job.dump();
    EXPECT_TRUE(test::process_gone(*reader)) << "the reader program was ended";
    const json::Json after = finished(client, next, std::chrono::seconds(60));
    ASSERT_FALSE(after.is_null()) << "the job queued behind it did not run";
    EXPECT_EQ(after["status"], "completed") << after.dump();
  }
}

}  // namespace
}  // namespace vt::backend
