// Writing the solve's model out: the file, read back by the clp program
// (Debian's coinor-clp), gives the job's own objective; rows and columns keep
// their names as far as each format allows; and a target that is no plain
// file path is refused before anything is read or written.
#include "backend/solve/model_file.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/child_process.h"
#include "solve_test_support.h"
#include "support/process.h"

namespace vt::test {
namespace {

// A day of two buses: generators, a load, a battery, a link and two lines.
void small_grid(SolveNetwork& n) {
  const auto north = n.bus("North"), south = n.bus("South");
  const auto gas = n.add("GENERATOR", "Gas North", north);
  const auto wind = n.add("GENERATOR", "Wind South", south);
  const auto town = n.add("LOAD", "Town", south);
  const auto battery = n.add("STORAGE_UNIT", "Battery", south);
  const auto cable = n.add("LINK", "Cable", north, south);
  // Two parallel lines close a loop, which puts Kirchhoff's law in the model; the tests look for
  // that name in the written file.
  for (const char* name : {"Line 1", "Line 2"}) n.set_all(n.add("LINE", name, north, south), {{"x", 0.1}, {"s_nom", 30}});
  n.set_all(gas, {{"p_nom", 200}, {"marginal_cost", 40}});
  n.set_all(wind, {{"p_nom", 80}, {"marginal_cost", 1}});
  std::vector<double> wind_pu(24), demand(24);
  // The wind's share rises from 0.2 to 0.89 and the demand from 60 to 117.5. At hour 0 wind gives
  // at most 80 * 0.2 = 16, so 44 must come from elsewhere.
  for (int h = 0; h < 24; ++h) {
    wind_pu[h] = 0.2 + 0.03 * h;
    demand[h] = 60 + 2.5 * h;
  }
  n.set_series(wind, "p_max_pu", wind_pu);
  n.set_series(town, "p_set", demand);
  // Storing and dispatching each lose a tenth, so 0.9 * 0.9 = 0.81 of the energy taken in comes
  // back.
  n.set_all(battery, {{"p_nom", 20}, {"max_hours", 3}, {"efficiency_store", 0.9}, {"efficiency_dispatch", 0.9}});
  n.set_all(cable, {{"p_nom", 25}, {"efficiency", 0.97}, {"marginal_cost", 0.5}});
}

// Solves the network stored at n.path with the model file as an extra output; a refused target
// comes back as the Result's error.
Result<backend::SolveReport> solve_writing(SolveNetwork& n, const std::string& model) {
  backend::SolveMetadata metadata;
  metadata.db_path = n.path;
  metadata.network_id = 1;
  metadata.write_model = model;
  RecordingContext context;
  return backend::solve_network(metadata, context);
}

// A file that can't be opened reads as empty text, so the searches and comparisons on it fail
// instead of passing.
std::string file_text(const std::filesystem::path& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST(ModelFile, TheClpProgramReadsTheWrittenModelToTheJobsObjective) {
  struct Case {
    const char* file;
    // MPS keeps hyphens, brackets and commas and only loses the space; LP also turns the hyphen
    // into an underscore, brackets into parentheses and the comma into a semicolon.
    const char* row;     // a row's name as written
    const char* column;  // a column's name as written
  } cases[] = {
      {"model.mps", "Bus-nodal_balance[South,7]", "Generator-p[Gas_North,7]"},
      {"model.lp", "Bus_nodal_balance(South;7)", "Generator_p(Gas_North;7)"},
  };
  for (const auto& c : cases) {
    // A fresh network for each format, so neither run sees the other's results.
    SolveNetwork n;
    small_grid(n);
    const std::string model = (n.dir.path() / c.file).string();
    auto report = solve_writing(n, model);
    ASSERT_TRUE(report.ok()) << report.error();
    const std::string text = file_text(model);
    EXPECT_NE(text.find(c.row), std::string::npos) << c.file;
    EXPECT_NE(text.find(c.column), std::string::npos) << c.file;
    EXPECT_NE(text.find("Kirchhoff"), std::string::npos) << c.file;

    const auto program = platform::find_program_in_path("clp");
    ASSERT_TRUE(program) << "the clp program is missing: Debian's coinor-clp (scripts/setup.sh)";
    const ProcessResult clp = run_process({program->string(), model, "-primalsimplex"});
    ASSERT_EQ(clp.exit_code, 0) << clp.err;
    const auto at = clp.out.find("Optimal objective ");
    ASSERT_NE(at, std::string::npos) << clp.out;
    // "Optimal objective " is 18 characters long; strtod reads the number after it and stops at
    // the first character that isn't part of it.
    const double objective = std::strtod(clp.out.c_str() + at + 18, nullptr);
    // The tolerance is relative, as the clp program solves from the numbers as printed in the
    // file.
    EXPECT_NEAR(objective, report->objective, 1e-7 * report->objective) << c.file;
  }
}

// A model written over an earlier one keeps that file's permissions: a
// file the user made private stays private.
TEST(ModelFile, AReplacedFileKeepsItsPermissions) {
  // Several modes, so that a writer giving every file one fixed mode couldn't pass.
  for (const mode_t mode : {0600, 0640, 0604}) {
    SolveNetwork n;
    small_grid(n);
    const std::filesystem::path model = n.dir.path() / "model.lp";
    { std::ofstream(model) << "an earlier model\n"; }
    // Set by chmod because the mode of a newly created file depends on the umask.
    ASSERT_EQ(::chmod(model.c_str(), mode), 0);
    auto report = solve_writing(n, model.string());
    ASSERT_TRUE(report.ok()) << report.error();
    struct stat st{};
    ASSERT_EQ(::stat(model.c_str(), &st), 0);
    // The mask drops the file type bits, which st_mode holds beside the permissions.
    EXPECT_EQ(st.st_mode & 07777, mode) << std::oct << mode;
    // Shows that the earlier text really was replaced; an untouched file would keep its
    // permissions too.
    EXPECT_NE(file_text(model).find("Kirchhoff"), std::string::npos);
  }
}

TEST(ModelFile, NamesAreSpelledForEachFormatAndKeptDistinct) {
  using backend::ModelFormat;
  // 110 characters. The LP spelling is cut to 88, so this name and the one with a "1" added become
  // the same, and the second gets "#2".
  const std::string long_name = "Line-s[" + std::string(100, 'x') + ",0]";
  struct Case {
    ModelFormat format;
    // The first name to take a spelling keeps it: "a b" becomes "a_b", so the real "a_b" after it
    // turns into "a_b#2".
    std::vector<std::string> names, spelled;
  } cases[] = {
      {ModelFormat::Mps, {"Generator-p[Gas North,12]", "a b", "a_b"}, {"Generator-p[Gas_North,12]", "a_b", "a_b#2"}},
      {ModelFormat::Lp,
       {"Generator-p[Gas North,12]", "Store-e[Tank/1:2,3]", "x-y", "x_y"},
       {"Generator_p(Gas_North;12)", "Store_e(Tank_1_2;3)", "x_y", "x_y#2"}},
      {ModelFormat::Lp, {long_name, long_name + "1"}, {"Line_s(" + std::string(81, 'x'), "Line_s(" + std::string(81, 'x') + "#2"}},
  };
  for (const auto& c : cases) EXPECT_EQ(backend::spelled_for(c.format, c.names), c.spelled);
}

TEST(ModelFile, ATargetThatIsNoPlainFilePathIsRefusedBeforeAnythingIsRead) {
  SolveNetwork n(2);
  small_grid(n);
  const auto dir = n.dir.path();
  // The folder, the link and the pipe all have an accepted ending, so only the check of what they
  // are can refuse them.
  std::filesystem::create_directory(dir / "folder.mps");
  std::ofstream(dir / "real.mps") << "kept";
  std::filesystem::create_symlink(dir / "real.mps", dir / "link.mps");
  // Opening a pipe for writing blocks until someone reads it, so a target like this has to be
  // recognised before it is opened.
  ASSERT_EQ(::mkfifo((dir / "pipe.lp").c_str(), 0600), 0);
  const std::string where = dir.string();
  struct Case {
    std::string path, reason;
  } cases[] = {
      {"model.mps", "give the whole path of the file, from / and ending in .mps or .lp"},
      {where + "/model.txt", "the file's name must end in .mps or .lp"},
      {where + "/folder.mps", "it is a folder"},
      {where + "/link.mps", "it is a link; name the file itself"},
      {where + "/pipe.lp", "it is not a plain file"},
      {where + "/missing/model.mps", "its folder does not exist"},
  };
  for (const auto& c : cases) {
    auto failed = solve_writing(n, c.path);
    ASSERT_FALSE(failed.ok()) << c.path;
    EXPECT_EQ(failed.error(), "Cannot write the model to " + c.path + ": " + c.reason);
  }
  EXPECT_FALSE(n.result()) << "nothing was solved";
  // The link's target still has its own text, so nothing was written through the link.
  EXPECT_EQ(file_text(dir / "real.mps"), "kept");
  // A plain file is replaced.
  ASSERT_TRUE(solve_writing(n, where + "/real.mps").ok());
  // An MPS file begins with its NAME section, so the old text is gone.
  EXPECT_TRUE(file_text(dir / "real.mps").starts_with("NAME"));
}

}  // namespace
}  // namespace vt::test
