// The reader program: the NetCDF library's reads of a user's file run in a
// process of their own, bounded in memory and processor time, and the
// backend turns its answer, or its end, into the tables or an error.
//
// The answer on the program's standard output: one byte saying what follows,
// then for "T" (the tables) and "E" (an error text) the length of the rest
// (8 bytes, this machine's byte order) and the rest; after the tables, for
// each series in turn, "V" and its values (as many as the tables gave its
// shape), or "E" and an error, which ends the answer. "probe" answers "Y" or
// "N" alone. The tables go out as soon as they are read, each series as it
// is read (network_tables_bytes.h), and the backend reads them as they come,
// within the memory a file of that size may take, so that neither end holds
// them twice and the import can write the tables while the series come.
//
// The backend never waits on the program for long: every wait for its output
// or its end lasts a moment, after which it looks whether the job was
// cancelled (or the backend is stopping) and whether the program was stopped
// by a signal; either ends the program (SIGTERM, then SIGKILL) and the read.
#include "backend/transfer/netcdf_file.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <unistd.h>

#include <fmt/format.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <atomic>
#include <future>
#include <memory>
#include <optional>
#include <vector>

#include "backend/transfer/netcdf_file_check.h"
#include "backend/transfer/netcdf_read.h"
#include "backend/transfer/network_tables_bytes.h"
#include "backend/transfer/transfer_limits.h"
#include "foundation/sanitizers.h"
#include "platform/child_process.h"
#include "platform/descriptors.h"
#include "platform/processes.h"
#include "platform/transfer_files.h"

namespace vt::backend {

namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;

constexpr char kTablesAnswer = 'T';
constexpr char kSeriesAnswer = 'V';
constexpr char kErrorAnswer = 'E';

// How long one wait on the reader program lasts before the backend looks
// again whether the read is still wanted.
constexpr std::chrono::milliseconds kWaitSlice(50);
// A reader asked to end has this long to go before it is killed.
constexpr std::chrono::milliseconds kEndGrace(300);
// A reader seen stopped this long is ended: stopped, it would hold the job
// and the queue behind it for good.
constexpr std::chrono::milliseconds kStoppedLimit(1000);
// The reader program's processor time, far beyond what reading the largest
// file takes.
constexpr rlim_t kReaderCpuSeconds = 600;
// An error text longer than this is not the reader program's.
constexpr std::uint64_t kMaxErrorTextBytes = 1ull << 20;

// Signals the library raises on a file's content (a bad pointer read from
// it, an allocation it cannot make, a division by a size it holds); any other
// signal came from outside the reader.
bool raised_on_content(int signal) {
  return signal == SIGSEGV || signal == SIGBUS || signal == SIGABRT || signal == SIGFPE;
}

// Why the reader program ended without a whole answer.
std::string ended_text(const fs::path& path, const platform::ExitStatus& status) {
  if (status.signal) {
    const int s = *status.signal;
    if (raised_on_content(s))
      return fmt::format("{} cannot be read as NetCDF: the NetCDF library failed on it (signal {}, {}); the file is "
                         "damaged or was not written as NetCDF",
                         path.string(), s, strsignal(s));
    if (s == SIGXCPU)
      return fmt::format("{} could not be read: the NetCDF reader was ended after {} minutes of processor time "
                         "(signal {}, {}); the file is damaged, or larger than can be read",
                         path.string(), kReaderCpuSeconds / 60, s, strsignal(s));
    return fmt::format("{} could not be read: the NetCDF reader was ended by signal {} ({}) before it finished, as "
                       "when the machine runs out of memory or another program stops it; nothing was found wrong with "
                       "the file, and the import can be run again",
                       path.string(), s, strsignal(s));
  }
  return fmt::format("{} cannot be read as NetCDF: the NetCDF library failed on it (exit status {}); the file is "
                     "damaged or was not written as NetCDF",
                     path.string(), status.code.value_or(-1));
}

// A running reader program and its answer, read as it comes. Any failure
// (a cancel, a stopped reader, its early end) ends the program and is kept:
// every later read fails with the same text.
class ReaderRun final : public ByteSource {
 public:
  ReaderRun(platform::ChildProcess child, fs::path path, CancelCheck cancelled)
      : child_(std::move(child)), path_(std::move(path)), cancelled_(std::move(cancelled)) {
    // Larger pipe buffers take the answer in fewer turns between the two
    // processes (the system's ceiling applies; the default is 64 KiB).
    ::fcntl(child_.stdout_fd(), F_SETPIPE_SZ, 1 << 20);
    // Read at once what is there; wait only when nothing is.
    ::fcntl(child_.stdout_fd(), F_SETFL, ::fcntl(child_.stdout_fd(), F_GETFL) | O_NONBLOCK);
  }
  ReaderRun(ReaderRun&&) = default;
  ReaderRun& operator=(ReaderRun&&) = delete;
  ~ReaderRun() override { end(); }

