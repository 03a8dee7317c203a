// Value and level encodings of Parquet pages: the RLE / bit-packed hybrid
// (levels and dictionary indexes), DELTA_BINARY_PACKED, BYTE_STREAM_SPLIT and
// PLAIN for fixed-width values. Decoders take a bounded byte range and a
// number of values to produce; they never read outside the range and fail
// when it holds fewer values than asked for.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "foundation/result.h"

namespace vt::parquet {

// Reads an unsigned LEB128 varint; fails past `end` or beyond 64 bits.
Result<std::uint64_t> read_uleb128(const std::uint8_t*& p, const std::uint8_t* end);

// Decoder of the RLE / bit-packed hybrid with a fixed bit width (0..32).
class RleBitPackedDecoder {
 public:
  RleBitPackedDecoder(std::span<const std::uint8_t> data, int bit_width)
      : pos_(data.data()), end_(data.data() + data.size()), bit_width_(bit_width) {}

  // Decodes exactly out.size() values.
  Result<void> decode(std::span<std::uint32_t> out);

 private:
  Result<void> next_run();

  const std::uint8_t* pos_;
  const std::uint8_t* end_;
  int bit_width_;
  // Current run: a repeated value, or bit-packed values at packed_.
  std::uint64_t run_left_ = 0;
  bool run_is_rle_ = false;
  std::uint32_t rle_value_ = 0;
  const std::uint8_t* packed_ = nullptr;
  std::size_t packed_bytes_ = 0;
  std::uint64_t packed_index_ = 0;
};

// Appends the RLE / bit-packed hybrid form of `values` (each < 2^bit_width):
// runs of eight or more equal values become RLE runs, the rest bit-packed
// groups of eight (the last one padded with zeros).
void encode_rle_bit_packed(std::span<const std::uint32_t> values, int bit_width, std::vector<std::uint8_t>& out);

// Number of bits needed to hold `max_value`.
int bit_width_of(std::uint64_t max_value);

// DELTA_BINARY_PACKED for 32- or 64-bit integers (U is uint32_t or uint64_t;
// arithmetic wraps as the format requires). Decodes out.size() values.
template <class U>
Result<void> decode_delta_binary_packed(std::span<const std::uint8_t> data, std::span<U> out);

// BYTE_STREAM_SPLIT: the data holds k streams of n bytes (k = value width);
// decodes out.size() values from data of at least out.size() * width bytes
// whose size is a multiple of the width.
template <class U>
Result<void> decode_byte_stream_split(std::span<const std::uint8_t> data, std::span<U> out);

extern template Result<void> decode_delta_binary_packed<std::uint32_t>(std::span<const std::uint8_t>,
                                                                        std::span<std::uint32_t>);
extern template Result<void> decode_delta_binary_packed<std::uint64_t>(std::span<const std::uint8_t>,
                                                                        std::span<std::uint64_t>);
extern template Result<void> decode_byte_stream_split<std::uint32_t>(std::span<const std::uint8_t>,
                                                                      std::span<std::uint32_t>);
extern template Result<void> decode_byte_stream_split<std::uint64_t>(std::span<const std::uint8_t>,
                                                                      std::span<std::uint64_t>);

}  // namespace vt::parquet
