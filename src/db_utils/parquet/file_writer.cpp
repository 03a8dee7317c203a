// The timeseries file writer (see file_writer.h). A column chunk is encoded
// whole in memory first, because its dictionary page, which comes first in
// the file, is known only once every data page has been encoded.
#include "db_utils/parquet/file_writer.h"

#include <bit>
#include <climits>
#include <cstdint>
#include <cmath>
#include <cstring>
#include <string>

#include "db_utils/parquet/arrow_schema.h"
#include "db_utils/parquet/compression.h"
#include "db_utils/parquet/encoding.h"
#include "db_utils/parquet/format.h"

namespace vt::parquet {
namespace {

// Turns a span of period/value points into a complete Parquet file in memory with two required
// columns. Points are cut into row groups and split into one bit array per column; each column
// chunk then goes out as an optional dictionary page followed by its data pages, all
// Snappy-compressed. Everything is appended to one output buffer, whose current size serves as the
// file offset of whatever comes next. That fixes the order: column chunks first, then the page
// indexes, which fill offsets into the row groups, then the footer that records them. Working
// buffers live in a per-thread scratch object and are reused between calls.
constexpr char kCreatedBy[] = "voltaryne version 0.1.0";
// Upper bound on a data page's values before encoding: 262,144 four-byte values or 131,072
// eight-byte ones.
constexpr std::size_t kDataPageBytes = 1'048'576;

// What differs between the two columns: the stored bits, the order of
// statistics and which values statistics leave out.
struct Int32Column {
  using Bits = std::uint32_t;
  static constexpr PhysicalType kType = PhysicalType::Int32;
  // Values travel as unsigned bits, so the comparison casts back to signed. Without it 0xFFFFFFFF,
  // which is -1, would sort above 0.
  static bool less(Bits a, Bits b) { return static_cast<std::int32_t>(a) < static_cast<std::int32_t>(b); }
  static bool counts(Bits) { return true; }
  static Bits fix_min(Bits v) { return v; }
  static Bits fix_max(Bits v) { return v; }
};

struct DoubleColumn {
  using Bits = std::uint64_t;
  static constexpr PhysicalType kType = PhysicalType::Double;
  static double as_double(Bits b) { return std::bit_cast<double>(b); }
  // Compares as numbers, not bits, so -0.0 and +0.0 are equal here and the one met first stays as
  // the bound. The fix functions below make the written bound independent of that order.
  static bool less(Bits a, Bits b) { return as_double(a) < as_double(b); }
  // NaN takes no part in statistics; a zero bound is written as -0.0 for the
  // minimum and +0.0 for the maximum, so that readers never miss a signed zero.
  static bool counts(Bits b) { return !std::isnan(as_double(b)); }
  static Bits fix_min(Bits v) { return as_double(v) == 0.0 ? std::bit_cast<Bits>(-0.0) : v; }
  static Bits fix_max(Bits v) { return as_double(v) == 0.0 ? std::bit_cast<Bits>(0.0) : v; }
};

// Running bounds of the values that count. While any is false, min and max are placeholders and
// must not be read; statistics() then leaves both bounds out.
template <class Column>
struct MinMax {
  using Bits = typename Column::Bits;
  bool any = false;
  Bits min = 0;
  Bits max = 0;

