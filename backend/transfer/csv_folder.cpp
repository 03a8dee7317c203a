// Reading and writing PyPSA CSV folders.
#include "backend/transfer/csv_folder.h"

#include <fmt/format.h>

#include <cmath>

#include "backend/transfer/transfer_limits.h"
#include "platform/regular_file.h"
#include "platform/transfer_files.h"

namespace vt::backend {

namespace fs = std::filesystem;

namespace {

Result<std::vector<std::vector<std::string>>> read_csv_file(const fs::path& path) {
  std::string text = TRY(platform::read_regular_file(path, kMaxCsvFileBytes).map_error([&](std::string e) {
    return fmt::format("Cannot read {}: {}", path.string(), e);
  }));
  if (text.find('\0') != std::string::npos)
    return fail(fmt::format("{} is not a CSV file: it holds binary data", path.string()));
  return parse_csv(text).map_error([&](std::string e) { return fmt::format("{} is not valid CSV: {}", path.string(), e); });
}

db::TableCell cell_of(std::string text) {
  if (text.empty()) return std::monostate{};
  return text;
}

// A series file: first column the snapshot, then one column per component.
Result<db::SeriesTable> read_series_file(const fs::path& path, std::string attribute,
                                         const std::vector<db::DbTime>& snapshots) {
  auto rows = TRY(read_csv_file(path));
  if (rows.empty()) return fail(fmt::format("{} is empty: it needs a header row", path.string()));
  db::SeriesTable series;
  series.attribute = std::move(attribute);
  const auto& header = rows.front();
  for (std::size_t c = 1; c < header.size(); ++c) series.components.push_back(header[c]);
  series.values.assign(series.components.size(), std::vector<double>());
  if (rows.size() - 1 != snapshots.size())
    return fail(fmt::format("{} has {} rows of values for {} snapshots", path.string(), rows.size() - 1,
                            snapshots.size()));
  for (std::size_t r = 1; r < rows.size(); ++r) {
    const auto& row = rows[r];
    if (row.size() != header.size())
      return fail(fmt::format("{} line {}: {} fields where the header has {}", path.string(), r + 1, row.size(),
                              header.size()));
    const db::DbTime t = TRY(parse_snapshot(row[0]).map_error([&](std::string e) {
      return fmt::format("{} line {}: snapshot '{}': {}", path.string(), r + 1, row[0], e);
    }));
    if (t != snapshots[r - 1])
      return fail(fmt::format("{} line {}: snapshot {} where snapshots.csv has {}", path.string(), r + 1, row[0],
                              db::format_db_time(snapshots[r - 1])));
    for (std::size_t c = 1; c < row.size(); ++c) {
      double v = NAN;
      if (!row[c].empty()) {
        char* end = nullptr;
        v = std::strtod(row[c].c_str(), &end);
        if (end == row[c].c_str() || *end != '\0')
          return fail(fmt::format("{} line {}: '{}' is not a number", path.string(), r + 1, row[c]));
      }
      series.values[c - 1].push_back(v);
    }
  }
  return series;
}

Result<std::vector<db::DbTime>> read_snapshots(const fs::path& folder) {
  const fs::path path = folder / "snapshots.csv";
  if (platform::input_kind(path) != platform::EntryKind::File)
    return fail(fmt::format("{} is missing: a PyPSA CSV folder lists its snapshots there", path.string()));
  auto rows = TRY(read_csv_file(path));
  if (rows.empty()) return fail(fmt::format("{} is empty", path.string()));
  // "snapshot"; with investment periods the pair "period", "timestep".
  std::size_t column = 0;
  for (std::size_t c = 0; c < rows.front().size(); ++c)
    if (rows.front()[c] == "timestep") column = c;
  for (std::size_t c = 0; c < rows.front().size(); ++c)
    if (rows.front()[c] == "snapshot") column = c;
  std::vector<db::DbTime> snapshots;
  for (std::size_t r = 1; r < rows.size(); ++r) {
    if (column >= rows[r].size()) return fail(fmt::format("{} line {}: the snapshot is missing", path.string(), r + 1));
    snapshots.push_back(TRY(parse_snapshot(rows[r][column]).map_error([&](std::string e) {
      return fmt::format("{} line {}: snapshot '{}': {}", path.string(), r + 1, rows[r][column], e);
    })));
  }
  return snapshots;
}

std::string csv_quoted(std::string_view field) {
  if (field.find_first_of(",\"\r\n") == std::string_view::npos) return std::string(field);
  std::string out = "\"";
  for (char c : field) {
    if (c == '"') out += '"';
    out += c;
  }
  out += '"';
  return out;
}

std::string number_text(double v) {
  if (std::isnan(v)) return "";
  if (std::isinf(v)) return v > 0 ? "inf" : "-inf";
  return fmt::format("{}", v);
}

std::string csv_cell_text(const db::TableCell& cell) {
  if (const auto* d = std::get_if<double>(&cell)) return number_text(*d);
  if (const auto* s = std::get_if<std::string>(&cell)) return csv_quoted(*s);
  if (const auto* b = std::get_if<bool>(&cell)) return *b ? "True" : "False";
  return "";
}

}  // namespace

Result<std::vector<std::vector<std::string>>> parse_csv(std::string_view text) {
  std::vector<std::vector<std::string>> rows;
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  std::vector<std::string> row;
  std::string field;
  std::size_t i = 0, line = 1;
  bool row_started = false;
  while (i < text.size()) {
    char c = text[i];
    if (c == '"' && field.empty()) {
      ++i;
      const std::size_t opened = line;
      for (;;) {
        if (i >= text.size()) return fail(fmt::format("line {}: a quoted field is never closed", opened));
        if (text[i] == '"') {
          if (i + 1 < text.size() && text[i + 1] == '"') {
            field += '"';
            i += 2;
            continue;
          }
          ++i;
          break;
        }
        if (text[i] == '\n') ++line;
        field += text[i++];
      }
      if (i < text.size() && text[i] != ',' && text[i] != '\n' && text[i] != '\r')
        return fail(fmt::format("line {}: text after a closing quote", line));
      row_started = true;
      continue;
    }
    if (c == ',') {
      row.push_back(std::move(field));
      field.clear();
      row_started = true;
      ++i;
    } else if (c == '\r' || c == '\n') {
      if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
      ++i;
      ++line;
      if (row_started || !field.empty()) {
        row.push_back(std::move(field));
        rows.push_back(std::move(row));
      }
      row.clear();
      field.clear();
      row_started = false;
    } else {
      field += c;
      row_started = true;
      ++i;
    }
  }
  if (row_started || !field.empty()) {
    row.push_back(std::move(field));
    rows.push_back(std::move(row));
  }
  return rows;
}

Result<db::DbTime> parse_snapshot(std::string_view text) {
  std::string t(text);
  while (!t.empty() && (t.back() == ' ' || t.back() == 'Z')) t.pop_back();
  if (t.size() > 6 && (t.ends_with("+00:00") || t.ends_with("+0000"))) t.resize(t.size() - (t[t.size() - 3] == ':' ? 6 : 5));
  if (t.size() > 10 && t[10] == 'T') t[10] = ' ';
  if (auto dot = t.find('.', 10); dot != std::string::npos) t.resize(dot);
  if (t.size() == 10) t += " 00:00:00";
  else if (t.size() == 16) t += ":00";
  return db::parse_db_time(t).map_error([](std::string e) { return "not a date and time (" + e + ")"; });
}

Result<db::NetworkTables> read_csv_folder(const fs::path& folder) {
  if (platform::input_kind(folder) != platform::EntryKind::Folder)
    return fail(fmt::format("{} is not a folder", folder.string()));
  db::NetworkTables tables;
  tables.snapshots = TRY(read_snapshots(folder));
  if (tables.snapshots.size() > kMaxSnapshots)
    return fail(fmt::format("{} lists {} snapshots; at most {} are supported", (folder / "snapshots.csv").string(),
                            tables.snapshots.size(), kMaxSnapshots));

  const std::vector<std::string> entries = TRY(platform::folder_entries(folder).map_error([&](std::string e) {
    return fmt::format("Cannot list {}: {}", folder.string(), e);
  }));
  if (platform::input_kind(folder / "network.csv") == platform::EntryKind::File) {
    auto rows = TRY(read_csv_file(folder / "network.csv"));
    if (rows.size() >= 2)
      for (std::size_t c = 0; c < rows[0].size() && c < rows[1].size(); ++c)
        if (rows[0][c] == "name") tables.name = rows[1][c];
  }
  // Static tables first, so that the series files find their lists.
  for (const std::string& entry : entries) {
    if (!entry.ends_with(".csv") || entry.find('-') != std::string::npos) continue;
    const std::string list = entry.substr(0, entry.size() - 4);
    if (list == "snapshots" || list == "network" || list == "investment_periods") continue;
    const fs::path path = folder / entry;
    if (platform::input_kind(path) != platform::EntryKind::File) continue;
    auto rows = TRY(read_csv_file(path));
    db::ComponentTable& table = tables.add_table(list);
    if (rows.empty()) continue;
    const auto& header = rows.front();
    for (std::size_t r = 1; r < rows.size(); ++r) {
      if (rows[r].size() != header.size())
        return fail(fmt::format("{} line {}: {} fields where the header has {}", path.string(), r + 1, rows[r].size(),
                                header.size()));
      table.names.push_back(rows[r][0]);
    }
    for (std::size_t c = 1; c < header.size(); ++c) {
      db::StaticColumn& column = table.add_column(header[c]);
      for (std::size_t r = 1; r < rows.size(); ++r) column.cells[r - 1] = cell_of(std::move(rows[r][c]));
    }
  }
  for (const std::string& entry : entries) {
    const auto dash = entry.find('-');
    if (!entry.ends_with(".csv") || dash == std::string::npos) continue;
    const std::string list = entry.substr(0, dash);
    const std::string attribute = entry.substr(dash + 1, entry.size() - 4 - dash - 1);
    const fs::path path = folder / entry;
    if (platform::input_kind(path) != platform::EntryKind::File) continue;
    db::SeriesTable series = TRY(read_series_file(path, attribute, tables.snapshots));
    db::ComponentTable* known = tables.table(list);
    db::ComponentTable& table = known ? *known : tables.add_table(list);
    table.series.push_back(std::move(series));
  }
  return tables;
}

Result<void> write_csv_folder(const db::NetworkTables& tables, const fs::path& folder) {
  auto write = [&](const std::string& name, const std::string& text) -> Result<void> {
    return platform::write_new_file(folder / name, text).map_error([&](std::string e) {
      return fmt::format("Cannot write {}: {}", (folder / name).string(), e);
    });
  };
  TRY(write("network.csv", fmt::format("name\n{}\n", csv_quoted(tables.name))));
  std::string snapshots = "snapshot,objective,stores,generators\n";
  std::vector<std::string> snapshot_texts;
  for (db::DbTime t : tables.snapshots) {
    snapshot_texts.push_back(db::format_db_time(t));
    snapshots += snapshot_texts.back() + ",1.0,1.0,1.0\n";
  }
  TRY(write("snapshots.csv", snapshots));
  for (const db::ComponentTable& table : tables.tables) {
    std::string text = "name";
    for (const db::StaticColumn& c : table.columns) text += "," + csv_quoted(c.attribute);
    text += '\n';
    for (std::size_t r = 0; r < table.names.size(); ++r) {
      text += csv_quoted(table.names[r]);
      for (const db::StaticColumn& c : table.columns) text += "," + csv_cell_text(c.cells[r]);
      text += '\n';
    }
    TRY(write(table.list_name + ".csv", text));
    for (const db::SeriesTable& series : table.series) {
      std::string s = "snapshot";
      for (const std::string& name : series.components) s += "," + csv_quoted(name);
      s += '\n';
      for (std::size_t p = 0; p < snapshot_texts.size(); ++p) {
        s += snapshot_texts[p];
        for (const auto& values : series.values) s += "," + number_text(p < values.size() ? values[p] : NAN);
        s += '\n';
      }
      TRY(write(fmt::format("{}-{}.csv", table.list_name, series.attribute), s));
    }
  }
  return {};
}

}  // namespace vt::backend
