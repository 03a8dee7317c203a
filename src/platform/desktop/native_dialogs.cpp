// The dialogs that need no display: unavailable ones, and the scripted test
// seam. GTK's own are in gtk_dialogs.cpp.
#include "platform/desktop/native_dialogs.h"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string_view>
#include <system_error>

namespace vt::platform {

namespace {

using Json = nlohmann::json;
namespace fs = std::filesystem;

constexpr const char* kAnswersVariable = "VOLTARYNE_DIALOG_ANSWERS";

// Returns the same reason from both calls without looking at the request, so a caller sees a
// failure and not a cancelled dialog.
class UnavailableDialogs final : public NativeDialogs {
 public:
  explicit UnavailableDialogs(std::string why) : why_(std::move(why)) {}
  Result<std::optional<std::vector<std::string>>> choose_files(const FileDialogRequest&) override { return fail(why_); }
  Result<bool> show_message(const MessageRequest&) override { return fail(why_); }

 private:
  std::string why_;
};

Json filters_json(const std::vector<FileFilter>& filters) {
  Json list = Json::array();
  for (const auto& f : filters) list.push_back({{"name", f.name}, {"extensions", f.extensions}});
  return list;
}

std::string_view level_name(MessageRequest::Level level) {
  switch (level) {
    case MessageRequest::Level::Warning: return "warning";
    case MessageRequest::Level::Error: return "error";
    case MessageRequest::Level::Info: break;
  }
  // Info leaves the switch by break, so this return covers it as well as a value outside the
  // enumeration.
  return "info";
}

std::string_view buttons_name(MessageRequest::Buttons buttons) {
  switch (buttons) {
    case MessageRequest::Buttons::OkCancel: return "okCancel";
    case MessageRequest::Buttons::YesNo: return "yesNo";
    case MessageRequest::Buttons::Ok: break;
  }
  return "ok";
}

// Each call logs its question first, then takes a line of the queue if it needs one, and checks
// that the JSON fits the kind of dialog before converting it. A line that does not fit is used up
// all the same, because next_answer has already rewritten the file.
class ScriptedDialogs final : public NativeDialogs {
 public:
  explicit ScriptedDialogs(fs::path answers) : answers_(std::move(answers)) {}

  Result<std::optional<std::vector<std::string>>> choose_files(const FileDialogRequest& request) override {
    // Held from the log entry to the rewritten queue, so two dialogs on different threads can
    // neither take the same line nor be logged in another order than they are answered.
    std::lock_guard lock(mutex_);
    Json asked = {{"dialog", request.kind == FileDialogRequest::Kind::Save ? "save" : "open"},
                  {"title", request.title},
                  {"defaultPath", request.default_path},
                  {"filters", filters_json(request.filters)}};
    if (request.kind == FileDialogRequest::Kind::Open) {
      asked["directory"] = request.directory;
      asked["multiple"] = request.multiple;
    }
    TRY(record(asked));
    auto answer = TRY(next_answer());
    if (answer.is_null()) return std::optional<std::vector<std::string>>{};
    std::vector<std::string> paths;
    // A single string counts as a list of one. Element types are checked before get, which would
    // throw on a mismatch, and [] is refused because cancelling is written as null.
    if (answer.is_string()) {
      paths.push_back(answer.get<std::string>());
    } else if (answer.is_array() && !answer.empty() &&
               std::all_of(answer.begin(), answer.end(), [](const Json& p) { return p.is_string(); })) {
      for (const auto& p : answer) paths.push_back(p.get<std::string>());
    } else {
      return fail("The scripted dialog answer " + answer.dump() + " is not a path, a list of paths or null");
    }
    // Save ignores multiple. For example, ["/a", "/b"] given to an Open without multiple fails as
    // 2 paths, while the same line with multiple returns both.
    bool one = request.kind == FileDialogRequest::Kind::Save || !request.multiple;
    if (one && paths.size() != 1)
      return fail("The scripted dialog answer gives " + std::to_string(paths.size()) +
                  " paths to a dialog that chooses one");
    return std::optional(std::move(paths));
  }

  Result<bool> show_message(const MessageRequest& request) override {
    std::lock_guard lock(mutex_);
    Json asked = {{"dialog", "message"},
                  {"title", request.title},
                  {"message", request.message},
                  {"level", level_name(request.level)},
                  {"buttons", buttons_name(request.buttons)}};
    if (!request.ok_label.empty()) asked["okLabel"] = request.ok_label;
    if (!request.cancel_label.empty()) asked["cancelLabel"] = request.cancel_label;
    TRY(record(asked));
    // Returns after logging but before next_answer, so a plain notice does not shift the answers
    // meant for later questions.
    if (request.buttons == MessageRequest::Buttons::Ok) return true;
    auto answer = TRY(next_answer());
    if (answer.is_null()) return false;
    if (!answer.is_boolean())
      return fail("The scripted dialog answer " + answer.dump() + " is not true, false or null");
    return answer.get<bool>();
  }

 private:
  Result<void> record(const Json& asked) {
    fs::path log = answers_;
    // Appends to the file name itself, with no separator: answers.txt gives answers.txt.asked in
    // the same folder.
    log += ".asked";
    std::ofstream out(log, std::ios::app | std::ios::binary);
    out << asked.dump() << '\n';
    // Catches a failed open too, since the stream is then already in a failed state.
    if (!out.flush()) return fail("Could not record the dialog in " + log.string());
    return {};
  }

  // The first answer of the file, which is written back without it. A
  // missing or empty file answers null.
  Result<Json> next_answer() {
    std::ifstream in(answers_, std::ios::binary);
    if (!in) return Json(nullptr);
    // With the lines null, blank and true, this returns null and leaves a file holding only true;
    // after the last answer the file stays, empty.
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
      if (line.find_first_not_of(" \t\r") != std::string::npos) lines.push_back(line);
    in.close();
    if (lines.empty()) return Json(nullptr);
    fs::path rest = answers_;
    rest += ".rest";
    {
      // The remainder goes to a neighbouring file first and replaces the queue by rename, so a
      // failed write here leaves every answer in place.
      std::ofstream out(rest, std::ios::trunc | std::ios::binary);
      for (std::size_t i = 1; i < lines.size(); ++i) out << lines[i] << '\n';
      if (!out.flush()) return fail("Could not write the remaining dialog answers to " + rest.string());
    }
    std::error_code ec;
    fs::rename(rest, answers_, ec);
    if (ec) return fail("Could not update the dialog answers in " + answers_.string() + ": " + ec.message());
    // Used up even when it is not JSON, so one bad line fails one dialog.
    Json answer = Json::parse(lines.front(), nullptr, false);
    // Parsing was told not to throw, so bad JSON arrives as a discarded value.
    if (answer.is_discarded()) return fail("The scripted dialog answer is not JSON: " + lines.front());
    return answer;
  }

  fs::path answers_;
  std::mutex mutex_;
};

}  // namespace

std::shared_ptr<NativeDialogs> unavailable_dialogs(std::string why) {
  return std::make_shared<UnavailableDialogs>(std::move(why));
}

std::shared_ptr<NativeDialogs> scripted_dialogs(fs::path answers) {
  return std::make_shared<ScriptedDialogs>(std::move(answers));
}

std::shared_ptr<NativeDialogs> dialogs_or_test_script(std::shared_ptr<NativeDialogs> usual) {
  const char* answers = std::getenv(kAnswersVariable);
  // A variable set to an empty string counts as unset.
  if (answers != nullptr && answers[0] != '\0') return scripted_dialogs(answers);
  return usual;
}

}  // namespace vt::platform