  void add(Bits v) {
    if (!Column::counts(v)) return;
    if (!any) {
      any = true;
      min = max = v;
      return;
    }
    if (Column::less(v, min)) min = v;
    if (Column::less(max, v)) max = v;
  }
  // Adding the other side's two bounds is enough to cover its whole range. An empty side is
  // skipped, since its zero placeholders would otherwise enter as real values.
  void merge(const MinMax& o) {
    if (!o.any) return;
    add(o.min);
    add(o.max);
  }
  static std::vector<std::uint8_t> bytes(Bits v) {
    std::vector<std::uint8_t> b(sizeof(Bits));
    std::memcpy(b.data(), &v, sizeof(Bits));
    return b;
  }
  Statistics statistics() const {
    Statistics s;
    // Both columns are required, so there are no nulls to count. NaN values are left out of the
    // bounds but are not nulls either.
    s.null_count = 0;
    if (any) {
      s.min_value = bytes(Column::fix_min(min));
      s.max_value = bytes(Column::fix_max(max));
    }
    return s;
  }
};

// Buffers a thread reuses from one file to the next: fresh memory for every
// file would cost more in page faults than the encoding itself. Kept only
// while they stay small.
struct WriterScratch {
  static constexpr std::size_t kKeepBytes = 8 << 20;

  std::vector<std::uint8_t> compressed;
  std::vector<std::uint8_t> page;
  std::vector<std::uint32_t> indexes;
  std::vector<std::uint32_t> period_indexes;
  std::vector<std::uint64_t> values;
  std::vector<std::int32_t> slots;
  std::vector<std::uint32_t> entries32;
  std::vector<std::uint64_t> entries64;
  std::vector<std::uint8_t> file;  // the file as it is built

  template <class Bits>
  std::vector<Bits>& entries() {
    if constexpr (sizeof(Bits) == 4) {
      return entries32;
    } else {
      return entries64;
    }
  }
  void release_if_large() {
    // Counts capacity rather than size, because clearing or shrinking a vector keeps its memory.
    // Assigning a fresh object is what gives the memory back.
    const std::size_t bytes = compressed.capacity() + page.capacity() + 4 * indexes.capacity() +
                              4 * period_indexes.capacity() + 8 * values.capacity() + 4 * slots.capacity() +
                              4 * entries32.capacity() + 8 * entries64.capacity() + file.capacity();
    if (bytes > kKeepBytes) *this = WriterScratch{};
  }
};

// Open-addressing map from a value's bits to its dictionary index, over
// scratch buffers.
template <class Bits>
class DictionaryIndex {
 public:
  // Sized for `expected` entries (at most 3/4 full), so that it rarely grows.
  DictionaryIndex(std::vector<std::int32_t>& slots, std::vector<Bits>& entries, std::size_t expected)
      : entries(entries), slots_(slots) {
    // Doubles the slot count from 1024 until the expected entries fill at most three quarters. For
    // 1000 entries, 1024 * 3 is below 4000, so it takes 2048 slots, 11 bits and a shift of 53. The
    // count must stay a power of two for the mask to work.
    std::size_t count = 1024;
    int bits = 10;
    while (count * 3 < expected * 4) {
      count *= 2;
      ++bits;
    }
    slots_.assign(count, -1);
    mask_ = count - 1;
    shift_ = 64 - bits;
    entries.clear();
  }

  // Distinct values in order of first appearance. A value's position is its index, so this vector
  // can be written directly as the dictionary page.
  std::vector<Bits>& entries;

  // The value's index; -1 when it is new and the dictionary is full.
  std::int64_t find_or_add(Bits v, std::size_t max_entries) {
    std::size_t slot = hash(v);
    for (;;) {
      // Linear probing ends at the first free slot. The load limit guarantees that there is one; a
      // completely full table would loop forever.
      const std::int32_t at = slots_[slot];
      if (at < 0) break;
      // Equality is on bits, so -0.0 and +0.0 get separate entries and NaNs with the same bits
      // share one. Decoding therefore gives back the exact bits.
      if (entries[static_cast<std::size_t>(at)] == v) return at;
      slot = (slot + 1) & mask_;
    }
    // Checked after the lookup, so a value already in a full dictionary is still found.
    if (entries.size() >= max_entries) return -1;
    slots_[slot] = static_cast<std::int32_t>(entries.size());
    entries.push_back(v);
    // With 1024 slots, the 769th entry triggers the doubling.
    if (entries.size() * 4 > slots_.size() * 3) grow();
    return static_cast<std::int64_t>(entries.size() - 1);
  }

