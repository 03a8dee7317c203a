// PyPSA's files as its versions write them: both layouts of the snapshots
// (positions with the times beside them, or the times as the index), with
// and without investment periods, in CSV folders and NetCDF; and what the
// import makes of names, carriers, line types and transformers that the
// database holds differently.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "backend/transfer/csv_folder.h"
#include "backend/transfer/netcdf_file.h"
#include "backend/transfer/pypsa_layout.h"
#include "db_utils/network_database.h"
#include "db_utils/network_import.h"
#include "db_utils/timeseries_store.h"
#include "support/process.h"
#include "support/pypsa_csv_fixture.h"
#include "support/temp_dir.h"
#include "backend/transfer/transfer_job_runner.h"
#include "backend/transfer/transfer_test_files.h"

namespace vt::backend {
namespace {

using test::TempDir;
using test::write_text_file;

// True when one of the notes contains `text` anywhere in it, so a test can give the telling part
// of a note and leave out the rest. With no notes the answer is false, whatever the text.
bool has_note(const std::vector<std::string>& notes, std::string_view text) {
  for (const std::string& n : notes)
    if (n.find(text) != std::string::npos) return true;
  return false;
}

// Each case writes its own snapshots.csv and series file beside the same one bus and one
// generator, then reads the folder. The cases that read must all end in the same two snapshots and
// the same values, 0.5 and 0.25, so the expectations after the read are shared and a new case has
// to keep to those numbers.
TEST(PypsaFiles, CsvFoldersOfEitherLayoutGiveTheSameSnapshotsAndSeries) {
  // One pair of input files and what reading them gives. When `error` is set, the fields after it
  // are not looked at.
  struct Case {
    const char* what;
    // The full text of snapshots.csv. Its header is what tells the layouts apart: a column of
    // times as the index, or an unnamed column of positions with the times beside it.
    std::string snapshots;
    // The full text of generators-p_max_pu.csv, whose first columns follow the layout of the
    // snapshots: positions, times, or period and timestep.
    std::string series;
    std::string error;  // empty: it reads
    // In the order of the file's columns, as they are compared by index. An empty list means that
    // the reader must give no weightings at all.
    std::vector<std::pair<std::string, double>> weightings;  // name, first value
    // Part of a note the reader must leave. Empty is the stricter case: the reader must then leave
    // no note of any kind.
    std::string note;
  };
  // The case with one weightings column also writes its times short, "2015-01-01" and "2015-01-01
  // 01:00", and must still give the full times. The cases with periods that read have timesteps
  // 00:00 and 01:00, which stay distinct once the period is dropped; the refused one has 00:00
  // under both 2030 and 2040, so its timesteps alone cannot serve as snapshots.
  const std::vector<Case> cases = {
      {"older: the times as the index", "name\n2015-01-01 00:00:00\n2015-01-01 01:00:00\n",
       "name,g\n2015-01-01 00:00:00,0.5\n2015-01-01 01:00:00,0.25\n", "", {}, ""},
      {"current: positions, the times in 'snapshot', three weightings",
       ",snapshot,objective,stores,generators\n0,2015-01-01 00:00:00,1.0,1.0,1.0\n1,2015-01-01 01:00:00,1.0,1.0,1.0\n",
       ",g\n0,0.5\n1,0.25\n", "", {{"objective", 1.0}, {"stores", 1.0}, {"generators", 1.0}}, ""},
      {"current: one weightings column", ",snapshot,weightings\n0,2015-01-01,2.0\n1,2015-01-01 01:00,2.0\n",
       ",g\n0,0.5\n1,0.25\n", "", {{"weightings", 2.0}}, ""},
      {"current with investment periods",
       ",period,timestep,objective,stores,generators\n0,2030,2015-01-01 00:00:00,1,1,1\n1,2040,2015-01-01 01:00:00,1,1,1\n",
       ",g\n0,0.5\n1,0.25\n", "", {{"objective", 1.0}, {"stores", 1.0}, {"generators", 1.0}},
       "The file's 2 investment periods were not kept"},
      {"older with investment periods", "period,timestep\n2030,2015-01-01 00:00:00\n2040,2015-01-01 01:00:00\n",
       "period,timestep,g\n2030,2015-01-01 00:00:00,0.5\n2040,2015-01-01 01:00:00,0.25\n", "", {},
       "The file's 2 investment periods were not kept"},
      {"investment periods repeating their timesteps",
       ",period,timestep\n0,2030,2015-01-01 00:00:00\n1,2030,2015-01-01 01:00:00\n2,2040,2015-01-01 00:00:00\n",
       ",g\n0,0.5\n1,0.25\n2,0\n", "timesteps are not distinct and evenly spaced", {}, ""},
      {"a series with a row too few", ",snapshot\n0,2015-01-01 00:00:00\n1,2015-01-01 01:00:00\n", ",g\n0,0.5\n",
       "has 1 rows of values for 2 snapshots", {}, ""},
      {"older: a series at other times", "snapshot\n2015-01-01 00:00:00\n2015-01-01 01:00:00\n",
       "snapshot,g\n2015-01-01 00:00:00,0.5\n2015-01-01 02:00:00,0.25\n", "snapshot 2015-01-01 02:00:00 where", {}, ""},
  };
  for (const Case& c : cases) {
    // Made anew within the loop, so that a case never reads files that an earlier one wrote.
    TempDir dir;
    write_text_file(dir.path() / "snapshots.csv", c.snapshots);
    write_text_file(dir.path() / "buses.csv", "name,v_nom\nb,380\n");
    write_text_file(dir.path() / "generators.csv", "name,bus\ng,b\n");
    write_text_file(dir.path() / "generators-p_max_pu.csv", c.series);
    auto tables = read_csv_folder(dir.path());
    // The error text is matched in part, so the reader may put the file's name or other context
    // around it. The case ends here, because a failed read has no tables to look at.
    if (!c.error.empty()) {
      ASSERT_FALSE(tables.ok()) << c.what;
      EXPECT_NE(tables.error().find(c.error), std::string::npos) << c.what << ": " << tables.error();
      continue;
    }
    ASSERT_TRUE(tables.ok()) << c.what << ": " << tables.error();
    // An assertion and not an expectation, since the next lines index both snapshots. It ends the
    // whole test, so the cases after a failing one do not run.
    ASSERT_EQ(tables->snapshots.size(), 2u) << c.what;
    EXPECT_EQ(db::format_db_time(tables->snapshots[0]), "2015-01-01 00:00:00") << c.what;
    EXPECT_EQ(db::format_db_time(tables->snapshots[1]), "2015-01-01 01:00:00") << c.what;
    const db::SeriesTable& series = tables->table("generators")->series.at(0);
    EXPECT_EQ(series.components, std::vector<std::string>{"g"}) << c.what;
    // The values are held a column per component: the first inner vector is all of g's values over
    // the two snapshots.
    EXPECT_EQ(series.values.at(0), (std::vector<double>{0.5, 0.25})) << c.what;
    // The sizes must agree before the loop, which walks the expected list and uses the same index
    // in the list that was read.
    ASSERT_EQ(tables->weightings.size(), c.weightings.size()) << c.what;
    for (std::size_t i = 0; i < c.weightings.size(); ++i) {
      EXPECT_EQ(tables->weightings[i].first, c.weightings[i].first) << c.what;
      EXPECT_EQ(tables->weightings[i].second.at(0), c.weightings[i].second) << c.what;
    }
    // `notes.front()` is safe to write here although the notes should be empty: the message after
    // an expectation is evaluated only when it fails, and it fails only when there is a note to
    // show.
    if (c.note.empty()) EXPECT_TRUE(tables->notes.empty()) << c.what << ": " << tables->notes.front();
    else EXPECT_TRUE(has_note(tables->notes, c.note)) << c.what;
  }
}

// Current PyPSA's NetCDF: positions as the "snapshots" coordinate, the
// times in "snapshots_snapshot" (or the timesteps of investment periods),
// weightings beside them, NetCDF-4 strings, booleans as bytes.
std::string current_cdl(bool periods) {
  // The text is put together from fixed parts and two choices on `periods`, one for the
  // declarations and one for the data, which must name the same variables. Either way the times
  // are 0, 3 and 6 hours; with periods they are split over 2030, 2030 and 2040 but stay distinct
  // and evenly spaced, so both forms give the same snapshots. The parentheses around each choice
  // are needed, as + binds more tightly than ?:.
  return std::string(R"(netcdf current {
dimensions:
  snapshots = 3 ;
  generators_i = 2 ;
  generators_t_p_max_pu_i = 1 ;
variables:
  int64 snapshots(snapshots) ;
)") + (periods ? R"(  int64 snapshots_period(snapshots) ;
  int64 snapshots_timestep(snapshots) ;
    snapshots_timestep:units = "hours since 2015-01-01 00:00:00" ;
    snapshots_timestep:calendar = "proleptic_gregorian" ;
)"
                 : R"(  int64 snapshots_snapshot(snapshots) ;
    snapshots_snapshot:units = "hours since 2015-01-01 00:00:00" ;
    snapshots_snapshot:calendar = "proleptic_gregorian" ;
)") + R"(  double snapshots_objective(snapshots) ;
  double snapshots_generators(snapshots) ;
  string generators_i(generators_i) ;
  string generators_bus(generators_i) ;
  byte generators_p_nom_extendable(generators_i) ;
    generators_p_nom_extendable:dtype = "bool" ;
  string generators_t_p_max_pu_i(generators_t_p_max_pu_i) ;
  double generators_t_p_max_pu(snapshots, generators_t_p_max_pu_i) ;
// global attributes:
  :network_name = "current" ;
  :meta = "{}" ;
  :crs = "{\"_crs\": \"GEOGCRS[]\"}" ;
data:
  snapshots = 0, 1, 2 ;
)" + (periods ? "  snapshots_period = 2030, 2030, 2040 ;\n  snapshots_timestep = 0, 3, 6 ;\n"
                 : "  snapshots_snapshot = 0, 3, 6 ;\n") +
         R"(  snapshots_objective = 3, 3, 3 ;
  snapshots_generators = 3, 3, 3 ;
  generators_i = "wind", "gas" ;
  generators_bus = "north", "south" ;
  generators_p_nom_extendable = 1, 0 ;
  generators_t_p_max_pu_i = "wind" ;
  generators_t_p_max_pu = 0.5, 0.25, 1 ;
}
)";
}

