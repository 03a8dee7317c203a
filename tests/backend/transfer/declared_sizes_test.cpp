// Small files that declare large contents: each read checks what the file
// declares before allocating for it, sizes what it keeps by what is really
// there, and stays within the memory a file of its size may take. Each case
// measures the process's peak resident memory over the read alone.
#include <gtest/gtest.h>

#include <minizip/zip.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

#include "backend/transfer/csv_folder.h"
#include "backend/transfer/excel_workbook.h"
#include "backend/transfer/netcdf_file.h"
#include "backend/transfer/transfer_limits.h"
#include "queued_jobs.h"
#include "support/backend_process.h"
#include "support/peak_memory.h"
#include "support/process.h"
#include "support/pypsa_csv_fixture.h"
#include "support/temp_dir.h"
#include "backend/transfer/transfer_test_files.h"

namespace vt::backend {
namespace {

namespace fs = std::filesystem;
using test::TempDir;
using test::write_text_file;

using test::kMiB;
using test::peak_growth_bytes;

using test_files::write_zip;

// A workbook of an Overview (a day of hours) and a Buses sheet.
void write_workbook_with_buses(const fs::path& path, const std::string& buses_rows, const std::string& shared = "") {
  const std::string workbook =
      R"(<?xml version="1.0"?><workbook xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships">)"
      R"(<sheets><sheet name="Overview" sheetId="1" r:id="rId1"/><sheet name="Buses" sheetId="2" r:id="rId2"/>)"
      R"(</sheets></workbook>)";
  const std::string rels =
      R"(<?xml version="1.0"?><Relationships><Relationship Id="rId1" Target="worksheets/sheet1.xml"/>)"
      R"(<Relationship Id="rId2" Target="worksheets/sheet2.xml"/></Relationships>)";
  std::string overview = R"(<?xml version="1.0"?><worksheet><sheetData>)";
  int row = 1;
  for (const auto& [key, value] : std::vector<std::pair<std::string, std::string>>{
           {"Setting", "Value"}, {"time_start", "2030-01-01 00:00:00"}, {"time_end", "2030-01-01 23:59:59"},
           {"time_interval", "PT1H"}}) {
    overview += fmt::format(R"(<row r="{0}"><c r="A{0}" t="inlineStr"><is><t>{1}</t></is></c>)"
                            R"(<c r="B{0}" t="inlineStr"><is><t>{2}</t></is></c></row>)",
                            row++, key, value);
  }
  overview += "</sheetData></worksheet>";
  std::vector<std::pair<std::string, std::string>> parts = {
      {"xl/workbook.xml", workbook},
      {"xl/_rels/workbook.xml.rels", rels},
      {"xl/worksheets/sheet1.xml", overview},
      {"xl/worksheets/sheet2.xml", R"(<?xml version="1.0"?><worksheet><sheetData>)" + buses_rows + "</sheetData></worksheet>"}};
  if (!shared.empty()) parts.emplace_back("xl/sharedStrings.xml", shared);
  write_zip(path, parts);
}

TEST(DeclaredSizes, WorkbooksAreKeptByTheCellsTheyHold) {
  TempDir dir;
  struct Case {
    const char* what;
    std::string rows, shared;
    const char* error;  // empty: the read succeeds
    std::uint64_t peak_limit;
  };
  // 5,000 rows of one cell each at the last column, XFD.
  std::string far_cells = R"(<row r="1"><c r="A1" t="inlineStr"><is><t>name</t></is></c></row>)";
  for (int r = 2; r <= 5000; ++r) far_cells += fmt::format(R"(<row r="{0}"><c r="XFD{0}"><v>1</v></c></row>)", r);
  // One shared text of 1 MiB, the value of 3,000 cells.
  std::string shared_cells = R"(<row r="1"><c r="A1" t="inlineStr"><is><t>name</t></is></c>)"
                             R"(<c r="B1" t="inlineStr"><is><t>carrier</t></is></c></row>)";
  for (int r = 2; r <= 3001; ++r)
    shared_cells += fmt::format(R"(<row r="{0}"><c r="A{0}" t="inlineStr"><is><t>b{0}</t></is></c>)"
                                R"(<c r="B{0}" t="s"><v>0</v></c></row>)",
                                r);
  const std::string big_text = R"(<?xml version="1.0"?><sst><si><t>)" + std::string(kMiB, 'x') + "</t></si></sst>";
  const std::vector<Case> cases = {
      {"rows of one cell at column XFD", far_cells, "", "", 64 * kMiB},
      {"a 1 MiB shared text in 3,000 cells", shared_cells, big_text, "bytes of memory a workbook of its size may take",
       kMinReadMemoryBytes + 64 * kMiB},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path path = dir.path() / "crafted.xlsx";
    fs::remove(path);
    write_workbook_with_buses(path, c.rows, c.shared);
    ASSERT_LT(fs::file_size(path), 64 * 1024u) << "the crafted file is small";
    Result<WorkbookNetwork> read = fail(std::string());
    const std::uint64_t peak = peak_growth_bytes([&] { read = read_workbook(path); });
    if (std::string(c.error).empty()) {
      EXPECT_TRUE(read.ok()) << read.error();
    } else {
      ASSERT_FALSE(read.ok());
      EXPECT_NE(read.error().find(c.error), std::string::npos) << read.error();
    }
    EXPECT_LT(peak, c.peak_limit) << "peak memory of the read";
  }
}

// A NetCDF file made by ncgen from CDL text.
fs::path ncgen(const TempDir& dir, const std::string& name, const char* kind, const std::string& cdl) {
  write_text_file(dir.path() / (name + ".cdl"), cdl);
  const fs::path nc = dir.path() / (name + ".nc");
  auto made = test::run_process({"/usr/bin/ncgen", "-k", kind, "-o", nc.string(), (dir.path() / (name + ".cdl")).string()});
  EXPECT_EQ(made.exit_code, 0) << made.err;
  return nc;
}

TEST(DeclaredSizes, NetcdfDimensionsAreCheckedBeforeAnythingIsRead) {
  TempDir dir;
  // A classic file of three records whose header then claims 10^8 records.
  const fs::path records = ncgen(dir, "records", "nc3", R"(netcdf records {
dimensions:
  snapshots = UNLIMITED ;
variables:
  int snapshots(snapshots) ;
    snapshots:units = "hours since 2015-01-01" ;
data:
  snapshots = 0, 1, 2 ;
})");
  {
    std::fstream f(records, std::ios::in | std::ios::out | std::ios::binary);
    f.seekp(4);
    const unsigned char count[4] = {0x05, 0xF5, 0xE1, 0x00};  // 100,000,000, big-endian
    f.write(reinterpret_cast<const char*>(count), 4);
  }
  // A NetCDF-4 file declaring 5 * 10^7 buses and holding none.
  const fs::path buses = ncgen(dir, "buses", "nc4", R"(netcdf buses {
dimensions:
  snapshots = 1 ;
  buses_i = 50000000 ;
variables:
  int64 snapshots(snapshots) ;
    snapshots:units = "hours since 2015-01-01" ;
  string buses_i(buses_i) ;
  double buses_v_nom(buses_i) ;
data:
  snapshots = 0 ;
})");
  // A series over more components than the memory of its file may hold.
  const fs::path wide = ncgen(dir, "wide", "nc4", R"(netcdf wide {
dimensions:
  snapshots = 8760 ;
  generators_t_p_max_pu_i = 900000 ;
variables:
  int64 snapshots(snapshots) ;
    snapshots:units = "hours since 2015-01-01" ;
  string generators_t_p_max_pu_i(generators_t_p_max_pu_i) ;
  double generators_t_p_max_pu(snapshots, generators_t_p_max_pu_i) ;
})");
  struct Case {
    const char* what;
    fs::path path;
    const char* error;
  };
  const std::vector<Case> cases = {
      {"10^8 records", records, "cannot be read as NetCDF: the file is cut short"},
      {"5 * 10^7 buses", buses, "buses_i declares 50000000 components; at most 1000000 are supported"},
      {"a series of 8760 x 900000 values", wide, "its variables declare values that take more than"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_LT(fs::file_size(c.path), 64 * 1024u) << "the crafted file is small";
    Result<db::NetworkTables> read = fail(std::string());
    // In this process: the checks before the library allocates are what is measured.
    const std::uint64_t peak = peak_growth_bytes([&] { read = read_netcdf_file_here(c.path); });
    ASSERT_FALSE(read.ok());
    EXPECT_NE(read.error().find(c.error), std::string::npos) << read.error();
    EXPECT_LT(peak, 64 * kMiB) << "peak memory of the read";
  }
}

