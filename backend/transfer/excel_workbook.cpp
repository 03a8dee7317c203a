// Writing and reading the network workbook.
#include "backend/transfer/excel_workbook.h"

#include <xlsxwriter.h>

#include <fmt/format.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstring>

#include "backend/transfer/transfer_limits.h"
#include "backend/transfer/workbook_parts.h"
#include "platform/descriptors.h"
#include "platform/transfer_files.h"

namespace vt::backend {

namespace fs = std::filesystem;

namespace {

// The width of an Excel sheet, columns A to XFD. The writer splits or refuses wider tables by it,
// and column_of refuses references beyond it.
constexpr std::size_t kMaxSheetColumns = 16384;
// The leading space belongs to the suffix: the writer appends it to a list's sheet name, and the
// reader matches the joined text as a prefix, so that "Generators Timeseries 2" is found as well.
constexpr const char* kTimeseriesSuffix = " Timeseries";

// Raises the first letter and the letter after an underscore and leaves the other characters as
// they are. The cast to unsigned char is needed because std::toupper is undefined for negative
// values, which a plain char can hold.
std::string title_case(std::string_view list_name) {
  std::string out;
  bool upper = true;
  for (char c : list_name) {
    if (c == '_') {
      out += ' ';
      upper = true;
      continue;
    }
    out += upper ? static_cast<char>(std::toupper(static_cast<unsigned char>(c))) : c;
    upper = false;
  }
  return out;
}

}  // namespace

// Writing and reading both take their sheet names from here. A change to the rule means that
// workbooks written before it no longer match.
std::string sheet_name_of_list(std::string_view list_name) { return title_case(list_name); }

// ---- writing ----

namespace {

// Owns the libxlsxwriter handle from the constructor until close(). A constructor cannot return an
// error, so a workbook that could not be created is reported by the first call of sheet(). Within
// a sheet, rows must be written from top to bottom.
class WorkbookWriter {
 public:
  // The writer's temporary files go into `scratch`, on the disk the
  // workbook is written to, rather than into the system's temporary folder.
  WorkbookWriter(const fs::path& path, const fs::path& scratch) : path_(path), scratch_(scratch.string()) {
    lxw_workbook_options options{};
    // In this mode the library holds one row in memory and moves it to a temporary file when a
    // later row begins. It also stores texts inside their cells instead of in a shared table,
    // which is why the reader must accept "inlineStr" cells.
    options.constant_memory = LXW_TRUE;
    // The option takes a mutable char pointer, so the folder is held as a std::string member
    // rather than as a path.
    options.tmpdir = scratch_.data();
    book_ = workbook_new_opt(path.c_str(), &options);
  }
  // Reached with an open workbook when an error made the caller return early. The result is
  // dropped because that first error is the one being reported. After an explicit close() book_ is
  // null and nothing happens here.
  ~WorkbookWriter() {
    if (book_ != nullptr) (void)close();
  }

  Result<lxw_worksheet*> sheet(const std::string& name) {
    if (book_ == nullptr) return fail(fmt::format("Cannot create {}", path_.string()));
    // The library returns null for a name it refuses: one longer than 31 characters, one with a
    // forbidden character such as '/', or one already used in this workbook.
    lxw_worksheet* s = workbook_add_worksheet(book_, name.c_str());
    if (s == nullptr) return fail(fmt::format("Cannot add the sheet '{}' to {}", name, path_.string()));
    return s;
  }

  Result<void> check(lxw_error e) {
    if (e == LXW_NO_ERROR) return {};
    return fail(fmt::format("Cannot write {}: {}", path_.string(), lxw_strerror(e)));
  }

  // lxw_col_t has 16 bits, so callers keep `col` below kMaxSheetColumns before the cast. A row
  // past the sheet's last one comes back as a library error through check(). An empty text without
  // a format writes no cell, so it reads back as no value.
  Result<void> text(lxw_worksheet* s, std::size_t row, std::size_t col, const std::string& value) {
    return check(worksheet_write_string(s, static_cast<lxw_row_t>(row), static_cast<lxw_col_t>(col), value.c_str(), nullptr));
  }

