// Parquet file opening, layout checks and column chunk decoding (see
// file_reader.h). Every number taken from the file is checked before it sizes
// a buffer or moves a read position.
#include "db_utils/parquet/file_reader.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include <fmt/format.h>

#include "db_utils/parquet/compression.h"
#include "db_utils/parquet/encoding.h"

namespace vt::parquet {
namespace {

// Opens a Parquet file held in memory and decodes its flat fixed-width columns. open_parquet reads
// the footer and flattens the schema into top-level fields and leaf columns; check_layout then
// proves that the column chunks match those leaves and lie inside the file. Both must succeed
// before read_column_chunk or walk_column_chunk, because PageCursor uses chunk offsets and
// metadata without testing them again. For each data page, read_column_chunk decompresses, decodes
// levels and values, and passes a span to the sink. The page buffers are reused, so such a span
// must not be kept after the sink returns.
constexpr std::uint8_t kMagic[4] = {'P', 'A', 'R', '1'};
constexpr std::uint8_t kEncryptedMagic[4] = {'P', 'A', 'R', 'E'};
constexpr int kMaxSchemaDepth = 64;

// A page of n values never needs more than this many decompressed bytes:
// 8 bytes per value, levels and encoding headers included with room to spare.
std::int64_t page_size_bound(std::int64_t values) { return 16 * values + 65536; }

std::uint32_t load_le32(const std::uint8_t* p) {
  std::uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

const char* type_name(PhysicalType t) {
  switch (t) {
    case PhysicalType::Boolean: return "BOOLEAN";
    case PhysicalType::Int32: return "INT32";
    case PhysicalType::Int64: return "INT64";
    case PhysicalType::Int96: return "INT96";
    case PhysicalType::Float: return "FLOAT";
    case PhysicalType::Double: return "DOUBLE";
    case PhysicalType::ByteArray: return "BYTE_ARRAY";
    case PhysicalType::FixedLenByteArray: return "FIXED_LEN_BYTE_ARRAY";
  }
  return "unknown";
}

// The Arrow type a flat column reads as from its Parquet annotations alone.
ColumnKind kind_from_parquet(const SchemaElement& e) {
  // A logical type takes precedence over the older converted type, which is looked at only when
  // the logical type settles nothing. An INT32 marked as a 16-bit integer becomes Other although
  // its physical values are 32 bits wide. The column must have a physical type, which build_schema
  // has checked before calling this.
  if (e.logical_type.kind == LogicalType::Kind::Other) return ColumnKind::Other;
  if (e.logical_type.kind == LogicalType::Kind::Integer) {
    return (*e.type == PhysicalType::Int32 && e.logical_type.bit_width == 32 && e.logical_type.is_signed)
               ? ColumnKind::Int32
               : ColumnKind::Other;
  }
  if (e.converted_type != ConvertedType::None) {
    return (*e.type == PhysicalType::Int32 && e.converted_type == ConvertedType::Int32) ? ColumnKind::Int32
                                                                                       : ColumnKind::Other;
  }
  if (*e.type == PhysicalType::Int32) return ColumnKind::Int32;
  if (*e.type == PhysicalType::Double) return ColumnKind::Float64;
  return ColumnKind::Other;
}

// The embedded Arrow field can narrow a column to another Arrow type that the
// same physical values support (an INT32 column kept as Int16 or Date32, a
// dictionary-encoded column); an unrelated type leaves the column as it is.
ColumnKind apply_arrow_hint(ColumnKind kind, const ArrowField& hint) {
  // A hint can only turn a supported kind into Other; it does not make an unsupported column
  // readable.
  if (kind == ColumnKind::Other) return kind;
  if (hint.dictionary_encoded) return ColumnKind::Other;
  constexpr std::uint8_t kInt = 2, kDecimal = 7, kDate = 8, kTime = 9;
  if (kind == ColumnKind::Int32) {
    // An integer hint keeps the column only if it is signed, 32 bits wide and not
    // dictionary-encoded.
    if (hint.type_id == kInt) return hint.is_int32() ? ColumnKind::Int32 : ColumnKind::Other;
    if (hint.type_id == kDecimal || hint.type_id == kDate || hint.type_id == kTime) return ColumnKind::Other;
  }
  return kind;
}

// The schema is a tree stored as a flat list in depth-first order, where an element tells only how
// many children follow it. The walk keeps a stack of open groups with the children still expected
// and the levels reached so far. A root with two children, a column and a group of one column,
// gives fields at elements 1 and 2 and leaves at elements 1 and 3.
Result<void> build_schema(ParquetFile& file) {
  const auto& schema = file.meta.schema;
  if (schema.empty()) return fail("the schema is empty");
  if (schema[0].num_children < 0) return fail("the schema root has a negative child count");
  struct Frame {
    std::int64_t remaining;
    int def;
    int rep;
  };
  std::vector<Frame> stack{{schema[0].num_children, 0, 0}};
  std::size_t i = 1;
  while (!stack.empty()) {
    // A finished group is closed here, so several nested groups that end at the same element are
    // popped one after another.
    if (stack.back().remaining == 0) {
      stack.pop_back();
      continue;
    }
    // The child is counted before its own frame can be pushed, because back() would then refer to
    // the new group.
    --stack.back().remaining;
    if (i >= schema.size()) return fail("the schema ends inside a group");
    const SchemaElement& e = schema[i];
    if (!e.repetition || static_cast<int>(*e.repetition) < 0 || static_cast<int>(*e.repetition) > 2) {
      return fail(fmt::format("schema element '{}' has no valid repetition", e.name));
    }
    // An optional or repeated element adds one definition level, and a repeated one also adds a
    // repetition level. An optional group holding an optional column gives that column a maximum
    // definition level of 2.
    const int def = stack.back().def + (*e.repetition != Repetition::Required ? 1 : 0);
    const int rep = stack.back().rep + (*e.repetition == Repetition::Repeated ? 1 : 0);
    // A stack of one means the parent is the root. The current number of leaves is recorded as the
    // index of this field's first leaf, before any of them is added.
    if (stack.size() == 1) file.fields.push_back(TopField{i, file.leaves.size(), 0, false, ColumnKind::Other});
    if (e.num_children < 0) return fail(fmt::format("schema element '{}' has a negative child count", e.name));
    if (e.num_children > 0) {
      if (stack.size() >= static_cast<std::size_t>(kMaxSchemaDepth)) return fail("the schema is nested too deeply");
      // i is below the schema size, so the subtraction cannot wrap. A false child count is caught
      // here rather than after walking the rest.
      if (static_cast<std::size_t>(e.num_children) > schema.size() - i - 1) {
        return fail(fmt::format("schema group '{}' has more children than the schema holds", e.name));
      }
      stack.push_back(Frame{e.num_children, def, rep});
    } else {
      if (!e.type || static_cast<int>(*e.type) < 0 || static_cast<int>(*e.type) > 7) {
        return fail(fmt::format("schema column '{}' has no valid physical type", e.name));
      }
      file.leaves.push_back(LeafColumn{i, *e.type, def, rep});
      // The last field is the top-level ancestor of this leaf, since a field is added before
      // anything beneath it is visited.
      ++file.fields.back().leaf_count;
    }
    ++i;
  }
  // The counts closed the tree before the list ended, so the remaining elements belong to no
  // group.
  if (i != schema.size()) return fail("the schema holds elements outside its tree");
  for (TopField& f : file.fields) {
    const SchemaElement& e = schema[f.element];
    // Flat columns have a maximum definition level of 0 or 1 and no repetition, which is what
    // read_column_chunk relies on when it decodes levels with one bit.
    f.flat = e.num_children == 0 && *e.repetition != Repetition::Repeated;
    f.kind = f.flat ? kind_from_parquet(e) : ColumnKind::Other;
  }
  return {};
}

Result<void> apply_arrow_schema(ParquetFile& file) {
  const std::string* entry = nullptr;
  for (const KeyValue& kv : file.meta.key_value_metadata) {
    // The loop does not stop at a match, so the last entry with a value wins when the key is
    // repeated.
    if (kv.key == "ARROW:schema" && kv.value) entry = &*kv.value;
  }
  // The entry is optional. Without it the kinds taken from the Parquet annotations stand.
  if (!entry) return {};
  auto hints = decode_arrow_schema(*entry);
  if (!hints.ok()) return fail(fmt::format("the ARROW:schema entry is invalid: {}", hints.error()));
  // Hints are matched to columns by position, not by name, so the counts must agree.
  if (hints->size() != file.fields.size()) {
    return fail(fmt::format("the ARROW:schema entry has {} fields for {} columns", hints->size(), file.fields.size()));
  }
  for (std::size_t i = 0; i < file.fields.size(); ++i) {
    file.fields[i].kind = apply_arrow_hint(file.fields[i].kind, (*hints)[i]);
  }
  return {};
}

std::int64_t chunk_start(const ColumnMetaData& m) {
  // The dictionary offset counts only when it is positive and precedes the data pages. With a
  // dictionary at 4 and data at 120 the chunk starts at 4; with a dictionary offset of 0 it starts
  // at 120.
  if (m.dictionary_page_offset && *m.dictionary_page_offset > 0 && *m.dictionary_page_offset < m.data_page_offset) {
    return *m.dictionary_page_offset;
  }
  return m.data_page_offset;
}

// A buffer that is not cleared when it grows: pages are overwritten whole.
class ScratchBuffer {
 public:
  // Returns n bytes whose contents are unspecified. A call may replace the storage, and it hands
  // out the same bytes again otherwise, so spans from earlier calls must no longer be in use.
  std::span<std::uint8_t> get(std::size_t n) {
    if (n > capacity_) {
      data_.reset(new std::uint8_t[n]);
      capacity_ = n;
    }
    return {data_.get(), n};
  }

 private:
  std::unique_ptr<std::uint8_t[]> data_;
  std::size_t capacity_ = 0;
};

// Reads the pages of one column chunk in order.
class PageCursor {
 public:
  // Requires that check_layout has accepted the file: the chunk's metadata is dereferenced and its
  // byte range is cut out without a test. The cursor holds references into file, which has to
  // outlive it.
  PageCursor(const ParquetFile& file, std::size_t row_group, std::size_t leaf)
      : chunk_(file.meta.row_groups[row_group].columns[leaf]),
        meta_(*chunk_.meta_data),
        name_(file.meta.schema[file.leaves[leaf].element].name) {
    const std::int64_t start = chunk_start(meta_);
    data_ = file.bytes.subspan(static_cast<std::size_t>(start), static_cast<std::size_t>(meta_.total_compressed_size));
  }

  const ColumnMetaData& meta() const { return meta_; }
  const std::string& name() const { return name_; }

  // The next page's header and body, or an error when the chunk holds no more.
  Result<std::pair<PageHeader, std::span<const std::uint8_t>>> next(std::int64_t done, std::int64_t total) {
    // done and total serve the message alone; the end of the chunk is decided by the byte
    // position.
    if (pos_ >= data_.size()) {
      return fail(fmt::format("column '{}' ends after {} of its {} values", name_, done, total));
    }
    std::size_t consumed = 0;
    auto header = decode_page_header(data_.subspan(pos_), consumed);
    if (!header.ok()) return fail(fmt::format("column '{}': invalid page header: {}", name_, header.error()));
    // Moving past the header first makes data_.size() - pos_ below the room left for the body.
    pos_ += consumed;
    const PageHeader& h = *header;
    // The sign tests come first because a negative size would turn into a huge one in the cast.
    if (h.compressed_page_size < 0 || h.uncompressed_page_size < 0 ||
        static_cast<std::size_t>(h.compressed_page_size) > data_.size() - pos_) {
      return fail(fmt::format("column '{}': a page runs past its column chunk", name_));
    }
    // The body is a view into the file and still compressed. The position moves past it at once,
    // so a caller can skip a page by asking for the next.
    const auto body = data_.subspan(pos_, static_cast<std::size_t>(h.compressed_page_size));
    pos_ += body.size();
    return std::pair{h, body};
  }

  // Decompressed bytes of a page (or part of one), sized as declared and
  // bounded by the number of values they hold.
  Result<std::span<const std::uint8_t>> decompressed(std::span<const std::uint8_t> body, std::int64_t size,
                                                     std::int64_t values, ScratchBuffer& buffer) {
    // No copy is made: the result points into the file itself, not into buffer.
    if (meta_.codec == Codec::Uncompressed) return body;
    // The limit stops a small page from demanding a huge buffer. For 1000 values it is 16 * 1000 +
    // 65536 = 81536 bytes.
    if (size < 0 || size > page_size_bound(values)) {
      return fail(fmt::format("column '{}': a page declares {} bytes for {} values", name_, size, values));
    }
    // The span returned at the end lies in buffer and lasts until the next page is decompressed
    // into it.
    const auto out = buffer.get(static_cast<std::size_t>(size));
    auto done = decompress(meta_.codec, body, out);
    if (!done.ok()) return fail(fmt::format("column '{}': {}", name_, done.error()));
    return std::span<const std::uint8_t>(out);
  }

 private:
  const ColumnChunk& chunk_;
  const ColumnMetaData& meta_;
  std::string name_;
  std::span<const std::uint8_t> data_;
  std::size_t pos_ = 0;
};

const char* encoding_name(Encoding e) {
  switch (e) {
    case Encoding::Plain: return "PLAIN";
    case Encoding::PlainDictionary: return "PLAIN_DICTIONARY";
    case Encoding::Rle: return "RLE";
    case Encoding::BitPacked: return "BIT_PACKED";
    case Encoding::DeltaBinaryPacked: return "DELTA_BINARY_PACKED";
    case Encoding::DeltaLengthByteArray: return "DELTA_LENGTH_BYTE_ARRAY";
    case Encoding::DeltaByteArray: return "DELTA_BYTE_ARRAY";
    case Encoding::RleDictionary: return "RLE_DICTIONARY";
    case Encoding::ByteStreamSplit: return "BYTE_STREAM_SPLIT";
  }
  // The switch has no default label, so values read from a file that match no enumerator end up
  // here.
  return "unknown";
}

// Turns the value bytes of one column chunk into the bit patterns of U, which has the width of the
// physical type. One instance serves the whole chunk, because the dictionary loaded from its first
// page is needed by the data pages after it.
template <class U>
struct ValueDecoder {
  PhysicalType type;
  std::vector<U> dictionary;
  // Separate from the vector's size, since a dictionary page may validly hold zero entries.
  bool has_dictionary = false;
  // Scratch for dictionary indexes, kept between pages to avoid a new allocation for each.
  std::vector<std::uint32_t> indexes;

  Result<void> decode(Encoding encoding, std::span<const std::uint8_t> data, std::span<U> out) {
    switch (encoding) {
      case Encoding::Plain:
        // Dividing the data size avoids the overflow that multiplying the value count could bring.
        // Extra bytes after the values are ignored.
        if (data.size() / sizeof(U) < out.size()) return fail("PLAIN data holds fewer values than the page declares");
        if (!out.empty()) std::memcpy(out.data(), data.data(), out.size() * sizeof(U));
        return {};
      case Encoding::PlainDictionary:
      case Encoding::RleDictionary: {
        if (!has_dictionary) return fail("a dictionary-encoded page has no dictionary");
        // A page with nothing but nulls has no values and may lack even the bit width byte, so
        // this test comes before the data is touched.
        if (out.empty()) return {};
        if (data.empty()) return fail("a dictionary-encoded page is empty");
        // The first byte gives the bit width of the indexes; the runs start right after it.
        const int width = data[0];
        if (width > 32) return fail("dictionary index bit width is out of range");
        indexes.resize(out.size());
        TRY(RleBitPackedDecoder(data.subspan(1), width).decode(indexes));
        const std::size_t size = dictionary.size();
        for (std::size_t i = 0; i < out.size(); ++i) {
          const std::uint32_t index = indexes[i];
          // The bit width alone does not bound an index: a dictionary of 5 entries needs 3 bits,
          // which can also express 5, 6 and 7.
          if (index >= size) return fail("a dictionary index lies outside the dictionary");
          out[i] = dictionary[index];
        }
        return {};
      }
      case Encoding::DeltaBinaryPacked:
        // U is an unsigned integer even for floating-point columns, so the physical type has to be
        // tested here to refuse FLOAT and DOUBLE.
        if (type != PhysicalType::Int32 && type != PhysicalType::Int64) {
          return fail(fmt::format("DELTA_BINARY_PACKED is not valid for {} values", type_name(type)));
        }
        return decode_delta_binary_packed<U>(data, out);
      case Encoding::ByteStreamSplit:
        return decode_byte_stream_split<U>(data, out);
      default:
        break;
    }
    return fail(fmt::format("unsupported value encoding {} ({})", encoding_name(encoding), static_cast<int>(encoding)));
  }
};

// Definition levels of n values with bit width 1 (flat optional columns).
Result<void> decode_levels_rle(std::span<const std::uint8_t> data, std::span<std::uint32_t> out) {
  return RleBitPackedDecoder(data, 1).decode(out);
}

}  // namespace

// Returns 0 for types whose values are not 4 or 8 bytes wide, such as INT96 and BYTE_ARRAY. The
// two widths correspond to the uint32_t and uint64_t instantiations of read_column_chunk.
std::size_t fixed_width(PhysicalType type) {
  switch (type) {
    case PhysicalType::Int32:
    case PhysicalType::Float: return 4;
    case PhysicalType::Int64:
    case PhysicalType::Double: return 8;
    default: return 0;
  }
}

Result<ParquetFile> open_parquet(std::span<const std::uint8_t> bytes) {
  // The smallest frame is the leading magic, a footer length and the trailing magic, 4 bytes each.
  // The size arithmetic below depends on this minimum.
  if (bytes.size() < 12) return fail(fmt::format("{} bytes are too few for a Parquet file", bytes.size()));
  const std::uint8_t* tail = bytes.data() + bytes.size() - 4;
  // Tested before the ordinary magic so that an encrypted file gets its own message.
  if (std::memcmp(tail, kEncryptedMagic, 4) == 0) return fail("encrypted Parquet files are not supported");
  if (std::memcmp(bytes.data(), kMagic, 4) != 0 || std::memcmp(tail, kMagic, 4) != 0) {
    return fail("the data does not begin and end with the Parquet magic bytes");
  }
  const std::uint32_t footer = load_le32(bytes.data() + bytes.size() - 8);
  // The metadata must fit between the leading magic and the length field. In a file of 1000 bytes
  // with a footer of 200, it starts at 1000 - 8 - 200 = 792.
  if (footer > bytes.size() - 12) return fail(fmt::format("the footer length {} exceeds the file", footer));
  ParquetFile file;
  // This is a view, not a copy: the caller's bytes must stay alive as long as the ParquetFile is
  // read.
  file.bytes = bytes;
  auto meta = decode_file_metadata(bytes.subspan(bytes.size() - 8 - footer, footer));
  if (!meta.ok()) return fail(fmt::format("invalid file metadata: {}", meta.error()));
  file.meta = std::move(*meta);
  // Encryption can also be declared inside a readable footer, behind the ordinary magic bytes.
  if (file.meta.encrypted) return fail("encrypted Parquet files are not supported");
  // build_schema creates the fields whose kinds apply_arrow_schema then adjusts, so the order is
  // fixed.
  TRY(build_schema(file));
  TRY(apply_arrow_schema(file));
  return file;
}

// Checks the row groups against the schema and the file size without reading a page. It needs a
// file from open_parquet, which has already bounded the footer length used here.
Result<void> check_layout(ParquetFile& file, std::int64_t max_rows) {
  const std::size_t footer = load_le32(file.bytes.data() + file.bytes.size() - 8);
  const std::int64_t data_end = static_cast<std::int64_t>(file.bytes.size() - 8 - footer);
  std::int64_t rows = 0;
  for (std::size_t g = 0; g < file.meta.row_groups.size(); ++g) {
    const RowGroup& group = file.meta.row_groups[g];
    if (group.num_rows < 0) return fail(fmt::format("row group {} has a negative row count", g));
    // Comparing with the remaining allowance avoids overflow in the sum. With a limit of 1000 and
    // 900 rows counted, a group of 150 fails because 150 > 100.
    if (group.num_rows > max_rows - rows) {
      return fail(fmt::format("the file declares more than {} rows", max_rows));
    }
    rows += group.num_rows;
    // Chunks are paired with leaves by index from here on, so a differing count would attach data
    // to the wrong column.
    if (group.columns.size() != file.leaves.size()) {
      return fail(fmt::format("row group {} has {} column chunks for {} columns", g, group.columns.size(),
                              file.leaves.size()));
    }
    for (std::size_t c = 0; c < group.columns.size(); ++c) {
      const ColumnChunk& chunk = group.columns[c];
      const std::string& name = file.meta.schema[file.leaves[c].element].name;
      if (chunk.encrypted) return fail("encrypted Parquet files are not supported");
      if (chunk.file_path) return fail(fmt::format("column '{}' of row group {} lies in another file", name, g));
      // PageCursor dereferences this metadata without a test of its own.
      if (!chunk.meta_data) return fail(fmt::format("column '{}' of row group {} has no metadata", name, g));
      const ColumnMetaData& m = *chunk.meta_data;
      if (m.type != file.leaves[c].type) {
        return fail(fmt::format("column '{}' of row group {} differs in type from the schema", name, g));
      }
      const std::int64_t start = chunk_start(m);
      // A chunk may not start inside the leading magic or reach into the footer. start is compared
      // with data_end before the subtraction, so the difference is not negative: with data_end 792
      // and start 700, a size of 100 fails because 100 > 92.
      if (start < 4 || m.total_compressed_size < 0 || start > data_end || m.total_compressed_size > data_end - start) {
        return fail(fmt::format("column '{}' of row group {} lies outside the file", name, g));
      }
      if (m.num_values < 0) return fail(fmt::format("column '{}' of row group {} has a negative value count", name, g));
    }
  }
  // Set only after every row group has passed; on failure the field keeps its earlier value.
  file.total_rows = rows;
  return {};
}

// Decodes one chunk of a flat column page by page. The sink gets offsets relative to the start of
// the row group, in rising order and without gaps; first_row is used just to name a row in an
// error. Nulls become null_fill, or an error if it is empty. U must have the width of the column's
// physical type. A failure can come after earlier pages have already gone to the sink, so the
// caller must not take what it received as complete until this returns successfully.
template <class U>
Result<void> read_column_chunk(const ParquetFile& file, std::size_t row_group, std::size_t leaf_index,
                               std::optional<U> null_fill, std::int64_t first_row, const ValueSink<U>& sink) {
  const LeafColumn& leaf = file.leaves[leaf_index];
  PageCursor cursor(file, row_group, leaf_index);
  const std::string& name = cursor.name();
  const std::int64_t rows = file.meta.row_groups[row_group].num_rows;
  // A flat column has exactly one value per row, with nulls counted as values, so rows can drive
  // the loop below.
  if (cursor.meta().num_values != rows) {
    return fail(fmt::format("column '{}' holds {} values for {} rows", name, cursor.meta().num_values, rows));
  }
  ValueDecoder<U> values{leaf.type, {}, false, {}};
  ScratchBuffer page_buffer;
  std::vector<std::uint32_t> levels;
  // Holds the non-null values of a page as they are stored, before they are spread over the rows.
  std::vector<U> present;
  std::vector<U> page_values;
  auto with_name = [&](const std::string& cause) { return fmt::format("column '{}': {}", name, cause); };

  std::int64_t done = 0;
  // The loop ends when the rows are covered, not when the chunk's bytes are used up. An empty row
  // group reads no page at all.
  while (done < rows) {
    auto [header, body] = TRY(cursor.next(done, rows));
    if (header.type == PageType::DictionaryPage) {
      if (!header.dictionary_page) return fail(with_name("a dictionary page has no dictionary header"));
      // Data pages refer to the dictionary by index, so it may appear once and before any value
      // has been delivered.
      if (values.has_dictionary || done > 0) return fail(with_name("a dictionary page follows other pages"));
      const DictionaryPageHeader& d = *header.dictionary_page;
      if (d.encoding != Encoding::Plain && d.encoding != Encoding::PlainDictionary) {
        return fail(with_name(fmt::format("unsupported dictionary encoding {}", encoding_name(d.encoding))));
      }
      // A dictionary holds distinct values of the chunk: never more than its rows.
      if (d.num_values < 0 || d.num_values > rows) return fail(with_name("invalid dictionary size"));
      const auto data = TRY(cursor.decompressed(body, header.uncompressed_page_size, d.num_values, page_buffer));
      const std::size_t n = static_cast<std::size_t>(d.num_values);
      if (data.size() / sizeof(U) < n) return fail(with_name("the dictionary page holds fewer values than declared"));
      values.dictionary.resize(n);
      // The entries are copied because page_buffer is overwritten by the next page, while the
      // dictionary serves the rest of the chunk.
      if (n > 0) std::memcpy(values.dictionary.data(), data.data(), n * sizeof(U));
      values.has_dictionary = true;
      continue;
    }
    // The cursor has already moved past the body, so skipping needs nothing more, and done stays
    // the same.
    if (header.type != PageType::DataPage && header.type != PageType::DataPageV2) continue;  // index pages

    std::int64_t n = 0;
    Encoding encoding = Encoding::Plain;
    std::span<const std::uint8_t> value_data;
    std::span<const std::uint8_t> level_data;
    // A required column has a maximum definition level of 0 and stores no levels.
    bool has_levels = leaf.max_definition_level > 0;
    // The levels come in three layouts: RLE with a 4-byte length in front, bit-packed with a size
    // that follows from the value count, and, when both flags are false, the RLE of v2 pages whose
    // length is in the page header.
    bool levels_prefixed = false;
    bool levels_bit_packed = false;
    if (header.type == PageType::DataPage) {
      if (!header.data_page) return fail(with_name("a data page has no data page header"));
      const DataPageHeader& d = *header.data_page;
      n = d.num_values;
      // n counts nulls as well. This limit keeps done at or below rows and bounds the buffers
      // sized from n.
      if (n < 0 || n > rows - done) return fail(with_name("a page holds more values than the column chunk"));
      encoding = d.encoding;
      const auto data = TRY(cursor.decompressed(body, header.uncompressed_page_size, n, page_buffer));
      // In a v1 page the levels and values are compressed together. Both spans start at the same
      // byte, and value_data is moved past the levels once their length is known.
      level_data = data;
      value_data = data;
      if (has_levels) {
        if (d.definition_level_encoding == Encoding::Rle) {
          levels_prefixed = true;
        } else if (d.definition_level_encoding == Encoding::BitPacked) {
          levels_bit_packed = true;
        } else {
          return fail(with_name(fmt::format("unsupported level encoding {}", encoding_name(d.definition_level_encoding))));
        }
      }
    } else {
      if (!header.data_page_v2) return fail(with_name("a data page has no data page v2 header"));
      const DataPageHeaderV2& d = *header.data_page_v2;
      n = d.num_values;
      if (n < 0 || n > rows - done) return fail(with_name("a page holds more values than the column chunk"));
      encoding = d.encoding;
      // The two lengths are widened to 64 bits so that their sum below cannot overflow.
      const std::int64_t rep = d.repetition_levels_byte_length;
      const std::int64_t def = d.definition_levels_byte_length;
      if (rep < 0 || def < 0 || rep + def > static_cast<std::int64_t>(body.size())) {
        return fail(with_name("page levels run past the page"));
      }
      // A v2 page keeps its levels uncompressed in front of the values: repetition levels first,
      // then definition levels.
      level_data = body.subspan(static_cast<std::size_t>(rep), static_cast<std::size_t>(def));
      const auto rest = body.subspan(static_cast<std::size_t>(rep + def));
      if (d.is_compressed) {
        // The declared page size includes the levels, which were not compressed. With 1000 bytes
        // declared and 40 bytes of definition levels, the values must decompress to 960. A
        // negative difference is refused by decompressed when the chunk has a codec.
        value_data = TRY(cursor.decompressed(rest, header.uncompressed_page_size - rep - def, n, page_buffer));
      } else {
        value_data = rest;
      }
    }

    const std::size_t count = static_cast<std::size_t>(n);
    // The vector only grows, so target is cut to this page's count and does not expose values of
    // an earlier page.
    if (page_values.size() < count) page_values.resize(count);
    const std::span<U> target(page_values.data(), count);
    if (!has_levels) {
      // PLAIN values already in place and aligned go to the sink as they are.
      if (encoding == Encoding::Plain && value_data.size() / sizeof(U) >= count &&
          reinterpret_cast<std::uintptr_t>(value_data.data()) % alignof(U) == 0) {
        sink(static_cast<std::size_t>(done), {reinterpret_cast<const U*>(value_data.data()), count});
        done += n;
        continue;
      }
      auto decoded = values.decode(encoding, value_data, target);
      if (!decoded.ok()) return fail(with_name(decoded.error()));
      sink(static_cast<std::size_t>(done), target);
      done += n;
      continue;
    }

    levels.resize(count);
    std::size_t level_bytes = 0;
    if (levels_prefixed) {
      if (level_data.size() < 4) return fail(with_name("page levels are truncated"));
      // The length prefix counts the level bytes without itself, so the values begin 4 + length
      // bytes into the page.
      const std::uint32_t length = load_le32(level_data.data());
      if (length > level_data.size() - 4) return fail(with_name("page levels run past the page"));
      auto decoded = decode_levels_rle(level_data.subspan(4, length), levels);
      if (!decoded.ok()) return fail(with_name(decoded.error()));
      level_bytes = 4 + length;
    } else if (levels_bit_packed) {
      level_bytes = (count + 7) / 8;
      if (level_bytes > level_data.size()) return fail(with_name("page levels run past the page"));
      // This layout fills each byte from its highest bit. For 10 values there are 2 bytes, and
      // value 9 is read from byte 1, bit 6.
      for (std::size_t i = 0; i < count; ++i) levels[i] = (level_data[i / 8] >> (7 - i % 8)) & 1;
    } else {
      auto decoded = decode_levels_rle(level_data, levels);
      if (!decoded.ok()) return fail(with_name(decoded.error()));
    }
    // For v2 pages value_data was cut out without the levels, so it must not be moved again.
    if (header.type == PageType::DataPage) value_data = value_data.subspan(level_bytes);

    // Nulls take no space among the values, so the number of ones is the number of values to
    // decode.
    const std::size_t present_count = static_cast<std::size_t>(std::count(levels.begin(), levels.end(), 1u));
    present.resize(present_count);
    auto decoded = values.decode(encoding, value_data, present);
    if (!decoded.ok()) return fail(with_name(decoded.error()));
    std::size_t next = 0;
    // Spreads the stored values over the rows. Levels 1, 0, 1 with stored values 7 and 9 and a
    // fill of 0 give 7, 0, 9.
    for (std::size_t i = 0; i < count; ++i) {
      if (levels[i] == 1) {
        target[i] = present[next++];
      } else if (null_fill) {
        target[i] = *null_fill;
      } else {
        // The row is counted from the start of the file when first_row is: 5000 rows before this
        // group, 200 done and index 3 give row 5203.
        return fail(fmt::format("column '{}' holds a null in row {}", name,
                                first_row + done + static_cast<std::int64_t>(i)));
      }
    }
    sink(static_cast<std::size_t>(done), target);
    done += n;
  }
  return {};
}

// Follows the page headers of a chunk until its declared value count is reached, without
// decompressing or decoding a body. It works for nested columns as well, since it compares with
// the chunk's own num_values rather than the row count. Like read_column_chunk, it needs a file
// that check_layout has accepted.
Result<void> walk_column_chunk(const ParquetFile& file, std::size_t row_group, std::size_t leaf_index) {
  PageCursor cursor(file, row_group, leaf_index);
  const std::int64_t total = cursor.meta().num_values;
  std::int64_t done = 0;
  while (done < total) {
    const auto [header, body] = TRY(cursor.next(done, total));
    // Dictionary and index pages leave this at zero and do not advance the count.
    std::int64_t n = 0;
    if (header.type == PageType::DataPage && header.data_page) n = header.data_page->num_values;
    if (header.type == PageType::DataPageV2 && header.data_page_v2) n = header.data_page_v2->num_values;
    // done stays at or below total, so the subtraction gives the values still expected, and a page
    // may not exceed them.
    if (n < 0 || n > total - done) {
      return fail(fmt::format("column '{}': a page holds more values than the column chunk", cursor.name()));
    }
    done += n;
  }
  return {};
}

// Callers choose the instantiation by value width, so a DOUBLE column goes through uint64_t and
// its sink receives raw bit patterns.
template Result<void> read_column_chunk<std::uint32_t>(const ParquetFile&, std::size_t, std::size_t,
                                                        std::optional<std::uint32_t>, std::int64_t,
                                                        const ValueSink<std::uint32_t>&);
template Result<void> read_column_chunk<std::uint64_t>(const ParquetFile&, std::size_t, std::size_t,
                                                        std::optional<std::uint64_t>, std::int64_t,
                                                        const ValueSink<std::uint64_t>&);

}  // namespace vt::parquet
