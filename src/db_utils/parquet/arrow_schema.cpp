// "ARROW:schema" footer entries: a minimal flatbuffer builder for the schema
// we write, a checked flatbuffer walk for the schemas we read, and base64.
// Table and field numbers follow Arrow's Message.fbs and Schema.fbs.
#include "db_utils/parquet/arrow_schema.h"

#include <cstring>
#include <optional>
#include <utility>

namespace vt::parquet {
namespace {

// ---- building ----

// Builds a flatbuffer back to front, as flatbuffers are laid out: children
// before their parents, so every offset points forward. Positions are kept as
// distances from the end of the buffer.
class FlatBuilder {
 public:
  std::uint32_t create_string(std::string_view s) {
    // The padding goes in first so that it ends up behind the terminator and the length lands on a
    // multiple of 4 directly before the text. In an empty buffer "abcd" takes 3 padding bytes, 5
    // for text and terminator and 4 for the length, so its position is 12.
    pad((4 - (bytes_.size() + s.size() + 1) % 4) % 4);
    // The closing zero is not counted in the stored length.
    prepend_bytes("\0", 1);
    prepend_bytes(s.data(), s.size());
    prepend_scalar<std::uint32_t>(static_cast<std::uint32_t>(s.size()));
    return size();
  }

  std::uint32_t create_offset_vector(const std::vector<std::uint32_t>& targets) {
    align(4);
    // Prepending reverses order, so the targets are walked from last to first to leave the first
    // one at the front.
    for (auto it = targets.rbegin(); it != targets.rend(); ++it) prepend_offset(*it);
    prepend_scalar<std::uint32_t>(static_cast<std::uint32_t>(targets.size()));
    return size();
  }

  // The builder tracks one table at a time. Strings, vectors and child tables must be finished
  // before this call, or their bytes would fall inside the table and a nested call would clear its
  // fields.
  void start_table() {
    fields_.clear();
    table_start_ = size();
  }
  template <class T>
  void add_scalar(int id, T value) {
    prepend_scalar<T>(value);
    // The position is taken after the write because alignment may have added padding before it.
    fields_.emplace_back(id, size());
  }
  void add_offset(int id, std::uint32_t target) {
    align(4);
    prepend_offset(target);
    fields_.emplace_back(id, size());
  }
  std::uint32_t end_table() {
    prepend_scalar<std::int32_t>(0);  // soffset to the vtable, patched below
    const std::uint32_t table = size();
    int field_count = 0;
    // The vtable reaches up to the highest id used. Ids skipped below it keep slot 0, which
    // readers take as absent.
    for (const auto& f : fields_) field_count = std::max(field_count, f.first + 1);
    std::vector<std::uint16_t> slots(static_cast<std::size_t>(field_count), 0);
    // A slot holds the distance from the table's start to the field. For the Int type table, a
    // 4-byte field 0 and a 1-byte field 1, followed by 3 bytes of padding and the 4-byte soffset,
    // give a table of 12 bytes with slots 8 and 7.
    for (const auto& [id, at] : fields_) slots[static_cast<std::size_t>(id)] = static_cast<std::uint16_t>(table - at);
    for (auto it = slots.rbegin(); it != slots.rend(); ++it) prepend_scalar<std::uint16_t>(*it);
    // In the finished bytes the vtable starts with its own size, then the table's size, then the
    // slots, so they are prepended in the opposite order.
    prepend_scalar<std::uint16_t>(static_cast<std::uint16_t>(table - table_start_));
    prepend_scalar<std::uint16_t>(static_cast<std::uint16_t>(4 + 2 * field_count));
    const std::int32_t soffset = static_cast<std::int32_t>(size() - table);
    // The vtable's distance is known only now. Subtracting the table's position from the buffer
    // size turns a distance from the end into an index from the front.
    std::memcpy(bytes_.data() + (bytes_.size() - table), &soffset, 4);
    return table;
  }

