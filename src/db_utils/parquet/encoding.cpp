// Page value and level encodings (see encoding.h).
#include "db_utils/parquet/encoding.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace vt::parquet {
namespace {

// Decodes and encodes the bit-level formats of page levels and values. Varints from read_uleb128
// introduce the runs of the hybrid format and the headers of delta blocks, and extract_bits
// supplies packed values where a plain 8-byte load could pass the end of the data.
// RleBitPackedDecoder keeps its current run between calls, so decode can be called repeatedly to
// continue through one stream; the other functions hold no state. Multi-byte loads copy memory
// straight into integers, hence the requirement on byte order.
static_assert(std::endian::native == std::endian::little, "the decoders read little-endian values in place");

std::uint64_t load64(const std::uint8_t* p) {
  std::uint64_t v;
  std::memcpy(&v, p, 8);
  return v;
}

// Width 64 is handled apart because shifting a 64-bit value by 64 is undefined.
std::uint64_t low_mask(int width) { return width >= 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << width) - 1; }

// The `width`-bit value at bit `bitpos` of base[0..size); bits past the end
// read as zero. Callers keep bitpos + width within size * 8 except for the
// padding of a final group.
std::uint64_t extract_bits(const std::uint8_t* base, std::size_t size, std::uint64_t bitpos, int width) {
  if (width == 0) return 0;
  const std::size_t byte = static_cast<std::size_t>(bitpos >> 3);
  const int shift = static_cast<int>(bitpos & 7);
  std::uint64_t v;
  if (byte + 16 <= size) {
    v = load64(base + byte) >> shift;
    // A value wider than 57 bits can straddle two words. With width 60 and shift 7, the first word
    // gives 57 bits and the second the top 3. Width is at most 64, so this branch implies shift >=
    // 1 and the left shift stays below 64.
    if (shift + width > 64) v |= load64(base + byte + 8) << (64 - shift);
  } else {
    // Near the end of the data the remaining bytes go through a zeroed 16-byte copy, so both loads
    // stay in bounds and absent bits read as zero.
    std::uint8_t tmp[16] = {};
    if (byte < size) std::memcpy(tmp, base + byte, std::min<std::size_t>(size - byte, 16));
    v = load64(tmp) >> shift;
    if (shift + width > 64) v |= load64(tmp + 8) << (64 - shift);
  }
  return v & low_mask(width);
}

Result<std::int64_t> read_zigzag(const std::uint8_t*& p, const std::uint8_t* end) {
  const std::uint64_t v = TRY(read_uleb128(p, end));
  // Zigzag puts the sign in the lowest bit. For v = 3 the half is 1 and the mask is all ones,
  // giving -2; for v = 4 the mask is zero and the result is 2.
  return static_cast<std::int64_t>((v >> 1) ^ (~(v & 1) + 1));
}

void put_uleb128(std::uint64_t v, std::vector<std::uint8_t>& out) {
  while (v >= 0x80) {
    // The cast keeps the low seven bits and the continuation bit. For example, 300 is written as
    // 0xAC 0x02.
    out.push_back(static_cast<std::uint8_t>(v | 0x80));
    v >>= 7;
  }
  out.push_back(static_cast<std::uint8_t>(v));
}

}  // namespace

Result<std::uint64_t> read_uleb128(const std::uint8_t*& p, const std::uint8_t* end) {
  std::uint64_t value = 0;
  for (int shift = 0; shift < 64; shift += 7) {
    if (p >= end) return fail("encoded data ends inside a varint");
    const std::uint8_t byte = *p++;
    // The tenth byte lands at shift 63, where a single bit of room is left, so a value above 1
    // would overflow 64 bits or continue past ten bytes.
    if (shift == 63 && byte > 1) break;
    value |= static_cast<std::uint64_t>(byte & 0x7f) << shift;
    if ((byte & 0x80) == 0) return value;
  }
  return fail("encoded data holds an oversized varint");
}

// Zero needs no bits at all; otherwise the result is the position of the highest set bit, so 4 and
// 7 both give 3 and 8 gives 4.
int bit_width_of(std::uint64_t max_value) { return max_value == 0 ? 0 : 64 - std::countl_zero(max_value); }

// ---- RLE / bit-packed hybrid ----