  // A sheet has no number for NaN or infinity. NaN leaves the cell out, and the series reader
  // turns a missing cell back into NaN. Infinities become the texts "inf" and "-inf", which the
  // series reader turns back into numbers.
  Result<void> number(lxw_worksheet* s, std::size_t row, std::size_t col, double value) {
    if (std::isnan(value)) return {};
    if (std::isinf(value)) return text(s, row, col, value > 0 ? "inf" : "-inf");
    return check(worksheet_write_number(s, static_cast<lxw_row_t>(row), static_cast<lxw_col_t>(col), value, nullptr));
  }

  Result<void> cell(lxw_worksheet* s, std::size_t row, std::size_t col, const db::TableCell& value) {
    if (const auto* d = std::get_if<double>(&value)) return number(s, row, col, *d);
    if (const auto* t = std::get_if<std::string>(&value)) return text(s, row, col, *t);
    if (const auto* b = std::get_if<bool>(&value))
      return check(worksheet_write_boolean(s, static_cast<lxw_row_t>(row), static_cast<lxw_col_t>(col), *b, nullptr));
    // What is left is the alternative without a value, which writes no cell.
    return {};
  }

  // A file operation that failed leaves the system's reason in errno (a
  // full disk, a quota): that says more than the zip layer's own text.
  //
  // A close that fails leaves descriptors open on its temporary files
  // (deleted already) and on the workbook: they are closed here, or the
  // disk's space would stay taken until the process ends.
  Result<void> close() {
    // A successful call does not reset errno, so without this an older error could be taken for
    // the reason of this close.
    errno = 0;
    const lxw_error e = workbook_close(book_);
    // Saved at once, since the calls below may change errno.
    const int system_error = errno;
    // Cleared on failure too: workbook_close frees the handle in either case, and the destructor
    // would otherwise close it a second time.
    book_ = nullptr;
    if (e != LXW_NO_ERROR) {
      platform::close_descriptors_left_on(scratch_);
      platform::close_descriptors_left_on(path_);
    }
    // Only for these codes does errno say something about the failure. For others it could hold a
    // value left by an unrelated call, so the library's own text is used.
    const bool file_operation = e == LXW_ERROR_CREATING_XLSX_FILE || e == LXW_ERROR_CREATING_TMPFILE ||
                                e == LXW_ERROR_READING_TMPFILE || e == LXW_ERROR_ZIP_FILE_OPERATION ||
                                e == LXW_ERROR_ZIP_FILE_ADD || e == LXW_ERROR_ZIP_CLOSE;
    if (file_operation && system_error != 0)
      return fail(fmt::format("Cannot write {}: {}", path_.string(), std::strerror(system_error)));
    return check(e);
  }

