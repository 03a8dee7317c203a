// Reading NetCDF files that other programs wrote, in the layouts PyPSA's files
// take: made here from CDL text by Debian's ncgen, independently of our
// writer. Classic files keep texts as character arrays and times as numbers
// of hours since an origin; NetCDF-4 files keep variable-length strings.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <cmath>

#include "backend/transfer/netcdf_file.h"
#include "backend/transfer/network_tables_bytes.h"
#include "support/process.h"
#include "support/pypsa_csv_fixture.h"
#include "support/temp_dir.h"

namespace vt::backend {
namespace {

using test::TempDir;

// A PyPSA network as xarray writes it: snapshots as hours since an origin,
// booleans as bytes marked "bool", missing numbers as the fill value.
constexpr const char* kClassicCdl = R"(netcdf pypsa {
dimensions:
  snapshots = 3 ;
  buses_i = 2 ;
  generators_i = 2 ;
  generators_t_p_max_pu_i = 1 ;
  string5 = 5 ;
  string11 = 11 ;
variables:
  int snapshots(snapshots) ;
    snapshots:units = "hours since 2015-01-01" ;
    snapshots:calendar = "proleptic_gregorian" ;
  char buses_i(buses_i, string5) ;
  double buses_v_nom(buses_i) ;
    buses_v_nom:_FillValue = -9999. ;
  char generators_i(generators_i, string11) ;
  char generators_bus(generators_i, string5) ;
  byte generators_p_nom_extendable(generators_i) ;
    generators_p_nom_extendable:dtype = "bool" ;
  double generators_p_nom(generators_i) ;
    generators_p_nom:_FillValue = -9999. ;
  char generators_t_p_max_pu_i(generators_t_p_max_pu_i, string11) ;
  double generators_t_p_max_pu(snapshots, generators_t_p_max_pu_i) ;
  double global_constraints_constant(generators_t_p_max_pu_i) ;

// global attributes:
  :network_name = "from elsewhere" ;
  :network_pypsa_version = "0.21.3" ;
data:
  snapshots = 0, 1, 2 ;
  buses_i = "north", "south" ;
  buses_v_nom = 380, -9999 ;
  generators_i = "wind", "gas turbine" ;
  generators_bus = "north", "south" ;
  generators_p_nom_extendable = 1, 0 ;
  generators_p_nom = 100, -9999 ;
  generators_t_p_max_pu_i = "wind" ;
  generators_t_p_max_pu = 0.5, 0.25, 1 ;
  global_constraints_constant = 7 ;
}
)";

TEST(NetcdfFile, ReadsAClassicFileWrittenElsewhere) {
  TempDir dir;
  test::write_text_file(dir.path() / "pypsa.cdl", kClassicCdl);
  const auto nc = dir.path() / "pypsa.nc";
  auto made = test::run_process({"/usr/bin/ncgen", "-k", "nc3", "-o", nc.string(), (dir.path() / "pypsa.cdl").string()});
  ASSERT_EQ(made.exit_code, 0) << made.err;

  auto tables = read_netcdf_file(nc);
  ASSERT_TRUE(tables.ok()) << tables.error();
  EXPECT_EQ(tables->name, "from elsewhere");
  ASSERT_EQ(tables->snapshots.size(), 3u);
  EXPECT_EQ(db::format_db_time(tables->snapshots[2]), "2015-01-01 02:00:00");
  const db::ComponentTable* buses = tables->table("buses");
  ASSERT_NE(buses, nullptr);
  EXPECT_EQ(buses->names, (std::vector<std::string>{"north", "south"}));
  EXPECT_EQ(buses->column("v_nom")->cells[0], db::TableCell(380.0));
  EXPECT_EQ(buses->column("v_nom")->cells[1], db::TableCell()) << "the fill value is no value";
  const db::ComponentTable* generators = tables->table("generators");
  ASSERT_NE(generators, nullptr);
  EXPECT_EQ(generators->names, (std::vector<std::string>{"wind", "gas turbine"}));
  EXPECT_EQ(generators->column("bus")->cells[1], db::TableCell(std::string("south")));
  EXPECT_EQ(generators->column("p_nom_extendable")->cells[0], db::TableCell(true));
  ASSERT_EQ(generators->series.size(), 1u);
  EXPECT_EQ(generators->series[0].attribute, "p_max_pu");
  EXPECT_EQ(generators->series[0].values[0], (std::vector<double>{0.5, 0.25, 1}));
}

