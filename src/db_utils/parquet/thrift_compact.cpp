// Thrift compact protocol reader and writer (see thrift_compact.h).
#include "db_utils/parquet/thrift_compact.h"

#include <cstring>

namespace vt::parquet::thrift {
namespace {

// Deeper nesting than any Parquet structure needs is refused before it can
// exhaust the stack.
constexpr int kMaxDepth = 32;

// Undoes zigzag coding: bit 0 holds the sign and the other bits the magnitude, so `~(v & 1) + 1`
// is 0 for even input and all ones for odd. For example, 4 gives 2, and 3 gives 1 ^ all ones = -2.
std::int64_t unzigzag(std::uint64_t v) { return static_cast<std::int64_t>((v >> 1) ^ (~(v & 1) + 1)); }

}  // namespace

// Seven bits per byte, lowest group first, with the high bit saying that more follow: 0xAC 0x02
// gives 44 + (2 << 7) = 300.
Result<std::uint64_t> CompactReader::read_varint() {
  std::uint64_t value = 0;
  for (int shift = 0; shift < 70; shift += 7) {
    if (pos_ >= data_.size()) return fail("metadata is truncated");
    const std::uint8_t byte = data_[pos_++];
    // The tenth byte has room for bit 63 alone. Anything above 1 would lose bits in the shift, or
    // is a continuation bit asking for an eleventh byte.
    if (shift == 63 && byte > 1) return fail("metadata holds an oversized integer");
    value |= static_cast<std::uint64_t>(byte & 0x7f) << shift;
    if ((byte & 0x80) == 0) return value;
  }
  return fail("metadata holds an oversized integer");
}

Result<void> CompactReader::begin_struct() {
  // One saved id per open struct makes the stack's size the nesting depth; 32 open structs pass
  // and a 33rd is refused.
  if (last_ids_.size() >= static_cast<std::size_t>(kMaxDepth)) return fail("metadata is nested too deeply");
  last_ids_.push_back(last_id_);
  last_id_ = 0;
  return {};
}

// Consumes no input: the stop byte has already been taken by the read_field_header() call that
// returned Type::Stop. Restoring the outer id lets the enclosing struct's next delta resolve
// correctly.
void CompactReader::end_struct() {
  if (!last_ids_.empty()) {
    last_id_ = last_ids_.back();
    last_ids_.pop_back();
  }
}

Result<FieldHeader> CompactReader::read_field_header() {
  if (pos_ >= data_.size()) return fail("metadata is truncated");
  const std::uint8_t byte = data_[pos_++];
  FieldHeader header;
  header.type = static_cast<Type>(byte & 0x0f);
  // Returns before last_id_ changes, since a stop byte carries no field id.
  if (header.type == Type::Stop) return header;
  if ((byte & 0x0f) > static_cast<std::uint8_t>(Type::Struct)) return fail("metadata holds an unknown field type");
  const int delta = byte >> 4;
  // The high nibble is the distance from the previous field's id: 0x15 as a struct's first byte
  // means field 1 of type I32. Zero means that the full id follows as a zigzag varint.
  if (delta != 0) {
    header.id = static_cast<std::int16_t>(last_id_ + delta);
  } else {
    const std::int64_t id = unzigzag(TRY(read_varint()));
    if (id < INT16_MIN || id > INT16_MAX) return fail("metadata holds an invalid field id");
    header.id = static_cast<std::int16_t>(id);
  }
  last_id_ = header.id;
  if (header.type == Type::BoolTrue) header.bool_value = true;
  return header;
}

Result<bool> CompactReader::read_bool_element() {
  if (pos_ >= data_.size()) return fail("metadata is truncated");
  // Only 1 reads as true; every other byte, including the 2 that element_bool() writes, reads as
  // false.
  return data_[pos_++] == 1;
}

Result<std::int8_t> CompactReader::read_byte() {
  if (pos_ >= data_.size()) return fail("metadata is truncated");
  return static_cast<std::int8_t>(data_[pos_++]);
}

Result<std::int32_t> CompactReader::read_i32() {
  // Decoded at 64 bits first, so that a value too wide for the result is refused instead of
  // truncated.
  const std::int64_t v = unzigzag(TRY(read_varint()));
  if (v < INT32_MIN || v > INT32_MAX) return fail("metadata holds an out-of-range 32-bit integer");
  return static_cast<std::int32_t>(v);
}

Result<std::int64_t> CompactReader::read_i64() { return unzigzag(TRY(read_varint())); }

Result<double> CompactReader::read_double() {
  if (data_.size() - pos_ < 8) return fail("metadata is truncated");
  double v;
  std::memcpy(&v, data_.data() + pos_, 8);
  pos_ += 8;
  return v;
}

Result<std::span<const std::uint8_t>> CompactReader::read_binary() {
  const std::uint64_t length = TRY(read_varint());
  // Compared with the bytes left rather than by adding to pos_, because a huge length could wrap
  // the sum around.
  if (length > data_.size() - pos_) return fail("metadata is truncated");
  auto view = data_.subspan(pos_, static_cast<std::size_t>(length));
  pos_ += static_cast<std::size_t>(length);
  return view;
}

Result<std::string> CompactReader::read_string() {
  auto bytes = TRY(read_binary());
  return std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

Result<ListHeader> CompactReader::read_list_header() {
  if (pos_ >= data_.size()) return fail("metadata is truncated");
  const std::uint8_t byte = data_[pos_++];
  ListHeader header;
  header.element_type = static_cast<Type>(byte & 0x0f);
  std::uint64_t size = byte >> 4;
  // A size nibble of 15 is an escape: the real count follows as a varint, and may itself be below
  // 15.
  if (size == 15) size = TRY(read_varint());
  if ((byte & 0x0f) > static_cast<std::uint8_t>(Type::Struct)) return fail("metadata holds an unknown list element type");
  if (size > data_.size() - pos_) return fail("metadata holds a list longer than its bytes");
  header.size = static_cast<std::size_t>(size);
  return header;
}

Result<void> CompactReader::skip(Type type) { return skip_depth(type, 0); }

// Recurses once per nested value. begin_struct() limits structs only, so the depth argument is
// what bounds nested lists and maps. After an error the position and id stack are left midway, so
// the reader must not be used further.
Result<void> CompactReader::skip_depth(Type type, int depth) {
  if (depth > kMaxDepth) return fail("metadata is nested too deeply");
  switch (type) {
    case Type::BoolTrue:
    case Type::BoolFalse:
      return {};  // a field's value lives in its header
    case Type::Byte:
      TRY(read_byte());
      return {};
    case Type::I16:
    case Type::I32:
    case Type::I64:
      // Skipping needs only the varint's extent, so no range check for the narrower types is made
      // here.
      TRY(read_varint());
      return {};
    case Type::Double:
      TRY(read_double());
      return {};
    case Type::Binary:
      TRY(read_binary());
      return {};
    case Type::List:
    case Type::Set: {
      const ListHeader list = TRY(read_list_header());
      for (std::size_t i = 0; i < list.size; ++i) {
        // Inside a container a boolean takes a byte of its own. Passing it to skip_depth() would
        // consume nothing and leave the reader out of step.
        if (list.element_type == Type::BoolTrue || list.element_type == Type::BoolFalse) {
          TRY(read_bool_element());
        } else {
          TRY(skip_depth(list.element_type, depth + 1));
        }
      }
      return {};
    }
    case Type::Map: {
      const std::uint64_t size = TRY(read_varint());
      // An empty map is the zero size alone, with no key and value type byte after it.
      if (size == 0) return {};
      if (size > data_.size() - pos_) return fail("metadata holds a map longer than its bytes");
      if (pos_ >= data_.size()) return fail("metadata is truncated");
      const std::uint8_t types = data_[pos_++];
      // Neither nibble is checked here; an unknown type matches no case in the recursive call and
      // ends in the error after the switch.
      const auto key = static_cast<Type>(types >> 4);
      const auto value = static_cast<Type>(types & 0x0f);
      for (std::uint64_t i = 0; i < size; ++i) {
        for (Type t : {key, value}) {
          if (t == Type::BoolTrue || t == Type::BoolFalse) {
            TRY(read_bool_element());
          } else {
            TRY(skip_depth(t, depth + 1));
          }
        }
      }
      return {};
    }
    case Type::Struct: {
      // Gives the skipped struct its own id base, so the caller's field deltas still count from
      // the field being skipped.
      TRY(begin_struct());
      for (;;) {
        const FieldHeader field = TRY(read_field_header());
        if (field.type == Type::Stop) break;
        TRY(skip_depth(field.type, depth + 1));
      }
      end_struct();
      return {};
    }
    case Type::Stop:
      break;
  }
  return fail("metadata holds an unknown field type");
}

// ---- writer ----

void CompactWriter::varint(std::uint64_t value) {
  while (value >= 0x80) {
    out_.push_back(static_cast<std::uint8_t>(value | 0x80));
    value >>= 7;
  }
  out_.push_back(static_cast<std::uint8_t>(value));
}

void CompactWriter::zigzag(std::int64_t value) {
  // The right shift yields 0 or all ones, which flips the bits of negative values, so small
  // magnitudes stay short: -2 becomes 3. The left shift is done unsigned to avoid signed overflow.
  varint((static_cast<std::uint64_t>(value) << 1) ^ static_cast<std::uint64_t>(value >> 63));
}

void CompactWriter::begin_struct() {
  last_ids_.push_back(last_id_);
  last_id_ = 0;
}

// Needs a matching begin_struct() or field_struct(); unlike the reader's version, it does not
// check for an empty stack.
void CompactWriter::end_struct() {
  out_.push_back(0);
  last_id_ = last_ids_.back();
  last_ids_.pop_back();
}

void CompactWriter::field_header(std::int16_t id, Type type) {
  const int delta = id - last_id_;
  // Ids written in ascending order with gaps up to 15 take one byte: I32 field 7 after field 4 is
  // 0x35. A larger gap, or an id that does not increase, takes the long form with the id spelled
  // out.
  if (delta > 0 && delta <= 15) {
    out_.push_back(static_cast<std::uint8_t>((delta << 4) | static_cast<int>(type)));
  } else {
    out_.push_back(static_cast<std::uint8_t>(type));
    zigzag(id);
  }
  last_id_ = id;
}

void CompactWriter::field_bool(std::int16_t id, bool value) {
  // The type nibble is the value, so no byte follows the header.
  field_header(id, value ? Type::BoolTrue : Type::BoolFalse);
}

void CompactWriter::field_i32(std::int16_t id, std::int32_t value) {
  field_header(id, Type::I32);
  zigzag(value);
}

void CompactWriter::field_i64(std::int16_t id, std::int64_t value) {
  field_header(id, Type::I64);
  zigzag(value);
}

void CompactWriter::field_binary(std::int16_t id, std::span<const std::uint8_t> value) {
  field_header(id, Type::Binary);
  element_binary(value);
}

void CompactWriter::field_string(std::int16_t id, std::string_view value) {
  field_header(id, Type::Binary);
  element_string(value);
}

void CompactWriter::field_struct(std::int16_t id) {
  // Must precede begin_struct(), which resets the id that this header's delta is counted from.
  field_header(id, Type::Struct);
  begin_struct();
}

// The caller must then write exactly `size` elements, as nothing here counts them. Three I64
// elements give 0x36; twenty give 0xF6 0x14.
void CompactWriter::field_list(std::int16_t id, Type element_type, std::size_t size) {
  field_header(id, Type::List);
  if (size < 15) {
    out_.push_back(static_cast<std::uint8_t>((size << 4) | static_cast<int>(element_type)));
  } else {
    out_.push_back(static_cast<std::uint8_t>(0xf0 | static_cast<int>(element_type)));
    varint(size);
  }
}

void CompactWriter::element_bool(bool value) { out_.push_back(value ? 1 : 2); }
void CompactWriter::element_i32(std::int32_t value) { zigzag(value); }
void CompactWriter::element_i64(std::int64_t value) { zigzag(value); }

// `value` must not view the output vector itself, since appending may reallocate it.
void CompactWriter::element_binary(std::span<const std::uint8_t> value) {
  varint(value.size());
  out_.insert(out_.end(), value.begin(), value.end());
}

void CompactWriter::element_string(std::string_view value) {
  varint(value.size());
  out_.insert(out_.end(), value.begin(), value.end());
}

}  // namespace vt::parquet::thrift
