// Parquet metadata structures to and from compact Thrift (see format.h). The
// field numbers are those of the published parquet.thrift. A field of an
// unexpected wire type is skipped, as generated Thrift code does; a missing
// required field is an error.
#include "db_utils/parquet/format.h"

#include "db_utils/parquet/thrift_compact.h"

namespace vt::parquet {
namespace {

using thrift::CompactReader;
using thrift::CompactWriter;
using thrift::FieldHeader;
using thrift::Type;

// I64 is left out on purpose: the 64-bit fields below test for Type::I64 themselves and go through
// read_i64, so a value too wide for 32 bits cannot reach read_int.
bool is_int(const FieldHeader& f) { return f.type == Type::I32 || f.type == Type::I16 || f.type == Type::Byte; }
// Compact Thrift stores a boolean field's value in its type code, so both codes count as boolean
// and nothing follows the header. Callers take f.bool_value and must not read from the stream.
bool is_bool(const FieldHeader& f) { return f.type == Type::BoolTrue || f.type == Type::BoolFalse; }

// Call it only after is_int has accepted the header. I16 and I32 share one wire form, a zigzag
// varint (3 is stored as 6 in both), so read_i32 serves both; a Byte is a single raw byte and
// needs its own read.
Result<std::int32_t> read_int(CompactReader& r, const FieldHeader& f) {
  if (f.type == Type::Byte) return static_cast<std::int32_t>(TRY(r.read_byte()));
  return r.read_i32();
}

// The copy gives the decoded structures their own bytes, so statistics and index bounds do not
// depend on the input buffer staying alive.
std::vector<std::uint8_t> to_vector(std::span<const std::uint8_t> s) { return {s.begin(), s.end()}; }

// Runs `on_field` for each field of a struct; it answers false for a field it
// does not take, which is then skipped.
template <class F>
Result<void> read_struct(CompactReader& r, F&& on_field) {
  // Compact Thrift codes a field id as the step from the previous id of the same struct. The begin
  // and end calls therefore have to pair up around nested structs, or the ids of the outer struct
  // would be computed from the inner one's last id.
  TRY(r.begin_struct());
  for (;;) {
    const FieldHeader f = TRY(r.read_field_header());
    if (f.type == Type::Stop) break;
    // The callback's contract: on true it has consumed exactly this field's value, on false it has
    // read nothing. Breaking either leaves the reader in the middle of a value, and the bytes that
    // follow would be taken for field headers.
    const bool taken = TRY(on_field(f));
    if (!taken) TRY(r.skip(f.type));
  }
  r.end_struct();
  return {};
}

// Calls on_element once per element, which must consume exactly that element. If the list holds
// another type, its elements are skipped and the call still succeeds, so the caller's vector stays
// as it was. Unlike is_int for fields, the match is strict: an I16 list is not accepted where I32
// is asked for.
template <class F>
Result<void> read_list(CompactReader& r, Type element, F&& on_element) {
  const thrift::ListHeader list = TRY(r.read_list_header());
  // A list of booleans can be declared with either of the two boolean codes, so the comparison
  // below treats them as the same type.
  const bool bools = element == Type::BoolTrue || element == Type::BoolFalse;
  const bool list_bools = list.element_type == Type::BoolTrue || list.element_type == Type::BoolFalse;
  if (list.element_type != element && !(bools && list_bools)) {
    // Elements of another type: skip them.
    for (std::size_t i = 0; i < list.size; ++i) {
      // Inside a list a boolean takes up a byte of its own, whereas a boolean field has its value
      // in the header. Hence the separate read here instead of the skip meant for field types.
      if (list_bools) {
        TRY(r.read_bool_element());
      } else {
        TRY(r.skip(list.element_type));
      }
    }
    return {};
  }
  for (std::size_t i = 0; i < list.size; ++i) TRY(on_element());
  return {};
}

// A logical type is a union: a struct in which the id of the one field present names the kind.
// Only INTEGER has its contents decoded; another struct member, such as id 8, sets Kind::Other and
// returns false so that read_struct skips its body. With no struct member at all the kind keeps
// its default.
Result<LogicalType> read_logical_type(CompactReader& r) {
  LogicalType logical;
  TRY(read_struct(r, [&](const FieldHeader& f) -> Result<bool> {
    if (f.type != Type::Struct) return false;
    if (f.id == 10) {  // INTEGER
      logical.kind = LogicalType::Kind::Integer;
      TRY(read_struct(r, [&](const FieldHeader& g) -> Result<bool> {
        // The bit width is a one-byte integer in the format, which is the case read_int's Byte
        // branch handles.
        if (g.id == 1 && is_int(g)) {
          logical.bit_width = TRY(read_int(r, g));
          return true;
        }
        if (g.id == 2 && is_bool(g)) {
          logical.is_signed = g.bool_value;
          return true;
        }
        return false;
      }));
      return true;
    }
    logical.kind = LogicalType::Kind::Other;
    return false;
  }));
  return logical;
}

Result<SchemaElement> read_schema_element(CompactReader& r) {
  SchemaElement e;
  // A flag is used rather than a test for an empty name, because an empty string that is present
  // in the file is accepted.
  bool has_name = false;
  TRY(read_struct(r, [&](const FieldHeader& f) -> Result<bool> {
    switch (f.id) {
      case 1:
        if (!is_int(f)) return false;
        // The cast does no range check, here and for the other enums in this file. A number
        // without an enumerator reaches the caller as it is, so code that switches on these values
        // needs a default branch.
        e.type = static_cast<PhysicalType>(TRY(read_int(r, f)));
        return true;
      case 2:
        if (!is_int(f)) return false;
        e.type_length = TRY(read_int(r, f));
        return true;
      case 3:
        if (!is_int(f)) return false;
        e.repetition = static_cast<Repetition>(TRY(read_int(r, f)));
        return true;
      case 4:
        if (f.type != Type::Binary) return false;
        e.name = TRY(r.read_string());
        has_name = true;
        return true;
      case 5:
        if (!is_int(f)) return false;
        e.num_children = TRY(read_int(r, f));
        return true;
      case 6:
        if (!is_int(f)) return false;
        e.converted_type = static_cast<ConvertedType>(TRY(read_int(r, f)));
        return true;
      case 10:
        if (f.type != Type::Struct) return false;
        e.logical_type = TRY(read_logical_type(r));
        return true;
      default:
        return false;
    }
  }));
  if (!has_name) return fail("a schema element has no name");
  return e;
}

// Bounds are kept as raw bytes, since their meaning depends on the column's physical type, which
// is not known here. Ids 1 and 2, the older max and min, are skipped, so a file that has only
// those yields no bounds.
Result<Statistics> read_statistics(CompactReader& r) {
  Statistics s;
  TRY(read_struct(r, [&](const FieldHeader& f) -> Result<bool> {
    if (f.id == 3 && f.type == Type::I64) {
      s.null_count = TRY(r.read_i64());
      return true;
    }
    if (f.id == 5 && f.type == Type::Binary) {
      s.max_value = to_vector(TRY(r.read_binary()));
      return true;
    }
    if (f.id == 6 && f.type == Type::Binary) {
      s.min_value = to_vector(TRY(r.read_binary()));
      return true;
    }
    return false;
  }));
  return s;
}

Result<ColumnMetaData> read_column_metadata(CompactReader& r) {
  ColumnMetaData m;
  // Each required field sets its own bit, so the order of fields does not matter and a repeated
  // field does no harm to the check. A field of the wrong wire type returns before its bit is set
  // and so counts as missing.
  unsigned seen = 0;
  TRY(read_struct(r, [&](const FieldHeader& f) -> Result<bool> {
    switch (f.id) {
      case 1:
        if (!is_int(f)) return false;
        m.type = static_cast<PhysicalType>(TRY(read_int(r, f)));
        seen |= 1;
        return true;
      case 2:
        if (f.type != Type::List) return false;
        TRY(read_list(r, Type::I32, [&]() -> Result<void> {
          m.encodings.push_back(static_cast<Encoding>(TRY(r.read_i32())));
          return {};
        }));
        return true;
      case 3:
        if (f.type != Type::List) return false;
        TRY(read_list(r, Type::Binary, [&]() -> Result<void> {
          m.path_in_schema.push_back(TRY(r.read_string()));
          return {};
        }));
        return true;
      case 4:
        if (!is_int(f)) return false;
        m.codec = static_cast<Codec>(TRY(read_int(r, f)));
        seen |= 2;
        return true;
      case 5:
        if (f.type != Type::I64) return false;
        m.num_values = TRY(r.read_i64());
        seen |= 4;
        return true;
      case 6:
        if (f.type != Type::I64) return false;
        m.total_uncompressed_size = TRY(r.read_i64());
        return true;
      case 7:
        if (f.type != Type::I64) return false;
        m.total_compressed_size = TRY(r.read_i64());
        seen |= 8;
        return true;
      case 9:
        if (f.type != Type::I64) return false;
        m.data_page_offset = TRY(r.read_i64());
        seen |= 16;
        return true;
      case 11:
        if (f.type != Type::I64) return false;
        m.dictionary_page_offset = TRY(r.read_i64());
        return true;
      case 12:
        if (f.type != Type::Struct) return false;
        m.statistics = TRY(read_statistics(r));
        return true;
      default:
        return false;
    }
  }));
  // 31 is 1+2+4+8+16: type, codec, value count, compressed size and data page offset. Encodings,
  // path and uncompressed size may be absent without an error; a chunk lacking just its codec
  // gives 29 and fails.
  if (seen != 31) return fail("column metadata lacks a required field");
  return m;
}

// Nothing is required at this level, so meta_data can come back unset and callers have to test it
// before use. The offsets and lengths of the two page indexes are likewise present only if the
// file has them.
Result<ColumnChunk> read_column_chunk(CompactReader& r) {
  ColumnChunk c;
  TRY(read_struct(r, [&](const FieldHeader& f) -> Result<bool> {
    switch (f.id) {
      case 1:
        if (f.type != Type::Binary) return false;
        c.file_path = TRY(r.read_string());
        return true;
      case 2:
        if (f.type != Type::I64) return false;
        c.file_offset = TRY(r.read_i64());
        return true;
      case 3:
        if (f.type != Type::Struct) return false;
        c.meta_data = TRY(read_column_metadata(r));
        return true;
      case 4:
        if (f.type != Type::I64) return false;
        c.offset_index_offset = TRY(r.read_i64());
        return true;
      case 5:
        if (!is_int(f)) return false;
        c.offset_index_length = TRY(read_int(r, f));
        return true;
      case 6:
        if (f.type != Type::I64) return false;
        c.column_index_offset = TRY(r.read_i64());
        return true;
      case 7:
        if (!is_int(f)) return false;
        c.column_index_length = TRY(read_int(r, f));
        return true;
      case 8:
      case 9:
        // The mere presence of field 8 or 9 marks the chunk as encrypted, whatever its wire type.
        // Returning false then lets read_struct skip the contents, so decoding goes on and the
        // caller decides what to do with the flag.
        c.encrypted = true;
        return false;
      default:
        return false;
    }
  }));
  return c;
}

Result<RowGroup> read_row_group(CompactReader& r) {
  RowGroup g;
  unsigned seen = 0;
  TRY(read_struct(r, [&](const FieldHeader& f) -> Result<bool> {
    switch (f.id) {
      case 1:
        if (f.type != Type::List) return false;
        TRY(read_list(r, Type::Struct, [&]() -> Result<void> {
          g.columns.push_back(TRY(read_column_chunk(r)));
          return {};
        }));
        // The bit records that the list field was there, not that it had elements: an empty column
        // list passes the check below.
        seen |= 1;
        return true;
      case 2:
        if (f.type != Type::I64) return false;
        g.total_byte_size = TRY(r.read_i64());
        return true;
      case 3:
        if (f.type != Type::I64) return false;
        g.num_rows = TRY(r.read_i64());
        seen |= 2;
        return true;
      case 5:
        if (f.type != Type::I64) return false;
        g.file_offset = TRY(r.read_i64());
        return true;
      case 6:
        if (f.type != Type::I64) return false;
        g.total_compressed_size = TRY(r.read_i64());
        return true;
      case 7:
        if (!is_int(f)) return false;
        g.ordinal = static_cast<std::int16_t>(TRY(read_int(r, f)));
        return true;
      default:
        return false;
    }
  }));
  if (seen != 3) return fail("a row group lacks its columns or its row count");
  return g;
}

Result<KeyValue> read_key_value(CompactReader& r) {
  KeyValue kv;
  bool has_key = false;
  TRY(read_struct(r, [&](const FieldHeader& f) -> Result<bool> {
    // Both fields of interest are binary, so one test up front covers them. The value is optional
    // and stays unset when absent, which differs from an empty value.
    if (f.type != Type::Binary) return false;
    if (f.id == 1) {
      kv.key = TRY(r.read_string());
      has_key = true;
      return true;
    }
    if (f.id == 2) {
      kv.value = TRY(r.read_string());
      return true;
    }
    return false;
  }));
  if (!has_key) return fail("a key-value entry has no key");
  return kv;
}

// Like read_int, this relies on the caller having checked is_int on the header.
Result<Encoding> read_encoding(CompactReader& r, const FieldHeader& f) {
  return static_cast<Encoding>(TRY(read_int(r, f)));
}

}  // namespace

// Decodes one metadata struct from the start of the span; bytes after its stop marker are not
// looked at. Schema, row count and row groups must be present, while version, creator and
// key-value entries keep their defaults if absent.
Result<FileMetaData> decode_file_metadata(std::span<const std::uint8_t> bytes) {
  CompactReader r(bytes);
  FileMetaData m;
  unsigned seen = 0;
  TRY(read_struct(r, [&](const FieldHeader& f) -> Result<bool> {
    switch (f.id) {
      case 1:
        if (!is_int(f)) return false;
        m.version = TRY(read_int(r, f));
        return true;
      case 2:
        if (f.type != Type::List) return false;
        TRY(read_list(r, Type::Struct, [&]() -> Result<void> {
          // The schema is a tree flattened depth first, and only num_children tells where a group
          // ends. The elements must therefore stay in file order.
          m.schema.push_back(TRY(read_schema_element(r)));
          return {};
        }));
        seen |= 1;
        return true;
      case 3:
        if (f.type != Type::I64) return false;
        m.num_rows = TRY(r.read_i64());
        seen |= 2;
        return true;
      case 4:
        if (f.type != Type::List) return false;
        TRY(read_list(r, Type::Struct, [&]() -> Result<void> {
          m.row_groups.push_back(TRY(read_row_group(r)));
          return {};
        }));
        seen |= 4;
        return true;
      case 5:
        if (f.type != Type::List) return false;
        TRY(read_list(r, Type::Struct, [&]() -> Result<void> {
          m.key_value_metadata.push_back(TRY(read_key_value(r)));
          return {};
        }));
        return true;
      case 6:
        if (f.type != Type::Binary) return false;
        m.created_by = TRY(r.read_string());
        return true;
      case 8:
        m.encrypted = true;
        return false;
      default:
        return false;
    }
  }));
  // 7 is 1+2+4. A file without rows still passes as long as its row group list is present, even
  // with no elements.
  if (seen != 7) return fail("file metadata lacks its schema, row count or row groups");
  return m;
}

// The span may run on past the header, because a header's length is known only once it has been
// decoded. On success consumed holds the reader's position after the struct, which is where the
// page body begins; on failure it is left untouched.
Result<PageHeader> decode_page_header(std::span<const std::uint8_t> bytes, std::size_t& consumed) {
  CompactReader r(bytes);
  PageHeader h;
  unsigned seen = 0;
  TRY(read_struct(r, [&](const FieldHeader& f) -> Result<bool> {
    switch (f.id) {
      case 1:
        if (!is_int(f)) return false;
        h.type = static_cast<PageType>(TRY(read_int(r, f)));
        seen |= 1;
        return true;
      case 2:
        if (!is_int(f)) return false;
        h.uncompressed_page_size = TRY(read_int(r, f));
        seen |= 2;
        return true;
      case 3:
        if (!is_int(f)) return false;
        h.compressed_page_size = TRY(read_int(r, f));
        seen |= 4;
        return true;
      case 5: {
        if (f.type != Type::Struct) return false;
        DataPageHeader d;
        unsigned got = 0;
        TRY(read_struct(r, [&](const FieldHeader& g) -> Result<bool> {
          // Statistics are a struct, so they have to be matched before the is_int test that turns
          // away everything else.
          if (g.id == 5 && g.type == Type::Struct) {
            d.statistics = TRY(read_statistics(r));
            return true;
          }
          if (!is_int(g)) return false;
          switch (g.id) {
            case 1: d.num_values = TRY(read_int(r, g)); got |= 1; return true;
            case 2: d.encoding = TRY(read_encoding(r, g)); got |= 2; return true;
            case 3: d.definition_level_encoding = TRY(read_encoding(r, g)); return true;
            case 4: d.repetition_level_encoding = TRY(read_encoding(r, g)); return true;
            default: return false;
          }
        }));
        // Only the value count (1) and encoding (2) are demanded. The two level encodings keep the
        // defaults of DataPageHeader when absent.
        if (got != 3) return fail("a data page header lacks its value count or encoding");
        h.data_page = d;
        return true;
      }
      case 7: {
        if (f.type != Type::Struct) return false;
        DictionaryPageHeader d;
        unsigned got = 0;
        TRY(read_struct(r, [&](const FieldHeader& g) -> Result<bool> {
          if (!is_int(g)) return false;
          switch (g.id) {
            case 1: d.num_values = TRY(read_int(r, g)); got |= 1; return true;
            case 2: d.encoding = TRY(read_encoding(r, g)); got |= 2; return true;
            default: return false;
          }
        }));
        if (got != 3) return fail("a dictionary page header lacks its value count or encoding");
        h.dictionary_page = d;
        return true;
      }
      case 8: {
        if (f.type != Type::Struct) return false;
        DataPageHeaderV2 d;
        unsigned got = 0;
        TRY(read_struct(r, [&](const FieldHeader& g) -> Result<bool> {
          if (g.id == 7 && is_bool(g)) {
            d.is_compressed = g.bool_value;
            return true;
          }
          if (!is_int(g)) return false;
          switch (g.id) {
            case 1: d.num_values = TRY(read_int(r, g)); got |= 1; return true;
            case 2: d.num_nulls = TRY(read_int(r, g)); got |= 2; return true;
            case 3: d.num_rows = TRY(read_int(r, g)); got |= 4; return true;
            case 4: d.encoding = TRY(read_encoding(r, g)); got |= 8; return true;
            case 5: d.definition_levels_byte_length = TRY(read_int(r, g)); got |= 16; return true;
            case 6: d.repetition_levels_byte_length = TRY(read_int(r, g)); got |= 32; return true;
            default: return false;
          }
        }));
        // 63 is the sum of the six bits 1 to 32. is_compressed has no bit because it may be left
        // out, in which case the default in DataPageHeaderV2 stands.
        if (got != 63) return fail("a data page v2 header lacks a required field");
        h.data_page_v2 = d;
        return true;
      }
      default:
        return false;
    }
  }));
  // The check covers the type and both sizes, but does not tie the type to a sub-header. Callers
  // should test the optional that belongs to h.type before reading it.
  if (seen != 7) return fail("a page header lacks its type or sizes");
  consumed = r.position();
  return h;
}

// Entry i describes page i of the column chunk, so locations are kept in file order. There is no
// check for required fields: a missing list gives an empty index, and a missing member keeps the
// default of PageLocation.
Result<OffsetIndex> decode_offset_index(std::span<const std::uint8_t> bytes) {
  CompactReader r(bytes);
  OffsetIndex index;
  TRY(read_struct(r, [&](const FieldHeader& f) -> Result<bool> {
    if (f.id != 1 || f.type != Type::List) return false;
    TRY(read_list(r, Type::Struct, [&]() -> Result<void> {
      PageLocation loc;
      TRY(read_struct(r, [&](const FieldHeader& g) -> Result<bool> {
        if (g.id == 1 && g.type == Type::I64) { loc.offset = TRY(r.read_i64()); return true; }
        if (g.id == 2 && is_int(g)) { loc.compressed_page_size = TRY(read_int(r, g)); return true; }
        if (g.id == 3 && g.type == Type::I64) { loc.first_row_index = TRY(r.read_i64()); return true; }
        return false;
      }));
      index.page_locations.push_back(loc);
      return {};
    }));
    return true;
  }));
  return index;
}

// The lists run in parallel, one entry per page, but each is decoded on its own and their lengths
// are not compared. Code that uses one position across several lists must compare the sizes first.
Result<ColumnIndex> decode_column_index(std::span<const std::uint8_t> bytes) {
  CompactReader r(bytes);
  ColumnIndex index;
  TRY(read_struct(r, [&](const FieldHeader& f) -> Result<bool> {
    switch (f.id) {
      case 1:
        if (f.type != Type::List) return false;
        TRY(read_list(r, Type::BoolTrue, [&]() -> Result<void> {
          index.null_pages.push_back(TRY(r.read_bool_element()));
          return {};
        }));
        return true;
      case 2:
      case 3: {
        if (f.type != Type::List) return false;
        // Here the minimum has the lower id (2, then 3 for the maximum), the reverse of the
        // statistics struct, where 5 is the maximum and 6 the minimum.
        auto& target = f.id == 2 ? index.min_values : index.max_values;
        TRY(read_list(r, Type::Binary, [&]() -> Result<void> {
          target.push_back(to_vector(TRY(r.read_binary())));
          return {};
        }));
        return true;
      }
      case 4:
        if (!is_int(f)) return false;
        index.boundary_order = static_cast<BoundaryOrder>(TRY(read_int(r, f)));
        return true;
      case 5:
        if (f.type != Type::List) return false;
        TRY(read_list(r, Type::I64, [&]() -> Result<void> {
          index.null_counts.push_back(TRY(r.read_i64()));
          return {};
        }));
        return true;
      default:
        return false;
    }
  }));
  return index;
}

// ---- encoding ----

namespace {

// Ids are written in rising order, which suits the step coding of ids and explains why max comes
// before min. The bounds are declared exact, so callers must pass real minimum and maximum values,
// not shortened ones.
void write_statistics(CompactWriter& w, std::int16_t id, const Statistics& s) {
  w.field_struct(id);
  if (s.null_count) w.field_i64(3, *s.null_count);
  if (s.max_value) w.field_binary(5, *s.max_value);
  if (s.min_value) w.field_binary(6, *s.min_value);
  if (s.max_value) w.field_bool(7, true);  // is_max_value_exact
  if (s.min_value) w.field_bool(8, true);  // is_min_value_exact
  w.end_struct();
}

}  // namespace

// The metadata holds file offsets of pages and indexes, so those have to be final before this
// call. Each begin_struct or field_struct needs its own end_struct, and each list header states a
// count that exactly that many elements must follow.
void encode_file_metadata(const FileMetaData& meta, std::vector<std::uint8_t>& out) {
  CompactWriter w(out);
  w.begin_struct();
  w.field_i32(1, meta.version);
  w.field_list(2, Type::Struct, meta.schema.size());
  for (const SchemaElement& e : meta.schema) {
    w.begin_struct();
    // Groups have no physical type and leaves have no children, so each is written only where it
    // applies: a root over two columns writes 2 children and no type. type_length, converted_type
    // and logical_type are not written, so decoding and re-encoding a schema drops them.
    if (e.type) w.field_i32(1, static_cast<std::int32_t>(*e.type));
    if (e.repetition) w.field_i32(3, static_cast<std::int32_t>(*e.repetition));
    w.field_string(4, e.name);
    if (e.num_children > 0) w.field_i32(5, e.num_children);
    w.end_struct();
  }
  w.field_i64(3, meta.num_rows);
  w.field_list(4, Type::Struct, meta.row_groups.size());
  for (const RowGroup& g : meta.row_groups) {
    w.begin_struct();
    w.field_list(1, Type::Struct, g.columns.size());
    for (const ColumnChunk& c : g.columns) {
      w.begin_struct();
      if (c.file_path) w.field_string(1, *c.file_path);
      w.field_i64(2, c.file_offset);
      // Precondition: meta_data is set for each chunk. It is dereferenced without a test, and a
      // chunk that came from read_column_chunk may lack it.
      const ColumnMetaData& m = *c.meta_data;
      w.field_struct(3);
      w.field_i32(1, static_cast<std::int32_t>(m.type));
      w.field_list(2, Type::I32, m.encodings.size());
      for (Encoding e : m.encodings) w.element_i32(static_cast<std::int32_t>(e));
      w.field_list(3, Type::Binary, m.path_in_schema.size());
      for (const std::string& p : m.path_in_schema) w.element_string(p);
      w.field_i32(4, static_cast<std::int32_t>(m.codec));
      w.field_i64(5, m.num_values);
      w.field_i64(6, m.total_uncompressed_size);
      w.field_i64(7, m.total_compressed_size);
      w.field_i64(9, m.data_page_offset);
      if (m.dictionary_page_offset) w.field_i64(11, *m.dictionary_page_offset);
      if (m.statistics) write_statistics(w, 12, *m.statistics);
      w.end_struct();
      if (c.offset_index_offset) w.field_i64(4, *c.offset_index_offset);
      if (c.offset_index_length) w.field_i32(5, *c.offset_index_length);
      if (c.column_index_offset) w.field_i64(6, *c.column_index_offset);
      if (c.column_index_length) w.field_i32(7, *c.column_index_length);
      w.end_struct();
    }
    w.field_i64(2, g.total_byte_size);
    w.field_i64(3, g.num_rows);
    if (g.file_offset) w.field_i64(5, *g.file_offset);
    if (g.total_compressed_size) w.field_i64(6, *g.total_compressed_size);
    if (g.ordinal) w.field_i32(7, *g.ordinal);
    w.end_struct();
  }
  // An absent field and an empty list decode to the same empty vector, so the field is left out
  // when there are no entries.
  if (!meta.key_value_metadata.empty()) {
    w.field_list(5, Type::Struct, meta.key_value_metadata.size());
    for (const KeyValue& kv : meta.key_value_metadata) {
      w.begin_struct();
      w.field_string(1, kv.key);
      if (kv.value) w.field_string(2, *kv.value);
      w.end_struct();
    }
  }
  if (meta.created_by) w.field_string(6, *meta.created_by);
  // column_orders is a count, not a list: 2 writes two identical entries. Readers rely on this
  // field to know how min_value and max_value were compared. decode_file_metadata skips it, so the
  // count does not survive a round trip.
  if (meta.column_orders > 0) {
    w.field_list(7, Type::Struct, meta.column_orders);
    for (std::size_t i = 0; i < meta.column_orders; ++i) {
      w.begin_struct();
      w.field_struct(1);  // TYPE_ORDER: TypeDefinedOrder, an empty struct
      // The first end closes the empty TypeDefinedOrder, the second the union entry around it.
      w.end_struct();
      w.end_struct();
    }
  }
  w.end_struct();
}

// Both sizes are part of the header, so the page body has to be compressed before the header can
// be encoded. The caller fills in the one sub-header that matches header.type; whichever are set
// get written, without a check against the type.
void encode_page_header(const PageHeader& header, std::vector<std::uint8_t>& out) {
  CompactWriter w(out);
  w.begin_struct();
  w.field_i32(1, static_cast<std::int32_t>(header.type));
  w.field_i32(2, header.uncompressed_page_size);
  w.field_i32(3, header.compressed_page_size);
  if (header.data_page) {
    const DataPageHeader& d = *header.data_page;
    w.field_struct(5);
    w.field_i32(1, d.num_values);
    w.field_i32(2, static_cast<std::int32_t>(d.encoding));
    w.field_i32(3, static_cast<std::int32_t>(d.definition_level_encoding));
    w.field_i32(4, static_cast<std::int32_t>(d.repetition_level_encoding));
    if (d.statistics) write_statistics(w, 5, *d.statistics);
    w.end_struct();
  }
  if (header.dictionary_page) {
    w.field_struct(7);
    w.field_i32(1, header.dictionary_page->num_values);
    w.field_i32(2, static_cast<std::int32_t>(header.dictionary_page->encoding));
    w.end_struct();
  }
  if (header.data_page_v2) {
    const DataPageHeaderV2& d = *header.data_page_v2;
    w.field_struct(8);
    w.field_i32(1, d.num_values);
    w.field_i32(2, d.num_nulls);
    w.field_i32(3, d.num_rows);
    w.field_i32(4, static_cast<std::int32_t>(d.encoding));
    w.field_i32(5, d.definition_levels_byte_length);
    w.field_i32(6, d.repetition_levels_byte_length);
    // Written even when true, so a reader does not have to fall back on the default.
    w.field_bool(7, d.is_compressed);
    w.end_struct();
  }
  w.end_struct();
}

// The ids and widths mirror decode_offset_index: offset and first row are 64-bit, the page size is
// 32-bit. A change on one side needs the same change on the other.
void encode_offset_index(const OffsetIndex& index, std::vector<std::uint8_t>& out) {
  CompactWriter w(out);
  w.begin_struct();
  w.field_list(1, Type::Struct, index.page_locations.size());
  for (const PageLocation& loc : index.page_locations) {
    w.begin_struct();
    w.field_i64(1, loc.offset);
    w.field_i32(2, loc.compressed_page_size);
    w.field_i64(3, loc.first_row_index);
    w.end_struct();
  }
  w.end_struct();
}

// All four lists should have one entry per page. A page of nulls still needs a placeholder in both
// bound lists: with pages {values, nulls, values}, null_pages is {false, true, false} and
// min_values has three entries, or the third page's bounds would be read as the second's.
void encode_column_index(const ColumnIndex& index, std::vector<std::uint8_t>& out) {
  CompactWriter w(out);
  w.begin_struct();
  w.field_list(1, Type::BoolTrue, index.null_pages.size());
  for (bool b : index.null_pages) w.element_bool(b);
  w.field_list(2, Type::Binary, index.min_values.size());
  for (const auto& v : index.min_values) w.element_binary(v);
  w.field_list(3, Type::Binary, index.max_values.size());
  for (const auto& v : index.max_values) w.element_binary(v);
  w.field_i32(4, static_cast<std::int32_t>(index.boundary_order));
  w.field_list(5, Type::I64, index.null_counts.size());
  for (std::int64_t n : index.null_counts) w.element_i64(n);
  w.end_struct();
}

}  // namespace vt::parquet
