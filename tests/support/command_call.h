// Calling a command in-process through the application's own command table
// and dispatcher, with an application handle of the test's making.
#pragma once

#include <future>
#include <string>

#include "foundation/command/dispatcher.h"
#include "foundation/json/json.h"
#include "foundation/json/text_reader.h"
#include "lib/application.h"

namespace vt::test {

struct CallResult {
  bool ok = false;
  std::string json;   // the answer as the page receives it
  std::string error;  // the error text, when not ok
};

inline CallResult call_command(const AppHandle& app, const std::string& name, const std::string& args_json) {
  static const CommandTable table = build_command_table();
  auto parsed = json::parse_json(args_json);
  if (!parsed) throw std::runtime_error("bad test arguments: " + args_json);
  std::promise<Answer> answered;
  auto answer = answered.get_future();
  route_invocation(table, Invocation{name, Payload::of(std::move(*parsed)), app,
                                     [&answered](Answer a) { answered.set_value(std::move(a)); }});
  Answer a = answer.get();
  CallResult r{a.ok, a.json, ""};
  if (!a.ok) r.error = json::parse_json(a.json)->get<std::string>();
  return r;
}

}  // namespace vt::test