 private:
  fs::path path_;
  std::string scratch_;
  lxw_workbook* book_ = nullptr;
};

// A list without components gets no sheet, and the reader takes a missing sheet for an empty list.
// Names go into column 0 and attribute c into column c + 1. Each column must hold a cell for every
// name, as cells[r] is read without a check.
Result<void> write_table(WorkbookWriter& w, const db::ComponentTable& table) {
  if (table.names.empty()) return {};
  lxw_worksheet* s = TRY(w.sheet(sheet_name_of_list(table.list_name)));
  // The 1 is the name column, so 16,383 attributes still fit. The sheet has been added by now, but
  // the error ends the whole export.
  if (table.columns.size() + 1 > kMaxSheetColumns)
    return fail(fmt::format("{} has more attributes than a sheet has columns", table.list_name));
  TRY(w.text(s, 0, 0, "name"));
  for (std::size_t c = 0; c < table.columns.size(); ++c) TRY(w.text(s, 0, c + 1, table.columns[c].attribute));
  for (std::size_t r = 0; r < table.names.size(); ++r) {
    TRY(w.text(s, r + 1, 0, table.names[r]));
    for (std::size_t c = 0; c < table.columns.size(); ++c) TRY(w.cell(s, r + 1, c + 1, table.columns[c].cells[r]));
  }
  return {};
}

// Flattens the list's series into one run of columns, then cuts that run into as many sheets as it
// needs. A list without series gets no sheet.
Result<void> write_series(WorkbookWriter& w, const db::ComponentTable& table, const std::vector<std::string>& times) {
  // Points into `table` instead of copying the values. The table is const and outlives the
  // function, so the pointers stay good.
  struct Column {
    const std::string* attribute;
    const std::string* component;
    const std::vector<double>* values;
  };
  std::vector<Column> columns;
  // Columns go attribute by attribute, so a cut between sheets can fall within an attribute. That
  // is why the attribute is repeated above each column rather than written once for a group.
  for (const db::SeriesTable& s : table.series)
    for (std::size_t c = 0; c < s.components.size(); ++c) columns.push_back({&s.attribute, &s.components[c], &s.values[c]});
  if (columns.empty()) return {};
  // One column of each sheet is taken by the times.
  const std::size_t per_sheet = kMaxSheetColumns - 1;
  // With 20,000 columns, part 1 takes columns 0 to 16,382 and part 2 the remaining 3,617, from
  // 16,383 to 19,999. The second sheet's name ends in " 2"; the first carries no number.
  for (std::size_t first = 0, part = 1; first < columns.size(); first += per_sheet, ++part) {
    const std::size_t last = std::min(columns.size(), first + per_sheet);
    std::string name = sheet_name_of_list(table.list_name) + kTimeseriesSuffix;
    if (part > 1) name += fmt::format(" {}", part);
    lxw_worksheet* s = TRY(w.sheet(name));
    // Row by row: the writer streams rows and cannot go back.
    TRY(w.text(s, 0, 0, "attribute"));
    // `c` counts through all columns of the list; subtracting `first` starts each sheet again at
    // column 1, beside the times.
    for (std::size_t c = first; c < last; ++c) TRY(w.text(s, 0, c - first + 1, *columns[c].attribute));
    TRY(w.text(s, 1, 0, "snapshot"));
    for (std::size_t c = first; c < last; ++c) TRY(w.text(s, 1, c - first + 1, *columns[c].component));
    for (std::size_t p = 0; p < times.size(); ++p) {
      TRY(w.text(s, p + 2, 0, times[p]));
      // The rows follow `times`. A series shorter than the time axis leaves its last cells out,
      // and they read back as NaN.
      for (std::size_t c = first; c < last; ++c)
        if (p < columns[c].values->size()) TRY(w.number(s, p + 2, c - first + 1, (*columns[c].values)[p]));
    }
  }
  return {};
}

}  // namespace

// The Overview comes first, then the static sheets, then the series. The order matters to a person
// opening the file but not to read_workbook, which finds sheets by name. An error on the way
// returns early and leaves the closing to the writer's destructor.
Result<void> write_workbook(const WorkbookNetwork& network, const fs::path& path, const fs::path& scratch) {
  WorkbookWriter w(path, scratch);
  lxw_worksheet* overview = TRY(w.sheet("Overview"));
  TRY(w.text(overview, 0, 0, "Setting"));
  TRY(w.text(overview, 0, 1, "Value"));
  std::size_t row = 1;
  for (const auto& [key, value] : network.settings) {
    TRY(w.text(overview, row, 0, key));
    TRY(w.text(overview, row, 1, value));
    ++row;
  }
  // Formatted once here, as the series sheets of all lists share the same time column.
  std::vector<std::string> times;
  for (db::DbTime t : network.tables.snapshots) times.push_back(db::format_db_time(t));
  for (const db::ComponentTable& table : network.tables.tables) TRY(write_table(w, table));
  for (const db::ComponentTable& table : network.tables.tables) TRY(write_series(w, table, times));
  // The library assembles the .xlsx from its temporary files at this point, so a full disk may
  // first show here. The result must reach the caller.
  return w.close();
}

// ---- reading ----

namespace {

// A row holds the cells it has, by column: a row of one cell at the last
// column is one cell, not 16,384.
struct SheetRow {
  std::vector<std::pair<std::size_t, db::TableCell>> cells;  // ascending columns
  std::size_t size() const { return cells.empty() ? 0 : cells.back().first + 1; }
  // Files normally list a row's cells from left to right, so appending is the usual path. A cell
  // that comes out of order is placed by binary search, and one for a column already present
  // replaces the earlier cell. at() depends on the ascending order.
  void set(std::size_t column, db::TableCell cell) {
    if (cells.empty() || cells.back().first < column) {
      cells.emplace_back(column, std::move(cell));
      return;
    }
    auto it = std::lower_bound(cells.begin(), cells.end(), column, [](const auto& c, std::size_t col) { return c.first < col; });
    if (it != cells.end() && it->first == column) it->second = std::move(cell);
    else cells.emplace(it, column, std::move(cell));
  }
};
using SheetRows = std::vector<SheetRow>;

// The shared texts of a workbook, one after another in one text with the end
// of each: 8 bytes an entry beside its characters, counted as they come, so
// that a part of millions of empty entries (a few hundred kilobytes
// compressed) stops at the workbook's budget.
struct SharedStrings : XmlHandler {
  explicit SharedStrings(ReadMemory& m) : memory(&m) {}
  ReadMemory* memory;
  std::string characters;
  std::vector<std::uint64_t> ends;
  bool in_text = false;

