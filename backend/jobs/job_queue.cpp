// The job list, its queue and its workers.
#include "backend/jobs/job_queue.h"

#include <algorithm>
#include <exception>
#include <filesystem>

#include "foundation/log.h"
#include "platform/loopback_guard.h"

namespace vt::backend {

namespace {

// Keeps the job records and runs the jobs on two lanes of worker threads, queued and direct.
// submit puts a job in jobs_ and in one lane, a worker takes it out in work, and run calls its
// runner and writes the end state. mutex_ guards the list, the lanes, stopping_ and the changing
// parts of the records, while a job's cancel flag is atomic so that its runner can poll it without
// the lock. Callers waiting for a result sleep on job_finished_, workers on their lane's ready.
constexpr std::string_view kLogTarget = "voltaryne_backend";

// A version 4 UUID from the kernel's random source.
std::string new_job_id() {
  // The hex digits get the version at index 12 and the variant at index 16. The variant is picked
  // by character code: '7' is 55, 55 % 4 is 3, which gives 'b'.
  std::string hex = platform::random_hex(16);
  hex[12] = '4';
  hex[16] = "89ab"[hex[16] % 4];
  return hex.substr(0, 8) + '-' + hex.substr(8, 4) + '-' + hex.substr(12, 4) + '-' + hex.substr(16, 4) + '-' +
         hex.substr(20);
}

// The job's lines on standard output (the log's sink there), which the
// application forwards to the page's Logs tab: one line for each line of
// `text`, each naming the job, never cut.
void log_job(log::Level level, const JobRecord& job, std::string_view event, std::string_view text = {}) {
  const std::string head = fmt::format("Job {} ({}) {}", job.job_id, job.name, event);
  if (text.empty()) {
    log::write(level, kLogTarget, head);
    return;
  }
  // Empty lines are skipped and a carriage return is cut off, so a text of "a\r\n\nb" logs two
  // lines, one for a and one for b. A text of nothing but newlines logs nothing.
  for (std::size_t start = 0; start < text.size();) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    if (line.ends_with('\r')) line.remove_suffix(1);
    if (!line.empty()) log::write(level, kLogTarget, fmt::format("{}: {}", head, line));
    start = end + 1;
  }
}

}  // namespace

// Shared by the list, a lane and the worker running it, so a job dropped from jobs_ lives on until
// its last holder lets go. metadata and run are set before the job is listed and stay unchanged,
// so the worker reads them without the lock.
struct JobQueue::Job {
  JobRecord record;
  json::Json metadata;
  JobRunner run;
  std::atomic<bool> cancel{false};
};

class JobQueue::Context final : public JobContext {
 public:
  Context(JobQueue& queue, Job& job) : queue_(queue), job_(job) {}
  void progress(int percent, std::string_view message) override {
    // Takes the queue's lock, so a runner must not be called with it held.
    std::lock_guard lock(queue_.mutex_);
    job_.record.progress = std::clamp(percent, 0, 100);
    job_.record.message = std::string(message);
  }
  bool cancel_requested() const override { return job_.cancel.load(); }
  void set_network_id(std::int64_t network_id) override {
    std::lock_guard lock(queue_.mutex_);
    job_.record.network_id = network_id;
  }
  WriteTurn write_turn(const std::string& path) override { return queue_.write_turn(path); }

 private:
  JobQueue& queue_;
  Job& job_;
};

JobQueue::JobQueue(std::size_t workers, std::size_t finished_kept, std::size_t direct_workers)
    : finished_kept_(finished_kept) {
  // Started in the constructor's body, when all members are built, since the threads use the mutex
  // and the lanes at once.
  start_workers(queued_, workers);
  start_workers(direct_, direct_workers);
}

void JobQueue::start_workers(Lane& lane, std::size_t count) {
  // A count of 0 still gives one worker: a lane without workers would leave its jobs pending for
  // good.
  count = std::max<std::size_t>(count, 1);
  for (std::size_t i = 0; i < count; ++i) lane.workers.emplace_back([this, &lane] { work(lane); });
}

JobQueue::~JobQueue() { stop(); }

