// Commands called through the application's own command table and
// dispatcher, in-process, on the network file of NetworkFileTest: the
// arguments as the page sends them (DB stands for the file's path), the
// answer as the page receives it.
//
//   EXPECT_EQ(call("get_component", R"({"dbPath":"DB","componentId":3})"), R"({"id":3,...})");
#pragma once

#include <string>

#include "db_utils/network_file_fixture.h"
#include "foundation/json/json.h"
#include "lib/application.h"
#include "support/command_harness.h"
#include "support/text.h"

namespace vt::test {

class CommandsOnFile : public NetworkFileTest {
 protected:
  CommandsOnFile() { harness.table = build_command_table(); }

  // The result's JSON, or the error text as a JSON string.
  std::string call(const std::string& command, const std::string& args) {
    return harness.call(command, fill(args, {{"DB", path}})).json;
  }
  // The error text, or "ok" when the command answered a result.
  std::string error_of(const std::string& command, const std::string& args) {
    Answer a = harness.call(command, fill(args, {{"DB", path}}));
    return a.ok ? "ok" : json::Json::parse(a.json).get<std::string>();
  }
  // Calls a command that must succeed and answers its result's JSON.
  std::string must(const std::string& command, const std::string& args) {
    Answer a = harness.call(command, fill(args, {{"DB", path}}));
    EXPECT_TRUE(a.ok) << command << " " << args << ": " << a.json;
    return a.json;
  }

  // Through the commands: the bus "North" (id 1, with its unmet-load
  // companion, id 2) and the generator "Gen" on it (id 3).
  void add_bus_and_generator() {
    must("create_component", R"({"request":{"db_path":"DB","network_id":1,"component_type":"BUS","name":"North"}})");
    must("create_component",
         R"({"request":{"db_path":"DB","network_id":1,"component_type":"GENERATOR","name":"Gen","bus_id":1}})");
  }

  CommandHarness harness;
};

}  // namespace vt::test