TEST(NetcdfFile, MalformedFilesFailNamingTheFileAndTheFault) {
  struct Case {
    const char* what;
    std::string cdl;  // empty: the bytes below are the file
    std::string bytes;
    std::string expected;
    std::size_t truncate_to = 0;  // cut the made file to this many bytes
    std::size_t cut_from_end = 0;  // or by this many
    const char* kind = "nc3";
  };
  const std::string no_units = R"(netcdf x { dimensions: snapshots = 1 ; variables: int snapshots(snapshots) ; data: snapshots = 0 ; })";
  const std::string bad_units = R"(netcdf x { dimensions: snapshots = 1 ; variables: int snapshots(snapshots) ;
    snapshots:units = "fortnights since 2015-01-01" ; data: snapshots = 0 ; })";
  const std::string no_snapshots = R"(netcdf x { dimensions: buses_i = 1 ; variables: double buses_v_nom(buses_i) ; data: buses_v_nom = 1 ; })";
  const std::string float_snapshots = R"(netcdf x { dimensions: snapshots = 2 ; variables: double snapshots(snapshots) ;
    data: snapshots = 0, 1 ; })";
  // PyPSA's stochastic networks: every list runs over scenarios too.
  const std::string stochastic = R"(netcdf x { dimensions: snapshots = 1 ; scenario = 2 ; generators_i = 1 ;
    variables: int64 snapshots(snapshots) ; snapshots:units = "hours since 2015-01-01" ;
    string scenario(scenario) ; double scenario_weight(scenario) ; string generators_i(generators_i) ;
    string generators_bus(scenario, generators_i) ;
    data: snapshots = 0 ; scenario = "low", "high" ; scenario_weight = 0.5, 0.5 ; generators_i = "solar" ;
    generators_bus = "north", "north" ; })";
  const std::vector<Case> cases = {
      {"snapshots never set to times", no_units, "",
       "its snapshots are numbers, not dates (snapshots has no units such as \"hours since 2015-01-01\"); give the "
       "network dates as its snapshots before saving it"},
      {"snapshots as numbers with a fraction", float_snapshots, "", "its snapshots are numbers, not dates"},
      {"a stochastic network", stochastic, "",
       "it holds a stochastic network (generators_bus runs over scenarios): stochastic networks are not supported", 0, 0,
       "nc4"},
      {"data cut short", kClassicCdl, "",
       "cannot be read as NetCDF: the file is cut short (its header places data up to byte", 0, 8},
      {"bad units", bad_units, "", "the snapshots variable cannot be read: unknown time unit 'fortnights'"},
      {"no snapshots", no_snapshots, "", "it has no snapshots variable"},
      {"text", "", "netcdf? no, just text", "is not a NetCDF file"},
      {"truncated", kClassicCdl, "", "cannot be read as NetCDF", 200},
      {"empty", "", "", "is not a NetCDF file"},
  };
  for (const Case& c : cases) {
    TempDir dir;
    const auto nc = dir.path() / "case.nc";
    if (!c.cdl.empty()) {
      test::write_text_file(dir.path() / "case.cdl", c.cdl);
      auto made = test::run_process({"/usr/bin/ncgen", "-k", c.kind, "-o", nc.string(), (dir.path() / "case.cdl").string()});
      ASSERT_EQ(made.exit_code, 0) << c.what << ": " << made.err;
      if (c.truncate_to > 0) std::filesystem::resize_file(nc, c.truncate_to);
      if (c.cut_from_end > 0) std::filesystem::resize_file(nc, std::filesystem::file_size(nc) - c.cut_from_end);
    } else {
      test::write_text_file(nc, c.bytes);
    }
    auto read = read_netcdf_file(nc);
    ASSERT_FALSE(read.ok()) << c.what;
    EXPECT_TRUE(read.error().starts_with(nc.string())) << c.what << ": " << read.error();
    EXPECT_NE(read.error().find(c.expected), std::string::npos) << c.what << ": " << read.error();
  }
  TempDir dir;
  auto folder = read_netcdf_file(dir.path());
  ASSERT_FALSE(folder.ok());
  EXPECT_EQ(folder.error(), dir.path().string() + " is not a file");
}

