// Reading and writing PyPSA CSV folders.
#include "backend/transfer/csv_folder.h"

#include <fmt/format.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <future>
#include <iterator>
#include <optional>
#include <set>
#include <thread>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "backend/transfer/pypsa_layout.h"
#include "backend/transfer/transfer_limits.h"
#include "foundation/side_by_side.h"
#include "platform/regular_file.h"
#include "platform/transfer_files.h"

namespace vt::backend {

namespace fs = std::filesystem;

namespace {

// What a file's fields cost once read, beyond the text: every field has
// its place among the rows, and becomes a number of a series or a cell of
// a table (whose text, when longer than a string holds in itself, is a
// second copy of the field's).
struct FieldCost {
  std::uint64_t per_field;
  std::uint64_t per_text_byte;
};
constexpr FieldCost kSeriesFields{CsvRows::bytes_per_field() + sizeof(double), 1};
constexpr FieldCost kTableFields{CsvRows::bytes_per_field() + sizeof(db::TableCell), 2};

// Series files read at once: the big ones of a year's network take most of
// a folder's reading, each parsed on its own.
constexpr std::size_t kSeriesFilesSideBySide = 4;
// A series file's rows become numbers in blocks of this many, a few blocks
// at once.
constexpr std::size_t kRowsPerBlock = 512;
constexpr std::size_t kBlocksSideBySide = 4;

// Reads and parses one file, counting what its fields will cost as the
// bytes come in: a file of more fields than its memory budget holds is
// refused once that many have been read, never read whole first.
Result<CsvRows> read_csv_file(const fs::path& path, const FieldCost& cost) {
  const auto cannot_read = [&](std::string e) { return fmt::format("Cannot read {}: {}", path.string(), e); };
  const std::uint64_t size = TRY(platform::file_size(path).map_error(cannot_read));
  ReadMemory memory(read_memory_budget(size));
  bool over_budget = false;
  std::size_t commas = 0, breaks = 0;
  const auto count = [&](std::string_view piece) -> Result<void> {
    // Every field but a row's last ends at a comma, every row at a line
    // break: an upper bound on the fields the piece holds.
    const auto [piece_commas, piece_breaks] = count_commas_and_breaks(piece);
    commas += piece_commas;
    breaks += piece_breaks;
    if (!memory.take(saturating_sum(saturating_product(piece_commas + piece_breaks, cost.per_field),
                                    saturating_product(piece.size(), cost.per_text_byte)))) {
      over_budget = true;
      return fail(fmt::format("{} has more fields than the {} bytes of memory a file of its size may take hold",
                              path.string(), memory.total()));
    }
    return {};
  };
  std::string text = TRY(platform::read_regular_file(path, kMaxCsvFileBytes, count).map_error([&](std::string e) {
    return over_budget ? e : cannot_read(e);
  }));
  if (text.find('\0') != std::string::npos)
    return fail(fmt::format("{} is not a CSV file: it holds binary data", path.string()));
  return parse_csv(std::move(text), commas, breaks).map_error([&](std::string e) {
    return fmt::format("{} is not valid CSV: {}", path.string(), e);
  });
}

db::TableCell cell_of(std::string_view text) {
  if (text.empty()) return std::monostate{};
  return std::string(text);
}

// A number as the files write it ("0.5", "1e-3", "inf"); what the quick
// reader does not take goes to strtod, which also takes a leading "+" or
// hexadecimal.
std::optional<double> number_of(std::string_view text) {
  double v = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), v);
  if (error == std::errc() && end == text.data() + text.size()) return v;
  const std::string copy(text);
  char* copy_end = nullptr;
  v = std::strtod(copy.c_str(), &copy_end);
  if (copy_end == copy.c_str() || *copy_end != '\0') return std::nullopt;
  return v;
}

// How snapshots.csv says the other files index their rows: by position (the
// layout PyPSA writes since 0.18, an unnamed first column 0..N-1 and the
// times in a "snapshot" column, or "period" and "timestep"), or by the times
// themselves in the first column (older files; "period" and "timestep" for
// the two first columns with investment periods).
struct SnapshotLayout {
  bool positions = false;
  std::size_t index_columns = 1;
};

