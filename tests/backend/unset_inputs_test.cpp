// Set-points and limits mean what PyPSA means by them: PyPSA leaves p_set,
// state_of_charge_set and the ramp limits "not set" (NaN) unless given, where
// the validation rules give a number (0 or 1), which a component made in the
// application's form stores. Each case below is a hand-worked optimum reached
// through the real jobs: a network made through the commands as the form
// makes it (every rule default stored), or a CSV folder as PyPSA writes one,
// imported by the import job; then solved by the solve job. A network made in
// the form, exported, leaves those attributes empty, and its export imports
// to the same optimum. A failed solve names the inputs it left aside.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "backend/transfer/transfer_job_runner.h"
#include "db_utils/unset_inputs.h"
#include "solve_test_support.h"
#include "support/command_call.h"
#include "support/command_harness.h"
#include "support/pypsa_csv_fixture.h"

namespace vt::test {
namespace {

// A network made through the page's commands as the component form makes it.
class FormNetwork {
 public:
  explicit FormNetwork(int hours) : n_(hours) {}

  SolveNetwork& network() { return n_; }

  // A component as the form creates one: created, named, then every rule
  // default stored one after the other (a failed one passed over, as the
  // form logs and passes over it).
  std::int64_t add(const std::string& type, const std::string& name, std::optional<std::int64_t> bus,
                   std::optional<std::int64_t> bus1 = std::nullopt) {
    json::Json request = {{"db_path", n_.path},      {"network_id", 1},       {"component_type", type},
                          {"name", name},            {"description", nullptr}, {"longitude", nullptr},
                          {"latitude", nullptr},     {"carrier_id", nullptr},  {"bus_id", nullptr},
                          {"bus0_id", nullptr},      {"bus1_id", nullptr}};
    if (type == "LINK") {
      request["bus0_id"] = *bus;
      request["bus1_id"] = *bus1;
    } else if (bus) {
      request["bus_id"] = *bus;
    }
    const CallResult created = call("create_component", json::Json{{"request", request}});
    EXPECT_TRUE(created.ok) << created.error;
    const std::int64_t id = json::Json::parse(created.json).get<std::int64_t>();
    const CallResult rules = call("list_validation_rules", json::Json{{"dbPath", n_.path}, {"componentType", type}});
    EXPECT_TRUE(rules.ok) << rules.error;
    for (const json::Json& rule : json::Json::parse(rules.json)) store_default(id, rule);
    return id;
  }

  void set(std::int64_t id, const std::string& attribute, double value) {
    const CallResult r = call("set_float_attribute", json::Json{{"dbPath", n_.path},
                                                                 {"componentId", id},
                                                                 {"attributeName", attribute},
                                                                 {"value", value},
                                                                 {"scenarioId", nullptr}});
    EXPECT_TRUE(r.ok) << attribute << ": " << r.error;
  }
  void set_all(std::int64_t id, std::initializer_list<std::pair<const char*, double>> values) {
    for (const auto& [attribute, value] : values) set(id, attribute, value);
  }
  void set_series(std::int64_t id, const std::string& attribute, const std::vector<double>& values) {
    n_.set_series(id, attribute, values);
  }

 private:
  CallResult call(const std::string& command, const json::Json& args) {
    return call_command(harness_.app(), command, args.dump());
  }