// The CDL text is turned into a real file by the ncgen program, which must be installed at
// /usr/bin, and then read back. Both forms of the layout go through the same expectations, apart
// from the note on investment periods.
TEST(PypsaFiles, NetcdfOfTheCurrentLayoutReadsTimesWeightingsTextsAndFlags) {
  for (bool periods : {false, true}) {
    TempDir dir;
    write_text_file(dir.path() / "current.cdl", current_cdl(periods));
    const auto nc = dir.path() / "current.nc";
    // The kind has to be nc4: the text declares int64 and string variables, which the classic
    // NetCDF format does not have.
    auto made = test::run_process({"/usr/bin/ncgen", "-k", "nc4", "-o", nc.string(), (dir.path() / "current.cdl").string()});
    ASSERT_EQ(made.exit_code, 0) << made.err;
    auto tables = read_netcdf_file(nc);
    ASSERT_TRUE(tables.ok()) << tables.error();
    ASSERT_EQ(tables->snapshots.size(), 3u);
    // The last stored time is 6, counted in hours from the start of 2015 as the units attribute
    // says, hence 06:00.
    EXPECT_EQ(db::format_db_time(tables->snapshots[2]), "2015-01-01 06:00:00");
    ASSERT_EQ(tables->weightings.size(), 2u);
    // The variable is called snapshots_objective in the file; the weighting's name comes without
    // the "snapshots_" in front.
    EXPECT_EQ(tables->weightings[0].first, "objective");
    EXPECT_EQ(tables->weightings[1].second, (std::vector<double>{3, 3, 3}));
    const db::ComponentTable* generators = tables->table("generators");
    ASSERT_NE(generators, nullptr);
    EXPECT_EQ(generators->names, (std::vector<std::string>{"wind", "gas"}));
    EXPECT_EQ(generators->column("bus")->cells[1], db::TableCell(std::string("south")));
    // Stored as the byte 1 with a dtype attribute of "bool". It must arrive as a true flag and not
    // as the number 1.
    EXPECT_EQ(generators->column("p_nom_extendable")->cells[0], db::TableCell(true));
    EXPECT_EQ(generators->series.at(0).values.at(0), (std::vector<double>{0.5, 0.25, 1}));
    // Compared with `periods` itself, so this checks both ways: the note is there for the file
    // with periods and absent for the one without.
    EXPECT_EQ(has_note(tables->notes, "The file's 2 investment periods were not kept"), periods);
    // The file's weightings are those of 3-hourly periods: nothing to report.
    prepare_for_database(*tables);
    // The snapshots are 3 hours apart and each weighting is 3, equal to the period's length. A
    // weighting that differed would be lost in the database and would have to be reported.
    EXPECT_FALSE(has_note(tables->notes, "weightings")) << periods;
  }
}

