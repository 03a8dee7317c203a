/*
 * Turns a network's tables into a flat run of bytes and back. One Encoder walk feeds different
 * sinks, so counting the size, filling a string and writing to a descriptor produce the same
 * layout; the Decoder reads the fields back in the same order, so a change to one needs the same
 * change in the other. Sizes go ahead of their items as 64-bit numbers, and numbers keep the
 * machine's own byte order, which both ends must share. The tables carry only the shapes of the
 * series: the values follow after all the tables, series by series, and are read by separate calls
 * in that order.
 */
#include "backend/transfer/network_tables_bytes.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <type_traits>

#include "platform/descriptors.h"

namespace vt::backend {

namespace {

// These numbers are written as the tag byte before each cell, so changing their order changes the
// format.
enum CellKind : std::uint8_t { kEmpty, kNumber, kText, kFlag };

// Adds up the bytes instead of keeping them.
class CountingSink {
 public:
  void put(const void*, std::size_t size) { total_ += size; }
  std::uint64_t total() const { return total_; }

 private:
  std::uint64_t total_ = 0;
};

// Appends to the caller's string, which must outlive the sink.
class StringSink {
 public:
  explicit StringSink(std::string& out) : out_(out) {}
  void put(const void* data, std::size_t size) { out_.append(static_cast<const char*>(data), size); }

 private:
  std::string& out_;
};

// Writes through a buffer; what does not fit in half of it goes straight
// out. The first failure is kept and ends the writing.
class DescriptorSink {
 public:
  explicit DescriptorSink(int fd) : fd_(fd) { buffer_.reserve(kBufferBytes); }
  void put(const void* data, std::size_t size) {
    if (!status_) return;
    if (size >= kBufferBytes / 2) {
      // Buffered bytes must leave first, or this piece would overtake them. With a buffer of
      // 1,048,576 bytes, a piece of 600,000 takes this way and is never copied.
      flush();
      if (status_) status_ = platform::write_all(fd_, std::string_view(static_cast<const char*>(data), size));
      return;
    }
    // The piece is smaller than half the buffer here, so after a flush it fits and the string
    // never outgrows what was reserved.
    if (buffer_.size() + size > kBufferBytes) flush();
    buffer_.append(static_cast<const char*>(data), size);
  }
  // Must be called at the end: nothing else sends out the last buffered bytes, and put() does not
  // report failures.
  Result<void> finish() {
    flush();
    return status_;
  }

 private:
  static constexpr std::size_t kBufferBytes = 1 << 20;
  void flush() {
    if (status_ && !buffer_.empty()) status_ = platform::write_all(fd_, buffer_);
    // Cleared after a failure too; put() then ignores whatever follows.
    buffer_.clear();
  }
  int fd_;
  std::string buffer_;
  Result<void> status_;
};

// A series' values, row after row, a missing value as NaN.
std::vector<double> values_by_row(const db::SeriesTable& s) {
  std::size_t rows = 0;
  for (const auto& column : s.values) rows = std::max(rows, column.size());
  std::vector<double> out;
  out.reserve(rows * s.values.size());
  for (std::size_t r = 0; r < rows; ++r)
    for (const auto& column : s.values) out.push_back(r < column.size() ? column[r] : NAN);
  return out;
}

template <class Sink>
class Encoder {
 public:
  Encoder(Sink& sink, SeriesRowsList shapes) : sink_(sink), shapes_(shapes) {}

  // The order of these calls is the format, and Decoder::tables follows it step by step. Use an
  // Encoder for one walk only, because the position in `shapes_` is not reset.
  void tables(const db::NetworkTables& tables) {
    text(tables.name);
    number<std::uint64_t>(tables.snapshots.size());
    for (const db::DbTime t : tables.snapshots) number<std::int64_t>(t.time_since_epoch().count());
    number<std::uint64_t>(tables.weightings.size());
    for (const auto& [name, values] : tables.weightings) {
      text(name);
      numbers(values);
    }
    number<std::uint64_t>(tables.tables.size());
    for (const db::ComponentTable& table : tables.tables) {
      text(table.list_name);
      texts(table.names);
      number<std::uint64_t>(table.columns.size());
      for (const db::StaticColumn& column : table.columns) {
        text(column.attribute);
        number<std::uint64_t>(column.cells.size());
        for (const db::TableCell& c : column.cells) cell(c);
      }
      number<std::uint64_t>(table.series.size());
      for (const db::SeriesTable& s : table.series) series(s);
      // A byte tells whether the optional text follows, so that an absent one differs from an
      // empty one.
      number<std::uint8_t>(table.written_as ? 1 : 0);
      if (table.written_as) text(*table.written_as);
    }
    texts(tables.notes);
  }