  std::size_t size() const { return ends.size(); }
  // `i` must be below size(). The texts "Bus", "" and "Line" give the ends 3, 3 and 7: entry 1
  // runs from 3 to 3 and is empty, entry 2 from 3 to 7. The view points into `characters` and
  // holds until more text is added.
  std::string_view operator[](std::size_t i) const {
    const std::uint64_t start = i == 0 ? 0 : ends[i - 1];
    return std::string_view(characters).substr(start, ends[i] - start);
  }

  void start(std::string_view name, const XML_Char**) override {
    if (name == "si") {
      if (!reserve_counted(ends, 1, *memory)) problem = beyond_budget(*memory);
      else ends.push_back(characters.size());
    }
    if (name == "t") in_text = true;
  }
  void end(std::string_view name) override {
    if (name == "t") in_text = false;
  }
  void text(std::string_view s) override {
    // Text outside a "t" element is layout between tags. The second test covers a "t" before the
    // first "si", where there is no entry whose end could be moved.
    if (!in_text || ends.empty()) return;
    if (!reserve_counted(characters, s.size(), *memory)) {
      problem = beyond_budget(*memory);
      return;
    }
    // Appending joins the pieces of one entry, whether the parser delivers a text in several calls
    // or a formatted text has several "t" elements.
    characters += s;
    ends.back() = characters.size();
  }
};

// The workbook's sheets and the parts that hold them, each entry counted.
struct SheetList : XmlHandler {
  explicit SheetList(ReadMemory& m) : memory(&m) {}
  ReadMemory* memory;
  std::vector<std::pair<std::string, std::string>> sheets;  // name, relationship id
  void start(std::string_view name, const XML_Char** attrs) override {
    if (name != "sheet") return;
    const XML_Char* n = xml_attribute(attrs, "name");
    const XML_Char* id = xml_attribute(attrs, "id");
    if (!n || !id) return;
    // Counts both the entry's place in the vector and the characters of its two strings, before
    // either is allocated.
    if (!reserve_counted(sheets, 1, *memory) || !memory->take(std::strlen(n) + std::strlen(id))) {
      problem = beyond_budget(*memory);
      return;
    }
    sheets.emplace_back(n, id);
  }
  void end(std::string_view) override {}
  void text(std::string_view) override {}
};

struct Relationships : XmlHandler {
  explicit Relationships(ReadMemory& m) : memory(&m) {}
  ReadMemory* memory;
  std::map<std::string, std::string> targets;
  void start(std::string_view name, const XML_Char** attrs) override {
    if (name != "Relationship") return;
    const XML_Char* id = xml_attribute(attrs, "Id");
    const XML_Char* target = xml_attribute(attrs, "Target");
    if (!id || !target) return;
    // A map's node: its two strings and the links between nodes.
    if (!memory->take(sizeof(std::pair<const std::string, std::string>) + 4 * sizeof(void*) + std::strlen(id) +
                      std::strlen(target))) {
      problem = beyond_budget(*memory);
      return;
    }
    // A repeated Id replaces the earlier target; its memory has then been counted twice, which
    // errs on the high side.
    targets[id] = target;
  }
  void end(std::string_view) override {}
  void text(std::string_view) override {}
};

// Column index of a cell reference ("C7" -> 2).
std::optional<std::size_t> column_of(const char* ref) {
  std::size_t col = 0;
  bool any = false;
  for (; *ref >= 'A' && *ref <= 'Z'; ++ref) {
    col = col * 26 + static_cast<std::size_t>(*ref - 'A' + 1);
    any = true;
    // Tested inside the loop so that a long run of letters stops here before `col` can overflow.
    // "XFD" comes to exactly 16,384 and passes; "XFE" does not.
    if (col > kMaxSheetColumns) return std::nullopt;
  }
  if (!any) return std::nullopt;
  return col - 1;
}

// Builds the rows of one sheet. The start of a "c" element records its type and column, text()
// gathers the value, and the end of the element converts it and stores it in the last row. Shared
// texts are looked up during this, so `shared` must be complete beforehand.
struct SheetReader : XmlHandler {
  SheetReader(const SharedStrings& s, ReadMemory& m) : shared(&s), memory(&m) {}
  const SharedStrings* shared;
  ReadMemory* memory;
  SheetRows rows;
  std::string type, value;
  std::size_t column = 0, next_column = 0;
  bool in_value = false, in_cell = false;