TEST(DeclaredSizes, NetcdfTimesBeyondTheRangeOfTimesSaySo) {
  TempDir dir;
  for (const char* snapshots : {"0, 9223372036854775807", "0, -9223372036854775807", "0, 3000000000000"}) {
    SCOPED_TRACE(snapshots);
    const fs::path nc = ncgen(dir, "times", "nc4", fmt::format(R"(netcdf times {{
dimensions:
  snapshots = 2 ;
variables:
  int64 snapshots(snapshots) ;
    snapshots:units = "hours since 2015-01-01" ;
data:
  snapshots = {} ;
}})",
                                                                snapshots));
    auto read = read_netcdf_file(nc);
    ASSERT_FALSE(read.ok());
    EXPECT_NE(read.error().find("hours since 2015-01-01 lies outside the years 1 to 9999"), std::string::npos)
        << read.error();
    fs::remove(nc);
  }
}

TEST(DeclaredSizes, ALargeCsvSeriesTakesAboutTwiceItsSize) {
  TempDir dir;
  const fs::path folder = dir.path() / "csv";
  fs::create_directories(folder);
  constexpr int kPeriods = 2000, kColumns = 500;
  std::string snapshots = "snapshot\n", series = "snapshot";
  for (int c = 0; c < kColumns; ++c) series += fmt::format(",g{}", c);
  series += '\n';
  for (int p = 0; p < kPeriods; ++p) {
    const std::string time = fmt::format("2030-01-{:02} {:02}:{:02}:00", 1 + p / 1440, p / 60 % 24, p % 60);
    snapshots += time + '\n';
    series += time;
    for (int c = 0; c < kColumns; ++c) series += fmt::format(",0.{:017}", (p * 7919 + c * 104729) % 100000000000000000);
    series += '\n';
  }
  write_text_file(folder / "snapshots.csv", snapshots);
  write_text_file(folder / "generators-p_max_pu.csv", series);
  Result<db::NetworkTables> read = fail(std::string());
  const std::uint64_t peak = peak_growth_bytes([&] { read = read_csv_folder(folder); });
  ASSERT_TRUE(read.ok()) << read.error();
  EXPECT_EQ(read->table("generators")->series.at(0).values.at(kColumns - 1).size(), std::size_t(kPeriods));
  // The text, a view of each field and the numbers: well under three times.
  EXPECT_LT(peak, 3 * series.size()) << "peak memory of reading " << series.size() << " bytes";
}