// NetCDF-4 files the fuzzer made from a small network: one crashes the HDF5
// library (an invalid free under the sanitizers), one declares texts of
// gigabytes that the library allocates. The library reads in the reader
// program: each read ends in an error naming the file, this process goes on,
// and the reader program stays within its memory bound.
TEST(NetcdfFile, DamagedNetcdf4FilesFailInTheReaderProgramAndWithinItsMemory) {
  const std::filesystem::path found = std::filesystem::path(VOLTARYNE_SOURCE_DIR) / "fuzz" / "regressions" / "netcdf";
  struct Case {
    const char* name;
    bool opens;  // the library opens it (the texts fail when read)
  };
  for (const auto& [name, opens] : {Case{"netcdf4-whose-groups-crash-the-hdf5-library.nc", false},
                                    Case{"netcdf4-texts-declaring-gigabytes.nc", true}}) {
    SCOPED_TRACE(name);
    TempDir dir;
    const auto nc = dir.path() / name;
    std::filesystem::copy_file(found / name, nc);
    auto read = read_netcdf_file(nc);
    ASSERT_FALSE(read.ok());
    EXPECT_TRUE(read.error().starts_with(nc.string())) << read.error();
    EXPECT_EQ(is_network_netcdf_file(nc), opens);
  }
  rusage children{};
  ASSERT_EQ(getrusage(RUSAGE_CHILDREN, &children), 0);
  EXPECT_LT(children.ru_maxrss, 1024 * 1024) << "kB at the reader program's peak";
}

// A name given twice in a list or a series reaches the import as the file
// gives it (which refuses it, naming the list and the name), never merged.
TEST(NetcdfFile, ANameGivenTwiceIsKeptTwice) {
  TempDir dir;
  test::write_text_file(dir.path() / "twice.cdl", R"(netcdf twice {
dimensions:
  snapshots = 2 ;
  loads_i = 2 ;
  loads_t_p_set_i = 2 ;
variables:
  int64 snapshots(snapshots) ;
    snapshots:units = "hours since 2015-01-01" ;
  string loads_i(loads_i) ;
  string loads_t_p_set_i(loads_t_p_set_i) ;
  double loads_t_p_set(snapshots, loads_t_p_set_i) ;
data:
  snapshots = 0, 1 ;
  loads_i = "l0", "l0" ;
  loads_t_p_set_i = "l0", "l0" ;
  loads_t_p_set = 1, 2, 3, 4 ;
})");
  const auto nc = dir.path() / "twice.nc";
  auto made = test::run_process({"/usr/bin/ncgen", "-k", "nc4", "-o", nc.string(), (dir.path() / "twice.cdl").string()});
  ASSERT_EQ(made.exit_code, 0) << made.err;
  auto tables = read_netcdf_file(nc);
  ASSERT_TRUE(tables.ok()) << tables.error();
  const db::ComponentTable* loads = tables->table("loads");
  ASSERT_NE(loads, nullptr);
  EXPECT_EQ(loads->names, (std::vector<std::string>{"l0", "l0"}));
  ASSERT_EQ(loads->series.size(), 1u);
  EXPECT_EQ(loads->series[0].components, (std::vector<std::string>{"l0", "l0"}));
  EXPECT_EQ(loads->series[0].values, (std::vector<std::vector<double>>{{1, 3}, {2, 4}}));
}

// The reader program's answer holds every kind of cell, series and note as
// the read in this process gives them.
TEST(NetcdfFile, TheReaderProgramHandsBackWhatAReadHereGives) {
  TempDir dir;
  test::write_text_file(dir.path() / "net.cdl", kClassicCdl);
  const auto nc = dir.path() / "net.nc";
  auto made = test::run_process({"/usr/bin/ncgen", "-k", "nc4", "-o", nc.string(), (dir.path() / "net.cdl").string()});
  ASSERT_EQ(made.exit_code, 0) << made.err;
  auto here = read_netcdf_file_here(nc);
  auto there = read_netcdf_file(nc);
  ASSERT_TRUE(here.ok()) << here.error();
  ASSERT_TRUE(there.ok()) << there.error();
  EXPECT_EQ(network_tables_bytes(*there), network_tables_bytes(*here));
  EXPECT_TRUE(is_network_netcdf_file(nc));
}

}  // namespace
}  // namespace vt::backend
