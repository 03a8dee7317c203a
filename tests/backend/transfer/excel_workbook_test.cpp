// Workbooks that are not what the import expects: each fails naming the file
// and what was wrong, before anything is written.
#include <gtest/gtest.h>

#include <minizip/zip.h>

#include "backend/transfer/excel_workbook.h"
#include "support/temp_dir.h"
#include "backend/transfer/transfer_test_files.h"

namespace vt::backend {
namespace {

using test::TempDir;

using test_files::write_zip;

// One sheet, Overview, is bound to the relationship rId1. kRels turns that id into
// worksheets/sheet1.xml, which is looked up below xl/, so a case that supplies the sheet must name
// its part xl/worksheets/sheet1.xml.
constexpr const char* kWorkbook =
    R"(<?xml version="1.0"?><workbook xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships">)"
    R"(<sheets><sheet name="Overview" sheetId="1" r:id="rId1"/></sheets></workbook>)";
constexpr const char* kRels =
    R"(<?xml version="1.0"?><Relationships><Relationship Id="rId1" Target="worksheets/sheet1.xml"/></Relationships>)";

// Row 1 is already taken by the heading cell A1, so the rows passed in start at 2. Empty rows give
// a well-formed sheet without any setting.
std::string overview(const std::string& rows) {
  return R"(<?xml version="1.0"?><worksheet><sheetData><row r="1"><c r="A1" t="inlineStr"><is><t>Setting</t></is></c></row>)" +
         rows + "</sheetData></worksheet>";
}

// Both cells carry their text inline, so a workbook built from these rows needs no shared strings
// part.
std::string setting(int row, const std::string& key, const std::string& value) {
  return "<row r=\"" + std::to_string(row) + "\"><c r=\"A" + std::to_string(row) + "\" t=\"inlineStr\"><is><t>" + key +
         "</t></is></c><c r=\"B" + std::to_string(row) + "\" t=\"inlineStr\"><is><t>" + value + "</t></is></c></row>";
}

TEST(ExcelWorkbook, MalformedWorkbooksFailNamingTheFileAndTheFault) {
  const std::string axis = setting(2, "time_start", "2030-01-01 00:00:00") + setting(3, "time_end", "2030-01-01 23:59:59") +
                           setting(4, "time_interval", "PT1H");
  struct Case {
    const char* what;
    std::vector<std::pair<std::string, std::string>> parts;
    // Looked for anywhere in the error. The two broken XML cases give only the prefix that says
    // where the fault lies, because the rest is the parser's own wording.
    std::string expected;
  };
  // Each case holds just enough parts to reach its fault. The shared text case has a cell of type
  // s pointing at index 7 while the archive has no shared strings, and the relationship target
  // ../../etc/passwd is reported joined to xl/ just as it is written.
  const std::vector<Case> cases = {
      {"no workbook", {{"hello.txt", "hi"}}, "it holds no workbook (xl/workbook.xml is missing)"},
      {"broken workbook XML", {{"xl/workbook.xml", "<workbook><sheets>"}}, "xl/workbook.xml: "},
      {"sheet part missing", {{"xl/workbook.xml", kWorkbook}, {"xl/_rels/workbook.xml.rels", kRels}},
       "the part xl/worksheets/sheet1.xml of the sheet 'Overview' is missing"},
      {"broken sheet XML",
       {{"xl/workbook.xml", kWorkbook}, {"xl/_rels/workbook.xml.rels", kRels}, {"xl/worksheets/sheet1.xml", "<worksheet><row>"}},
       "sheet 'Overview': "},
      {"shared text missing",
       {{"xl/workbook.xml", kWorkbook},
        {"xl/_rels/workbook.xml.rels", kRels},
        {"xl/worksheets/sheet1.xml", overview(R"(<row r="2"><c r="A2" t="s"><v>7</v></c></row>)")}},
       "sheet 'Overview': a shared text is missing"},
      {"no time axis",
       {{"xl/workbook.xml", kWorkbook}, {"xl/_rels/workbook.xml.rels", kRels}, {"xl/worksheets/sheet1.xml", overview("")}},
       "the Overview sheet has no time_start"},
      {"part outside the workbook",
       {{"xl/workbook.xml", kWorkbook},
        {"xl/_rels/workbook.xml.rels",
         R"(<Relationships><Relationship Id="rId1" Target="../../etc/passwd"/></Relationships>)"}},
       "the sheet 'Overview' names the part xl/../../etc/passwd"},
      {"no Overview",
       {{"xl/workbook.xml", R"(<workbook><sheets></sheets></workbook>)"}},
       "it has no Overview sheet with the network's settings"},
  };
  for (const Case& c : cases) {
    TempDir dir;
    const auto path = dir.path() / "model.xlsx";
    write_zip(path, c.parts);
    auto read = read_workbook(path);
    ASSERT_FALSE(read.ok()) << c.what;
    // The path must open the message, with the fault after it; finding it somewhere in the text is
    // not enough.
    EXPECT_TRUE(read.error().starts_with(path.string() + ": ")) << c.what << ": " << read.error();
    EXPECT_NE(read.error().find(c.expected), std::string::npos) << c.what << ": " << read.error();
  }
  // A workbook with only its settings is a network without components.
  TempDir dir;
  write_zip(dir.path() / "empty.xlsx",
            {{"xl/workbook.xml", kWorkbook}, {"xl/_rels/workbook.xml.rels", kRels}, {"xl/worksheets/sheet1.xml", overview(axis)}});
  auto empty = read_workbook(dir.path() / "empty.xlsx");
  ASSERT_TRUE(empty.ok()) << empty.error();
  // The end is the last second of the last period: hourly steps from 00:00:00 to 23:59:59 start at
  // 00:00 through 23:00, which makes 24 snapshots.
  EXPECT_EQ(empty->tables.snapshots.size(), 24u);
  EXPECT_TRUE(empty->tables.tables.empty());
}

}  // namespace
}  // namespace vt::backend