// Files of a few hundred kilobytes, or of many megabytes of separators, that
// hold millions of tiny entries: each costs far more in memory than in the
// file. The backend refuses them within the memory a file of its size may
// take, counted entry by entry as they are read, and here it is its own peak
// that is measured, over the whole import job.
TEST(DeclaredSizes, FloodsOfTinyEntriesAreRefusedWithinTheBackendsBound) {
  TempDir dir;
  // 50 million empty shared texts: 250 MB unpacked, about 365 KB packed.
  const fs::path workbook = dir.path() / "shared_strings.xlsx";
  {
    std::string texts = R"(<?xml version="1.0"?><sst>)";
    texts.reserve(texts.size() + 50'000'000 * 5 + 6);
    for (int i = 0; i < 50'000'000; ++i) texts += "<si/>";
    texts += "</sst>";
    write_workbook_with_buses(workbook, "", texts);
  }
  // A generators.csv of 400 MiB of commas (one row of 419 million fields).
  const fs::path folder = dir.path() / "commas";
  fs::create_directories(folder);
  write_text_file(folder / "snapshots.csv", "snapshot\n2030-01-01 00:00:00\n");
  {
    std::ofstream out(folder / "generators.csv", std::ios::binary);
    const std::string block(1 << 20, ',');
    for (int i = 0; i < 400; ++i) out << block;
  }
  struct Case {
    const char* what;
    fs::path file;
    json::Json metadata;
    const char* error;
    std::uint64_t peak_limit;  // above what the backend held before the job
  };
  const std::uint64_t csv_size = fs::file_size(folder / "generators.csv");
  const std::vector<Case> cases = {
      {"50 million empty shared texts", workbook,
       {{"import_type", "excel"}, {"excel_path", workbook.string()}, {"db_path", (dir.path() / "a.db").string()}},
       "bytes of memory a workbook of its size may take", read_memory_budget(fs::file_size(workbook))},
      // Refused long before it is read whole: well under the file's size,
      // which is itself far under its budget of 2 GiB.
      {"400 MiB of commas in generators.csv", folder / "generators.csv",
       {{"import_type", "csv"}, {"csv_directory", folder.string()}, {"db_path", (dir.path() / "b.db").string()},
        {"network_name", "commas"}},
       "has more fields than the 2147483648 bytes of memory a file of its size may take hold",
       std::min(read_memory_budget(csv_size), csv_size / 2)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test::BackendProcess backend;
    httplib::Client client = backend.client();
    const int pid = backend.pid();
    const std::uint64_t before = test::status_bytes(pid, "VmRSS");
    const json::Json job = queued_jobs::run_queued(client, "import", c.what, c.metadata, std::chrono::seconds(120));
    const std::uint64_t peak = test::peak_resident_bytes(pid);
    ASSERT_EQ(job.value("status", ""), "failed") << job.dump();
    EXPECT_NE(job.value("error", "").find(c.error), std::string::npos) << job.dump();
    std::printf("%s (%.1f MB): the backend peaked %.1f MiB above the %.1f MiB it held before\n", c.what,
                fs::file_size(c.file) / 1e6, (peak - std::min(before, peak)) / 1048576.0, before / 1048576.0);
    if (test::kJobPeaksAreMeasured)
      EXPECT_LT(peak - std::min(before, peak), c.peak_limit) << "the backend's peak memory";
  }
}

}  // namespace
}  // namespace vt::backend
