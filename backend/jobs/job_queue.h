// The backend's jobs: every job made since the process started, in the order
// made, and the workers that run them.
//
// Queued jobs wait in line for a fixed number of workers (one by default: a
// solve holds its whole model in memory) and start in the order queued. A
// job started at once gets a thread of its own and waits for nobody. A
// pending job is cancelled at once; a running one is asked to stop and stops
// at its runner's next check. Nothing survives the process: the list lives in
// memory, and only the newest finished jobs are kept.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "backend/jobs/job.h"
#include "backend/jobs/job_kinds.h"
#include "foundation/json/json.h"

namespace vt::backend {

class JobQueue {
 public:
  enum class Start { Queued, AtOnce };
  enum class RemoveOutcome { Removed, NotFound, Active };
  enum class CancelOutcome { Cancelled, Requested, NotFound, Finished };

  static constexpr std::size_t kDefaultFinishedKept = 1000;

  explicit JobQueue(std::size_t workers, std::size_t finished_kept = kDefaultFinishedKept);
  ~JobQueue();
  JobQueue(const JobQueue&) = delete;
  JobQueue& operator=(const JobQueue&) = delete;

  // Adds a job that the entry's runner runs with `metadata`; answers its
  // first record.
  JobRecord submit(const JobKindEntry& entry, std::string type, std::string name, json::Json metadata, Start start);

  // Every job kept, in the order made; the pending and running ones; one.
  std::vector<JobRecord> jobs() const;
  std::vector<JobRecord> active_jobs() const;
  std::optional<JobRecord> job(std::string_view job_id) const;

  // Forgets a finished job; an active one must be cancelled first.
  RemoveOutcome remove(std::string_view job_id);
  // Forgets every completed, failed and cancelled job; answers how many.
  std::size_t clear_finished();

  // Cancels a pending job at once (Cancelled), or asks a running one to stop
  // (Requested).
  CancelOutcome cancel(std::string_view job_id);

  // Waits until the job has finished; its last record (none when it is not
  // known, or when the queue stops first).
  std::optional<JobRecord> wait_until_finished(std::string_view job_id);

  // Asks every active job to stop, cancels the pending ones and waits for
  // the workers and the jobs started at once.
  void stop();

 private:
  struct Job;
  class Context;

  void work();
  void run(const std::shared_ptr<Job>& job);
  std::shared_ptr<Job> find_locked(std::string_view job_id) const;
  void forget_old_finished_locked();
  void reap_direct_threads_locked();

  const std::size_t finished_kept_;
  mutable std::mutex mutex_;
  std::condition_variable work_ready_;
  std::condition_variable job_finished_;
  std::vector<std::shared_ptr<Job>> jobs_;     // in the order made
  std::deque<std::shared_ptr<Job>> pending_;   // queued, not yet started
  std::vector<std::thread> workers_;
  std::vector<std::pair<std::thread, std::shared_ptr<Job>>> direct_;
  bool stopping_ = false;
};

}  // namespace vt::backend