 private:
  template <typename T>
    requires std::is_arithmetic_v<T>
  void number(T value) {
    // Copies the bytes as they lie in memory. Callers name a fixed-width type for sizes, so that
    // the width does not depend on std::size_t.
    sink_.put(&value, sizeof value);
  }
  // The length goes first and no terminator follows: "abc" takes 8 + 3 = 11 bytes.
  void text(std::string_view value) {
    number<std::uint64_t>(value.size());
    sink_.put(value.data(), value.size());
  }
  void texts(const std::vector<std::string>& values) {
    number<std::uint64_t>(values.size());
    for (const std::string& value : values) text(value);
  }
  void numbers(const std::vector<double>& values) {
    number<std::uint64_t>(values.size());
    sink_.put(values.data(), values.size() * sizeof(double));
  }
  // The tag tells the reader how much follows. An empty cell takes 1 byte in all, a flag 2, a
  // number 9 and a text 9 plus its length.
  void cell(const db::TableCell& c) {
    if (const auto* x = std::get_if<double>(&c)) {
      number<std::uint8_t>(kNumber);
      number(*x);
    } else if (const auto* s = std::get_if<std::string>(&c)) {
      number<std::uint8_t>(kText);
      text(*s);
    } else if (const auto* b = std::get_if<bool>(&c)) {
      number<std::uint8_t>(kFlag);
      number<std::uint8_t>(*b ? 1 : 0);
    } else {
      number<std::uint8_t>(kEmpty);
    }
  }
  // The series' name, its components and its shape; its values go after
  // the tables.
  void series(const db::SeriesTable& s) {
    text(s.attribute);
    texts(s.components);
    // Given shapes are used up in walk order across all tables, for series whose values are not
    // held in `tables`. Once they run out, or if none were given, the shape comes from the series'
    // own values.
    if (next_shape_ < shapes_.size()) {
      const SeriesRows& given = shapes_[next_shape_++];
      number<std::uint64_t>(given.rows);
      number<std::uint64_t>(given.columns);
      return;
    }
    std::size_t rows = 0;
    for (const auto& column : s.values) rows = std::max(rows, column.size());
    number<std::uint64_t>(rows);
    number<std::uint64_t>(s.values.size());
  }

  Sink& sink_;
  SeriesRowsList shapes_;
  std::size_t next_shape_ = 0;
};

// Reads what the encoder wrote, counting each size against the bytes still
// to come and what is kept against the memory it may take.
class Decoder {
 public:
  // `length` covers the tables alone, without the series' values. Each read through bytes() lowers
  // it.
  Decoder(ByteSource& in, std::uint64_t length, ReadMemory& memory) : in_(in), left_(length), memory_(memory) {}

  Result<TablesAhead> tables() {
    TablesAhead ahead;
    db::NetworkTables& out = ahead.tables;
    out.name = TRY(text());
    // The first size is the least an item takes in the input, the second what it takes in memory.
    // Checking both before reserve() keeps a damaged count from causing a huge allocation.
    const std::size_t snapshots = TRY(count(sizeof(std::int64_t), sizeof(db::DbTime)));
    out.snapshots.reserve(snapshots);
    for (std::size_t i = 0; i < snapshots; ++i)
      out.snapshots.emplace_back(std::chrono::seconds(TRY(number<std::int64_t>())));
    const std::size_t weightings = TRY(count(2 * sizeof(std::uint64_t), sizeof(out.weightings[0])));
    out.weightings.reserve(weightings);
    for (std::size_t i = 0; i < weightings; ++i) {
      // Read in a statement of its own: C++ does not fix the order in which arguments are
      // evaluated, and the name comes before the values.
      std::string name = TRY(text());
      out.weightings.emplace_back(std::move(name), TRY(numbers()));
    }
    const std::size_t lists = TRY(count(5 * sizeof(std::uint64_t) + 1, sizeof(db::ComponentTable)));
    out.tables.reserve(lists);
    for (std::size_t i = 0; i < lists; ++i) {
      db::ComponentTable& table = out.tables.emplace_back();
      table.list_name = TRY(text());
      table.names = TRY(texts());
      const std::size_t columns = TRY(count(2 * sizeof(std::uint64_t), sizeof(db::StaticColumn)));
      table.columns.reserve(columns);
      for (std::size_t c = 0; c < columns; ++c) {
        db::StaticColumn& column = table.columns.emplace_back();
        column.attribute = TRY(text());
        const std::size_t cells = TRY(count(1, sizeof(db::TableCell)));
        column.cells.reserve(cells);
        for (std::size_t k = 0; k < cells; ++k) column.cells.push_back(TRY(cell()));
      }
      // At least four 64-bit numbers per series: the name's length, the component count, the rows
      // and the columns. Memory is charged for the shape kept beside it as well.
      const std::size_t series = TRY(count(4 * sizeof(std::uint64_t), sizeof(db::SeriesTable) + sizeof(SeriesRows)));
      table.series.reserve(series);
      for (std::size_t s = 0; s < series; ++s) {
        db::SeriesTable& named = table.series.emplace_back();
        // Shapes are gathered in walk order, the order in which the values follow.
        ahead.shapes.push_back(TRY(series_table(named)));
      }
      if (TRY(number<std::uint8_t>()) != 0) table.written_as = TRY(text());
    }
    out.notes = TRY(texts());
    // The tables must use up the announced length exactly; bytes left over mean that the two sides
    // disagree about the layout.
    if (left_ != 0) return fail("bytes follow the tables");
    return ahead;
  }

