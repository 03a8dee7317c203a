// The Thrift compact protocol, the encoding of every Parquet metadata structure
// (file footer, page headers, column and offset indexes). The reader works on a
// bounded byte range taken from an untrusted file: every length and count is
// checked against the bytes that remain, and nesting is limited, so a malformed
// structure ends in an error text, never in a read past the end or a deep
// recursion. The writer emits the same encoding for the files we write.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/result.h"

namespace vt::parquet::thrift {

// Wire types of the compact protocol (the low nibble of a field header).
enum class Type : std::uint8_t {
  Stop = 0,
  BoolTrue = 1,
  BoolFalse = 2,
  Byte = 3,
  I16 = 4,
  I32 = 5,
  I64 = 6,
  Double = 7,
  Binary = 8,
  List = 9,
  Set = 10,
  Map = 11,
  Struct = 12,
};

struct FieldHeader {
  Type type = Type::Stop;
  std::int16_t id = 0;
  bool bool_value = false;  // the value of a boolean field, carried in its header
};

struct ListHeader {
  Type element_type = Type::Stop;
  std::size_t size = 0;
};

class CompactReader {
 public:
  explicit CompactReader(std::span<const std::uint8_t> bytes) : data_(bytes) {}

  // Bytes consumed so far.
  std::size_t position() const { return pos_; }

  // Struct framing: each struct keeps its own last field id for the deltas.
  Result<void> begin_struct();
  void end_struct();
  Result<FieldHeader> read_field_header();

  Result<bool> read_bool_element();  // a boolean inside a list
  Result<std::int8_t> read_byte();
  Result<std::int32_t> read_i32();
  Result<std::int64_t> read_i64();
  Result<double> read_double();
  // Borrowed view into the input; valid as long as the input is.
  Result<std::span<const std::uint8_t>> read_binary();
  Result<std::string> read_string();
  // The element count is checked against the remaining bytes (every element
  // takes at least one byte).
  Result<ListHeader> read_list_header();

  // Skips a value of the given type, nested structures included.
  Result<void> skip(Type type);

 private:
  Result<std::uint64_t> read_varint();
  Result<void> skip_depth(Type type, int depth);

  std::span<const std::uint8_t> data_;
  std::size_t pos_ = 0;
  std::vector<std::int16_t> last_ids_;
  std::int16_t last_id_ = 0;
};

class CompactWriter {
 public:
  explicit CompactWriter(std::vector<std::uint8_t>& out) : out_(out) {}

  void begin_struct();
  void end_struct();  // writes the stop byte

  void field_bool(std::int16_t id, bool value);
  void field_i32(std::int16_t id, std::int32_t value);
  void field_i64(std::int16_t id, std::int64_t value);
  void field_binary(std::int16_t id, std::span<const std::uint8_t> value);
  void field_string(std::int16_t id, std::string_view value);
  // Opens a struct-valued field; close it with end_struct().
  void field_struct(std::int16_t id);
  // Writes a list header for a list-valued field; the elements follow.
  void field_list(std::int16_t id, Type element_type, std::size_t size);

  // List elements.
  void element_bool(bool value);
  void element_i32(std::int32_t value);
  void element_i64(std::int64_t value);
  void element_binary(std::span<const std::uint8_t> value);
  void element_string(std::string_view value);

 private:
  void field_header(std::int16_t id, Type type);
  void varint(std::uint64_t value);
  void zigzag(std::int64_t value);

  std::vector<std::uint8_t>& out_;
  std::vector<std::int16_t> last_ids_;
  std::int16_t last_id_ = 0;
};

}  // namespace vt::parquet::thrift