// A NetCDF series over one generator twice, as a file made elsewhere may have it.
TEST(PypsaFiles, NetcdfSeriesNamingOneComponentTwiceIsRefused) {
  TempDir dir;
  // Starts from a text that is known to read and changes only what makes the name appear twice, so
  // that nothing else can be the cause of the refusal.
  std::string cdl = current_cdl(false);
  // The three changes belong together: the dimension grows to 2, the names to two, and the values
  // to 3 x 2 = 6. The values run row by row, so the two columns become 0.5, 0.25, 1 and 0.4, 0.2,
  // 0.9.
  for (const auto& [from, to] : std::vector<std::pair<std::string, std::string>>{
           {"generators_t_p_max_pu_i = 1 ;", "generators_t_p_max_pu_i = 2 ;"},
           {"generators_t_p_max_pu_i = \"wind\" ;", "generators_t_p_max_pu_i = \"wind\", \"wind\" ;"},
           {"generators_t_p_max_pu = 0.5, 0.25, 1 ;", "generators_t_p_max_pu = 0.5, 0.4, 0.25, 0.2, 1, 0.9 ;"}}) {
    // Stops the test when the CDL text has been edited and no longer holds the piece to change.
    // Without it `replace` would be given npos as its position and throw.
    ASSERT_NE(cdl.find(from), std::string::npos) << from;
    cdl.replace(cdl.find(from), from.size(), to);
  }
  write_text_file(dir.path() / "twice.cdl", cdl);
  const auto nc = dir.path() / "twice.nc";
  auto made = test::run_process({"/usr/bin/ncgen", "-k", "nc4", "-o", nc.string(), (dir.path() / "twice.cdl").string()});
  ASSERT_EQ(made.exit_code, 0) << made.err;
  auto tables = read_netcdf_file(nc);
  // The reader takes the file as it is; the refusal comes from the import further down.
  ASSERT_TRUE(tables.ok()) << tables.error();
  db::ImportOptions options;
  options.network_name = "twice";
  auto report = db::import_network_tables_into_file((dir.path() / "twice.db").string(), *tables, options);
  ASSERT_FALSE(report.ok());
  // The whole message is compared here. Columns are counted from 1, as a person would count them.
  EXPECT_EQ(report.error(), "generators: attribute 'p_max_pu': the name 'wind' is given twice (columns 1 and 2 of the "
                            "series); names must be unique within a list");
}

