/*
 * Turns a level, target and message into one escaped line and hands it to the attached sinks
 * through spdlog. A record enters at write, which drops Trace, escapes what needs it and picks the
 * target's logger from the single Facility. Loggers share one dist_sink, so a sink attached later
 * also serves loggers made earlier. make_formatter supplies the layout both for the sinks added
 * here and for format_line, which builds a line without logging it.
 */
#include "foundation/log.h"

#include <mutex>
#include <unordered_map>

#include <spdlog/details/log_msg.h>
#include <spdlog/logger.h>
#include <spdlog/pattern_formatter.h>
#include <spdlog/sinks/base_sink.h>
#include <spdlog/sinks/basic_file_sink.h>
#include <spdlog/sinks/dist_sink.h>
#include <spdlog/sinks/stdout_sinks.h>

#include "foundation/text/utf8.h"

namespace vt::log {

namespace {

// Anything above warn, such as spdlog's critical, becomes ERROR, in step with from_spdlog.
std::string_view level_name(spdlog::level::level_enum level) {
  switch (level) {
    case spdlog::level::trace: return "TRACE";
    case spdlog::level::debug: return "DEBUG";
    case spdlog::level::info: return "INFO";
    case spdlog::level::warn: return "WARN";
    default: return "ERROR";
  }
}

Level from_spdlog(spdlog::level::level_enum level) {
  switch (level) {
    case spdlog::level::trace: return Level::Trace;
    case spdlog::level::debug: return Level::Debug;
    case spdlog::level::info: return Level::Info;
    case spdlog::level::warn: return Level::Warn;
    default: return Level::Error;
  }
}

spdlog::level::level_enum to_spdlog(Level level) {
  switch (level) {
    case Level::Trace: return spdlog::level::trace;
    case Level::Debug: return spdlog::level::debug;
    case Level::Info: return spdlog::level::info;
    case Level::Warn: return spdlog::level::warn;
    case Level::Error: return spdlog::level::err;
  }
  return spdlog::level::err;
}

// Prints the level names in upper case. spdlog clones formatters when it passes them on to sinks,
// so clone must return a working copy.
class LevelFlag : public spdlog::custom_flag_formatter {
 public:
  void format(const spdlog::details::log_msg& msg, const std::tm&, spdlog::memory_buf_t& dest) override {
    auto name = level_name(msg.level);
    dest.append(name.data(), name.data() + name.size());
  }
  std::unique_ptr<custom_flag_formatter> clone() const override { return std::make_unique<LevelFlag>(); }
};

std::unique_ptr<spdlog::formatter> make_formatter(const char* eol) {
  auto f = std::make_unique<spdlog::pattern_formatter>(spdlog::pattern_time_type::utc, eol);
  // The flag has to be registered before set_pattern, which compiles the pattern and must already
  // know `%*`. `%n` is the logger's name, here the target.
  f->add_flag<LevelFlag>('*').set_pattern("[%Y-%m-%d][%H:%M:%S][%n][%*] %v");
  return f;
}

// The callback runs while this sink and the shared dist_sink are locked. It must not log, flush or
// add or remove a sink itself, as it would wait for a mutex its own thread holds.
class CallbackSink : public spdlog::sinks::base_sink<std::mutex> {
 public:
  explicit CallbackSink(std::function<void(Level, const std::string&)> callback) : callback_(std::move(callback)) {
    set_formatter_(make_formatter(""));
  }

 protected:
  void sink_it_(const spdlog::details::log_msg& msg) override {
    spdlog::memory_buf_t buf;
    formatter_->format(msg, buf);
    callback_(from_spdlog(msg.level), std::string(buf.data(), buf.size()));
  }
  void flush_() override {}
  void set_formatter_(std::unique_ptr<spdlog::formatter> f) override { formatter_ = std::move(f); }

 private:
  std::function<void(Level, const std::string&)> callback_;
};

// The one facility: a logger per target, all writing to the same sinks.
struct Facility {
  std::mutex mutex;
  std::shared_ptr<spdlog::sinks::dist_sink_mt> sinks = std::make_shared<spdlog::sinks::dist_sink_mt>();
  std::unordered_map<std::string, std::shared_ptr<spdlog::logger>> loggers;

