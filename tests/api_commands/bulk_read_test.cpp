// The bulk read of components with their attributes takes no scenario: it
// answers every stored attribute, in whichever scenario it is stored, and of
// an attribute stored in several scenarios the value written last.
#include <gtest/gtest.h>

#include "commands_on_file.h"

namespace vt::test {
namespace {

class BulkRead : public CommandsOnFile {
 protected:
  void SetUp() override {
    add_bus_and_generator();
    must("create_scenario", R"({"dbPath":"DB","networkId":1,"name":"High"})");
  }
  void set(const char* attribute, double value, const char* scenario) {
    must("set_float_attribute", std::string(R"({"dbPath":"DB","componentId":3,"attributeName":")") + attribute +
                                    R"(","value":)" + std::to_string(value) + R"(,"scenarioId":)" + scenario + "}");
  }
  // The generator's values of the named attribute, through both bulk commands.
  std::string read(const char* attribute) {
    const std::string filtered = call(
        "list_components_with_attributes_filtered",
        std::string(R"({"dbPath":"DB","networkId":1,"componentIds":[3],"attributeNames":[")") + attribute + R"("]})");
    const std::string listed = call("list_components_with_attributes",
                                    std::string(R"({"request":{"db_path":"DB","network_id":1,)") +
                                        R"("component_type":"GENERATOR","with_attributes":[")" + attribute + R"("]}})");
    EXPECT_EQ(listed, filtered);
    const auto at = filtered.find(R"("attributes":)");
    return at == std::string::npos ? filtered : filtered.substr(at);
  }
};

TEST_F(BulkRead, EveryStoredAttributeWithTheValueWrittenLast) {
  struct Step {
    const char* attribute;
    double value;
    const char* scenario;
    const char* attributes;  // what the bulk read answers for the attribute afterwards
  };
  const Step steps[] = {
      {"marginal_cost", 7, "2", R"("attributes":{"marginal_cost":{"Static":{"Float":7.0}}}}])"},  // in a scenario only
      {"p_nom", 150, "null", R"("attributes":{"p_nom":{"Static":{"Float":150.0}}}}])"},
      {"p_nom", 90, "2", R"("attributes":{"p_nom":{"Static":{"Float":90.0}}}}])"},
      {"p_nom", 120, "null", R"("attributes":{"p_nom":{"Static":{"Float":120.0}}}}])"},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(std::string(s.attribute) + " in scenario " + s.scenario);
    set(s.attribute, s.value, s.scenario);
    EXPECT_EQ(read(s.attribute), s.attributes);
  }
}

}  // namespace
}  // namespace vt::test