// A series file: the index column(s), then one column per component. Rows
// belong to the snapshots in order, as PyPSA assigns them; where the index
// holds times, they must be the snapshots'.
Result<db::SeriesTable> read_series_file(const fs::path& path, std::string attribute,
                                         const std::vector<db::DbTime>& snapshots, const SnapshotLayout& layout) {
  auto rows = TRY(read_csv_file(path, kSeriesFields));
  if (rows.empty()) return fail(fmt::format("{} is empty: it needs a header row", path.string()));
  db::SeriesTable series;
  series.attribute = std::move(attribute);
  const auto& header = rows.front();
  const std::size_t first = header.size() >= 2 && header[0] == "period" && header[1] == "timestep" ? 2 : 1;
  if (header.size() > first && header.size() - first > kMaxComponents)
    return fail(fmt::format("{} has {} columns of components; at most {} are supported", path.string(),
                            header.size() - first, kMaxComponents));
  for (std::size_t c = first; c < header.size(); ++c) series.components.emplace_back(header[c]);
  if (rows.size() - 1 != snapshots.size())
    return fail(fmt::format("{} has {} rows of values for {} snapshots", path.string(), rows.size() - 1,
                            snapshots.size()));
  // The rows are converted in blocks side by side; each block stops at its
  // first bad row, and the first of those in the file's order is the one
  // reported, as a reading row by row would report it.
  series.values.assign(series.components.size(), std::vector<double>(snapshots.size()));
  const std::size_t row_count = rows.size() - 1;
  const std::size_t blocks = (row_count + kRowsPerBlock - 1) / kRowsPerBlock;
  std::vector<std::optional<std::string>> block_errors(blocks);
  const auto convert = [&](std::size_t block) -> Result<void> {
    const std::size_t end = std::min(row_count, (block + 1) * kRowsPerBlock) + 1;
    for (std::size_t r = block * kRowsPerBlock + 1; r < end; ++r) {
      const auto& row = rows[r];
      if (row.size() != header.size())
        return fail(fmt::format("{} line {}: {} fields where the header has {}", path.string(), r + 1, row.size(),
                                header.size()));
      if (!layout.positions) {
        const std::string_view time = row[first - 1];
        const db::DbTime t = TRY(parse_snapshot(time).map_error([&](std::string e) {
          return fmt::format("{} line {}: snapshot '{}': {}", path.string(), r + 1, time, e);
        }));
        if (t != snapshots[r - 1])
          return fail(fmt::format("{} line {}: snapshot {} where snapshots.csv has {}", path.string(), r + 1, time,
                                  db::format_db_time(snapshots[r - 1])));
      }
      for (std::size_t c = first; c < row.size(); ++c) {
        double v = NAN;
        if (!row[c].empty()) {
          const auto number = number_of(row[c]);
          if (!number) return fail(fmt::format("{} line {}: '{}' is not a number", path.string(), r + 1, row[c]));
          v = *number;
        }
        series.values[c - first][r - 1] = v;
      }
    }
    return {};
  };
  const std::size_t threads = std::clamp<std::size_t>(std::thread::hardware_concurrency(), 1, kBlocksSideBySide);
  run_side_by_side(blocks, threads, [&](std::size_t block) {
    try {
      if (auto done = convert(block); !done) block_errors[block] = std::move(done).error();
    } catch (const std::bad_alloc&) {
      block_errors[block] = fmt::format("Cannot read {}: out of memory", path.string());
    }
  });
  for (auto& error : block_errors)
    if (error) return fail(std::move(*error));
  return series;
}

bool is_weighting_column(std::string_view name) {
  return name == "objective" || name == "stores" || name == "generators" || name == "weightings";
}