  // Makes the logger on first use. Loggers are never erased and the map holds them by pointer, so
  // the reference stays good after the lock is released and when the map grows.
  spdlog::logger& logger(std::string_view target) {
    std::lock_guard lock(mutex);
    auto it = loggers.find(std::string(target));
    if (it == loggers.end()) {
      auto l = std::make_shared<spdlog::logger>(std::string(target), sinks);
      // A new spdlog logger starts at info, which would drop Debug records. Flushing from debug
      // upwards writes out each accepted record at once.
      l->set_level(spdlog::level::debug);
      l->flush_on(spdlog::level::debug);
      it = loggers.emplace(std::string(target), std::move(l)).first;
    }
    return *it->second;
  }
};

Facility& facility() {
  static Facility f;
  return f;
}

// A cheap test that spares plain ASCII the copy made by printable. It is also true for harmless
// text such as "é", which printable then returns unchanged.
bool needs_escape(std::string_view text) {
  for (unsigned char c : text)
    if (c < 0x20 || c >= 0x7f) return true;
  return false;
}

}  // namespace

// Goes through the text one character at a time and copies or escapes each. The result holds
// nothing that needs escaping, so a second pass changes nothing.
std::string printable(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    auto c = static_cast<unsigned char>(text[i]);
    if (c >= 0x20 && c < 0x7f) {
      out += static_cast<char>(c);
      ++i;
      continue;
    }
    switch (c) {
      case '\n': out += "\\n"; ++i; continue;
      case '\r': out += "\\r"; ++i; continue;
      case '\t': out += "\\t"; ++i; continue;
      default: break;
    }
    std::size_t n = c < 0x80 ? 1 : utf8::sequence_length(text, i);
    if (n <= 1) {  // another C0 control, DEL, or a byte outside any UTF-8 sequence
      out += fmt::format("\\x{:02x}", c);
      ++i;
      continue;
    }
    std::uint32_t code_point = 0;
    if (n == 2) code_point = ((c & 0x1fu) << 6) | (static_cast<unsigned char>(text[i + 1]) & 0x3fu);
    if (n == 3)
      code_point = ((c & 0x0fu) << 12) | ((static_cast<unsigned char>(text[i + 1]) & 0x3fu) << 6) |
                   (static_cast<unsigned char>(text[i + 2]) & 0x3fu);
    if ((code_point >= 0x80 && code_point <= 0x9f) || code_point == 0x2028 || code_point == 0x2029)
      out += fmt::format("\\u{:04x}", code_point);
    else
      out.append(text.substr(i, n));
    i += n;
  }
  return out;
}

void write(Level level, std::string_view target, std::string_view message) {
  // Returning here also avoids making a logger for a target that has only Trace records.
  if (level == Level::Trace) return;
  // The target is escaped before the lookup because the logger's name is what gets printed.
  auto& logger = needs_escape(target) ? facility().logger(printable(target)) : facility().logger(target);
  // The message goes in as an argument of "{}", so braces inside it are not read as format fields.
  if (needs_escape(message))
    logger.log(to_spdlog(level), "{}", printable(message));
  else
    logger.log(to_spdlog(level), "{}", message);
}

std::string format_line(Level level, std::string_view target, std::string_view message,
                        std::chrono::system_clock::time_point when) {
  // log_msg keeps views, not copies, so both strings must live until the formatting is done.
  std::string safe_target = printable(target);
  std::string safe_message = printable(message);
  spdlog::details::log_msg msg(when, spdlog::source_loc{},
                               spdlog::string_view_t(safe_target.data(), safe_target.size()), to_spdlog(level),
                               spdlog::string_view_t(safe_message.data(), safe_message.size()));
  spdlog::memory_buf_t buf;
  make_formatter("")->format(msg, buf);
  return std::string(buf.data(), buf.size());
}

std::string redact_url(std::string_view url) {
  std::string out;
  auto scheme_end = url.find("://");
  std::string_view rest = url;
  if (scheme_end != std::string_view::npos) {
    out.append(url.substr(0, scheme_end + 3));
    rest = url.substr(scheme_end + 3);
    auto authority_end = rest.find_first_of("/?#");
    std::string_view authority = rest.substr(0, authority_end);
    // Searching only the authority leaves an '@' in the path alone. The last '@' counts, so a
    // password that contains one goes too.
    if (auto at = authority.rfind('@'); at != std::string_view::npos) authority.remove_prefix(at + 1);
    out.append(authority);
    rest = authority_end == std::string_view::npos ? std::string_view{} : rest.substr(authority_end);
  }
  auto cut = rest.find_first_of("?#");
  out.append(rest.substr(0, cut));
  if (cut != std::string_view::npos && rest[cut] == '?') out.append("?…");
  return out;
}

void add_sink(SinkPtr sink) {
  // The formatter is set before the sink is attached, so no record reaches it in spdlog's default
  // layout. The sink must not be null.
  sink->set_formatter(make_formatter("\n"));
  facility().sinks->add_sink(std::move(sink));
}

SinkPtr add_stderr_sink() {
  auto sink = std::make_shared<spdlog::sinks::stderr_sink_mt>();
  add_sink(sink);
  return sink;
}

SinkPtr add_stdout_sink() {
  auto sink = std::make_shared<spdlog::sinks::stdout_sink_mt>();
  add_sink(sink);
  return sink;
}

// spdlog throws when it cannot open the file; that becomes a failed Result and nothing is
// attached.
Result<SinkPtr> add_file_sink(const std::filesystem::path& file) {
  SinkPtr sink;
  try {
    sink = std::make_shared<spdlog::sinks::basic_file_sink_mt>(file.string(), /*truncate=*/false);
  } catch (const spdlog::spdlog_ex& e) {
    return fail(e.what());
  }
  add_sink(sink);
  return sink;
}

SinkPtr add_callback_sink(std::function<void(Level, const std::string& line)> callback) {
  SinkPtr sink = std::make_shared<CallbackSink>(std::move(callback));
  // Attached directly, because add_sink would replace the formatter with one that ends each line
  // in a line feed.
  facility().sinks->add_sink(sink);
  return sink;
}

// Matches by pointer, so pass the SinkPtr that was attached; one that is not attached changes
// nothing.
void remove_sink(const SinkPtr& sink) { facility().sinks->remove_sink(sink); }

void flush() { facility().sinks->flush(); }
}  // namespace vt::log
