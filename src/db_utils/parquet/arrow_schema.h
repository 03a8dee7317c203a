// The "ARROW:schema" entry of a Parquet footer: an Arrow IPC schema message
// (a flatbuffer), base64-encoded. We write the entry for our two columns and
// read the field types of entries other writers made, which decide how their
// columns read (an INT32 column marked as Arrow Int16 reads as Int16, say).
// Parsing checks every flatbuffer offset and length against the message.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/result.h"

namespace vt::parquet {

// Arrow type ids of the flatbuffer Type union that matter here.
enum class ArrowTypeId : std::uint8_t {
  None = 0,
  Int = 2,
  FloatingPoint = 3,
};

enum class ArrowPrecision : std::int16_t { Half = 0, Single = 1, Double = 2 };

struct ArrowField {
  std::string name;
  bool nullable = false;
  std::uint8_t type_id = 0;  // the Type union tag
  int int_bit_width = 0;     // Int
  bool int_signed = false;   // Int
  ArrowPrecision float_precision = ArrowPrecision::Double;  // FloatingPoint
  bool dictionary_encoded = false;
  std::size_t child_count = 0;

  bool is_int32() const { return type_id == 2 && int_bit_width == 32 && int_signed && !dictionary_encoded; }
};

// One non-nullable field of our own schema (Int or FloatingPoint).
struct ArrowFieldSpec {
  std::string_view name;
  ArrowTypeId type;  // Int means a signed 32-bit integer; FloatingPoint a double
};

// The base64 text of the schema message for the given fields.
std::string encode_arrow_schema(std::span<const ArrowFieldSpec> fields);

// The top-level fields of a base64 "ARROW:schema" value.
Result<std::vector<ArrowField>> decode_arrow_schema(std::string_view base64);

std::string base64_encode(std::span<const std::uint8_t> bytes);
Result<std::vector<std::uint8_t>> base64_decode(std::string_view text);

}  // namespace vt::parquet