 private:
  // Fibonacci hashing: the top bits of the product depend on every bit of
  // the value (doubles often differ only in their high bits).
  std::size_t hash(Bits v) const {
    std::uint64_t h = static_cast<std::uint64_t>(v);
    h ^= h >> 29;  // fold the high bits (a double's exponent and top mantissa) down first
    return static_cast<std::size_t>((h * 0x9E3779B97F4A7C15ull) >> shift_);
  }
  void grow() {
    slots_.assign(slots_.size() * 2, -1);
    mask_ = slots_.size() - 1;
    // One more slot bit means one less shift. Slot count, mask and shift must change together,
    // before anything is hashed again.
    --shift_;
    // Entries are distinct, so reinsertion needs no equality test. Their positions do not change,
    // which keeps indexes already handed out valid.
    for (std::size_t i = 0; i < entries.size(); ++i) {
      std::size_t slot = hash(entries[i]);
      while (slots_[slot] >= 0) slot = (slot + 1) & mask_;
      slots_[slot] = static_cast<std::int32_t>(i);
    }
  }

  std::vector<std::int32_t>& slots_;
  std::size_t mask_ = 0;
  int shift_ = 0;  // 64 - log2(slot count)
};

// The chunk is copied into its row group, while the two page indexes wait here until all row
// groups have been written.
struct WrittenColumn {
  ColumnChunk chunk;
  std::optional<ColumnIndex> column_index;  // absent when a page has no bounds (all NaN)
  OffsetIndex offset_index;
};

class FileBuilder {
 public:
  FileBuilder(const WriterLimits& limits, std::size_t rows, WriterScratch& scratch)
      : limits_(limits), scratch_(scratch), out_(scratch.file) {
    // Room for PLAIN pages of both columns plus headers: one allocation in
    // the usual case.
    out_.reserve(64 * 1024 + rows * 13);
    // The opening magic bytes. Assigning also drops the previous file's contents left in the
    // scratch buffer but keeps its capacity.
    out_.assign({'P', 'A', 'R', '1'});
  }