Result<void> RleBitPackedDecoder::next_run() {
  if (pos_ >= end_) return fail("RLE data holds fewer values than the page declares");
  const std::uint64_t header = TRY(read_uleb128(pos_, end_));
  const std::size_t available = static_cast<std::size_t>(end_ - pos_);
  if (header & 1) {
    const std::uint64_t groups = header >> 1;
    // The cap keeps groups * 8 and groups * bit_width_ far from overflowing for widths up to 32.
    if (groups > (std::uint64_t{1} << 40)) return fail("RLE data holds an oversized bit-packed run");
    std::uint64_t values = groups * 8;
    std::uint64_t bytes = groups * static_cast<std::uint64_t>(bit_width_);
    // This cannot be true for width 0, since bytes is then 0, so the division below has a nonzero
    // divisor. With width 3, one group and 2 bytes left, 16 / 3 gives 5 whole values.
    if (bytes > available) {
      // Some writers cut the last run short of its final group; take the
      // whole values the remaining bytes hold.
      values = std::min<std::uint64_t>(values, available * 8 / static_cast<std::uint64_t>(bit_width_));
      bytes = available;
    }
    run_is_rle_ = false;
    packed_ = pos_;
    packed_bytes_ = static_cast<std::size_t>(bytes);
    packed_index_ = 0;
    run_left_ = values;
    pos_ += bytes;
  } else {
    const std::size_t value_bytes = static_cast<std::size_t>((bit_width_ + 7) / 8);
    if (value_bytes > available) return fail("RLE data ends inside a run");
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < value_bytes; ++i) value |= static_cast<std::uint32_t>(pos_[i]) << (8 * i);
    pos_ += value_bytes;
    // The value is stored in whole bytes, which can hold more than the bit width allows: at width
    // 3, a byte of 9 is refused.
    if (static_cast<std::uint64_t>(value) > low_mask(bit_width_)) return fail("RLE run value exceeds its bit width");
    run_is_rle_ = true;
    rle_value_ = value;
    run_left_ = header >> 1;
  }
  return {};
}

Result<void> RleBitPackedDecoder::decode(std::span<std::uint32_t> out) {
  if (bit_width_ < 0 || bit_width_ > 32) return fail("RLE bit width is out of range");
  std::size_t i = 0;
  while (i < out.size()) {
    // A run of length zero is legal input here: the loop just reads the next header. Each header
    // takes at least one byte, so this ends at the latest when the data does.
    if (run_left_ == 0) {
      TRY(next_run());
      continue;
    }
    const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(run_left_, out.size() - i));
    if (run_is_rle_) {
      std::fill_n(out.data() + i, n, rle_value_);
    } else {
      const std::uint64_t w = static_cast<std::uint64_t>(bit_width_);
      const std::uint64_t mask = low_mask(bit_width_);
      std::uint64_t bitpos = packed_index_ * w;
      std::size_t k = 0;
      // Widths up to 32 bits fit in one 8-byte load at any bit offset; only
      // the last few values of a run need the careful path.
      for (; k < n && (bitpos >> 3) + 8 <= packed_bytes_; ++k, bitpos += w) {
        out[i + k] = static_cast<std::uint32_t>((load64(packed_ + (bitpos >> 3)) >> (bitpos & 7)) & mask);
      }
      for (; k < n; ++k, bitpos += w) {
        out[i + k] = static_cast<std::uint32_t>(extract_bits(packed_, packed_bytes_, bitpos, bit_width_));
      }
      // The position counts values of the current run, so a later decode call resumes in the
      // middle of it.
      packed_index_ += n;
    }
    run_left_ -= n;
    i += n;
  }
  return {};
}

void encode_rle_bit_packed(std::span<const std::uint32_t> values, int bit_width, std::vector<std::uint8_t>& out) {
  const std::size_t n = values.size();
  const std::size_t value_bytes = static_cast<std::size_t>((bit_width + 7) / 8);
  auto emit_packed = [&](std::size_t from, std::size_t to) {  // [from, to), padded to whole groups
    if (from == to) return;
    const std::size_t groups = (to - from + 7) / 8;
    put_uleb128((static_cast<std::uint64_t>(groups) << 1) | 1, out);
    const std::size_t start = out.size();
    out.resize(start + groups * static_cast<std::size_t>(bit_width), 0);
    std::uint8_t* dst = out.data() + start;
    std::uint64_t bits = 0;
    int held = 0;
    for (std::size_t i = from; i < to; ++i) {
      // Fewer than 32 bits are held at this point and a value has at most 32, so the sum fits in
      // 64 bits.
      bits |= static_cast<std::uint64_t>(values[i]) << held;
      held += bit_width;
      if (held >= 32) {  // four whole bytes: store them at once
        const auto word = static_cast<std::uint32_t>(bits);
        std::memcpy(dst, &word, 4);
        dst += 4;
        bits >>= 32;
        held -= 32;
      }
    }
    for (; held > 0; held -= 8, bits >>= 8) *dst++ = static_cast<std::uint8_t>(bits);  // padding values are zeros
  };
  std::size_t literal_start = 0;
  std::size_t i = 0;
  while (i < n) {
    // Most values differ from the next one: they stay literals.
    if (i + 8 > n || values[i + 1] != values[i]) {
      ++i;
      continue;
    }
    std::size_t run = 2;
    while (i + run < n && values[i + run] == values[i]) ++run;
    // A repeated run must start on a group boundary of the literals before it:
    // the first `fill` repeats complete the pending group.
    const std::size_t fill = (8 - (i - literal_start) % 8) % 8;
    // The part left after filling the group must still reach eight. With five literals pending and
    // 12 repeats, fill is 3: one full group is packed and an RLE run of 9 follows. With 10 repeats
    // only 7 would remain, so they stay literals.
    if (run >= fill + 8) {
      emit_packed(literal_start, i + fill);
      put_uleb128(static_cast<std::uint64_t>(run - fill) << 1, out);
      for (std::size_t b = 0; b < value_bytes; ++b) out.push_back(static_cast<std::uint8_t>(values[i] >> (8 * b)));
      literal_start = i + run;
    }
    i += run;
  }
  emit_packed(literal_start, n);
}