  // One series' values, sorted into a column per component as they come,
  // a block of rows at a time.
  Result<void> values(const SeriesRows& shape, db::SeriesTable& out) {
    const std::size_t rows = shape.rows, columns = shape.columns;
    const std::uint64_t values = saturating_product(rows, columns);
    // Charged before anything is allocated. The saturating arithmetic keeps a huge shape from
    // wrapping round to a small request.
    TRY(take(saturating_sum(saturating_product(columns, sizeof(std::vector<double>)),
                            saturating_product(values, sizeof(double)))));
    // Done before the check for no values, so that a series without rows still gets one empty
    // column per component. That check also keeps zero columns out of the division below.
    out.values.assign(columns, std::vector<double>(rows));
    if (values == 0) return {};
    // With 100 columns a block has 8192 / 100 = 81 rows, so 8760 rows take 108 full blocks and one
    // of 12. Beyond 8192 columns a block is a single row.
    const std::size_t block_rows = std::max<std::size_t>(1, kBlockValues / columns);
    std::vector<double> block(std::min<std::uint64_t>(rows, block_rows) * columns);
    for (std::size_t first = 0; first < rows; first += block_rows) {
      const std::size_t n = std::min<std::size_t>(block_rows, rows - first);
      // Reads past bytes() on purpose: the values lie outside the length counted in `left_`, and
      // the shape alone says how much to read.
      TRY(in_.read(reinterpret_cast<char*>(block.data()), n * columns * sizeof(double)));
      for (std::size_t c = 0; c < columns; ++c) {
        double* column = out.values[c].data() + first;
        for (std::size_t r = 0; r < n; ++r) column[r] = block[r * columns + c];
      }
    }
    return {};
  }

