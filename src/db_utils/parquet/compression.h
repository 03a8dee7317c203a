// The page compression codecs of Parquet: every codec a common writer uses is
// decompressed (none, Snappy, gzip, Brotli, LZ4 in both framings, Zstandard);
// Snappy, the one our own blobs use, is also compressed. Decompression writes
// into a buffer of exactly the size the page header declares and fails unless
// the compressed bytes decode to exactly that many bytes.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "db_utils/parquet/format.h"
#include "foundation/result.h"

namespace vt::parquet {

// Decompresses `input` into `output`, whose size is the declared uncompressed
// size. Errors name the codec and what went wrong.
Result<void> decompress(Codec codec, std::span<const std::uint8_t> input, std::span<std::uint8_t> output);

// The Snappy-compressed form of `input`, placed at the start of `scratch`,
// which only ever grows, so that it can serve page after page.
std::span<const std::uint8_t> compress_snappy(std::span<const std::uint8_t> input, std::vector<std::uint8_t>& scratch);

// Name of a codec for messages ("SNAPPY", "ZSTD", ...).
const char* codec_name(Codec codec);

}  // namespace vt::parquet
