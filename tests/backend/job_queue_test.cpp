// The job list and its queue: order, the fields of each outcome, cancelling
// pending and running jobs, forgetting finished ones, and jobs started at once.
#include "backend/jobs/job_queue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <thread>

#include <unistd.h>

#include "foundation/log.h"

namespace vt::backend {
namespace {

using namespace std::chrono_literals;

// What a test job does, as its metadata says.
struct TestMetadata {
  // Names the job as "Job <label>", stands in the bench's logs and, without a message, ends up in
  // "Done with <label>".
  std::string label;
  std::optional<std::string> error;
  std::optional<bool> wait;   // wait for the gate (or a cancel) before ending
  std::optional<bool> raise;  // throw instead of answering
  std::optional<std::string> turn;  // first take the write turn of this database path
  std::optional<std::string> message;  // the completion message, in place of "Done with <label>"
};
// Every field but the label is optional, so a test's JSON gives only the keys it needs, such as
// label and wait.
VT_RECORD(TestMetadata, label, error, wait, raise, turn, message)

// A gate that waiting jobs pass once it opens, and a log of what ran.
struct Bench {
  // Guards all the fields below: jobs write them on worker threads while the test's own thread
  // reads them or opens the gate.
  std::mutex mutex;
  std::condition_variable changed;
  bool open = false;
  std::vector<std::string> ran;
  std::vector<std::string> turns;  // who got the write turn, in order
  // Jobs between their entry and the end of their wait; most_running keeps the highest value seen,
  // which is how the tests check the limits on workers.
  int running = 0;
  int most_running = 0;

  // The body of each test job. The order matters: write turn, log entry, progress, gate, then the
  // ending, where a throw comes before the cancel check and the cancel check before the error.
  Result<std::string> run(const TestMetadata& m, JobContext& context) {
    // Declared outside the if so that a turn taken there is held until the job returns or throws,
    // the wait at the gate included.
    WriteTurn turn;
    if (m.turn) {
      // Taken before the mutex is locked: a job blocked here while holding the mutex would keep
      // other jobs from logging and release() from opening the gate.
      turn = context.write_turn(*m.turn);
      std::lock_guard lock(mutex);
      // Logged once the turn is granted, so the list shows who got a turn and not who asked for
      // one.
      turns.push_back(m.label);
    }
    {
      std::lock_guard lock(mutex);
      ran.push_back(m.label);
      // Counts itself before comparing: a second job entering while one is inside raises running
      // to 2 and most_running with it.
      most_running = std::max(most_running, ++running);
    }
    // A job that fails later keeps this 40 as its last progress; one that completes shows 100.
    context.progress(40, "Working on " + m.label);
    if (m.wait.value_or(false)) {
      // Only release() signals the condition, so the wait is cut into steps of 1 ms to notice a
      // cancel as well.
      std::unique_lock lock(mutex);
      while (!open && !context.cancel_requested()) changed.wait_for(lock, 1ms);
    }
    {
      // Leaves the count before any of the endings below, so a job that throws, fails or is
      // cancelled is counted out too.
      std::lock_guard lock(mutex);
      --running;
    }
    if (m.raise.value_or(false)) throw std::runtime_error("boom");
    // Returns early for a cancelled job, which is why a wait broken off by a cancel doesn't end as
    // "Done with".
    TRY(context.check_cancelled());
    if (m.error) return fail(*m.error);
    return m.message.value_or("Done with " + m.label);
  }
  // The gate stays open from here on: jobs that reach their wait later pass without stopping.
  void release() {
    std::lock_guard lock(mutex);
    open = true;
    changed.notify_all();
  }
};

class JobQueueTest : public ::testing::Test {
 protected:
  JobQueueTest() {
    // The handler refers to this fixture's bench. Each test's queue is a local of the test body,
    // so it is gone before the bench is.
    kinds.add<TestMetadata>({"time_axis_modification", ""},
                            [this](const TestMetadata& m, JobContext& c) { return bench.run(m, c); });
  }

