// Jobs sent to the real voltaryne-backend over HTTP, as the application's
// queue commands send them, and followed to their end as the page follows
// them: for the transfer tests that run the backend itself.
#pragma once

#include <gtest/gtest.h>
#include <httplib.h>

#include <chrono>
#include <string>
#include <thread>

#include "foundation/json/json.h"

namespace vt::backend::queued_jobs {

// Posts `body` and expects `status`; the answer as JSON (or as a JSON string
// when it is not JSON).
inline json::Json post(httplib::Client& client, const std::string& path, const json::Json& body, int status) {
  auto r = client.Post(path.c_str(), body.dump(), "application/json");
  EXPECT_TRUE(r);
  if (!r) return {};
  EXPECT_EQ(r->status, status) << path << ": " << r->body;
  auto parsed = json::Json::parse(r->body, nullptr, false);
  return parsed.is_discarded() ? json::Json(r->body) : parsed;
}

// Queues a job and follows it to its end; the job as the list last shows it.
inline json::Json run_queued(httplib::Client& client, const std::string& type, const std::string& name,
                             json::Json metadata, std::chrono::seconds within = std::chrono::seconds(10)) {
  json::Json submitted =
      post(client, "/api/jobs", {{"job_type", type}, {"name", name}, {"metadata", std::move(metadata)}}, 201);
  const std::string id = submitted.value("job_id", "");
  const auto deadline = std::chrono::steady_clock::now() + within;
  while (std::chrono::steady_clock::now() < deadline) {
    auto r = client.Get(("/api/jobs/" + id).c_str());
    if (!r) break;
    json::Json job = json::Json::parse(r->body);
    const std::string status = job.value("status", "");
    if (status != "pending" && status != "running") return job;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ADD_FAILURE() << "job " << id << " did not finish";
  return {};
}

}  // namespace vt::backend::queued_jobs