JobRecord JobQueue::submit(const JobKindEntry& entry, std::string type, std::string name, json::Json metadata,
                           Start start) {
  auto job = std::make_shared<Job>();
  job->record.job_id = new_job_id();
  job->record.type = std::move(type);
  job->record.name = std::move(name);
  job->record.created_at = seconds_now();
  job->record.message = start == Start::Queued ? "Queued" : "Starting";
  job->metadata = std::move(metadata);
  job->run = entry.run;
  // Logged before the job is listed: no worker can have it yet, so the record is read without the
  // lock and this line comes before "started".
  log_job(log::Level::Info, job->record, start == Start::Queued ? "queued" : "submitted to start at once",
          kind_label(entry.kind));

  std::lock_guard lock(mutex_);
  jobs_.push_back(job);
  // Once the queue is stopping its workers take no more jobs, so this one is listed as already
  // cancelled instead of staying pending.
  if (stopping_) {
    job->record.status = JobStatus::Cancelled;
    job->record.message = std::string(kJobCancelledText);
    job->record.completed_at = seconds_now();
  } else {
    Lane& lane = start == Start::Queued ? queued_ : direct_;
    lane.pending.push_back(job);
    lane.ready.notify_one();
  }
  return job->record;
}

void JobQueue::work(Lane& lane) {
  for (;;) {
    std::shared_ptr<Job> job;
    {
      std::unique_lock lock(mutex_);
      lane.ready.wait(lock, [&] { return stopping_ || !lane.pending.empty(); });
      if (stopping_) return;
      job = std::move(lane.pending.front());
      lane.pending.pop_front();
      if (job->record.status != JobStatus::Pending) continue;  // cancelled while waiting
      job->record.status = JobStatus::Running;
      job->record.started_at = seconds_now();
      job->record.message = "Running";
    }
    run(job);
  }
}

void JobQueue::run(const std::shared_ptr<Job>& job) {
  log_job(log::Level::Info, job->record, "started");

  Context context(*this, *job);
  Result<std::string> outcome = fail(std::string("The job ended without an answer"));
  // An exception that leaves a thread's function ends the whole process, so whatever the runner
  // throws becomes a failure of this job alone.
  try {
    outcome = job->run(job->metadata, context);
  } catch (const std::exception& e) {
    outcome = fail(std::string("Internal error: ") + e.what());
  } catch (...) {
    outcome = fail(std::string("Internal error"));
  }

  JobRecord finished;
  {
    std::lock_guard lock(mutex_);
    JobRecord& r = job->record;
    r.completed_at = seconds_now();
    // Success is tested before the cancel flag: a runner that finishes despite a late cancel
    // request counts as completed. With the flag set, an error counts as a cancel, whatever its
    // text.
    if (outcome) {
      r.status = JobStatus::Completed;
      r.progress = 100;
      r.message = std::move(*outcome);
    } else if (job->cancel.load()) {
      r.status = JobStatus::Cancelled;
      r.message = std::string(kJobCancelledText);
    } else {
      r.status = JobStatus::Failed;
      r.message = "Failed";
      r.error = std::move(outcome).error();
    }
    finished = r;
    forget_old_finished_locked();
  }
  job_finished_.notify_all();
  // Outside the lock: a slow reader of standard output holds up no request.
  switch (finished.status) {
    case JobStatus::Completed: log_job(log::Level::Info, finished, "completed", finished.message.value_or("")); break;
    case JobStatus::Failed: log_job(log::Level::Warn, finished, "failed", finished.error.value_or("")); break;
    default: log_job(log::Level::Info, finished, status_name(finished.status)); break;
  }
}

std::shared_ptr<JobQueue::Job> JobQueue::find_locked(std::string_view job_id) const {
  for (const auto& job : jobs_)
    if (job->record.job_id == job_id) return job;
  return nullptr;
}

std::vector<JobRecord> JobQueue::jobs() const {
  std::lock_guard lock(mutex_);
  std::vector<JobRecord> out;
  out.reserve(jobs_.size());
  for (const auto& job : jobs_) out.push_back(job->record);
  return out;
}

std::vector<JobRecord> JobQueue::active_jobs() const {
  std::lock_guard lock(mutex_);
  std::vector<JobRecord> out;
  for (const auto& job : jobs_)
    if (is_active(job->record.status)) out.push_back(job->record);
  return out;
}

std::optional<JobRecord> JobQueue::job(std::string_view job_id) const {
  std::lock_guard lock(mutex_);
  auto job = find_locked(job_id);
  if (!job) return std::nullopt;
  return job->record;
}

JobQueue::RemoveOutcome JobQueue::remove(std::string_view job_id) {
  std::lock_guard lock(mutex_);
  auto job = find_locked(job_id);
  if (!job) return RemoveOutcome::NotFound;
  if (is_active(job->record.status)) return RemoveOutcome::Active;
  std::erase(jobs_, job);
  return RemoveOutcome::Removed;
}