  // The answer is read in blocks: its small fields (a cell's kind, a text's
  // length) would each take a system call of their own. A large read goes
  // straight into its destination once what the buffer holds is taken.
  Result<void> read(char* out, std::size_t size) override {
    if (const std::size_t held = std::min(size, buffered_.size() - taken_); held > 0) {
      std::memcpy(out, buffered_.data() + taken_, held);
      taken_ += held;
      out += held;
      size -= held;
    }
    while (size > 0) {
      if (size >= kBufferBytes / 2) {
        const std::size_t n = TRY(read_some(out, size));
        if (n == 0) return wait_for_end(/*answer_whole=*/false);
        out += n;
        size -= n;
        continue;
      }
      buffered_.resize(kBufferBytes);
      const std::size_t n = TRY(read_some(buffered_.data(), buffered_.size()));
      buffered_.resize(n);
      taken_ = std::min(size, n);
      if (n == 0) return wait_for_end(/*answer_whole=*/false);
      std::memcpy(out, buffered_.data(), taken_);
      out += taken_;
      size -= taken_;
    }
    return {};
  }

  // After the answer: the program's end, with nothing more written.
  Result<void> finish() {
    char extra = 0;
    if (taken_ < buffered_.size() || TRY(read_some(&extra, 1)) != 0)
      return stop(fmt::format("The NetCDF reader wrote more than its answer on {}", path_.string()));
    return wait_for_end(/*answer_whole=*/true);
  }

  // Ends the program, failing the read with `text`.
  Failure<std::string> stop(std::string text) {
    end();
    failure_ = text;
    return fail(std::move(text));
  }

  // Whether the read failed here (rather than in the bytes of the answer).
  bool failed() const { return failure_.has_value(); }

 private:
  void end() {
    if (child_.pid() > 0 && !child_.try_wait()) child_.terminate(kEndGrace);
  }

  Result<void> remember(Result<void> outcome) {
    if (!outcome) failure_ = outcome.error();
    return outcome;
  }

  // Some of the answer (0 at its end), waiting a slice at a time.
  Result<std::size_t> read_some(char* out, std::size_t size) {
    if (failure_) return fail(*failure_);
    for (;;) {
      TRY(still_wanted());
      const ssize_t n = ::read(child_.stdout_fd(), out, size);
      if (n >= 0) return static_cast<std::size_t>(n);
      if (errno == EINTR) continue;
      if (errno != EAGAIN) return stop(fmt::format("Cannot read the NetCDF reader's answer: {}", platform::errno_text(errno)));
      pollfd ready{child_.stdout_fd(), POLLIN, 0};
      const int polled = ::poll(&ready, 1, static_cast<int>(kWaitSlice.count()));
      if (polled < 0 && errno != EINTR)
        return stop(fmt::format("Cannot read the NetCDF reader's answer: {}", platform::errno_text(errno)));
      if (polled == 0) TRY(not_stopped());
    }
  }

  Result<void> still_wanted() {
    if (cancelled_ && cancelled_()) return stop(std::string(kNetcdfReadCancelledText));
    return {};
  }

  // A reader stopped by a signal (SIGSTOP, SIGTSTP) makes no progress until
  // someone continues it.
  Result<void> not_stopped() {
    if (!platform::process_is_stopped(child_.pid())) {
      stopped_since_.reset();
      return {};
    }
    const auto now = Clock::now();
    if (!stopped_since_) stopped_since_ = now;
    if (now - *stopped_since_ < kStoppedLimit) return {};
    return stop(fmt::format("{} could not be read: the NetCDF reader was stopped by a signal from another program "
                            "and has been ended; nothing was found wrong with the file, and the import can be run again",
                            path_.string()));
  }

  // Waits for the program's end once its output has ended: how it ended
  // says why an answer was cut short.
  Result<void> wait_for_end(bool answer_whole) {
    for (;;) {
      if (auto status = child_.wait(kWaitSlice)) {
        if (status->signal || status->code != 0) return remember(fail(ended_text(path_, *status)));
        if (answer_whole) return {};
        return remember(fail(fmt::format("The NetCDF reader's answer on {} is cut short", path_.string())));
      }
      TRY(still_wanted());
      TRY(not_stopped());
    }
  }