using test_files::scalar;

// Looks the attribute up by the component's name alone, which is enough because the import leaves
// no two components with one name. The value is fetched as text and parsed, and `std::stod` throws
// when the text does not start with a number.
double static_number(sqlite::Connection& db, const std::string& component, const std::string& attribute) {
  const std::string text = scalar<std::string>(
      db, "SELECT a.static_value FROM component_attributes a JOIN components c ON c.id = a.component_id WHERE c.name = '" +
              component + "' AND a.attribute_name = '" + attribute + "'");
  return std::stod(text);
}

// The import of a small folder that each case changes: what arrives in the
// database, or why the file is refused.
TEST(PypsaFiles, ImportRenamesClashesConvertsTypesAndRefusesWhatPypsaRefuses) {
  using Files = std::vector<std::pair<std::string, std::string>>;
  // One change to the base folder and its outcome: either `error`, or the pieces of the report in
  // `in_message` followed by a look into the database.
  struct Case {
    const char* what;
    Files files;  // over the base folder's
    std::string error;  // empty: it imports
    // Each piece must occur somewhere in the job's report; their order is not checked.
    std::vector<std::string> in_message;
    // May be null when the report says enough. It is also null for refused files, which leave no
    // database to open.
    std::function<void(sqlite::Connection&)> check;
  };
  // Two hourly snapshots, two buses and a generator. London's 380 kV matters beyond this list: the
  // transformer cases use it as the voltage of bus0 when they turn per-unit values into ohms.
  const Files base = {
      {"snapshots.csv", ",snapshot,objective,stores,generators\n0,2015-01-01 00:00:00,1,1,1\n1,2015-01-01 01:00:00,1,1,1\n"},
      {"buses.csv", "name,v_nom,carrier\nLondon,380,AC\nParis,110,AC\n"},
      {"generators.csv", "name,bus,p_nom\ngas,Paris,100\n"},
  };
  const std::vector<Case> cases = {
      {"names taken by another list",
       {{"generators.csv", "name,bus,p_nom\nLondon,Paris,100\n"},
        {"loads.csv", "name,bus\nLondon,London\n"},
        {"loads-p_set.csv", ",London\n0,5\n1,6\n"},
        {"lines.csv", "name,bus0,bus1,x\nParis,London,Paris,1\n"}},
       "",
       {"Renamed 3 components whose names other components have: 'London' (generator) as 'London (generator)', "
        "'London' (load) as 'London (load)', 'Paris' (line) as 'Paris (line)'"},
       [](sqlite::Connection& db) {
         // The bus keeps the plain name and the others give way.
         EXPECT_EQ(scalar<std::string>(db, "SELECT component_type FROM components WHERE name = 'London'"), "BUS");
         // The load's `bus` column says London, which by then is the name of a bus, a generator
         // and a load in the files. It must still lead to the bus.
         EXPECT_EQ(scalar<std::string>(db, "SELECT b.name FROM components c JOIN components b ON b.id = c.bus_id "
                                           "WHERE c.name = 'London (load)'"),
                   "London");
         EXPECT_EQ(scalar<std::string>(db, "SELECT b.name FROM components c JOIN components b ON b.id = c.bus_id "
                                           "WHERE c.name = 'London (generator)'"),
                   "Paris");
         // The series column is headed London, the load's name in the file, and must follow the
         // load to its new name.
         EXPECT_EQ(scalar<std::int64_t>(db, "SELECT COUNT(*) FROM component_attributes a JOIN components c ON c.id = "
                                            "a.component_id WHERE c.name = 'London (load)' AND a.attribute_name = 'p_set'"),
                   1);
       }},
      {"a name given in place of a taken one meets a bus's unmet-load companion",
       {{"buses.csv", "name,v_nom\nLondon,380\nParis,110\nX (generator),110\nunmet_load_X,110\n"},
        {"generators.csv", "name,bus,p_nom\nunmet_load_X,Paris,100\n"}},
       "",
       {"Renamed 1 components whose names other components have: 'unmet_load_X' (generator) as 'unmet_load_X "
        "(generator 2)'"},
       [](sqlite::Connection& db) {
         // The bus "X (generator)" gets a companion called "unmet_load_" plus its own name, which
         // is exactly the first name the renamed generator would take. The generator therefore has
         // to move on to "(generator 2)".
         EXPECT_EQ(scalar<std::string>(db, "SELECT component_type FROM components WHERE name = 'unmet_load_X (generator)'"),
                   "UNMET_LOAD");
         EXPECT_EQ(scalar<std::string>(db, "SELECT component_type FROM components WHERE name = 'unmet_load_X (generator 2)'"),
                   "GENERATOR");
       }},
      {"carriers buses and lines cannot have",
       {{"buses.csv", "name,v_nom,carrier\nLondon,380,electricity\nParis,110,AC\n"},
        {"lines.csv", "name,bus0,bus1,x,carrier\nl1,London,Paris,1,DC\n"}},
       "",
       {"Carriers that buses cannot have were imported, and left empty on: 'London (electricity)'",
        "Carriers that lines cannot have were imported, and left empty on: 'l1 (DC)'"},
       [](sqlite::Connection& db) {
         EXPECT_EQ(scalar<std::int64_t>(db, "SELECT COUNT(*) FROM carriers WHERE name IN ('electricity', 'DC')"), 2);
         // The carrier exists in its table but the bus does not point to it; Paris, with AC, keeps
         // its link.
         EXPECT_EQ(scalar<std::int64_t>(db, "SELECT COUNT(*) FROM components WHERE name = 'London' AND carrier_id IS NULL"), 1);
         EXPECT_EQ(scalar<std::int64_t>(db, "SELECT COUNT(*) FROM components WHERE name = 'Paris' AND carrier_id IS NOT NULL"), 1);
       }},
      {"a line of a standard type",
       {{"lines.csv", "name,bus0,bus1,type,length,num_parallel,x,r\n"
                      "typed,London,Paris,Al/St 240/40 4-bundle 380.0,100,2,9,9\n"
                      "own,London,Paris,no such type,100,1,7,0.5\n"}},
       "",
       {"1 lines took x and r from PyPSA's standard line types: 'typed'",
        "1 lines have a type that is not among PyPSA's standard line types and kept their own x and r: 'own'"},
       [](sqlite::Connection& db) {
         // 0.246 and 0.03 ohm/km, 100 km, two in parallel.
         EXPECT_DOUBLE_EQ(static_number(db, "typed", "x"), 12.3);
         // 0.03 x 100 / 2 = 1.5. The 9 in the file's own r column is passed over, since the type
         // decides.
         EXPECT_DOUBLE_EQ(static_number(db, "typed", "r"), 1.5);
         // Taken as it stands in the file: with an unknown type there is nothing to multiply by
         // the length of 100.
         EXPECT_DOUBLE_EQ(static_number(db, "own", "x"), 7);
       }},
      {"transformers as lines",
       {{"transformers.csv", "name,bus0,bus1,type,x,r,s_nom,tap_ratio,tap_position,phase_shift,s_nom_extendable,capital_cost\n"
                             "T1,London,Paris,,0.1,0.01,500,1.05,,0,True,7.5\n"
                             "T2,London,Paris,160 MVA 380/110 kV,,,,,2,,,\n"
                             "T3,London,Paris,,0.1,0.01,500,1,,30,,\n"
                             "gas,London,Paris,,0.2,0.02,100,1,,0,,\n"}},
       "",
       {"3 transformers were converted into lines of the same per-unit impedance: 'T1', 'T2', 'gas'",
        "1 transformers took their values from PyPSA's standard transformer types: 'T2'",
        "1 transformers were skipped: a phase shift cannot be held by a line: 'T3'",
        "'gas' (transformer) as 'gas (transformer)'", "3 transformers (as lines)"},
       [](sqlite::Connection& db) {
         // x / s_nom x tap_ratio per unit, times v_nom(bus0)^2 = 380^2.
         EXPECT_NEAR(static_number(db, "T1", "x"), 0.1 / 500 * 1.05 * 144400, 1e-9);  // 30.324
         // The same formula as for x: 0.01 / 500 x 1.05 x 144400 = 3.0324.
         EXPECT_NEAR(static_number(db, "T1", "r"), 3.0324, 1e-9);
         EXPECT_DOUBLE_EQ(static_number(db, "T1", "s_nom"), 500);
         EXPECT_DOUBLE_EQ(static_number(db, "T1", "capital_cost"), 7.5);
         EXPECT_EQ(scalar<std::string>(db, "SELECT component_type FROM components WHERE name = 'T1'"), "LINE");
         // The type: vsc 12.2 %, vscr 0.25 % on 160 MVA; tap 2 of 1.5 %.
         EXPECT_NEAR(static_number(db, "T2", "x"), 113.3843366648, 1e-6);
         // Two steps of 1.5 % make a tap ratio of 1.03, and 0.0025 / 160 x 1.03 x 144400 =
         // 2.3239375. For x the resistive part is taken out of the short-circuit voltage first:
         // the root of 0.122^2 - 0.0025^2 is about 0.121974, which gives 113.384 in the same way.
         EXPECT_NEAR(static_number(db, "T2", "r"), 2.3239375, 1e-9);
         // The file leaves s_nom blank for T2, so the rating is the type's.
         EXPECT_DOUBLE_EQ(static_number(db, "T2", "s_nom"), 160);
         EXPECT_EQ(scalar<std::int64_t>(db, "SELECT COUNT(*) FROM components WHERE name = 'T3'"), 0);
         // This transformer shares its name with the base folder's generator, so it is converted
         // and renamed as well. Its tap ratio is 1, which leaves 0.2 / 100 x 144400 = 288.8.
         EXPECT_NEAR(static_number(db, "gas (transformer)", "x"), 0.2 / 100 * 144400, 1e-9);
       }},
      // Series files are read while the static tables are written: those of
      // transformers reach the lines the transformers became all the same.
      {"series of transformers as lines",
       {{"transformers.csv", "name,bus0,bus1,x,s_nom,phase_shift\nT1,London,Paris,0.1,500,0\nT3,London,Paris,0.1,500,30\n"},
        {"transformers-s_max_pu.csv", ",T1,T3\n0,0.5,0.6\n1,0.7,0.8\n"},
        {"transformers-p0.csv", ",T1,T3\n0,1,2\n1,3,4\n"}},
       "",
       {"1 transformers were converted into lines of the same per-unit impedance: 'T1'",
        "Timeseries of transformers not kept: 'p0'", " 1 timeseries"},
       [](sqlite::Connection& db) {
         // Looked up under T1, now a line. The series of T3 has no component to go to, because its
         // phase shift of 30 keeps it out of the database.
         auto blob = scalar<sqlite::Blob>(db, "SELECT timeseries_data FROM component_attributes a JOIN components c ON "
                                              "c.id = a.component_id WHERE c.name = 'T1' AND attribute_name = 's_max_pu'");
         auto points = db::decode_timeseries(blob);
         // Within the lambda a failed assertion leaves only the lambda. The failure is still
         // recorded, and the loop goes on to the next case.
         ASSERT_TRUE(points.ok());
         ASSERT_EQ(points->size(), 2u);
         // The second row of T1's column; 0.8 here would mean that the neighbouring column of T3
         // was taken.
         EXPECT_EQ((*points)[1].value, 0.7);
       }},
      // A series file that cannot be read fails the import with its own
      // reason, whatever the writing of the static tables came to meanwhile.
      {"a series file that cannot be read, beside a list that cannot be written",
       {{"generators.csv", "name,bus,p_nom\ngas,nowhere,100\n"}, {"generators-p_max_pu.csv", ",gas\n0,0.5\n1,half\n"}},
       "generators-p_max_pu.csv line 3: 'half' is not a number", {}, nullptr},
      {"weightings other than the period lengths",
       {{"snapshots.csv", ",snapshot,objective,stores,generators\n0,2015-01-01 00:00:00,1,1,1\n1,2015-01-01 01:00:00,3,1,1\n"}},
       "",
       {"The file's snapshot weightings were not kept: each period is weighted by its length (1 h); the first that "
        "differs is objective = 3 at 2015-01-01 01:00:00"},
       nullptr},
      {"a name twice in one list", {{"buses.csv", "name,v_nom\nb0,380\nb1,380\nb0,220\n"}},
       "buses: the name 'b0' is given twice (rows 1 and 3); names must be unique within a list", {}, nullptr},
      {"a series naming one component in two columns",
       {{"loads.csv", "name,bus\nl0,London\n"}, {"loads-p_set.csv", ",l0,l0\n0,5,6\n1,6,7\n"}},
       "loads: attribute 'p_set': the name 'l0' is given twice (columns 1 and 2 of the series); names must be unique "
       "within a list",
       {}, nullptr},
      // PyPSA drops such a column as it reads the file.
      {"series columns of components the list does not have",
       {{"loads.csv", "name,bus\nl0,London\n"}, {"loads-p_set.csv", ",ghost,l0,l9\n0,1,5,1\n1,1,6,1\n"}},
       "",
       {"loads: 'p_set' series of components that are not among the loads: 'ghost', 'l9' x2", " 1 timeseries"},
       [](sqlite::Connection& db) {
         // Counted over all components, so it shows both that l0's series arrived and that nothing
         // was stored for ghost or l9.
         EXPECT_EQ(scalar<std::int64_t>(db, "SELECT COUNT(*) FROM component_attributes WHERE attribute_name = 'p_set'"), 1);
       }},
      // A bus made in the application finds AC among the default carriers.
      {"a network without carriers",
       {{"buses.csv", "name,v_nom\nLondon,380\nParis,110\n"}},
       "",
       {"The network had no carriers: the carrier 'AC' was made for the unmet-load generators"},
       [](sqlite::Connection& db) {
         // The joins leave out an unmet-load generator that lacks a bus or a carrier, so finding
         // both buses in the text proves both links for each.
         EXPECT_EQ(scalar<std::string>(db, "SELECT group_concat(u.name || '>' || b.name || '>' || c.name, '|') FROM "
                                           "components u JOIN components b ON b.id = u.bus_id JOIN carriers c ON "
                                           "c.id = u.carrier_id WHERE u.component_type = 'UNMET_LOAD' ORDER BY u.name"),
                   "unmet_load_London>London>AC|unmet_load_Paris>Paris>AC");
       }},
      {"a generator without a bus column", {{"generators.csv", "name,p_nom\ngas,100\n"}},
       "generators: 'gas' has no bus; every generator needs one", {}, nullptr},
      {"a store with an empty bus", {{"stores.csv", "name,bus,e_nom\nbattery,,10\n"}},
       "stores: 'battery' has no bus; every store needs one", {}, nullptr},
  };
  for (const Case& c : cases) {
    TempDir dir;
    const auto folder = dir.path() / "csv";
    std::filesystem::create_directories(folder);
    // The base goes first and the case's files after it, so that a file of the same name, such as
    // buses.csv, takes the place of the base's while the rest of the base stays.
    for (const auto& [name, text] : base) write_text_file(folder / name, text);
    for (const auto& [name, text] : c.files) write_text_file(folder / name, text);
    const auto path = dir.path() / "case.db";
    // Runs the whole import job rather than the reader alone, so renaming, conversion, writing and
    // the report are tested together.
    auto report = test::run_job({"import", "csv"}, {{"import_type", "csv"}, {"csv_directory", folder.string()},
                                                    {"db_path", path.string()}, {"network_name", "case"}});
    if (!c.error.empty()) {
      ASSERT_FALSE(report.ok()) << c.what;
      EXPECT_NE(report.error().find(c.error), std::string::npos) << c.what << ": " << report.error();
      // The path did not exist before the job, so a file found here was left behind by the failed
      // import.
      EXPECT_FALSE(std::filesystem::exists(path)) << c.what << ": a refused file leaves no database";
      continue;
    }
    ASSERT_TRUE(report.ok()) << c.what << ": " << report.error();
    const std::string& message = *report;
    // Some pieces begin with a space on purpose: " 1 timeseries" is not found in a report of 11
    // timeseries, while "1 timeseries" would be.
    for (const std::string& text : c.in_message)
      EXPECT_NE(message.find(text), std::string::npos) << c.what << ": " << message;
    // A `std::function` made from nullptr tests as false; calling it would throw.
    if (c.check) {
      auto db = db::open_network_database(path.string());
      ASSERT_TRUE(db.ok());
      c.check(*db);
    }
  }
}

}  // namespace
}  // namespace vt::backend