  // The form's rule: the trimmed default text, "inf" and "-inf" passed over;
  // a boolean by its text, an integer or float by its leading number
  // (nothing without one), any other type as its text.
  void store_default(std::int64_t id, const json::Json& rule) {
    if (!rule.contains("default_value_string") || !rule["default_value_string"].is_string()) return;
    const std::string raw = rule["default_value_string"].get<std::string>();
    std::string text = raw;
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.pop_back();
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) text.erase(0, 1);
    if (text.empty() || text == "inf" || text == "-inf") return;
    const std::string type = rule["data_type"].get<std::string>();
    json::Json args = {{"dbPath", n_.path},
                       {"componentId", id},
                       {"attributeName", rule["attribute_name"]},
                       {"scenarioId", nullptr}};
    std::string command;
    if (type == "boolean") {
      std::string lower = text;
      for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      command = "set_boolean_attribute";
      args["value"] = lower == "true";
    } else if (type == "int" || type == "float") {
      char* end = nullptr;
      const double v = type == "int" ? static_cast<double>(std::strtoll(text.c_str(), &end, 10))
                                     : std::strtod(text.c_str(), &end);
      if (end == text.c_str() || std::isnan(v)) return;
      command = type == "int" ? "set_integer_attribute" : "set_float_attribute";
      if (type == "int") args["value"] = static_cast<std::int64_t>(v);
      else args["value"] = v;
    } else {
      command = "set_string_attribute";
      args["value"] = raw;
    }
    (void)call(command, args);  // a timeseries-only attribute refuses it: the form logs that and goes on
  }