  std::vector<std::uint8_t> finish(std::uint32_t root) {
    // Alignment so far was measured from the end, so it holds from the front only if the total is
    // a multiple of the widest alignment, 8 for a 64-bit field. With 24 bytes built, 4 of padding
    // and the 4-byte root offset make 32.
    pad((8 - (bytes_.size() + 4) % 8) % 8);
    prepend_offset(root);
    return std::move(bytes_);
  }

 private:
  std::uint32_t size() const { return static_cast<std::uint32_t>(bytes_.size()); }
  void prepend_bytes(const void* p, std::size_t n) {
    const auto* b = static_cast<const std::uint8_t*>(p);
    // Inserting at the front shifts everything already built, which is why no index from the front
    // may be kept between calls.
    bytes_.insert(bytes_.begin(), b, b + n);
  }
  void pad(std::size_t n) { bytes_.insert(bytes_.begin(), n, 0); }
  void align(std::size_t a) { pad((a - bytes_.size() % a) % a); }
  template <class T>
  void prepend_scalar(T v) {
    align(sizeof(T));
    prepend_bytes(&v, sizeof(T));
  }
  void prepend_offset(std::uint32_t target) {
    // Aligning must come before the distance is computed; padding added later by prepend_scalar
    // would make size() stale.
    align(4);
    // An offset counts from its own position, which will be size() + 4. With 20 bytes built and a
    // target at 12, the field lands at 24 and stores 12.
    prepend_scalar<std::uint32_t>(size() + 4 - target);
  }

  std::vector<std::uint8_t> bytes_;
  std::vector<std::pair<int, std::uint32_t>> fields_;
  std::uint32_t table_start_ = 0;
};

constexpr std::int16_t kMetadataV5 = 4;
constexpr std::uint8_t kHeaderSchema = 1;

// ---- reading ----

// Checked access to a flatbuffer: every position is tested before use.
class FlatReader {
 public:
  explicit FlatReader(std::span<const std::uint8_t> b) : b_(b) {}

  // Positions count from the front of the message. Values come from table_at, and field relies on
  // the checks made there.
  struct Table {
    std::size_t pos = 0;
    std::size_t vtable = 0;
    std::size_t vtable_size = 0;
    std::size_t table_size = 0;
  };

  Result<Table> root() const { return table_at(TRY(deref(0))); }

  Result<Table> table_at(std::size_t pos) const {
    if (pos % 4 != 0 || !fits(pos, 4)) return fail("a table lies outside the message");
    // The vtable offset is signed and subtracted, so the sum is done in 64 bits and tested for a
    // negative result before it becomes an unsigned position.
    const std::int64_t vt = static_cast<std::int64_t>(pos) - load<std::int32_t>(pos);
    if (vt < 0 || vt % 2 != 0 || !fits(static_cast<std::size_t>(vt), 4)) return fail("a vtable lies outside the message");
    Table t{pos, static_cast<std::size_t>(vt), load<std::uint16_t>(static_cast<std::size_t>(vt)),
            load<std::uint16_t>(static_cast<std::size_t>(vt) + 2)};
    // Both minimums are 4: a vtable holds at least its two 16-bit sizes, a table at least its
    // vtable offset.
    if (t.vtable_size < 4 || t.vtable_size % 2 != 0 || !fits(t.vtable, t.vtable_size) || t.table_size < 4 ||
        !fits(pos, t.table_size)) {
      return fail("a vtable is malformed");
    }
    return t;
  }

  // Position of a field's value, checked to hold `width` bytes in the table.
  Result<std::optional<std::size_t>> field(const Table& t, int id, std::size_t width) const {
    const std::size_t slot = 4 + 2 * static_cast<std::size_t>(id);
    // A vtable may stop before this id when the writer set no later field, which means absent, not
    // malformed. Id 2 uses bytes 8 and 9, so it needs a vtable of at least 10 bytes.
    if (slot + 2 > t.vtable_size) return std::optional<std::size_t>{};
    const std::uint16_t off = load<std::uint16_t>(t.vtable + slot);
    if (off == 0) return std::optional<std::size_t>{};
    if (off + width > t.table_size || (t.pos + off) % width != 0) return fail("a field lies outside its table");
    return std::optional<std::size_t>{t.pos + off};
  }

