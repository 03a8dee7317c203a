// libFuzzer entry over the JSON reader of the page's calls and of `voltaryne
// invoke`'s arguments. Any input must end in a value or an error text, never
// a crash, a hang or a sanitizer report, and two things must hold:
// - our reader accepts exactly what the JSON library accepts (nesting kept
//   within our depth limit; the library takes a NUL byte for the end of its
//   input, so text holding one is not compared), with the same value;
// - a long array read straight from its text (the direct reader) gives what
//   reading it as a JSON value gives: the same points, or the same error.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "foundation/command/arguments.h"
#include "foundation/json/json.h"
#include "foundation/json/text_reader.h"
#include "foundation/records/network_records.h"

namespace {

// Deepest nesting of brackets outside strings, as a cheap bound: the
// library has no depth limit, ours stops at 128.
int nesting(std::string_view text) {
  int depth = 0, deepest = 0;
  bool in_string = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (in_string) {
      if (c == '\\') ++i;
      else if (c == '"') in_string = false;
    } else if (c == '"') {
      in_string = true;
    } else if (c == '[' || c == '{') {
      deepest = std::max(deepest, ++depth);
    } else if (c == ']' || c == '}') {
      --depth;
    }
  }
  return deepest;
}

template <class T>
std::string take_timeseries(const vt::json::Json& args) {
  vt::Payload payload = vt::Payload::of(args);
  auto r = vt::Arguments("set_timeseries_attribute", payload).template take<T>("timeseries");
  return r ? "ok " + vt::json::to_json(*r) : "error " + r.error();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  namespace json = vt::json;

  auto ours = json::parse_json(text);
  (void)json::parse_text(text);
  if (nesting(text) < 100 && text.find('\0') == std::string_view::npos) {
    const bool library_accepts = json::Json::accept(text);
    if (ours.ok() != library_accepts) std::abort();
    if (ours.ok() && *ours != json::Json::parse(text)) std::abort();
  }
  if (!ours.ok()) return 0;

  // The same text as the argument of a command, read both ways.
  const std::string args_text = std::string(R"({"timeseries":)") + std::string(text) + "}";
  auto usual = json::parse_json(args_text);
  auto deferred = json::parse_json(args_text, json::DeferOptions{.array_depth = 2, .min_bytes = 0});
  if (!usual.ok() || !deferred.ok()) std::abort();  // the text itself parsed
  if (take_timeseries<std::vector<vt::TimeseriesPoint>>(*usual) !=
      take_timeseries<std::vector<vt::TimeseriesPoint>>(*deferred))
    std::abort();
  if (take_timeseries<std::vector<double>>(*usual) != take_timeseries<std::vector<double>>(*deferred)) std::abort();
  return 0;
}