// snapshots.csv into the tables' snapshots, weightings and notes.
Result<SnapshotLayout> read_snapshots(const fs::path& folder, db::NetworkTables& tables) {
  const fs::path path = folder / "snapshots.csv";
  if (platform::input_kind(path) != platform::EntryKind::File)
    return fail(fmt::format("{} is missing: a PyPSA CSV folder lists its snapshots there", path.string()));
  auto rows = TRY(read_csv_file(path, kTableFields));
  if (rows.empty()) return fail(fmt::format("{} is empty", path.string()));
  if (rows.size() - 1 > kMaxSnapshots)
    return fail(fmt::format("{} lists {} snapshots; at most {} are supported", path.string(), rows.size() - 1,
                            kMaxSnapshots));
  const auto& header = rows.front();
  std::optional<std::size_t> snapshot, period, timestep;
  std::vector<std::size_t> weightings;
  for (std::size_t c = 0; c < header.size(); ++c) {
    if (header[c] == "snapshot") snapshot = c;
    else if (header[c] == "period") period = c;
    else if (header[c] == "timestep") timestep = c;
    else if (c > 0 && is_weighting_column(header[c])) weightings.push_back(c);
  }
  const bool multi_period = period && timestep;
  const std::size_t column = multi_period ? *timestep : snapshot.value_or(0);
  SnapshotLayout layout;
  layout.positions = column > 0 && header[0].empty();
  layout.index_columns = !layout.positions && multi_period ? 2 : 1;
  for (std::size_t c : weightings) tables.weightings.emplace_back(header[c], std::vector<double>());
  std::set<std::string, std::less<>> periods;
  for (std::size_t r = 1; r < rows.size(); ++r) {
    const auto& row = rows[r];
    if (row.size() != header.size())
      return fail(fmt::format("{} line {}: {} fields where the header has {}", path.string(), r + 1, row.size(),
                              header.size()));
    tables.snapshots.push_back(TRY(parse_snapshot(row[column]).map_error([&](std::string e) {
      return fmt::format("{} line {}: snapshot '{}': {}", path.string(), r + 1, row[column], e);
    })));
    if (multi_period) periods.emplace(row[*period]);
    for (std::size_t w = 0; w < weightings.size(); ++w) {
      const std::string_view text = row[weightings[w]];
      const auto number = text.empty() ? std::optional<double>(NAN) : number_of(text);
      if (!number)
        return fail(fmt::format("{} line {}: weighting '{}' is not a number", path.string(), r + 1, text));
      tables.weightings[w].second.push_back(*number);
    }
  }
  if (multi_period) TRY(note_investment_periods(tables, periods.size()).map_error([&](std::string e) {
    return fmt::format("{}: {}", path.string(), e);
  }));
  return layout;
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

// Appends a number as the files write it: nothing for a missing value.
void append_number(std::string& out, double v) {
  if (std::isnan(v)) return;
  if (std::isinf(v)) {
    out += v > 0 ? "inf" : "-inf";
    return;
  }
  fmt::format_to(std::back_inserter(out), "{}", v);
}

std::string number_text(double v) {
  std::string out;
  append_number(out, v);
  return out;
}

std::string csv_cell_text(const db::TableCell& cell) {
  if (const auto* d = std::get_if<double>(&cell)) return number_text(*d);
  if (const auto* s = std::get_if<std::string>(&cell)) return csv_quoted(*s);
  if (const auto* b = std::get_if<bool>(&cell)) return *b ? "True" : "False";
  return "";
}

}  // namespace

std::pair<std::size_t, std::size_t> count_commas_and_breaks(std::string_view text) {
  std::size_t commas = 0, breaks = 0, i = 0;
#if defined(__SSE2__)
  const __m128i comma = _mm_set1_epi8(','), line_break = _mm_set1_epi8('\n'), zero = _mm_setzero_si128();
  while (i + 16 <= text.size()) {
    // Per-byte tallies (a match compares as -1, so subtracting counts it),
    // summed before any of them can pass 255.
    __m128i comma_tally = zero, break_tally = zero;
    for (int round = 0; round < 255 && i + 16 <= text.size(); ++round, i += 16) {
      const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data() + i));
      comma_tally = _mm_sub_epi8(comma_tally, _mm_cmpeq_epi8(bytes, comma));
      break_tally = _mm_sub_epi8(break_tally, _mm_cmpeq_epi8(bytes, line_break));
    }
    const auto total = [&](__m128i tally) {
      const __m128i sums = _mm_sad_epu8(tally, zero);
      return static_cast<std::size_t>(_mm_cvtsi128_si32(sums)) +
             static_cast<std::size_t>(_mm_cvtsi128_si32(_mm_unpackhi_epi64(sums, sums)));
    };
    commas += total(comma_tally);
    breaks += total(break_tally);
  }
#endif
  for (; i < text.size(); ++i) {
    commas += text[i] == ',';
    breaks += text[i] == '\n';
  }
  return {commas, breaks};
}

Result<CsvRows> parse_csv(std::string text) {
  const auto [commas, breaks] = count_commas_and_breaks(text);
  return parse_csv(std::move(text), commas, breaks);
}