  static constexpr std::size_t kBufferBytes = 1 << 18;
  platform::ChildProcess child_;
  fs::path path_;
  CancelCheck cancelled_;
  std::vector<char> buffered_;
  std::size_t taken_ = 0;
  std::optional<std::string> failure_;
  std::optional<Clock::time_point> stopped_since_;
};

Result<ReaderRun> start_reader(std::string_view mode, const fs::path& path, CancelCheck cancelled) {
  const fs::path self = TRY(platform::current_executable().map_error([](std::string e) {
    return fmt::format("Cannot find the NetCDF reader: {}", e);
  }));
  platform::ChildOptions options;
  options.argv = {(self.parent_path() / kNetcdfReaderProgram).string(), std::string(mode), path.string()};
  options.stdout_pipe = true;
  options.own_process_group = false;
  // A fresh process touches every page of what it reads for the first time:
  // the C library's allocator asks for huge pages where the system gives them
  // on request, which takes the read of a large file from about 0.5 s to 0.15 s.
  const char* tunables = std::getenv("GLIBC_TUNABLES");
  options.environment = {
      {"GLIBC_TUNABLES", (tunables && *tunables ? std::string(tunables) + ":" : std::string()) + "glibc.malloc.hugetlb=1"}};
  auto child = TRY(platform::ChildProcess::spawn(options).map_error([&](std::string e) {
    return fmt::format("Cannot start the NetCDF reader {}: {}", options.argv[0], e);
  }));
  return ReaderRun(std::move(child), path, std::move(cancelled));
}

// Bounds the reader program: its address space to what it maps at its start,
// plus the memory what it reads of a file this size may take (every
// allocation for the file's contents is counted against that before it is
// made), plus a fixed margin for the libraries; its processor time to ten
// minutes. The HDF5 library allocates by the sizes a damaged file declares,
// and loops over the structures it finds: past the bound such an allocation
// fails, and the read with it, and a loop ends with the program, instead of
// taking the machine's memory or holding the import for good. (The memory
// not under AddressSanitizer, whose shadow takes more address space than any
// bound: the reader program bounds each allocation instead.)
void limit_reader(const fs::path& path) {
  const rlimit cpu{kReaderCpuSeconds, kReaderCpuSeconds};
  ::setrlimit(RLIMIT_CPU, &cpu);
  // A crash on a damaged file leaves no core dump holding the user's data.
  const rlimit no_core{0, 0};
  ::setrlimit(RLIMIT_CORE, &no_core);
#ifndef VT_ADDRESS_SANITIZER
  const auto file_bytes = platform::file_size(path);
  long pages = 0;
  if (std::FILE* statm = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(statm, "%ld", &pages) != 1) pages = 0;
    std::fclose(statm);
  }
  if (!file_bytes || pages <= 0) return;
  const std::uint64_t now = static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE));
  const std::uint64_t bound = now + read_memory_budget(*file_bytes) + kNetcdfReaderMemoryMargin;
  const rlimit memory{bound, bound};
  ::setrlimit(RLIMIT_AS, &memory);
#else
  (void)path;
#endif
}

Result<void> write_framed(char kind, std::uint64_t length) {
  char header[1 + sizeof length];
  header[0] = kind;
  std::memcpy(header + 1, &length, sizeof length);
  return platform::write_all(STDOUT_FILENO, std::string_view(header, sizeof header));
}

Result<void> answer_error(std::string_view text) {
  TRY(write_framed(kErrorAnswer, text.size()));
  return platform::write_all(STDOUT_FILENO, text);
}

Result<void> answer_read(const fs::path& path) {
  Result<void> read;
  try {
    read = read_netcdf_in_turn(
        path,
        [](db::NetworkTables tables, SeriesRowsList shapes) -> Result<void> {
          TRY(write_framed(kTablesAnswer, network_tables_size(tables, shapes)));
          return write_network_tables(STDOUT_FILENO, tables, shapes);
        },
        [](SeriesRows& rows) -> Result<void> {
          TRY(platform::write_all(STDOUT_FILENO, std::string_view(&kSeriesAnswer, 1)));
          return write_series_values(STDOUT_FILENO, rows);
        });
  } catch (const std::bad_alloc&) {
    // Past the bound: what the library took is not counted before it takes it.
    const std::uint64_t size = platform::file_size(path).ok() ? *platform::file_size(path) : 0;
    return answer_error(fmt::format("{} cannot be read as NetCDF: reading it takes more than the {} bytes of memory a "
                                    "file of {} bytes may take",
                                    path.string(), read_memory_budget(size), size));
  }
  if (!read) return answer_error(read.error());
  return {};
}

// An error answer's text, after its kind; the reader program's end with it.
Result<std::string> error_text(ReaderRun& reader, const fs::path& path) {
  std::uint64_t length = 0;
  TRY(reader.read(reinterpret_cast<char*>(&length), sizeof length));
  if (length > kMaxErrorTextBytes)
    return reader.stop(fmt::format("The NetCDF reader gave an error of {} bytes on {}", length, path.string()));
  std::string text(length, '\0');
  TRY(reader.read(text.data(), text.size()));
  TRY(reader.finish());
  return text;
}