  template <class Column>
  WrittenColumn write_column(std::span<const typename Column::Bits> values, const char* name) {
    using Bits = typename Column::Bits;
    // At least one row per page, since a limit of zero would keep the page loop below from
    // advancing.
    const std::size_t page_rows = std::max<std::size_t>(1, std::min(limits_.page_rows, kDataPageBytes / sizeof(Bits)));
    const std::size_t max_entries = limits_.dictionary_page_bytes / sizeof(Bits);

    // Dictionary pass: every value's index, up to the first value that no
    // longer fits in the dictionary; from there on the pages are PLAIN.
    DictionaryIndex<Bits> dictionary(scratch_.slots, scratch_.entries<Bits>(), std::min(values.size(), max_entries));
    auto& indexes = scratch_.indexes;
    // Only ever grown, which avoids clearing it again for each chunk. Anything past
    // dictionary_rows may be stale and is not read.
    if (indexes.size() < values.size()) indexes.resize(values.size());
    std::size_t dictionary_rows = 0;
    if (max_entries > 0) {
      for (; dictionary_rows < values.size(); ++dictionary_rows) {
        const std::int64_t index = dictionary.find_or_add(values[dictionary_rows], max_entries);
        // With room for two entries, the values 5, 7, 5, 9, 5 give indexes 0, 1, 0 and
        // dictionary_rows = 3. The last two rows go to PLAIN pages, even though 5 is in the
        // dictionary.
        if (index < 0) break;
        indexes[dictionary_rows] = static_cast<std::uint32_t>(index);
      }
    }
    const bool has_dictionary = dictionary_rows > 0;
    // The width has to hold the largest index, one less than the entry count: five entries need
    // room for 4.
    const int width = has_dictionary ? bit_width_of(dictionary.entries.size() - 1) : 0;

    WrittenColumn written;
    ColumnMetaData meta;
    meta.type = Column::kType;
    meta.path_in_schema = {name};
    meta.codec = Codec::Snappy;
    meta.num_values = static_cast<std::int64_t>(values.size());
    if (has_dictionary) {
      // Taken before the page is appended, so that it points at the page header.
      meta.dictionary_page_offset = static_cast<std::int64_t>(out_.size());
      PageHeader header;
      header.type = PageType::DictionaryPage;
      header.dictionary_page = DictionaryPageHeader{static_cast<std::int32_t>(dictionary.entries.size()), Encoding::Plain};
      const auto* raw = reinterpret_cast<const std::uint8_t*>(dictionary.entries.data());
      write_page(header, {raw, dictionary.entries.size() * sizeof(Bits)}, meta);
    }
    meta.data_page_offset = static_cast<std::int64_t>(out_.size());

    MinMax<Column> chunk_stats;
    MinMax<Column> previous;
    ColumnIndex column_index;
    bool bounded = true;
    bool ascending = true;
    bool descending = true;
    std::size_t pos = 0;
    while (pos < values.size()) {
      // Pages hold at most page_rows rows and never straddle the switch
      // from dictionary to PLAIN.
      const std::size_t limit = pos < dictionary_rows ? dictionary_rows : values.size();
      // With 200 rows, page_rows 100 and dictionary_rows 150, the pages cover rows 0-99, 100-149
      // and 150-199.
      const std::size_t end = std::min(limit, pos + page_rows);
      MinMax<Column> stats;
      for (std::size_t i = pos; i < end; ++i) stats.add(values[i]);
      PageHeader header;
      header.type = PageType::DataPage;
      const bool dictionary_page = pos < dictionary_rows;
      header.data_page = DataPageHeader{static_cast<std::int32_t>(end - pos),
                                        dictionary_page ? Encoding::RleDictionary : Encoding::Plain, Encoding::Rle,
                                        Encoding::Rle, stats.statistics()};
      const std::int64_t offset = static_cast<std::int64_t>(out_.size());
      if (dictionary_page) {
        auto& page = scratch_.page;
        page.clear();
        // A dictionary-encoded page starts with one byte giving the index bit width, followed by
        // the encoded indexes. No level data precedes it, because the column is flat and required.
        page.push_back(static_cast<std::uint8_t>(width));
        encode_rle_bit_packed(std::span<const std::uint32_t>(indexes).subspan(pos, end - pos), width, page);
        write_page(header, page, meta);
      } else {
        write_page(header, {reinterpret_cast<const std::uint8_t*>(values.data() + pos), (end - pos) * sizeof(Bits)},
                   meta);
      }
      // The size is measured from the buffer's growth, so it covers the page header as well as the
      // compressed data. The row number counts from the start of the row group.
      written.offset_index.page_locations.push_back(PageLocation{
          offset, static_cast<std::int32_t>(static_cast<std::int64_t>(out_.size()) - offset),
          static_cast<std::int64_t>(pos)});
      chunk_stats.merge(stats);
      if (!stats.any) {
        // One page without bounds drops the column index for the whole chunk; the offset index is
        // still written.
        bounded = false;
      } else {
        if (previous.any) {
          // Both bounds must move the same way for an order to hold. Pages 1-5 then 3-8 are
          // ascending; 1-5 then 0-8 rule out both directions. Equal bounds rule out neither, so a
          // single page ends up as ascending.
          if (Column::less(stats.min, previous.min) || Column::less(stats.max, previous.max)) ascending = false;
          if (Column::less(previous.min, stats.min) || Column::less(previous.max, stats.max)) descending = false;
        }
        column_index.null_pages.push_back(false);
        column_index.min_values.push_back(MinMax<Column>::bytes(Column::fix_min(stats.min)));
        column_index.max_values.push_back(MinMax<Column>::bytes(Column::fix_max(stats.max)));
        column_index.null_counts.push_back(0);
      }
      previous = stats;
      pos = end;
    }
    column_index.boundary_order = ascending    ? BoundaryOrder::Ascending
                                  : descending ? BoundaryOrder::Descending
                                               : BoundaryOrder::Unordered;
    if (bounded) written.column_index = std::move(column_index);
    // PLAIN for the dictionary page or the plain pages, RLE for the (empty)
    // levels, RLE_DICTIONARY for dictionary-encoded pages.
    meta.encodings = {Encoding::Plain, Encoding::Rle};
    if (has_dictionary) meta.encodings.push_back(Encoding::RleDictionary);
    meta.statistics = chunk_stats.statistics();
    // The chunk begins at its dictionary page if it has one. This has to be read before meta is
    // moved away.
    written.chunk.file_offset = meta.dictionary_page_offset.value_or(meta.data_page_offset);
    written.chunk.meta_data = std::move(meta);
    return written;
  }