// ---- DELTA_BINARY_PACKED ----

template <class U>
Result<void> decode_delta_binary_packed(std::span<const std::uint8_t> data, std::span<U> out) {
  constexpr int kBits = sizeof(U) * 8;
  const std::uint8_t* p = data.data();
  const std::uint8_t* end = p + data.size();
  const std::uint64_t block_size = TRY(read_uleb128(p, end));
  const std::uint64_t miniblocks = TRY(read_uleb128(p, end));
  const std::uint64_t total = TRY(read_uleb128(p, end));
  const std::int64_t first = TRY(read_zigzag(p, end));
  // Miniblocks of a multiple of 32 values take a whole number of bytes at any width, so the next
  // one starts on a byte boundary. The check also rules out division by zero below.
  if (block_size == 0 || block_size % 128 != 0 || block_size > (1u << 20) || miniblocks == 0 ||
      block_size % miniblocks != 0 || (block_size / miniblocks) % 32 != 0) {
    return fail("DELTA_BINARY_PACKED header is invalid");
  }
  if (total < out.size()) return fail("DELTA_BINARY_PACKED data holds fewer values than the page declares");
  if (out.empty()) return {};
  const std::uint64_t per_miniblock = block_size / miniblocks;
  // The first value sits in the header, so the blocks hold total - 1 deltas.
  out[0] = static_cast<U>(first);
  std::size_t i = 1;
  while (i < out.size()) {
    const U min_delta = static_cast<U>(TRY(read_zigzag(p, end)));
    if (static_cast<std::uint64_t>(end - p) < miniblocks) return fail("DELTA_BINARY_PACKED data ends inside a block");
    const std::uint8_t* widths = p;
    p += miniblocks;
    // The loop stops once out is full, so widths of unused trailing miniblocks are neither checked
    // nor applied.
    for (std::uint64_t m = 0; m < miniblocks && i < out.size(); ++m) {
      const int width = widths[m];
      if (width > kBits) return fail("DELTA_BINARY_PACKED bit width exceeds the value size");
      const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(per_miniblock, out.size() - i));
      const std::size_t full_bytes = static_cast<std::size_t>(per_miniblock * static_cast<std::uint64_t>(width) / 8);
      // The last miniblock may lack its padding: only the bytes of the values wanted must exist.
      // With 32 values of 5 bits the full size is 20 bytes, but 3 wanted values need just 2.
      const std::size_t needed = (n * static_cast<std::size_t>(width) + 7) / 8;
      const std::size_t available = static_cast<std::size_t>(end - p);
      if (needed > available) return fail("DELTA_BINARY_PACKED data ends inside a miniblock");
      const std::size_t size = std::min(full_bytes, available);
      U prev = out[i - 1];
      for (std::size_t k = 0; k < n; ++k) {
        const U delta = static_cast<U>(extract_bits(p, size, static_cast<std::uint64_t>(k) * width, width));
        // The packed number is the excess over the block's smallest delta. After 7, with min_delta
        // -2 and a packed 3, the next value is 8. Unsigned arithmetic makes the wraparound well
        // defined.
        prev = static_cast<U>(prev + min_delta + delta);
        out[i + k] = prev;
      }
      p += size;
      i += n;
    }
  }
  return {};
}

// ---- BYTE_STREAM_SPLIT ----

template <class U>
Result<void> decode_byte_stream_split(std::span<const std::uint8_t> data, std::span<U> out) {
  constexpr std::size_t kWidth = sizeof(U);
  if (data.size() % kWidth != 0) return fail("BYTE_STREAM_SPLIT data is not a whole number of values");
  const std::size_t stream = data.size() / kWidth;
  if (stream < out.size()) return fail("BYTE_STREAM_SPLIT data holds fewer values than the page declares");
  for (std::size_t i = 0; i < out.size(); ++i) {
    U v = 0;
    // Byte b of value i lies in stream b. With two 4-byte values, value 1 is built from bytes 1,
    // 3, 5 and 7. The stride is the stream length in the data, which may exceed the number of
    // values wanted.
    for (std::size_t b = 0; b < kWidth; ++b) v |= static_cast<U>(static_cast<U>(data[b * stream + i]) << (8 * b));
    out[i] = v;
  }
  return {};
}

// The template bodies live in this file, so other files can link against just the types
// instantiated here.
template Result<void> decode_delta_binary_packed<std::uint32_t>(std::span<const std::uint8_t>, std::span<std::uint32_t>);
template Result<void> decode_delta_binary_packed<std::uint64_t>(std::span<const std::uint8_t>, std::span<std::uint64_t>);
template Result<void> decode_byte_stream_split<std::uint32_t>(std::span<const std::uint8_t>, std::span<std::uint32_t>);
template Result<void> decode_byte_stream_split<std::uint64_t>(std::span<const std::uint8_t>, std::span<std::uint64_t>);

}  // namespace vt::parquet