std::size_t JobQueue::clear_finished() {
  std::lock_guard lock(mutex_);
  return std::erase_if(jobs_, [](const auto& job) { return !is_active(job->record.status); });
}

JobQueue::CancelOutcome JobQueue::cancel(std::string_view job_id) {
  CancelOutcome outcome;
  {
    std::lock_guard lock(mutex_);
    auto job = find_locked(job_id);
    if (!job) return CancelOutcome::NotFound;
    // A pending job ends here, though its entry stays in the lane until a worker skips it. A
    // running one only gets its flag and a message; run writes its end state later.
    switch (job->record.status) {
      case JobStatus::Pending:
        job->cancel = true;
        job->record.status = JobStatus::Cancelled;
        job->record.message = std::string(kJobCancelledText);
        job->record.completed_at = seconds_now();
        outcome = CancelOutcome::Cancelled;
        break;
      case JobStatus::Running:
        job->cancel = true;
        job->record.message = "Cancelling";
        outcome = CancelOutcome::Requested;
        break;
      default:
        return CancelOutcome::Finished;
    }
    log::info(kLogTarget, "Job {} {}", job_id, outcome == CancelOutcome::Cancelled ? "cancelled" : "asked to stop");
  }
  if (outcome == CancelOutcome::Cancelled) job_finished_.notify_all();
  return outcome;
}

std::optional<JobRecord> JobQueue::wait_until_finished(std::string_view job_id) {
  std::unique_lock lock(mutex_);
  // This shared pointer keeps the record readable even if the job is dropped from the list during
  // the wait.
  auto job = find_locked(job_id);
  if (!job) return std::nullopt;
  job_finished_.wait(lock, [&] { return stopping_ || !is_active(job->record.status); });
  if (is_active(job->record.status)) return std::nullopt;
  return job->record;
}

void JobQueue::stop() {
  std::vector<std::thread> workers;
  {
    std::lock_guard lock(mutex_);
    // A later call, such as the destructor's after an explicit stop, finds no workers left and
    // returns.
    if (stopping_ && queued_.workers.empty() && direct_.workers.empty()) return;
    stopping_ = true;
    for (const auto& job : jobs_) {
      job->cancel = true;
      if (job->record.status == JobStatus::Pending) {
        job->record.status = JobStatus::Cancelled;
        job->record.message = std::string(kJobCancelledText);
        job->record.completed_at = seconds_now();
      }
    }
    // The threads are moved out under the lock and joined after it is released, because a worker
    // needs that lock to finish its job.
    for (Lane* lane : {&queued_, &direct_}) {
      lane->pending.clear();
      for (auto& worker : lane->workers) workers.push_back(std::move(worker));
      lane->workers.clear();
    }
  }
  queued_.ready.notify_all();
  direct_.ready.notify_all();
  job_finished_.notify_all();
  for (auto& worker : workers) worker.join();
}

// The caller holds mutex_. Drops the finished jobs that were made first, not those that ended
// first, and passes over active ones. With finished_kept_ at 2 and a list of done, running, done,
// done, finished is 3, so the first job goes and the loop ends.
void JobQueue::forget_old_finished_locked() {
  std::size_t finished = 0;
  for (const auto& job : jobs_)
    if (!is_active(job->record.status)) ++finished;
  for (auto it = jobs_.begin(); finished > finished_kept_ && it != jobs_.end();) {
    if (!is_active((*it)->record.status)) {
      it = jobs_.erase(it);
      --finished;
    } else {
      ++it;
    }
  }
}

WriteTurn JobQueue::write_turn(const std::string& path) {
  std::error_code ec;
  // Resolves links and dots so that two spellings of one path share a mutex, and also takes a file
  // that does not exist yet. On an error the path as given is the key.
  std::filesystem::path resolved = std::filesystem::weakly_canonical(path, ec);
  std::string key = ec ? path : resolved.string();
  std::shared_ptr<std::mutex> file;
  {
    std::lock_guard lock(files_mutex_);
    // The map holds weak pointers: a mutex lives while some turn holds or awaits it. Sweeping the
    // dead entries here keeps the map from growing with each file ever written.
    std::erase_if(files_, [](const auto& entry) { return entry.second.expired(); });
    std::weak_ptr<std::mutex>& slot = files_[key];
    file = slot.lock();
    if (!file) slot = file = std::make_shared<std::mutex>();
  }
  return WriteTurn(std::move(file));  // waits here, holding no lock of the queue's
}

}  // namespace vt::backend