 private:
  Result<void> bytes(void* out, std::size_t size) {
    // Checked before reading, so that damaged tables can't run on into the values behind them.
    if (size > left_) return fail("the tables are cut short");
    TRY(in_.read(static_cast<char*>(out), size));
    left_ -= size;
    return {};
  }
  template <typename T>
    requires std::is_arithmetic_v<T>
  Result<T> number() {
    T value;
    TRY(bytes(&value, sizeof value));
    return value;
  }
  // Memory for what is about to be kept.
  Result<void> take(std::uint64_t size) {
    if (!memory_.take(size))
      return fail(fmt::format("the tables take more than the {} bytes of memory they may take", memory_.total()));
    return {};
  }
  // A count of items of at least `wire_bytes` each (checked against the
  // bytes still to come), each kept in `kept_bytes`.
  Result<std::size_t> count(std::size_t wire_bytes, std::size_t kept_bytes) {
    const auto n = TRY(number<std::uint64_t>());
    // Divides instead of multiplying, since n * wire_bytes could overflow. With 40 bytes left and
    // items of 16, a count of 2 passes and 3 is refused.
    if (wire_bytes > 0 && n > left_ / wire_bytes) return fail("the tables are cut short");
    TRY(take(saturating_product(n, kept_bytes)));
    return static_cast<std::size_t>(n);
  }
  // The length is held against the bytes left before the string is made. The extra byte charged
  // for a longer text is its terminator.
  Result<std::string> text() {
    const auto n = TRY(number<std::uint64_t>());
    if (n > left_) return fail("the tables are cut short");
    // Short texts live inside the string itself.
    if (n >= sizeof(std::string)) TRY(take(n + 1));
    std::string out(static_cast<std::size_t>(n), '\0');
    TRY(bytes(out.data(), out.size()));
    return out;
  }
  Result<std::vector<std::string>> texts() {
    const std::size_t n = TRY(count(sizeof(std::uint64_t), sizeof(std::string)));
    std::vector<std::string> out;
    out.reserve(n);
    for (std::size_t i = 0; i < n; ++i) out.push_back(TRY(text()));
    return out;
  }
  Result<std::vector<double>> numbers() {
    const std::size_t n = TRY(count(sizeof(double), sizeof(double)));
    std::vector<double> out(n);
    TRY(bytes(out.data(), n * sizeof(double)));
    return out;
  }
  Result<db::TableCell> cell() {
    // An unknown tag has to end the reading, because the size of such a cell, and so the start of
    // the next, can't be known.
    switch (TRY(number<std::uint8_t>())) {
      case kEmpty: return db::TableCell{};
      case kNumber: return db::TableCell{TRY(number<double>())};
      case kText: return db::TableCell{TRY(text())};
      case kFlag: return db::TableCell{TRY(number<std::uint8_t>()) != 0};
      default: return fail("a cell of an unknown kind");
    }
  }
  // A series' name, components and shape.
  Result<SeriesRows> series_table(db::SeriesTable& out) {
    out.attribute = TRY(text());
    out.components = TRY(texts());
    SeriesRows shape;
    shape.rows = TRY(number<std::uint64_t>());
    shape.columns = TRY(number<std::uint64_t>());
    // values() makes one column per shape.columns, so this check lets columns and components be
    // paired by index. The rows are not limited here; the memory charge in values() does that.
    if (shape.columns != out.components.size()) return fail("a series has not one column per component");
    return shape;
  }

  // A block of 64 KiB of values: sorted into columns while it is in the
  // processor's cache.
  static constexpr std::size_t kBlockValues = 1 << 13;
  ByteSource& in_;
  std::uint64_t left_;
  ReadMemory& memory_;
};

}  // namespace

// Gives the `length` that read_network_tables needs. It makes the same walk as the writing and
// leaves out the series' values.
std::uint64_t network_tables_size(const db::NetworkTables& tables, SeriesRowsList shapes) {
  CountingSink sink;
  Encoder(sink, shapes).tables(tables);
  return sink.total();
}

// The whole network in one string, tables first. Without given shapes the encoder derives them
// from the values, which are then appended in the same walk order.
std::string network_tables_bytes(const db::NetworkTables& tables) {
  std::string out;
  StringSink sink(out);
  Encoder(sink, {}).tables(tables);
  for (const db::ComponentTable& table : tables.tables)
    for (const db::SeriesTable& series : table.series) {
      const std::vector<double> values = values_by_row(series);
      sink.put(values.data(), values.size() * sizeof(double));
    }
  return out;
}

// Sends the tables only. The values of each series must follow in the order of the walk, for
// instance through write_series_values.
Result<void> write_network_tables(int fd, const db::NetworkTables& tables, SeriesRowsList shapes) {
  DescriptorSink sink(fd);
  Encoder(sink, shapes).tables(tables);
  return sink.finish();
}

// The values go out as they are, so there must be rows * columns of them, row after row, or the
// reader loses its place.
Result<void> write_series_values(int fd, const SeriesRows& rows) {
  return platform::write_all(
      fd, std::string_view(reinterpret_cast<const char*>(rows.values.data()), rows.values.size() * sizeof(double)));
}

// Returns the tables with their series still without values, and the shapes to read those by. On
// success the source stands at the first value.
Result<TablesAhead> read_network_tables(ByteSource& in, std::uint64_t length, ReadMemory& memory) {
  return Decoder(in, length, memory).tables();
}

// To be called once per shape, in the order read_network_tables returned them. The length of 0 is
// never consulted, as values() reads by the shape and is limited by `memory`.
Result<void> read_series_values(ByteSource& in, const SeriesRows& shape, db::SeriesTable& series, ReadMemory& memory) {
  return Decoder(in, 0, memory).values(shape, series);
}

}  // namespace vt::backend