  void start(std::string_view name, const XML_Char** attrs) override {
    if (name == "row") {
      if (!reserve_counted(rows, 1, *memory)) {
        problem = beyond_budget(*memory);
        return;
      }
      rows.emplace_back();
      next_column = 0;
    } else if (name == "c") {
      in_cell = true;
      value.clear();
      const XML_Char* t = xml_attribute(attrs, "t");
      // A cell without a type is a number in this format.
      type = t ? t : "n";
      const XML_Char* r = xml_attribute(attrs, "r");
      // The reference is optional in the format. A cell without one stands right after the cell
      // before it, or in column 0 at the start of a row.
      auto col = r ? column_of(r) : std::optional<std::size_t>(next_column);
      if (!col) problem = "a cell reference is out of range";
      column = col.value_or(0);
      next_column = column + 1;
    } else if (in_cell && (name == "v" || name == "t")) {
      in_value = true;
    }
  }
  void end(std::string_view name) override {
    if (name == "v" || name == "t") in_value = false;
    // A cell outside any row has no place to go, and rows.back() on an empty vector would be
    // undefined.
    if (name != "c" || rows.empty()) return;
    in_cell = false;
    db::TableCell cell;
    if (type == "s") {
      char* end = nullptr;
      unsigned long index = std::strtoul(value.c_str(), &end, 10);
      // The empty test is needed because strtoul turns "" into 0 with nothing left over, which
      // would pass for entry 0. A negative index wraps round to a huge number and fails the size
      // test.
      if (value.empty() || *end != '\0' || index >= shared->size()) problem = "a shared text is missing";
      else cell = std::string((*shared)[index]);
    } else if (type == "str" || type == "inlineStr") {
      cell = value;
    } else if (type == "b") {
      cell = value == "1";
    } else if (type == "e") {
      // An Excel error such as #N/A counts as no value.
      cell = std::monostate{};
    } else if (!value.empty()) {
      char* end = nullptr;
      double d = std::strtod(value.c_str(), &end);
      if (*end != '\0') problem = fmt::format("'{}' is not a number", value);
      cell = d;
    }
    const auto* text = std::get_if<std::string>(&cell);
    // The characters are counted for each cell, since a shared text used by many cells is copied
    // into every one of them. A small file could otherwise grow far beyond its budget.
    if (!reserve_counted(rows.back().cells, 1, *memory) || (text && !memory->take(text->size()))) {
      problem = beyond_budget(*memory);
      return;
    }
    rows.back().set(column, std::move(cell));
  }
  void text(std::string_view s) override {
    if (in_value) value += s;
  }
};

// Lets names and headers typed as numbers or flags serve as text: 2.5 becomes "2.5" and a flag
// "True" or "False". A missing cell gives "", which the callers take as absent.
std::string cell_text(const db::TableCell& c) {
  if (const auto* s = std::get_if<std::string>(&c)) return *s;
  if (const auto* d = std::get_if<double>(&c)) return fmt::format("{}", *d);
  if (const auto* b = std::get_if<bool>(&c)) return *b ? "True" : "False";
  return "";
}

// Columns without a cell share one static empty cell, so callers can ask for any column. The
// reference is into the row itself otherwise and ends with a change to it.
const db::TableCell& at(const SheetRow& row, std::size_t i) {
  static const db::TableCell empty;
  auto it = std::lower_bound(row.cells.begin(), row.cells.end(), i, [](const auto& c, std::size_t col) { return c.first < col; });
  return it != row.cells.end() && it->first == i ? it->second : empty;
}

// Builds the time axis from three settings that must be present and not empty. The end is
// excluded: a day from 00:00 to 00:00 in steps of 3,600 seconds gives 24 periods, the last at
// 23:00. A start at or after the end gives an empty axis.
Result<std::vector<db::DbTime>> snapshots_of_settings(const std::map<std::string, std::string>& settings) {
  auto get = [&](const char* key) -> Result<std::string> {
    auto it = settings.find(key);
    if (it == settings.end() || it->second.empty()) return fail(fmt::format("the Overview sheet has no {}", key));
    return it->second;
  };
  const db::DbTime start = TRY(db::parse_db_time(TRY(get("time_start"))).map_error([](std::string e) {
    return "time_start is not a time: " + e;
  }));
  const db::DbTime end = TRY(db::parse_db_time(TRY(get("time_end"))).map_error([](std::string e) {
    return "time_end is not a time: " + e;
  }));
  const std::int64_t step = TRY(db::parse_time_step(TRY(get("time_interval"))));
  std::vector<db::DbTime> out;
  for (db::DbTime t = start; t < end; t += std::chrono::seconds(step)) {
    out.push_back(t);
    // Tested within the loop, so a tiny step over a long span stops early instead of filling
    // memory first.
    if (out.size() > kMaxSnapshots) return fail(fmt::format("the time axis has more than {} periods", kMaxSnapshots));
  }
  return out;
}

}  // namespace

// The four signature bytes rule out most files cheaply, before the archive is opened. Other
// formats are zip archives too, so the workbook part has to be there as well. A file that cannot
// be read gives false, not an error.
bool is_workbook_file(const fs::path& path) {
  auto head = platform::file_head(path, 4);
  if (!head || !head->starts_with("PK\x03\x04")) return false;
  WorkbookArchive zip(path);
  return zip.open() && zip.has_part("xl/workbook.xml");
}

Result<WorkbookNetwork> read_workbook(const fs::path& path) {
  if (platform::input_kind(path) != platform::EntryKind::File) return fail(fmt::format("{} is not a file", path.string()));
  const std::uint64_t size = TRY(platform::file_size(path).map_error([&](std::string e) {
    return fmt::format("Cannot read {}: {}", path.string(), e);
  }));
  if (size > kMaxWorkbookBytes)
    return fail(fmt::format("{} is {} bytes; at most {} are read", path.string(), size, kMaxWorkbookBytes));
  const std::string head = TRY(platform::file_head(platform::resolved_input(path), 4));
  if (!head.starts_with("PK\x03\x04")) return fail(fmt::format("{} is not an Excel workbook (.xlsx)", path.string()));
  WorkbookArchive zip(path);
  if (!zip.open()) return fail(fmt::format("{} is not a readable zip archive", path.string()));
  auto bad = [&](const std::string& what) { return fmt::format("{}: {}", path.string(), what); };
  // One budget, derived from the file's size, is shared by all parts and by the tables built
  // below, so what many small parts take together is limited too.
  ReadMemory memory(read_memory_budget(size));
  // Each part is parsed as it is unpacked; an error names the file and the
  // part or sheet.
  const auto parse = [&](const std::string& part, std::string_view label, XmlHandler& handler) -> Result<bool> {
    return zip.parse_part(part, handler, memory).map_error([&](std::string e) {
      return bad(fmt::format("{}: {}", label, e));
    });
  };

  SheetList list(memory);
  if (!TRY(parse("xl/workbook.xml", "xl/workbook.xml", list)))
    return fail(bad("it holds no workbook (xl/workbook.xml is missing)"));
  Relationships rels(memory);
  TRY(parse("xl/_rels/workbook.xml.rels", "xl/_rels/workbook.xml.rels", rels));
  SharedStrings shared(memory);
  // A missing part is accepted here, as a workbook whose texts are all inline needs none. A cell
  // that refers to a shared text then fails on its own. This must come before the sheets, which
  // look their texts up while they are parsed.
  TRY(parse("xl/sharedStrings.xml", "xl/sharedStrings.xml", shared));

  std::map<std::string, SheetRows> sheets;
  for (const auto& sheet : list.sheets) {
    const std::string& name = sheet.first;  // not a structured binding: a lambda below captures it
    auto target = rels.targets.find(sheet.second);
    if (target == rels.targets.end()) return fail(bad(fmt::format("the sheet '{}' has no part", name)));
    std::string part = target->second;
    // A target is relative to the folder xl unless it starts with a slash: "worksheets/sheet1.xml"
    // and "/xl/worksheets/sheet1.xml" both name the part "xl/worksheets/sheet1.xml".
    part = part.starts_with("/") ? part.substr(1) : "xl/" + part;
    if (part.find("..") != std::string::npos) return fail(bad(fmt::format("the sheet '{}' names the part {}", name, part)));
    SheetReader reader(shared, memory);
    if (!TRY(parse(part, fmt::format("sheet '{}'", name), reader)))
      return fail(bad(fmt::format("the part {} of the sheet '{}' is missing", part, name)));
    sheets[name] = std::move(reader.rows);
  }

  WorkbookNetwork out;
  auto overview = sheets.find("Overview");
  if (overview == sheets.end()) return fail(bad("it has no Overview sheet with the network's settings"));
  // Row 0 is the header. Rows without a key are passed over, while a key without a value is kept
  // with an empty text.
  for (std::size_t r = 1; r < overview->second.size(); ++r) {
    const std::string key = cell_text(at(overview->second[r], 0));
    if (!key.empty()) out.settings[key] = cell_text(at(overview->second[r], 1));
  }
  // The count comes first because operator[] would add an empty "name" to the settings that are
  // handed back.
  out.tables.name = out.settings.count("name") ? out.settings["name"] : "";
  // Must come before the tables are read, as the series sheets are checked against this axis.
  out.tables.snapshots = TRY(snapshots_of_settings(out.settings).map_error(bad));

  // Goes over the static sheet twice, first for the names and then column by column for the
  // values, because the number of components must be known before columns are added. A missing
  // sheet is no error: the list is then empty.
  auto read_table = [&](const std::string& list_name, const std::string& sheet_name) -> Result<void> {
    auto sheet = sheets.find(sheet_name);
    if (sheet == sheets.end() || sheet->second.empty()) return {};
    const auto& rows = sheet->second;
    db::ComponentTable& table = out.tables.add_table(list_name);
    for (std::size_t r = 1; r < rows.size(); ++r) {
      std::string name = cell_text(at(rows[r], 0));
      if (name.empty()) continue;
      table.names.push_back(std::move(name));
    }
    // Every column of the table gets a cell per component.
    if (!memory.take(saturating_product(saturating_product(rows[0].cells.size(), table.names.size()),
                                        sizeof(db::TableCell))))
      return fail(bad(fmt::format("sheet '{}': {}", sheet_name, beyond_budget(memory))));
    std::size_t row_index = 0;
    for (const auto& [c, header_cell] : rows[0].cells) {
      if (c == 0) continue;
      const std::string attribute = cell_text(header_cell);
      if (attribute.empty()) continue;
      db::StaticColumn& column = table.add_column(attribute);
      row_index = 0;
      for (std::size_t r = 1; r < rows.size(); ++r) {
        // The same test as in the first pass, which keeps row_index in step with the names: of the
        // rows "A", "" and "B", the values of "B" go to cell 1, not 2.
        if (cell_text(at(rows[r], 0)).empty()) continue;
        column.cells[row_index++] = at(rows[r], c);
      }
    }
    // Timeseries sheets of the list (split over several when wide).
    for (const auto& [name, series_rows] : sheets) {
      if (!name.starts_with(sheet_name + kTimeseriesSuffix)) continue;
      // Also keeps the subtraction of 2 below from wrapping round.
      if (series_rows.size() < 2) return fail(bad(fmt::format("sheet '{}' needs its two header rows", name)));
      // Values belong to periods by position: sheet row index p holds period p - 2, and the time
      // texts in column 0 are not compared. A time axis of 24 periods needs 26 rows.
      if (series_rows.size() - 2 != out.tables.snapshots.size())
        return fail(bad(fmt::format("sheet '{}' has {} rows of values for the {} periods of the Overview's time axis",
                                    name, series_rows.size() - 2, out.tables.snapshots.size())));
      // Every column gets a value per period.
      if (!memory.take(saturating_product(saturating_product(series_rows[0].cells.size(), out.tables.snapshots.size()),
                                          sizeof(double))))
        return fail(bad(fmt::format("sheet '{}': {}", name, beyond_budget(memory))));
      std::map<std::string, std::size_t> by_attribute;
      for (const auto& [c, header_cell] : series_rows[0].cells) {
        if (c == 0) continue;
        const std::string attribute = cell_text(header_cell);
        const std::string component = cell_text(at(series_rows[1], c));
        if (attribute.empty() || component.empty()) continue;
        // The size is taken before the new series is added, so it is that series' index. An index
        // stays right when the vector moves its elements as it grows; a pointer would not.
        auto [it, added] = by_attribute.try_emplace(attribute, table.series.size());
        if (added) table.series.emplace_back().attribute = attribute;
        db::SeriesTable& s = table.series[it->second];
        s.components.push_back(component);
        std::vector<double>& values = s.values.emplace_back();
        values.reserve(series_rows.size() - 2);
        for (std::size_t p = 2; p < series_rows.size(); ++p) {
          const db::TableCell& cell = at(series_rows[p], c);
          // A missing cell becomes NaN, and the texts "inf" and "-inf" become infinities, the
          // reverse of what number() writes. Flags and other texts fail the read, with the row as
          // Excel numbers it.
          if (const auto* d = std::get_if<double>(&cell)) values.push_back(*d);
          else if (std::holds_alternative<std::monostate>(cell)) values.push_back(NAN);
          else if (const auto* t = std::get_if<std::string>(&cell); t && (*t == "inf" || *t == "-inf"))
            values.push_back(*t == "inf" ? HUGE_VAL : -HUGE_VAL);
          else
            return fail(bad(fmt::format("sheet '{}' row {}: '{}' is not a number", name, p + 1, cell_text(cell))));
        }
      }
    }
    return {};
  };
  TRY(read_table("carriers", "Carriers"));
  std::vector<std::string> known = {"Overview", "Carriers"};
  for (const db::ComponentList& l : db::component_lists()) {
    TRY(read_table(std::string(l.list_name), sheet_name_of_list(l.list_name)));
    known.push_back(sheet_name_of_list(l.list_name));
  }
  // A sheet that matches no known name does not fail the read; its name is reported to the caller.
  for (const auto& [name, rows] : sheets) {
    bool is_known = false;
    for (const std::string& k : known)
      is_known = is_known || name == k || (k != "Overview" && k != "Carriers" && name.starts_with(k + kTimeseriesSuffix));
    if (!is_known) out.other_sheets.push_back(name);
  }
  return out;
}

}  // namespace vt::backend
