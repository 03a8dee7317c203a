// The Parquet metadata structures that the timeseries blob reader and writer
// use, with their Thrift field numbers' meaning spelled out as C++ members.
// Only what we read or write is kept; every other field is skipped on reading.
// Decoding checks types and required fields; the reader checks the values
// themselves (offsets, sizes, counts) where it uses them.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "foundation/result.h"

namespace vt::parquet {

enum class PhysicalType : std::int32_t {
  Boolean = 0,
  Int32 = 1,
  Int64 = 2,
  Int96 = 3,
  Float = 4,
  Double = 5,
  ByteArray = 6,
  FixedLenByteArray = 7,
};

enum class Repetition : std::int32_t { Required = 0, Optional = 1, Repeated = 2 };

enum class Encoding : std::int32_t {
  Plain = 0,
  PlainDictionary = 2,
  Rle = 3,
  BitPacked = 4,
  DeltaBinaryPacked = 5,
  DeltaLengthByteArray = 6,
  DeltaByteArray = 7,
  RleDictionary = 8,
  ByteStreamSplit = 9,
};

enum class Codec : std::int32_t {
  Uncompressed = 0,
  Snappy = 1,
  Gzip = 2,
  Lzo = 3,
  Brotli = 4,
  Lz4Hadoop = 5,  // "LZ4": Hadoop block framing (older writers: LZ4 frame or a bare block)
  Zstd = 6,
  Lz4Raw = 7,
};

enum class PageType : std::int32_t { DataPage = 0, IndexPage = 1, DictionaryPage = 2, DataPageV2 = 3 };

// Converted types (the older annotation) that change how an integer column reads.
enum class ConvertedType : std::int32_t {
  None = -1,
  Decimal = 5,
  Date = 6,
  TimeMillis = 7,
  TimeMicros = 8,
  TimestampMillis = 9,
  TimestampMicros = 10,
  Uint8 = 11,
  Uint16 = 12,
  Uint32 = 13,
  Uint64 = 14,
  Int8 = 15,
  Int16 = 16,
  Int32 = 17,
  Int64 = 18,
};

// The logical-type annotation, reduced to what decides a column's reading.
struct LogicalType {
  enum class Kind { None, Integer, Other };
  Kind kind = Kind::None;
  int bit_width = 0;  // Integer only
  bool is_signed = true;
};

struct SchemaElement {
  std::optional<PhysicalType> type;  // absent for groups
  std::int32_t type_length = 0;
  std::optional<Repetition> repetition;
  std::string name;
  std::int32_t num_children = 0;
  ConvertedType converted_type = ConvertedType::None;
  LogicalType logical_type;
};

struct Statistics {
  std::optional<std::int64_t> null_count;
  std::optional<std::vector<std::uint8_t>> min_value;
  std::optional<std::vector<std::uint8_t>> max_value;
};

struct ColumnMetaData {
  PhysicalType type = PhysicalType::Int32;
  std::vector<Encoding> encodings;
  std::vector<std::string> path_in_schema;
  Codec codec = Codec::Uncompressed;
  std::int64_t num_values = 0;
  std::int64_t total_uncompressed_size = 0;
  std::int64_t total_compressed_size = 0;
  std::int64_t data_page_offset = 0;
  std::optional<std::int64_t> dictionary_page_offset;
  std::optional<Statistics> statistics;
};

struct ColumnChunk {
  std::optional<std::string> file_path;
  std::int64_t file_offset = 0;
  std::optional<ColumnMetaData> meta_data;
  std::optional<std::int64_t> offset_index_offset;
  std::optional<std::int32_t> offset_index_length;
  std::optional<std::int64_t> column_index_offset;
  std::optional<std::int32_t> column_index_length;
  bool encrypted = false;
};

struct RowGroup {
  std::vector<ColumnChunk> columns;
  std::int64_t total_byte_size = 0;
  std::int64_t num_rows = 0;
  std::optional<std::int64_t> file_offset;
  std::optional<std::int64_t> total_compressed_size;
  std::optional<std::int16_t> ordinal;
};

struct KeyValue {
  std::string key;
  std::optional<std::string> value;
};

struct FileMetaData {
  std::int32_t version = 0;
  std::vector<SchemaElement> schema;
  std::int64_t num_rows = 0;
  std::vector<RowGroup> row_groups;
  std::vector<KeyValue> key_value_metadata;
  std::optional<std::string> created_by;
  std::size_t column_orders = 0;  // number of TypeDefinedOrder entries written
  bool encrypted = false;
};

struct DataPageHeader {
  std::int32_t num_values = 0;
  Encoding encoding = Encoding::Plain;
  Encoding definition_level_encoding = Encoding::Rle;
  Encoding repetition_level_encoding = Encoding::Rle;
  std::optional<Statistics> statistics;
};

struct DictionaryPageHeader {
  std::int32_t num_values = 0;
  Encoding encoding = Encoding::Plain;
};

struct DataPageHeaderV2 {
  std::int32_t num_values = 0;
  std::int32_t num_nulls = 0;
  std::int32_t num_rows = 0;
  Encoding encoding = Encoding::Plain;
  std::int32_t definition_levels_byte_length = 0;
  std::int32_t repetition_levels_byte_length = 0;
  bool is_compressed = true;
};

struct PageHeader {
  PageType type = PageType::DataPage;
  std::int32_t uncompressed_page_size = 0;
  std::int32_t compressed_page_size = 0;
  std::optional<DataPageHeader> data_page;
  std::optional<DictionaryPageHeader> dictionary_page;
  std::optional<DataPageHeaderV2> data_page_v2;
};

struct PageLocation {
  std::int64_t offset = 0;
  std::int32_t compressed_page_size = 0;
  std::int64_t first_row_index = 0;
};

struct OffsetIndex {
  std::vector<PageLocation> page_locations;
};

enum class BoundaryOrder : std::int32_t { Unordered = 0, Ascending = 1, Descending = 2 };

struct ColumnIndex {
  std::vector<bool> null_pages;
  std::vector<std::vector<std::uint8_t>> min_values;
  std::vector<std::vector<std::uint8_t>> max_values;
  BoundaryOrder boundary_order = BoundaryOrder::Unordered;
  std::vector<std::int64_t> null_counts;
};

// Decoding from compact Thrift. A page header reports how many bytes it took.
Result<FileMetaData> decode_file_metadata(std::span<const std::uint8_t> bytes);
Result<PageHeader> decode_page_header(std::span<const std::uint8_t> bytes, std::size_t& consumed);
Result<OffsetIndex> decode_offset_index(std::span<const std::uint8_t> bytes);
Result<ColumnIndex> decode_column_index(std::span<const std::uint8_t> bytes);

// Encoding to compact Thrift, appended to `out`.
void encode_file_metadata(const FileMetaData& meta, std::vector<std::uint8_t>& out);
void encode_page_header(const PageHeader& header, std::vector<std::uint8_t>& out);
void encode_offset_index(const OffsetIndex& index, std::vector<std::uint8_t>& out);
void encode_column_index(const ColumnIndex& index, std::vector<std::uint8_t>& out);

}  // namespace vt::parquet
