// The backend's jobs: every job made since the process started, in the order
// made, and the workers that run them.
//
// Queued jobs wait in line for a fixed number of workers (one by default: a
// solve holds its whole model in memory) and start in the order queued. Jobs
// started at once have workers of their own (four by default), so they never
// wait for the queue; past that many they wait as pending jobs, in the order
// started, rather than each taking a thread and its model's memory. A
// pending job is cancelled at once; a running one is asked to stop and stops
// at its runner's next check. Nothing survives the process: the list lives in
// memory, and only the newest finished jobs are kept.
//
// The jobs' writes to one database file take turns (JobContext::write_turn):
// a finished solve waits for the others' writes as long as they take.
//
// No thread ever waits for another, or for a job, while holding the queue's
// lock: the jobs take that lock to report progress.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <map>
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
  static constexpr std::size_t kDefaultDirectWorkers = 4;

  explicit JobQueue(std::size_t workers, std::size_t finished_kept = kDefaultFinishedKept,
                    std::size_t direct_workers = kDefaultDirectWorkers);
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
  // Pending jobs and the workers that take them in order.
  struct Lane {
    std::deque<std::shared_ptr<Job>> pending;
    std::vector<std::thread> workers;
    std::condition_variable ready;
  };

  void start_workers(Lane& lane, std::size_t count);
  void work(Lane& lane);
  void run(const std::shared_ptr<Job>& job);
  std::shared_ptr<Job> find_locked(std::string_view job_id) const;
  void forget_old_finished_locked();
  WriteTurn write_turn(const std::string& path);

  const std::size_t finished_kept_;
  mutable std::mutex mutex_;
  std::condition_variable job_finished_;
  std::vector<std::shared_ptr<Job>> jobs_;  // in the order made
  Lane queued_;
  Lane direct_;
  bool stopping_ = false;

  // One mutex per database file a job writes to, by its resolved path;
  // behind a lock of its own, never the queue's.
  std::mutex files_mutex_;
  std::map<std::string, std::weak_ptr<std::mutex>> files_;
};

}  // namespace vt::backend