Result<CsvRows> parse_csv(std::string text, std::size_t commas, std::size_t breaks) {
  if (text.size() > UINT32_MAX) return fail(fmt::format("{} bytes are more than a CSV text may hold", text.size()));
  CsvRows rows;
  rows.text_ = std::move(text);
  std::string& t = rows.text_;
  const std::size_t n = t.size();
  // Every field but a row's last ends at a comma and every row at a line
  // break: reserving that many keeps the vectors from growing past the need.
  rows.fields_.reserve(commas + breaks + 1);
  rows.row_ends_.reserve(breaks + 1);
  auto add = [&](std::size_t start, std::size_t length) {
    rows.fields_.push_back({static_cast<std::uint32_t>(start), static_cast<std::uint32_t>(length)});
  };
  std::size_t i = t.starts_with("\xEF\xBB\xBF") ? 3 : 0, line = 1;
  while (i < n) {
    if (t[i] == '\r' || t[i] == '\n') {  // an empty line is no row
      i += t[i] == '\r' && i + 1 < n && t[i + 1] == '\n' ? 2 : 1;
      ++line;
      continue;
    }
    for (;;) {
      const std::size_t start = i;
      if (i < n && t[i] == '"') {
        // Unquoted in place: the text written never passes the text read.
        std::size_t w = start;
        const std::size_t opened = line;
        ++i;
        for (;;) {
          if (i >= n) return fail(fmt::format("line {}: a quoted field is never closed", opened));
          const char c = t[i];
          if (c == '"') {
            if (i + 1 < n && t[i + 1] == '"') {
              t[w++] = '"';
              i += 2;
              continue;
            }
            ++i;
            break;
          }
          if (c == '\n') ++line;
          t[w++] = c;
          ++i;
        }
        if (i < n && t[i] != ',' && t[i] != '\n' && t[i] != '\r')
          return fail(fmt::format("line {}: text after a closing quote", line));
        add(start, w - start);
      } else {
        while (i < n && t[i] != ',' && t[i] != '\n' && t[i] != '\r') ++i;
        add(start, i - start);
      }
      if (i < n && t[i] == ',') {
        ++i;
        continue;
      }
      break;
    }
    rows.row_ends_.push_back(rows.fields_.size());
    if (i < n) {  // the line break
      i += t[i] == '\r' && i + 1 < n && t[i + 1] == '\n' ? 2 : 1;
      ++line;
    }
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

Result<CsvFolderStart> start_reading_csv_folder(const fs::path& folder) {
  if (platform::input_kind(folder) != platform::EntryKind::Folder)
    return fail(fmt::format("{} is not a folder", folder.string()));
  CsvFolderStart out;
  db::NetworkTables& tables = out.tables;
  const SnapshotLayout layout = TRY(read_snapshots(folder, tables));

  const std::vector<std::string> entries = TRY(platform::folder_entries(folder).map_error([&](std::string e) {
    return fmt::format("Cannot list {}: {}", folder.string(), e);
  }));
  if (platform::input_kind(folder / "network.csv") == platform::EntryKind::File) {
    auto rows = TRY(read_csv_file(folder / "network.csv", kTableFields));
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
    auto rows = TRY(read_csv_file(path, kTableFields));
    db::ComponentTable& table = tables.add_table(list);
    if (rows.empty()) continue;
    const auto header = rows.front();
    if (rows.size() - 1 > kMaxComponents)
      return fail(fmt::format("{} lists {} components; at most {} are supported", path.string(), rows.size() - 1,
                              kMaxComponents));
    for (std::size_t r = 1; r < rows.size(); ++r) {
      if (rows[r].size() != header.size())
        return fail(fmt::format("{} line {}: {} fields where the header has {}", path.string(), r + 1, rows[r].size(),
                                header.size()));
      table.names.emplace_back(rows[r][0]);
    }
    for (std::size_t c = 1; c < header.size(); ++c) {
      db::StaticColumn& column = table.add_column(std::string(header[c]));
      for (std::size_t r = 1; r < rows.size(); ++r) column.cells[r - 1] = cell_of(rows[r][c]);
    }
  }
  // The series files, read side by side (each within its own budget) on
  // threads of their own; the first that fails, in the folder's order, fails
  // the folder.
  struct SeriesFile {
    std::string list, attribute;
    fs::path path;
  };
  std::vector<SeriesFile> files;
  for (const std::string& entry : entries) {
    const auto dash = entry.find('-');
    if (!entry.ends_with(".csv") || dash == std::string::npos) continue;
    const fs::path path = folder / entry;
    if (platform::input_kind(path) != platform::EntryKind::File) continue;
    files.push_back({entry.substr(0, dash), entry.substr(dash + 1, entry.size() - 4 - dash - 1), path});
    if (tables.table(files.back().list) == nullptr) tables.add_table(files.back().list);
  }
  auto read_all = [files = std::move(files), snapshots = tables.snapshots, layout] {
    std::vector<Result<ListSeries>> read(files.size(), fail(std::string()));
    run_side_by_side(files.size(), kSeriesFilesSideBySide, [&](std::size_t i) {
      try {
        auto series = read_series_file(files[i].path, files[i].attribute, snapshots, layout);
        if (series) read[i] = ListSeries{files[i].list, std::move(*series)};
        else read[i] = fail(std::move(series).error());
      } catch (const std::bad_alloc&) {
        read[i] = fail(fmt::format("Cannot read {}: out of memory", files[i].path.string()));
      }
    });
    return read;
  };
  out.series = SeriesReading(std::async(std::launch::async, std::move(read_all)));
  return out;
}

Result<db::NetworkTables> read_csv_folder(const fs::path& folder) {
  CsvFolderStart start = TRY(start_reading_csv_folder(folder));
  return with_series_read(std::move(start.tables), start.series);
}

Result<void> write_csv_folder(const db::NetworkTables& tables, const fs::path& folder) {
  // Each file goes out as it is made, a megabyte at a time: `fill` appends
  // to the buffer and says when it has written a line.
  auto write = [&](const std::string& name, const auto& fill) -> Result<void> {
    const fs::path path = folder / name;
    const auto named = [&](std::string e) { return fmt::format("Cannot write {}: {}", path.string(), e); };
    platform::NewFileWriter file = TRY(platform::NewFileWriter::create(path).map_error(named));
    fill(file.buffer(), [&file] { file.written(); });
    return file.finish().map_error(named);
  };
  TRY(write("network.csv", [&](std::string& out, const auto&) {
    fmt::format_to(std::back_inserter(out), "name,_multi_invest,pypsa_version,srid\n{},0,{},4326\n",
                   csv_quoted(tables.name), kPypsaVersionWritten);
  }));
  // Rows by position, the times in "snapshot", then the weightings.
  TRY(write("snapshots.csv", [&](std::string& out, const auto& line_written) {
    out += ",snapshot";
    for (const auto& [name, values] : tables.weightings) out += "," + csv_quoted(name);
    out += '\n';
    for (std::size_t p = 0; p < tables.snapshots.size(); ++p) {
      fmt::format_to(std::back_inserter(out), "{},{}", p, db::format_db_time(tables.snapshots[p]));
      for (const auto& [name, values] : tables.weightings) {
        out += ',';
        append_number(out, p < values.size() ? values[p] : NAN);
      }
      out += '\n';
      line_written();
    }
  }));
  for (const db::ComponentTable& table : tables.tables) {
    TRY(write(table.list_name + ".csv", [&](std::string& out, const auto& line_written) {
      out += "name";
      for (const db::StaticColumn& c : table.columns) out += "," + csv_quoted(c.attribute);
      out += '\n';
      for (std::size_t r = 0; r < table.names.size(); ++r) {
        out += csv_quoted(table.names[r]);
        for (const db::StaticColumn& c : table.columns) out += "," + csv_cell_text(c.cells[r]);
        out += '\n';
        line_written();
      }
    }));
    for (const db::SeriesTable& series : table.series) {
      TRY(write(fmt::format("{}-{}.csv", table.list_name, series.attribute),
                [&](std::string& out, const auto& line_written) {
                  for (const std::string& name : series.components) out += "," + csv_quoted(name);
                  out += '\n';
                  for (std::size_t p = 0; p < tables.snapshots.size(); ++p) {
                    fmt::format_to(std::back_inserter(out), "{}", p);
                    for (const auto& values : series.values) {
                      out += ',';
                      append_number(out, p < values.size() ? values[p] : NAN);
                    }
                    out += '\n';
                    line_written();
                  }
                }));
    }
  }
  return {};
}

}  // namespace vt::backend