  // Writes the column indexes of all chunks together, then all offset indexes. Both vectors must
  // have the same group and column order, as positions are stored back by the same g and c. A
  // chunk without a column index keeps those two fields unset.
  void write_page_indexes(std::vector<RowGroup>& groups, std::vector<std::vector<WrittenColumn>>& columns) {
    std::vector<std::uint8_t> buffer;
    for (std::size_t g = 0; g < groups.size(); ++g) {
      for (std::size_t c = 0; c < columns[g].size(); ++c) {
        if (!columns[g][c].column_index) continue;
        const std::size_t at = out_.size();
        encode_column_index(*columns[g][c].column_index, out_);
        groups[g].columns[c].column_index_offset = static_cast<std::int64_t>(at);
        groups[g].columns[c].column_index_length = static_cast<std::int32_t>(out_.size() - at);
      }
    }
    for (std::size_t g = 0; g < groups.size(); ++g) {
      for (std::size_t c = 0; c < columns[g].size(); ++c) {
        const std::size_t at = out_.size();
        encode_offset_index(columns[g][c].offset_index, out_);
        groups[g].columns[c].offset_index_offset = static_cast<std::int64_t>(at);
        groups[g].columns[c].offset_index_length = static_cast<std::int32_t>(out_.size() - at);
      }
    }
  }

  std::vector<std::uint8_t> finish(const FileMetaData& meta) {
    const std::size_t at = out_.size();
    encode_file_metadata(meta, out_);
    const auto length = static_cast<std::uint32_t>(out_.size() - at);
    // Footer length as four little-endian bytes: 300 becomes 2C 01 00 00. Readers start from the
    // file's end, using this length and the closing magic to find the footer.
    for (int i = 0; i < 4; ++i) out_.push_back(static_cast<std::uint8_t>(length >> (8 * i)));
    out_.insert(out_.end(), {'P', 'A', 'R', '1'});
    // Returns a copy, so that the scratch buffer keeps its memory for the next file.
    return std::vector<std::uint8_t>(out_.begin(), out_.end());
  }

  std::size_t position() const { return out_.size(); }

 private:
  void write_page(PageHeader& header, std::span<const std::uint8_t> data, ColumnMetaData& meta) {
    const auto compressed = compress_snappy(data, scratch_.compressed);
    // The sizes are part of the header and must be set before it is encoded. Both chunk totals
    // include the header: a 20-byte header with 800 bytes compressed to 300 adds 820 and 320.
    header.uncompressed_page_size = static_cast<std::int32_t>(data.size());
    header.compressed_page_size = static_cast<std::int32_t>(compressed.size());
    const std::size_t start = out_.size();
    encode_page_header(header, out_);
    const std::int64_t header_size = static_cast<std::int64_t>(out_.size() - start);
    out_.insert(out_.end(), compressed.begin(), compressed.end());
    meta.total_uncompressed_size += header_size + static_cast<std::int64_t>(data.size());
    meta.total_compressed_size += header_size + static_cast<std::int64_t>(compressed.size());
  }