// The answer's series, in turn, into the series they belong to; then the
// program's end.
Result<void> read_series_answers(ReaderRun& reader, const fs::path& path, std::vector<ListSeries>& series,
                                 const std::vector<SeriesRows>& shapes, ReadMemory& memory) {
  for (std::size_t i = 0; i < series.size(); ++i) {
    char kind = 0;
    TRY(reader.read(&kind, 1));
    if (kind == kErrorAnswer) return fail(TRY(error_text(reader, path)));
    if (kind != kSeriesAnswer)
      return reader.stop(fmt::format("The NetCDF reader gave an unknown answer on {}", path.string()));
    if (auto read = read_series_values(reader, shapes[i], series[i].series, memory); !read) {
      if (reader.failed()) return read;
      return reader.stop(fmt::format("The NetCDF reader's answer on {} cannot be read: {}", path.string(), read.error()));
    }
  }
  return reader.finish();
}

}  // namespace

Result<NetcdfFileStart> start_reading_netcdf_file(const fs::path& path, CancelCheck cancelled) {
  // Cheap checks here, so that most errors need no second process.
  TRY(check_netcdf_file(path));
  const std::uint64_t file_bytes = TRY(platform::file_size(path).map_error([&](std::string e) {
    return fmt::format("Cannot read {}: {}", path.string(), e);
  }));
  // The series are read on a thread of their own, which ends the program
  // once the reading is abandoned.
  auto abandoned = std::make_shared<std::atomic<bool>>(false);
  auto reader = std::make_unique<ReaderRun>(TRY(start_reader("read", path, [abandoned, cancelled] {
    return abandoned->load() || (cancelled && cancelled());
  })));
  char kind = 0;
  std::uint64_t length = 0;
  TRY(reader->read(&kind, 1));
  if (kind == kErrorAnswer) return fail(TRY(error_text(*reader, path)));
  if (kind != kTablesAnswer)
    return reader->stop(fmt::format("The NetCDF reader gave an unknown answer on {}", path.string()));
  TRY(reader->read(reinterpret_cast<char*>(&length), sizeof length));
  auto memory = std::make_unique<ReadMemory>(read_memory_budget(file_bytes));
  if (length > memory->total())
    return reader->stop(fmt::format("The NetCDF reader's answer on {} holds {} bytes, more than the {} bytes of memory "
                                    "a file of {} bytes may take",
                                    path.string(), length, memory->total(), file_bytes));
  auto ahead = read_network_tables(*reader, length, *memory);
  if (!ahead) {
    if (reader->failed()) return fail(ahead.error());
    return reader->stop(fmt::format("The NetCDF reader's answer on {} cannot be read: {}", path.string(), ahead.error()));
  }
  // The series leave their tables until their values have come.
  std::vector<ListSeries> series;
  for (db::ComponentTable& table : ahead->tables.tables) {
    for (db::SeriesTable& s : table.series) series.push_back({table.list_name, std::move(s)});
    table.series.clear();
  }
  auto read_all = [reader = std::move(reader), memory = std::move(memory), series = std::move(series),
                   shapes = std::move(ahead->shapes), path]() mutable {
    std::vector<Result<ListSeries>> out;
    if (auto read = read_series_answers(*reader, path, series, shapes, *memory); !read) {
      out.push_back(fail(std::move(read).error()));
      return out;
    }
    out.reserve(series.size());
    for (ListSeries& s : series) out.emplace_back(std::move(s));
    return out;
  };
  return NetcdfFileStart{std::move(ahead->tables),
                         SeriesReading(std::async(std::launch::async, std::move(read_all)), std::move(abandoned))};
}

Result<db::NetworkTables> read_netcdf_file(const fs::path& path, const CancelCheck& cancelled) {
  NetcdfFileStart start = TRY(start_reading_netcdf_file(path, cancelled));
  return with_series_read(std::move(start.tables), start.series);
}

bool is_network_netcdf_file(const fs::path& path) {
  if (!check_netcdf_file(path)) return false;
  const CancelCheck never;
  auto reader = start_reader("probe", path, never);
  if (!reader) return false;
  char answer = 0;
  return reader->read(&answer, 1) && reader->finish() && answer == 'Y';
}

int netcdf_reader_main(int argc, char** argv) {
  const std::string_view mode = argc == 3 ? argv[1] : "";
  if (mode != "read" && mode != "probe") {
    std::fprintf(stderr, "usage: %s read|probe FILE\n", argc > 0 ? argv[0] : kNetcdfReaderProgram);
    return 2;
  }
  const fs::path path = argv[2];
  limit_reader(path);
  if (mode == "probe") return platform::write_all(STDOUT_FILENO, is_network_netcdf_file_here(path) ? "Y" : "N") ? 0 : 1;
  return answer_read(path) ? 0 : 1;
}

}  // namespace vt::backend