  SolveNetwork n_;
  CommandHarness harness_;
};

// A PyPSA CSV folder of hourly snapshots from 2024-01-01: `files` maps a
// file name to its text; snapshots.csv is written here.
void write_pypsa_folder(const std::filesystem::path& folder, int hours,
                        const std::vector<std::pair<std::string, std::string>>& files) {
  std::filesystem::create_directories(folder);
  write_text_file(folder / "network.csv", "name,pypsa_version,srid\ncase,1.3.0,4326\n");
  std::string snapshots = "snapshot,objective,stores,generators\n";
  for (int h = 0; h < hours; ++h) snapshots += fmt::format("2024-01-01 {:02}:00:00,1.0,1.0,1.0\n", h);
  write_text_file(folder / "snapshots.csv", snapshots);
  for (const auto& [name, text] : files) write_text_file(folder / name, text);
}

// A series file of one column per component: the values by hour.
std::string series_file(const std::vector<std::pair<std::string, std::vector<double>>>& columns) {
  std::string text = "snapshot";
  for (const auto& [name, values] : columns) text += "," + name;
  text += "\n";
  for (std::size_t h = 0; h < columns.front().second.size(); ++h) {
    text += fmt::format("2024-01-01 {:02}:00:00", h);
    for (const auto& [name, values] : columns) text += fmt::format(",{}", values[h]);
    text += "\n";
  }
  return text;
}

std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

Result<std::string> solve_job(const std::string& db_path) {
  backend::JobKinds kinds;
  backend::register_solve_job(kinds);
  RecordingContext context;
  return kinds.find({"solve", ""})->run(json::Json{{"db_path", db_path}, {"network_id", 1}}, context);
}

// The objective the solve job's message gives.
double objective_of(const std::string& message) {
  const auto at = message.find("objective ");
  EXPECT_NE(at, std::string::npos) << message;
  return at == std::string::npos ? NAN : std::strtod(message.c_str() + at + 10, nullptr);
}

// Two buses, each with a 100 MW load; Ga at a costs 10/50/10/50, Gb at b
// 50/10/50/10; a link a→b of 100 MW that may run both ways (p_min_pu -1),
// with the ramp limits given. Free, the cheap side serves both buses each
// hour (8,000). A ramp limit of r lets the link's flow change by r·100 MW an
// hour: with 1.0 it can only swing between +50 and -50 (16,000); with 1.5
// between +75 and -75 (12,000).
std::vector<std::pair<std::string, std::string>> swinging_link(const std::string& ramp) {
  return {{"buses.csv", "name,v_nom,carrier\na,1.0,AC\nb,1.0,AC\n"},
          {"loads.csv", "name,bus,p_set\nLa,a,100.0\nLb,b,100.0\n"},
          {"generators.csv", "name,bus,p_nom\nGa,a,1000.0\nGb,b,1000.0\n"},
          {"generators-marginal_cost.csv", series_file({{"Ga", {10, 50, 10, 50}}, {"Gb", {50, 10, 50, 10}}})},
          {"links.csv", fmt::format("name,bus0,bus1,p_nom,p_min_pu,ramp_limit_up,ramp_limit_down\n"
                                    "a to b,a,b,100.0,-1.0,{0},{0}\n",
                                    ramp)}};
}

struct ImportCase {
  const char* name;
  int hours;
  std::vector<std::pair<std::string, std::string>> files;
  double objective;
  const char* kept;  // what the import's message says it kept as a series; empty: nothing
};

void PrintTo(const ImportCase& c, std::ostream* os) { *os << c.name; }

class PypsaFolders : public ::testing::TestWithParam<ImportCase> {};

const ImportCase kImportCases[] = {
    {"a_link_ramp_limit_of_one_binds_where_its_range_is_two_per_unit", 4, swinging_link("1.0"), 16000,
     "2 single values that PyPSA applies but the database's default would leave unset were kept as a series of that "
     "value in every period, so that they bind as in PyPSA: links 'ramp_limit_down' = 1 x1, links 'ramp_limit_up' = "
     "1 x1"},
    {"a_link_ramp_limit_above_one_binds", 4, swinging_link("1.5"), 12000, ""},
    // One generator of 100 MW at 10 that may give 150 (p_max_pu 1.5), a dear
    // one at 100, a load of 0, 150, 0, 150: free, 3,000; ramping by 100 MW
    // an hour at most, the cheap one reaches 100 and the dear one gives 50
    // twice (2 × (1,000 + 5,000)).
    {"a_generator_ramp_limit_of_one_binds_where_p_max_pu_is_above_one", 4,
     {{"buses.csv", "name,v_nom,carrier\nbus,1.0,AC\n"},
      {"loads.csv", "name,bus\ndemand,bus\n"},
      {"loads-p_set.csv", series_file({{"demand", {0, 150, 0, 150}}})},
      {"generators.csv", "name,bus,p_nom,p_max_pu,marginal_cost,ramp_limit_up,ramp_limit_down\n"
                         "cheap,bus,100.0,1.5,10.0,1.0,1.0\ndear,bus,1000.0,,100.0,,\n"}},
     12000,
     "2 single values that PyPSA applies but the database's default would leave unset were kept as a series of that "
     "value in every period, so that they bind as in PyPSA: generators 'ramp_limit_down' = 1 x1, generators "
     "'ramp_limit_up' = 1 x1"},
    // G1 of 100 MW at 10 fixed at 0, G2 of 100 MW at 100, a load of 50 over
    // three hours: G2 serves it all (free, G1 would: 1,500).
    {"a_generator_fixed_at_a_p_set_of_0", 3,
     {{"buses.csv", "name,v_nom,carrier\nbus,1.0,AC\n"},
      {"loads.csv", "name,bus,p_set\ndemand,bus,50.0\n"},
      {"generators.csv", "name,bus,p_nom,marginal_cost,p_set\nG1,bus,100.0,10.0,0.0\nG2,bus,100.0,100.0,\n"}},
     15000,
     "1 single value that PyPSA applies but the database's default would leave unset was kept as a series of that "
     "value in every period, so that it binds as in PyPSA: generators 'p_set' = 0 x1"},
    // The same through a link fixed at 0: the cheap generator sits behind it.
    {"a_link_fixed_at_a_p_set_of_0", 3,
     {{"buses.csv", "name,v_nom,carrier\na,1.0,AC\nb,1.0,AC\n"},
      {"loads.csv", "name,bus,p_set\ndemand,b,50.0\n"},
      {"generators.csv", "name,bus,p_nom,marginal_cost\nG1,a,100.0,10.0\nG2,b,100.0,100.0\n"},
      {"links.csv", "name,bus0,bus1,p_nom,p_set\na to b,a,b,100.0,0.0\n"}},
     15000,
     "1 single value that PyPSA applies but the database's default would leave unset was kept as a series of that "
     "value in every period, so that it binds as in PyPSA: links 'p_set' = 0 x1"},
    // A series of the file stands over its single value, as in PyPSA: the
    // link fixed at 0 in hour 0 only, free after.
    {"a_series_of_the_file_stands_over_its_single_value", 3,
     {{"buses.csv", "name,v_nom,carrier\na,1.0,AC\nb,1.0,AC\n"},
      {"loads.csv", "name,bus,p_set\ndemand,b,50.0\n"},
      {"generators.csv", "name,bus,p_nom,marginal_cost\nG1,a,100.0,10.0\nG2,b,100.0,100.0\n"},
      {"links.csv", "name,bus0,bus1,p_nom,p_set\na to b,a,b,100.0,0.0\n"},
      {"links-p_set.csv", "snapshot,a to b\n2024-01-01 00:00:00,0.0\n2024-01-01 01:00:00,\n2024-01-01 02:00:00,\n"}},
     5000 + 500 + 500, ""},
};

TEST_P(PypsaFolders, ImportAsPypsaWritesThemAndSolveToPypsasOptimum) {
  const ImportCase& c = GetParam();
  TempDir dir;
  write_pypsa_folder(dir.path() / "csv", c.hours, c.files);
  const std::string db_path = (dir.path() / "case.db").string();
  auto imported = run_job({"import", "csv"}, json::Json{{"csv_directory", (dir.path() / "csv").string()},
                                                        {"db_path", db_path},
                                                        {"network_name", "case"}});
  ASSERT_TRUE(imported.ok()) << imported.error();
  if (*c.kept == '\0') EXPECT_EQ(imported->find("kept as a series"), std::string::npos) << *imported;
  else EXPECT_NE(imported->find(c.kept), std::string::npos) << *imported;
  auto solved = solve_job(db_path);
  ASSERT_TRUE(solved.ok()) << solved.error();
  EXPECT_NEAR(objective_of(*solved), c.objective, 1e-6 * c.objective) << *solved;
}

INSTANTIATE_TEST_SUITE_P(Cases, PypsaFolders, ::testing::ValuesIn(kImportCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A bus with a generator of 200 MW at 10 / 100 / 10, a load of 50 MW and a
// storage unit of 50 MW × 4 h, each made as the form makes it: the storage
// unit charges 50 in hour 0 and serves hour 1 (1,500). Its stored
// state_of_charge_set of 1 (the rule's default) leaves it free; pinned at 1
// MWh it could shift nothing (6,010).
TEST(FormDefaults, AStorageUnitMadeInTheFormShiftsEnergyAndItsExportLeavesTheDefaultsEmpty) {
  FormNetwork form(3);
  const auto bus = form.network().bus("Bus");
  const auto generator = form.add("GENERATOR", "Generator", bus);
  const auto load = form.add("LOAD", "Load", bus);
  const auto storage = form.add("STORAGE_UNIT", "Battery", bus);
  form.set(generator, "p_nom", 200);
  form.set_series(generator, "marginal_cost", {10, 100, 10});
  form.set(load, "p_set", 50);
  form.set_all(storage, {{"p_nom", 50}, {"max_hours", 4}});
  const std::string& db_path = form.network().path;
  ASSERT_EQ(form.network().number(storage, "state_of_charge_set"), 1.0) << "the form stores the rule's default";

  auto solved = solve_job(db_path);
  ASSERT_TRUE(solved.ok()) << solved.error();
  EXPECT_NEAR(objective_of(*solved), 1500, 1e-6 * 1500) << *solved;
  expect_near_all(form.network().series(storage, "state_of_charge"), {50, 0, 0}, "state of charge");

  // The export writes PyPSA's "not set" where the form stored the default,
  // and its import solves to the same optimum.
  TempDir out;
  auto exported = run_job({"export", "csv"}, json::Json{{"db_path", db_path},
                                                        {"network_id", 1},
                                                        {"output_directory", (out.path() / "csv").string()}});
  ASSERT_TRUE(exported.ok()) << exported.error();
  const std::string generators = read_file(out.path() / "csv" / "generators.csv");
  const std::string storage_units = read_file(out.path() / "csv" / "storage_units.csv");
  for (const char* absent : {"p_set", "ramp_limit_up", "ramp_limit_down"})
    EXPECT_EQ(generators.find(absent), std::string::npos) << absent << " in\n" << generators;
  for (const char* absent : {"p_set", "state_of_charge_set"})
    EXPECT_EQ(storage_units.find(absent), std::string::npos) << absent << " in\n" << storage_units;
  EXPECT_NE(generators.find("ramp_limit_start_up"), std::string::npos) << "PyPSA's default is ours: kept";
  auto reimported = run_job({"import", "csv"}, json::Json{{"csv_directory", (out.path() / "csv").string()},
                                                          {"db_path", (out.path() / "again.db").string()},
                                                          {"network_name", "again"}});
  ASSERT_TRUE(reimported.ok()) << reimported.error();
  EXPECT_EQ(reimported->find("kept as a series"), std::string::npos) << *reimported;
  auto again = solve_job((out.path() / "again.db").string());
  ASSERT_TRUE(again.ok()) << again.error();
  EXPECT_NEAR(objective_of(*again), 1500, 1e-6 * 1500) << *again;
}

// One stored value means "not set" only where it is the rule's default of
// an attribute PyPSA leaves not set.
TEST(FormDefaults, OnlyTheRuleDefaultOfTheListedAttributesMeansNotSet) {
  struct Case {
    const char* type;
    const char* attribute;
    double value;
    bool not_set;
  };
  const Case cases[] = {
      {"GENERATOR", "p_set", 0, true},           {"GENERATOR", "p_set", 5, false},
      {"GENERATOR", "ramp_limit_up", 1, true},   {"GENERATOR", "ramp_limit_up", 1.5, false},
      {"LINK", "ramp_limit_down", 1, true},      {"LINK", "p_set", NAN, true},
      {"STORAGE_UNIT", "state_of_charge_set", 1, true},
      {"STORAGE_UNIT", "state_of_charge_set", 0, false},
      {"STORE", "p_set", 0, true},               {"LOAD", "p_set", 0, false},
      {"GENERATOR", "p_max_pu", 1, false},       {"GENERATOR", "ramp_limit_start_up", 1, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(db::means_not_set(c.type, c.attribute, c.value), c.not_set) << c.type << " " << c.attribute << " "
                                                                            << c.value;
}

// A committable generator that must run at half its capacity and a load
// below that: no dispatch meets both, and the failure names the input the
// solve left aside, which is why.
TEST(FormDefaults, AnInfeasibleSolveNamesTheInputsItLeftAside) {
  FormNetwork form(2);
  const auto bus = form.network().bus("Bus");
  const auto generator = form.add("GENERATOR", "Unit", bus);
  const auto load = form.add("LOAD", "Load", bus);
  form.set_all(generator, {{"p_nom", 100}, {"p_min_pu", 0.5}, {"marginal_cost", 10}});
  form.network().set_flag(generator, "committable", true);
  form.set(load, "p_set", 20);
  auto solved = solve_job(form.network().path);
  ASSERT_FALSE(solved.ok());
  EXPECT_TRUE(solved.error().starts_with("The model is infeasible (Clp: primal infeasible)")) << solved.error();
  EXPECT_TRUE(solved.error().ends_with(
      "Nothing was written. Inputs left aside, which may be the cause: GENERATOR 'committable' (unit commitment) is "
      "not modelled and was left aside: 1 component sets it: 'Unit'"))
      << solved.error();
}

}  // namespace
}  // namespace vt::test
