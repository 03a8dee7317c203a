#include "backend/transfer/network_tables_bytes.h"

#include <cstdint>
#include <cstring>
#include <type_traits>

namespace vt::backend {

namespace {

class Writer {
 public:
  template <typename T>
    requires std::is_arithmetic_v<T>
  void put(T value) {
    out_.append(reinterpret_cast<const char*>(&value), sizeof value);
  }
  void put(std::string_view text) {
    put<std::uint64_t>(text.size());
    out_.append(text);
  }
  void put(const std::vector<double>& values) {
    put<std::uint64_t>(values.size());
    out_.append(reinterpret_cast<const char*>(values.data()), values.size() * sizeof(double));
  }
  void put(const std::vector<std::string>& texts) {
    put<std::uint64_t>(texts.size());
    for (const auto& text : texts) put(std::string_view(text));
  }
  std::string take() { return std::move(out_); }

 private:
  std::string out_;
};

class Reader {
 public:
  explicit Reader(std::string_view in) : in_(in) {}

  template <typename T>
    requires std::is_arithmetic_v<T>
  Result<T> get() {
    if (in_.size() < sizeof(T)) return fail("the tables are cut short");
    T value;
    std::memcpy(&value, in_.data(), sizeof value);
    in_.remove_prefix(sizeof value);
    return value;
  }
  // A count of items of at least `item_bytes` each, checked against what is left.
  Result<std::size_t> count(std::size_t item_bytes) {
    const auto n = TRY(get<std::uint64_t>());
    if (item_bytes > 0 && n > in_.size() / item_bytes) return fail("the tables are cut short");
    return static_cast<std::size_t>(n);
  }
  Result<std::string> text() {
    const std::size_t n = TRY(count(1));
    std::string out(in_.substr(0, n));
    in_.remove_prefix(n);
    return out;
  }
  Result<std::vector<double>> numbers() {
    const std::size_t n = TRY(count(sizeof(double)));
    std::vector<double> out(n);
    std::memcpy(out.data(), in_.data(), n * sizeof(double));
    in_.remove_prefix(n * sizeof(double));
    return out;
  }
  Result<std::vector<std::string>> texts() {
    const std::size_t n = TRY(count(sizeof(std::uint64_t)));
    std::vector<std::string> out;
    out.reserve(n);
    for (std::size_t i = 0; i < n; ++i) out.push_back(TRY(text()));
    return out;
  }
  bool done() const { return in_.empty(); }

 private:
  std::string_view in_;
};

enum CellKind : std::uint8_t { kEmpty, kNumber, kText, kFlag };

}  // namespace

std::string network_tables_bytes(const db::NetworkTables& tables) {
  Writer w;
  w.put(std::string_view(tables.name));
  w.put<std::uint64_t>(tables.snapshots.size());
  for (const db::DbTime t : tables.snapshots) w.put<std::int64_t>(t.time_since_epoch().count());
  w.put<std::uint64_t>(tables.weightings.size());
  for (const auto& [name, values] : tables.weightings) {
    w.put(std::string_view(name));
    w.put(values);
  }
  w.put<std::uint64_t>(tables.tables.size());
  for (const db::ComponentTable& table : tables.tables) {
    w.put(std::string_view(table.list_name));
    w.put(table.names);
    w.put<std::uint64_t>(table.columns.size());
    for (const db::StaticColumn& column : table.columns) {
      w.put(std::string_view(column.attribute));
      w.put<std::uint64_t>(column.cells.size());
      for (const db::TableCell& cell : column.cells) {
        if (const auto* x = std::get_if<double>(&cell)) {
          w.put<std::uint8_t>(kNumber);
          w.put(*x);
        } else if (const auto* s = std::get_if<std::string>(&cell)) {
          w.put<std::uint8_t>(kText);
          w.put(std::string_view(*s));
        } else if (const auto* b = std::get_if<bool>(&cell)) {
          w.put<std::uint8_t>(kFlag);
          w.put<std::uint8_t>(*b ? 1 : 0);
        } else {
          w.put<std::uint8_t>(kEmpty);
        }
      }
    }
    w.put<std::uint64_t>(table.series.size());
    for (const db::SeriesTable& series : table.series) {
      w.put(std::string_view(series.attribute));
      w.put(series.components);
      w.put<std::uint64_t>(series.values.size());
      for (const auto& values : series.values) w.put(values);
    }
    w.put<std::uint8_t>(table.written_as ? 1 : 0);
    if (table.written_as) w.put(std::string_view(*table.written_as));
  }
  w.put(tables.notes);
  return w.take();
}

Result<db::NetworkTables> network_tables_from_bytes(std::string_view bytes) {
  Reader r(bytes);
  db::NetworkTables tables;
  tables.name = TRY(r.text());
  const std::size_t snapshots = TRY(r.count(sizeof(std::int64_t)));
  tables.snapshots.reserve(snapshots);
  for (std::size_t i = 0; i < snapshots; ++i)
    tables.snapshots.emplace_back(std::chrono::seconds(TRY(r.get<std::int64_t>())));
  const std::size_t weightings = TRY(r.count(2 * sizeof(std::uint64_t)));
  for (std::size_t i = 0; i < weightings; ++i) {
    std::string name = TRY(r.text());
    tables.weightings.emplace_back(std::move(name), TRY(r.numbers()));
  }
  const std::size_t lists = TRY(r.count(5 * sizeof(std::uint64_t) + 1));
  for (std::size_t i = 0; i < lists; ++i) {
    db::ComponentTable& table = tables.tables.emplace_back();
    table.list_name = TRY(r.text());
    table.names = TRY(r.texts());
    const std::size_t columns = TRY(r.count(2 * sizeof(std::uint64_t)));
    for (std::size_t c = 0; c < columns; ++c) {
      db::StaticColumn& column = table.columns.emplace_back();
      column.attribute = TRY(r.text());
      const std::size_t cells = TRY(r.count(1));
      column.cells.reserve(cells);
      for (std::size_t k = 0; k < cells; ++k) {
        switch (TRY(r.get<std::uint8_t>())) {
          case kEmpty: column.cells.emplace_back(); break;
          case kNumber: column.cells.emplace_back(TRY(r.get<double>())); break;
          case kText: column.cells.emplace_back(TRY(r.text())); break;
          case kFlag: column.cells.emplace_back(TRY(r.get<std::uint8_t>()) != 0); break;
          default: return fail("a cell of an unknown kind");
        }
      }
    }
    const std::size_t series = TRY(r.count(3 * sizeof(std::uint64_t)));
    for (std::size_t s = 0; s < series; ++s) {
      db::SeriesTable& table_series = table.series.emplace_back();
      table_series.attribute = TRY(r.text());
      table_series.components = TRY(r.texts());
      const std::size_t columns_of_values = TRY(r.count(sizeof(std::uint64_t)));
      table_series.values.reserve(columns_of_values);
      for (std::size_t v = 0; v < columns_of_values; ++v) table_series.values.push_back(TRY(r.numbers()));
    }
    if (TRY(r.get<std::uint8_t>()) != 0) table.written_as = TRY(r.text());
  }
  tables.notes = TRY(r.texts());
  if (!r.done()) return fail("bytes follow the tables");
  return tables;
}

}  // namespace vt::backend