  // Submits through the one kind the constructor registers and returns the record as it stood at
  // submission; later changes have to be read from the queue.
  JobRecord submit(JobQueue& queue, json::Json metadata, JobQueue::Start start = JobQueue::Start::Queued) {
    const JobKindEntry* entry = kinds.find({"time_axis_modification", ""});
    // Built in its own statement because the metadata is moved away in the call below.
    std::string name = "Job " + metadata.value("label", "");
    return queue.submit(*entry, "time_axis_modification", std::move(name), std::move(metadata), start);
  }

  // Waits (up to 10 s) until the job's status is the one given.
  static JobRecord await_status(JobQueue& queue, const std::string& id, JobStatus status) {
    const auto until = std::chrono::steady_clock::now() + 10s;
    for (;;) {
      auto job = queue.job(id);
      // Looks for this very status, so a short one can slip by between two polls. The tests
      // therefore await Running only on jobs held by the gate or by another job's write turn.
      if (job && job->status == status) return *job;
      if (std::chrono::steady_clock::now() > until) {
        // Records the failure without ending the test and hands back the last record seen, or an
        // empty one if the id is unknown.
        ADD_FAILURE() << "job " << id << " never became " << status_name(status);
        return job.value_or(JobRecord{});
      }
      std::this_thread::sleep_for(1ms);
    }
  }