  template <class T>
  Result<T> scalar(const Table& t, int id, T fallback) const {
    const auto at = TRY(field(t, id, sizeof(T)));
    // Writers may leave out a field that equals its default, so an absent one is no error; the
    // fallback must be the schema's default.
    return at ? load<T>(*at) : fallback;
  }

  // The position an offset field points at, if present.
  Result<std::optional<std::size_t>> ref(const Table& t, int id) const {
    const auto at = TRY(field(t, id, 4));
    if (!at) return std::optional<std::size_t>{};
    return std::optional<std::size_t>{TRY(deref(*at))};
  }

  // A vector's element count, checked to fit with elements of `width` bytes.
  Result<std::size_t> vector_length(std::size_t pos, std::size_t width) const {
    if (pos % 4 != 0 || !fits(pos, 4)) return fail("a vector lies outside the message");
    const std::uint32_t n = load<std::uint32_t>(pos);
    // Dividing the remaining bytes avoids the overflow that multiplying the count by the width
    // could cause. The check above ensures that the subtraction does not wrap.
    if (n > (b_.size() - pos - 4) / width) return fail("a vector runs past the message");
    return static_cast<std::size_t>(n);
  }

  Result<std::string> string_at(std::size_t pos) const {
    const std::size_t n = TRY(vector_length(pos, 1));
    return std::string(reinterpret_cast<const char*>(b_.data() + pos + 4), n);
  }

  Result<std::size_t> deref(std::size_t pos) const {
    if (pos % 4 != 0 || !fits(pos, 4)) return fail("an offset lies outside the message");
    // Only the start of the target is checked here; what lies there must still go through table_at
    // or vector_length before it is read.
    const std::uint64_t target = pos + std::uint64_t{load<std::uint32_t>(pos)};
    if (target >= b_.size()) return fail("an offset points outside the message");
    return static_cast<std::size_t>(target);
  }

 private:
  // Written as a subtraction so that a huge n cannot overflow pos + n.
  bool fits(std::size_t pos, std::size_t n) const { return pos <= b_.size() && n <= b_.size() - pos; }
  template <class T>
  T load(std::size_t pos) const {
    T v;
    // Copying avoids a misaligned read. The range is not tested here, so callers must have checked
    // it.
    std::memcpy(&v, b_.data() + pos, sizeof(T));
    return v;
  }