  WriterLimits limits_;
  WriterScratch& scratch_;
  std::vector<std::uint8_t>& out_;
};

SchemaElement column_element(const char* name, PhysicalType type) {
  SchemaElement e;
  e.type = type;
  e.repetition = Repetition::Required;
  e.name = name;
  return e;
}

}  // namespace

std::vector<std::uint8_t> write_timeseries_file(std::span<const TimeseriesPoint> points, const WriterLimits& limits) {
  // The builder holds references into this object, so a thread can build only one file at a time
  // with it.
  thread_local WriterScratch scratch;
  FileBuilder builder(limits, points.size(), scratch);
  std::vector<RowGroup> groups;
  std::vector<std::vector<WrittenColumn>> columns;
  auto& period_indexes = scratch.period_indexes;
  auto& values = scratch.values;
  // Zero is raised to one so that the loop advances. With 100 rows per group, 250 points give
  // groups of 100, 100 and 50; no points give a file with a schema and no row groups.
  const std::size_t group_rows = std::max<std::size_t>(limits.row_group_rows, 1);
  for (std::size_t start = 0; start < points.size(); start += group_rows) {
    const auto rows = points.subspan(start, std::min(group_rows, points.size() - start));
    period_indexes.resize(rows.size());
    values.resize(rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
      period_indexes[i] = static_cast<std::uint32_t>(rows[i].period_index);
      values[i] = std::bit_cast<std::uint64_t>(rows[i].value);
    }
    const std::int64_t group_offset = static_cast<std::int64_t>(builder.position());
    std::vector<WrittenColumn> written;
    written.push_back(builder.write_column<Int32Column>(period_indexes, "period_index"));
    written.push_back(builder.write_column<DoubleColumn>(values, "value"));
    RowGroup group;
    group.num_rows = static_cast<std::int64_t>(rows.size());
    group.file_offset = group_offset;
    // The ordinal is a 16-bit field, so groups after number 32,767 go without one instead of
    // wrapping to a negative number.
    if (groups.size() <= INT16_MAX) group.ordinal = static_cast<std::int16_t>(groups.size());
    std::int64_t compressed = 0;
    for (WrittenColumn& w : written) {
      group.total_byte_size += w.chunk.meta_data->total_uncompressed_size;
      compressed += w.chunk.meta_data->total_compressed_size;
      group.columns.push_back(w.chunk);
    }
    group.total_compressed_size = compressed;
    groups.push_back(std::move(group));
    columns.push_back(std::move(written));
  }
  // Must run before the groups are moved into the footer metadata, because it fills in their index
  // offsets and lengths.
  builder.write_page_indexes(groups, columns);

  FileMetaData meta;
  meta.version = 1;
  SchemaElement root;
  root.name = "arrow_schema";
  // The schema is a flat list in which the root is followed by its children, so this count must
  // match the column elements listed after it.
  root.num_children = 2;
  meta.schema = {root, column_element("period_index", PhysicalType::Int32),
                 column_element("value", PhysicalType::Double)};
  meta.num_rows = static_cast<std::int64_t>(points.size());
  meta.row_groups = std::move(groups);
  // The field list is the same for every file, so the encoded schema is built once, on first use,
  // and then shared by all threads.
  static const std::string arrow_schema = [] {
    const ArrowFieldSpec fields[] = {{"period_index", ArrowTypeId::Int}, {"value", ArrowTypeId::FloatingPoint}};
    return encode_arrow_schema(fields);
  }();
  meta.key_value_metadata = {KeyValue{"ARROW:schema", arrow_schema}};
  meta.created_by = kCreatedBy;
  meta.column_orders = 2;
  std::vector<std::uint8_t> file = builder.finish(meta);
  // Comes after finish, which has already copied the file out of the scratch buffer.
  scratch.release_if_large();
  return file;
}

}  // namespace vt::parquet