  JobKinds kinds;
  Bench bench;
};

TEST_F(JobQueueTest, QueuedJobsRunOneAtATimeInTheOrderQueued) {
  JobQueue queue(1);
  auto first = submit(queue, {{"label", "a"}, {"wait", true}});
  auto second = submit(queue, {{"label", "b"}});
  auto third = submit(queue, {{"label", "c"}});
  EXPECT_EQ(first.status, JobStatus::Pending);
  // From here the only queue worker is held at the gate, so b and c can't start until release().
  await_status(queue, first.job_id, JobStatus::Running);
  EXPECT_EQ(queue.job(second.job_id)->status, JobStatus::Pending) << "one worker: b waits for a";
  // Pending jobs count as active: a is running, b and c wait.
  EXPECT_EQ(queue.active_jobs().size(), 3u);
  bench.release();
  // With one worker taking jobs in order, c being completed means a and b have ended, so no job is
  // left to change the bench.
  auto done = await_status(queue, third.job_id, JobStatus::Completed);
  EXPECT_EQ(bench.ran, (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_EQ(bench.most_running, 1);
  auto a = *queue.job(first.job_id), b = *queue.job(second.job_id);
  EXPECT_LE(*a.completed_at, *b.started_at);
  EXPECT_LE(*b.completed_at, *done.started_at);
  EXPECT_TRUE(queue.active_jobs().empty());
  // The list keeps finished jobs, in the order submitted.
  auto all = queue.jobs();
  ASSERT_EQ(all.size(), 3u);
  EXPECT_EQ(all[0].job_id, first.job_id);
  EXPECT_EQ(all[2].job_id, third.job_id);
}

TEST_F(JobQueueTest, EachOutcomeFillsTheFieldsTheJobListShows) {
  JobQueue queue(1);
  struct Case {
    json::Json metadata;
    JobStatus status;
    std::optional<std::string> message;
    std::optional<std::string> error;
  } cases[] = {
      {{{"label", "ok"}}, JobStatus::Completed, "Done with ok", std::nullopt},
      {{{"label", "bad"}, {"error", "Network with ID 9 not found"}}, JobStatus::Failed, "Failed",
       "Network with ID 9 not found"},
      {{{"label", "throws"}, {"raise", true}}, JobStatus::Failed, "Failed", "Internal error: boom"},
  };
  for (const auto& c : cases) {
    // Taken before the submission as a lower bound for created_at, which is compared with a second
    // of slack.
    const double before = seconds_now();
    auto job = submit(queue, c.metadata);
    EXPECT_EQ(job.job_id.size(), 36u);
    EXPECT_EQ(job.type, "time_axis_modification");
    EXPECT_EQ(job.name, "Job " + c.metadata["label"].get<std::string>());
    EXPECT_GE(job.created_at, before - 1);
    EXPECT_FALSE(job.started_at);
    auto done = await_status(queue, job.job_id, c.status);
    EXPECT_EQ(done.message, c.message);
    EXPECT_EQ(done.error, c.error);
    // Only success moves the progress to 100; both failures stay at the 40 the bench reported.
    EXPECT_EQ(done.progress, c.status == JobStatus::Completed ? 100 : 40);
    // Must hold before the times are dereferenced below.
    ASSERT_TRUE(done.started_at && done.completed_at);
    EXPECT_LE(done.created_at, *done.started_at);
    EXPECT_LE(*done.started_at, *done.completed_at);
  }
  // The front is the first case submitted, "ok". Its empty optionals are written as null rather
  // than left out.
  auto json = json::to_json(queue.jobs().front());
  EXPECT_TRUE(json.starts_with("{\"job_id\":\"")) << json;
  EXPECT_NE(json.find(",\"type\":\"time_axis_modification\",\"name\":\"Job ok\",\"status\":\"completed\",\"progress\":100,"
                      "\"message\":\"Done with ok\",\"created_at\":"),
            std::string::npos)
      << json;
  EXPECT_TRUE(json.ends_with(",\"error\":null,\"network_id\":null}")) << json;
}

// What the application shows in its Logs tab: a line when a job starts,
// and when it ends one with its whole message or error, a line for each of
// the message's own lines, however long.
TEST_F(JobQueueTest, EachJobsStartAndEndAreLogLinesWithItsWholeMessage) {
  // The sink is called from the threads that log, so the lines need a lock of their own.
  std::mutex mutex;
  std::vector<std::string> lines;
  auto sink = log::add_callback_sink([&](log::Level, const std::string& line) {
    std::lock_guard lock(mutex);
    lines.push_back(line);
  });
  // Waits (up to 10 s) for a line that ends with `text`; how many do.
  auto count_lines = [&](const std::string& text) {
    // The sleep is the loop's step, run after the body's lock is released; otherwise the sink
    // couldn't add a line during the pause.
    for (auto until = std::chrono::steady_clock::now() + 10s;; std::this_thread::sleep_for(1ms)) {
      std::lock_guard lock(mutex);
      const auto n = std::count_if(lines.begin(), lines.end(), [&](const std::string& l) { return l.ends_with(text); });
      // Returns at the first match or, after the time limit, with 0.
      if (n > 0 || std::chrono::steady_clock::now() > until) return n;
    }
  };

  const std::string long_item = "Skipped: " + std::string(200'000, 'x');
  JobQueue queue(1);
  // The message splits into three lines: the import line, whose carriage return is dropped, an
  // empty one, and the long item, which must arrive uncut.
  auto report = submit(queue, {{"label", "report"}, {"message", "Imported network 1: 3 buses\r\n\n" + long_item}});
  auto failed = submit(queue, {{"label", "bad"}, {"error", "Network with ID 9 not found"}});
  // The failing job was queued second on a single worker, so the report job has ended by then too.
  await_status(queue, failed.job_id, JobStatus::Failed);

  const std::string done = "Job " + report.job_id + " (Job report) ";
  EXPECT_EQ(count_lines("] " + done + "started"), 1);
  EXPECT_EQ(count_lines("] " + done + "completed: Imported network 1: 3 buses"), 1);
  EXPECT_EQ(count_lines("] " + done + "completed: " + long_item), 1);
  EXPECT_EQ(count_lines("] Job " + failed.job_id + " (Job bad) failed: Network with ID 9 not found"), 1);
  // The sink holds references to the lines and their mutex, so it is removed before they go out of
  // scope.
  log::remove_sink(sink);
  std::lock_guard lock(mutex);
  // Counts the import line and the long item; a logged empty line would make it 3.
  EXPECT_EQ(std::count_if(lines.begin(), lines.end(), [&](const std::string& l) { return l.find(done + "completed") != std::string::npos; }),
            2) << "an empty line of the message is no line of the log";
}

TEST_F(JobQueueTest, CancelStopsPendingJobsAtOnceAndRunningOnesAtTheirNextCheck) {
  JobQueue queue(1);
  auto running = submit(queue, {{"label", "long"}, {"wait", true}});
  auto pending = submit(queue, {{"label", "later"}});
  // Makes sure the worker is taken, so the other job is certain to be pending when it is
  // cancelled.
  await_status(queue, running.job_id, JobStatus::Running);

  EXPECT_EQ(queue.cancel(pending.job_id), JobQueue::CancelOutcome::Cancelled);
  auto cancelled = *queue.job(pending.job_id);
  EXPECT_EQ(cancelled.status, JobStatus::Cancelled);
  EXPECT_TRUE(cancelled.completed_at);
  EXPECT_FALSE(cancelled.started_at);

  // A running job is only asked to stop: the bench sees the request in its wait loop and leaves
  // through check_cancelled. The gate stays shut throughout.
  EXPECT_EQ(queue.cancel(running.job_id), JobQueue::CancelOutcome::Requested);
  auto stopped = await_status(queue, running.job_id, JobStatus::Cancelled);
  EXPECT_EQ(stopped.message, "Job cancelled");
  EXPECT_FALSE(stopped.error);
  EXPECT_EQ(bench.ran, std::vector<std::string>{"long"}) << "the cancelled pending job never ran";

  EXPECT_EQ(queue.cancel(running.job_id), JobQueue::CancelOutcome::Finished);
  EXPECT_EQ(queue.cancel("no-such-job"), JobQueue::CancelOutcome::NotFound);
}

TEST_F(JobQueueTest, OnlyFinishedJobsAreForgotten) {
  JobQueue queue(1);
  auto active = submit(queue, {{"label", "long"}, {"wait", true}});
  // Started at once, so these two can finish while the queue's only worker is held by the waiting
  // job.
  auto done = submit(queue, {{"label", "quick"}}, JobQueue::Start::AtOnce);
  auto failed = submit(queue, {{"label", "bad"}, {"error", "no"}}, JobQueue::Start::AtOnce);
  await_status(queue, done.job_id, JobStatus::Completed);
  await_status(queue, failed.job_id, JobStatus::Failed);
  await_status(queue, active.job_id, JobStatus::Running);

  EXPECT_EQ(queue.remove(active.job_id), JobQueue::RemoveOutcome::Active);
  EXPECT_EQ(queue.remove(done.job_id), JobQueue::RemoveOutcome::Removed);
  EXPECT_EQ(queue.remove(done.job_id), JobQueue::RemoveOutcome::NotFound);
  // Just the failed job is left to clear: the completed one was removed above and the waiting one
  // is still active.
  EXPECT_EQ(queue.clear_finished(), 1u);
  ASSERT_EQ(queue.jobs().size(), 1u);
  EXPECT_EQ(queue.jobs()[0].job_id, active.job_id);
  bench.release();
}

TEST_F(JobQueueTest, JobsStartedAtOnceDoNotWaitForTheQueue) {
  JobQueue queue(1);
  auto queued = submit(queue, {{"label", "queued"}, {"wait", true}});
  await_status(queue, queued.job_id, JobStatus::Running);
  auto direct = submit(queue, {{"label", "direct"}}, JobQueue::Start::AtOnce);
  // Blocks until the job ends; that it returns at all while the gate is shut shows the job didn't
  // need the queue's worker.
  auto finished = queue.wait_until_finished(direct.job_id);
  ASSERT_TRUE(finished);
  EXPECT_EQ(finished->status, JobStatus::Completed);
  EXPECT_EQ(queue.job(queued.job_id)->status, JobStatus::Running);
  bench.release();
}

TEST_F(JobQueueTest, JobsStartedAtOnceBeyondTheirWorkersWaitAsPendingJobs) {
  // The last argument allows two jobs started at once to run together; the first and second take
  // both places at the gate.
  JobQueue queue(1, JobQueue::kDefaultFinishedKept, 2);
  auto first = submit(queue, {{"label", "first"}, {"wait", true}}, JobQueue::Start::AtOnce);
  auto second = submit(queue, {{"label", "second"}, {"wait", true}}, JobQueue::Start::AtOnce);
  auto third = submit(queue, {{"label", "third"}}, JobQueue::Start::AtOnce);
  auto fourth = submit(queue, {{"label", "fourth"}}, JobQueue::Start::AtOnce);
  await_status(queue, first.job_id, JobStatus::Running);
  await_status(queue, second.job_id, JobStatus::Running);
  EXPECT_EQ(queue.job(third.job_id)->status, JobStatus::Pending);
  EXPECT_EQ(queue.cancel(third.job_id), JobQueue::CancelOutcome::Cancelled);
  bench.release();
  // The place freed by release() goes to the fourth job, past the cancelled third.
  EXPECT_EQ(queue.wait_until_finished(fourth.job_id)->status, JobStatus::Completed);
  EXPECT_EQ(queue.job(third.job_id)->status, JobStatus::Cancelled);
  queue.wait_until_finished(first.job_id);
  queue.wait_until_finished(second.job_id);
  std::lock_guard lock(bench.mutex);
  // The first two run side by side and may log in either order, so the names are sorted before the
  // comparison.
  std::sort(bench.ran.begin(), bench.ran.end());
  EXPECT_EQ(bench.ran, (std::vector<std::string>{"first", "fourth", "second"})) << "the cancelled one never ran";
  EXPECT_LE(bench.most_running, 2);
}

TEST_F(JobQueueTest, WritesToOneDatabaseFileTakeTurnsHoweverItIsSpelled) {
  // The process id keeps test runs at the same time out of each other's folder.
  const std::filesystem::path dir = std::filesystem::temp_directory_path() / ("turns-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  { std::ofstream(dir / "model.db") << "a database"; }
  std::filesystem::create_symlink(dir / "model.db", dir / "alias.db");
  JobQueue queue(1);
  auto writing = submit(queue, {{"label", "writing"}, {"wait", true}, {"turn", (dir / "model.db").string()}},
                        JobQueue::Start::AtOnce);
  // Waits for the turn itself, because a job is already Running while it still waits for one. The
  // lock is released on each pass so the job can log.
  for (auto until = std::chrono::steady_clock::now() + 10s; std::chrono::steady_clock::now() < until;) {
    std::lock_guard lock(bench.mutex);
    if (!bench.turns.empty()) break;
  }
  // Reaches the same file through a "." step and a symbolic link, so comparing the paths as text
  // would wrongly give it a turn of its own.
  auto waiting = submit(queue, {{"label", "aliased"}, {"turn", (dir / "." / "alias.db").string()}},
                        JobQueue::Start::AtOnce);
  auto other = submit(queue, {{"label", "other file"}, {"turn", (dir / "other.db").string()}}, JobQueue::Start::AtOnce);
  EXPECT_EQ(queue.wait_until_finished(other.job_id)->status, JobStatus::Completed) << "another file has its own turns";
  // Running, yet blocked inside write_turn: it is missing from the turns checked next.
  await_status(queue, waiting.job_id, JobStatus::Running);
  {
    std::lock_guard lock(bench.mutex);
    EXPECT_EQ(bench.turns, (std::vector<std::string>{"writing", "other file"}));
  }
  // Lets the first writer end, which gives up its turn and lets the aliased job take it.
  bench.release();
  EXPECT_EQ(queue.wait_until_finished(waiting.job_id)->status, JobStatus::Completed);
  {
    std::lock_guard lock(bench.mutex);
    EXPECT_EQ(bench.turns, (std::vector<std::string>{"writing", "other file", "aliased"}));
  }
  std::filesystem::remove_all(dir);
}

TEST_F(JobQueueTest, StopCancelsWhatIsLeftAndWaitsForTheRunningJobs) {
  JobQueue queue(1);
  auto running = submit(queue, {{"label", "long"}, {"wait", true}});
  auto pending = submit(queue, {{"label", "later"}});
  await_status(queue, running.job_id, JobStatus::Running);
  // The gate is never opened, so the running job can only end by the cancel; both statuses are
  // final when stop returns, and are read without waiting.
  queue.stop();
  EXPECT_EQ(queue.job(running.job_id)->status, JobStatus::Cancelled);
  EXPECT_EQ(queue.job(pending.job_id)->status, JobStatus::Cancelled);
  // A stopped queue still returns a record for a new job, already cancelled.
  EXPECT_EQ(submit(queue, {{"label", "too late"}}).status, JobStatus::Cancelled);
}

TEST_F(JobQueueTest, OnlyTheNewestFinishedJobsAreKept) {
  // The second argument keeps two finished jobs.
  JobQueue queue(1, 2);
  std::vector<std::string> ids;
  for (int i = 0; i < 4; ++i) {
    ids.push_back(submit(queue, {{"label", std::to_string(i)}}).job_id);
    // Finishing each job before the next is submitted fixes which are oldest: jobs 0 and 1 are
    // dropped, 2 and 3 stay.
    await_status(queue, ids.back(), JobStatus::Completed);
  }
  auto kept = queue.jobs();
  ASSERT_EQ(kept.size(), 2u);
  EXPECT_EQ(kept[0].job_id, ids[2]);
  EXPECT_EQ(kept[1].job_id, ids[3]);
}

// An import without import_type can be told by its path key, such as netcdf_path. An export can't:
// output_path alone is refused, even when it ends in .nc.
TEST(JobKinds, ASubmissionNamesItsKindByTypeAndFormat) {
  struct Case {
    std::string type;
    json::Json metadata;
    std::string kind;  // or the refusal
  } cases[] = {
      {"solve", {{"db_path", "a.db"}}, "solve"},
      {"time_axis_modification", json::Json::object(), "time_axis_modification"},
      {"import", {{"import_type", "netcdf"}}, "import (netcdf)"},
      {"import", {{"import_type", "csv"}, {"csv_directory", "x"}}, "import (csv)"},
      {"import", {{"netcdf_path", "a.nc"}}, "import (netcdf)"},  // a direct import names no import_type
      {"import", {{"excel_path", "a.xlsx"}}, "import (excel)"},
      {"export", {{"export_type", "excel"}}, "export (excel)"},
      {"export", {{"output_path", "a.nc"}}, "The metadata of an export job must name its format in export_type"},
      {"import", {{"import_type", "parquet"}}, "Unknown import_type: parquet (known: netcdf, csv, excel)"},
      {"import", {{"import_type", 3}}, "The metadata of an import job must name its format in import_type"},
      {"optimize", json::Json::object(),
       "Unknown job type: optimize (known: solve, import, export, time_axis_modification)"},
      {"", json::Json::object(), "Unknown job type:  (known: solve, import, export, time_axis_modification)"},
  };
  for (const auto& c : cases) {
    auto kind = kind_of_submission(c.type, c.metadata);
    // Compares the label or the refusal's text, so one table covers both outcomes.
    EXPECT_EQ(kind ? kind_label(*kind) : kind.error(), c.kind) << c.type << " " << c.metadata.dump();
  }
}

}  // namespace
}  // namespace vt::backend