  std::span<const std::uint8_t> b_;
};

Result<ArrowField> read_field(const FlatReader& r, std::size_t pos) {
  const FlatReader::Table t = TRY(r.table_at(pos));
  ArrowField f;
  if (const auto name = TRY(r.ref(t, 0))) f.name = TRY(r.string_at(*name));
  f.nullable = TRY(r.scalar<std::uint8_t>(t, 1, 0)) != 0;
  f.type_id = TRY(r.scalar<std::uint8_t>(t, 2, 0));
  // The type table's layout depends on the type id, so its fields are read for integers and floats
  // only. Other types keep just their id, and a missing table is accepted only for id 0.
  if (const auto type = TRY(r.ref(t, 3))) {
    const FlatReader::Table tt = TRY(r.table_at(*type));
    if (f.type_id == static_cast<std::uint8_t>(ArrowTypeId::Int)) {
      f.int_bit_width = TRY(r.scalar<std::int32_t>(tt, 0, 0));
      f.int_signed = TRY(r.scalar<std::uint8_t>(tt, 1, 0)) != 0;
    } else if (f.type_id == static_cast<std::uint8_t>(ArrowTypeId::FloatingPoint)) {
      f.float_precision = static_cast<ArrowPrecision>(TRY(r.scalar<std::int16_t>(tt, 0, 0)));
    }
  } else if (f.type_id != 0) {
    return fail("a field has no type table");
  }
  f.dictionary_encoded = TRY(r.ref(t, 4)).has_value();
  // Children are counted but not read; each element is a 4-byte offset.
  if (const auto children = TRY(r.ref(t, 5))) f.child_count = TRY(r.vector_length(*children, 4));
  return f;
}

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

}  // namespace

std::string encode_arrow_schema(std::span<const ArrowFieldSpec> specs) {
  FlatBuilder b;
  std::vector<std::uint32_t> fields;
  for (const ArrowFieldSpec& spec : specs) {
    // The name, type and children are completed before the field's own table is started, as the
    // builder requires.
    const std::uint32_t name = b.create_string(spec.name);
    b.start_table();
    if (spec.type == ArrowTypeId::Int) {
      b.add_scalar<std::int32_t>(0, 32);  // bitWidth
      b.add_scalar<std::uint8_t>(1, 1);   // is_signed
    } else {
      // Any type other than Int gets this floating-point layout, while the type id written below
      // still comes from the spec.
      b.add_scalar<std::int16_t>(0, static_cast<std::int16_t>(ArrowPrecision::Double));
    }
    const std::uint32_t type = b.end_table();
    const std::uint32_t children = b.create_offset_vector({});
    b.start_table();
    // Fields may be added in any order because end_table files them by id; adding the wider ones
    // first keeps padding small.
    b.add_offset(0, name);
    b.add_offset(3, type);
    b.add_offset(5, children);
    b.add_scalar<std::uint8_t>(1, 0);  // nullable: false
    b.add_scalar<std::uint8_t>(2, static_cast<std::uint8_t>(spec.type));
    fields.push_back(b.end_table());
  }
  const std::uint32_t field_vector = b.create_offset_vector(fields);
  b.start_table();
  b.add_offset(1, field_vector);
  b.add_scalar<std::int16_t>(0, 0);  // endianness: little
  const std::uint32_t schema = b.end_table();
  b.start_table();
  b.add_scalar<std::int64_t>(3, 0);  // bodyLength
  b.add_offset(2, schema);
  b.add_scalar<std::int16_t>(0, kMetadataV5);
  b.add_scalar<std::uint8_t>(1, kHeaderSchema);
  const std::uint32_t message = b.end_table();
  const std::vector<std::uint8_t> flat = b.finish(message);

  // Encapsulated IPC message: continuation marker, length, flatbuffer.
  std::vector<std::uint8_t> framed = {0xff, 0xff, 0xff, 0xff};
  const auto length = static_cast<std::uint32_t>(flat.size());
  // The length is written low byte first whatever the machine: 300 becomes 2c 01 00 00.
  for (int i = 0; i < 4; ++i) framed.push_back(static_cast<std::uint8_t>(length >> (8 * i)));
  framed.insert(framed.end(), flat.begin(), flat.end());
  return base64_encode(framed);
}

Result<std::vector<ArrowField>> decode_arrow_schema(std::string_view base64) {
  const std::vector<std::uint8_t> raw = TRY(base64_decode(base64));
  auto load32 = [&](std::size_t pos) {
    std::uint32_t v;
    std::memcpy(&v, raw.data() + pos, 4);
    return v;
  };
  // Without a continuation marker the first four bytes are the length itself and the flatbuffer
  // follows at 4.
  std::size_t start = 4;
  if (raw.size() < 4) return fail("the schema message is truncated");
  std::uint32_t length = load32(0);
  if (length == 0xffffffffu) {  // continuation marker, then the length
    if (raw.size() < 8) return fail("the schema message is truncated");
    length = load32(4);
    start = 8;
  }
  // The size checks above guarantee at least `start` bytes, so the subtraction cannot wrap. Bytes
  // after the stated length are ignored.
  if (length > raw.size() - start) return fail("the schema message is truncated");
  // A copy keeps the flatbuffer aligned as its offsets expect.
  const std::vector<std::uint8_t> flat(raw.begin() + static_cast<std::ptrdiff_t>(start),
                                       raw.begin() + static_cast<std::ptrdiff_t>(start + length));
  // The reader only views `flat`, which must outlive it; the returned fields own copies of their
  // names.
  const FlatReader r(flat);
  const FlatReader::Table message = TRY(r.root());
  // The header is a union, so its kind is checked before its bytes are read as a schema.
  if (TRY(r.scalar<std::uint8_t>(message, 1, 0)) != kHeaderSchema) return fail("the message is not a schema");
  const auto schema_pos = TRY(r.ref(message, 2));
  if (!schema_pos) return fail("the message has no schema");
  const FlatReader::Table schema = TRY(r.table_at(*schema_pos));
  std::vector<ArrowField> fields;
  // A schema without a field vector yields an empty list, not an error.
  if (const auto vec = TRY(r.ref(schema, 1))) {
    const std::size_t n = TRY(r.vector_length(*vec, 4));
    fields.reserve(n);
    // Elements start after the 4-byte count, and each offset counts from its own element, so the
    // element's position is passed to deref, not its value.
    for (std::size_t i = 0; i < n; ++i) fields.push_back(TRY(read_field(r, TRY(r.deref(*vec + 4 + 4 * i)))));
  }
  return fields;
}

std::string base64_encode(std::span<const std::uint8_t> bytes) {
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  std::size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    const std::uint32_t v = (std::uint32_t{bytes[i]} << 16) | (std::uint32_t{bytes[i + 1]} << 8) | bytes[i + 2];
    // Three bytes make 24 bits, taken as four groups of six from the top: ff ff ff becomes "////".
    for (int s = 18; s >= 0; s -= 6) out.push_back(kAlphabet[(v >> s) & 63]);
  }
  // One byte left over gives two characters and "==", two give three and "=". The unused low bits
  // are zero, so a single ff becomes "/w==".
  if (const std::size_t rest = bytes.size() - i; rest > 0) {
    std::uint32_t v = std::uint32_t{bytes[i]} << 16;
    if (rest == 2) v |= std::uint32_t{bytes[i + 1]} << 8;
    out.push_back(kAlphabet[(v >> 18) & 63]);
    out.push_back(kAlphabet[(v >> 12) & 63]);
    out.push_back(rest == 2 ? kAlphabet[(v >> 6) & 63] : '=');
    out.push_back('=');
  }
  return out;
}

Result<std::vector<std::uint8_t>> base64_decode(std::string_view text) {
  while (!text.empty() && text.back() == '=') text.remove_suffix(1);
  // With the padding gone, a lone last character would carry 6 bits, too few for a byte. Input
  // without padding is accepted.
  if (text.size() % 4 == 1) return fail("the schema entry is not valid base64");
  std::vector<std::uint8_t> out;
  out.reserve(text.size() / 4 * 3 + 2);
  std::uint32_t acc = 0;
  int bits = 0;
  for (char c : text) {
    // Line breaks, spaces and an "=" in the middle are rejected like any other character outside
    // the alphabet.
    int v;
    if (c >= 'A' && c <= 'Z') v = c - 'A';
    else if (c >= 'a' && c <= 'z') v = c - 'a' + 26;
    else if (c >= '0' && c <= '9') v = c - '0' + 52;
    else if (c == '+') v = 62;
    else if (c == '/') v = 63;
    else return fail("the schema entry is not valid base64");
    acc = (acc << 6) | static_cast<std::uint32_t>(v);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      // Only the low `bits` bits of the accumulator are still unused; the cast drops older ones
      // above the byte, so it never needs clearing.
      out.push_back(static_cast<std::uint8_t>(acc >> bits));
    }
  }
  // Up to 4 leftover bits are dropped without a test: "/w" holds 12 bits and gives the single byte
  // ff.
  return out;
}

}  // namespace vt::parquet
