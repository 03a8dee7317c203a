// Page codecs (see compression.h). Each decompressor is bounded by the output
// buffer: none writes past it, and a stream that would produce more or fewer
// bytes than declared is refused.
#include "db_utils/parquet/compression.h"

#include <brotli/decode.h>
#include <lz4.h>
#include <lz4frame.h>
#include <snappy.h>
#include <zlib.h>
#include <zstd.h>

#include <climits>
#include <cstring>
#include <memory>
#include <string>

#include <fmt/format.h>

namespace vt::parquet {
namespace {

// Turns the compressed body of a page into bytes of a size fixed in advance, and makes Snappy data
// for writing. decompress picks a helper by codec; the helpers write straight into the caller's
// span and compare the produced length with its size, so a short result fails just as a corrupt
// one does. The LZ4 helpers return bool rather than an error because decompress_lz4 tries several
// framings in turn and reports a failure after the last. No state is kept between calls;
// compress_snappy works in a buffer its caller owns.
std::string size_mismatch(Codec codec, std::size_t expected) {
  return fmt::format("{} data does not decompress to the declared {} bytes", codec_name(codec), expected);
}

Result<void> decompress_snappy(std::span<const std::uint8_t> in, std::span<std::uint8_t> out) {
  const char* src = reinterpret_cast<const char*>(in.data());
  std::size_t length = 0;
  if (!snappy::GetUncompressedLength(src, in.size(), &length)) return fail("SNAPPY data is corrupt");
  // RawUncompress takes no output capacity and writes as many bytes as the stream's own length
  // field says, so that length must equal the buffer size before decoding starts.
  if (length != out.size()) return fail(size_mismatch(Codec::Snappy, out.size()));
  if (!snappy::RawUncompress(src, in.size(), reinterpret_cast<char*>(out.data()))) return fail("SNAPPY data is corrupt");
  return {};
}

Result<void> decompress_gzip(std::span<const std::uint8_t> in, std::span<std::uint8_t> out) {
  z_stream z{};
  // 15 window bits plus 32: accept a gzip or a zlib header.
  if (inflateInit2(&z, 15 + 32) != Z_OK) return fail("GZIP decoder could not start");
  // Frees the inflate state on every return below. The guard is declared after z, so it runs while
  // z still exists.
  std::unique_ptr<z_stream, int (*)(z_stream*)> guard(&z, inflateEnd);
  z.next_in = const_cast<Bytef*>(in.data());
  z.avail_in = static_cast<uInt>(in.size());
  z.next_out = out.data();
  z.avail_out = static_cast<uInt>(out.size());
  for (;;) {
    // The whole input and the whole output buffer are handed over at once, so Z_FINISH normally
    // ends a member in a single call.
    const int rc = inflate(&z, Z_FINISH);
    if (rc == Z_STREAM_END) {
      // Several gzip members follow one another in some files.
      if (z.avail_in > 0 && z.avail_out > 0) {
        // inflateReset leaves the input and output positions alone, so the next member is read
        // where the last one ended and its bytes are appended to the output.
        if (inflateReset(&z) != Z_OK) return fail("GZIP data is corrupt");
        continue;
      }
      break;
    }
    // A full output buffer means the data is longer than declared. Z_BUF_ERROR with room left
    // means the input ran out, which the next line reports as corrupt.
    if (rc == Z_BUF_ERROR && z.avail_out == 0) return fail(size_mismatch(Codec::Gzip, out.size()));
    if (rc != Z_OK) return fail("GZIP data is corrupt");
  }
  if (z.avail_out != 0) return fail(size_mismatch(Codec::Gzip, out.size()));
  return {};
}

Result<void> decompress_brotli(std::span<const std::uint8_t> in, std::span<std::uint8_t> out) {
  std::uint8_t dummy = 0;
  std::size_t size = out.size();
  // size goes in as the capacity and comes back as the number of bytes written. An empty span may
  // have a null data pointer, so dummy gives the decoder a valid address.
  const auto rc = BrotliDecoderDecompress(in.size(), in.data(), &size, out.empty() ? &dummy : out.data());
  if (rc != BROTLI_DECODER_RESULT_SUCCESS) return fail("BROTLI data is corrupt or larger than declared");
  if (size != out.size()) return fail(size_mismatch(Codec::Brotli, out.size()));
  return {};
}

Result<void> decompress_zstd(std::span<const std::uint8_t> in, std::span<std::uint8_t> out) {
  const std::size_t rc = ZSTD_decompress(out.data(), out.size(), in.data(), in.size());
  // The return value is either a byte count or an error code in the same integer type, so the
  // error test has to come before the comparison with the size.
  if (ZSTD_isError(rc)) return fail(fmt::format("ZSTD data is corrupt: {}", ZSTD_getErrorName(rc)));
  if (rc != out.size()) return fail(size_mismatch(Codec::Zstd, out.size()));
  return {};
}

bool lz4_block(std::span<const std::uint8_t> in, std::span<std::uint8_t> out) {
  // The LZ4 block API takes int sizes; a larger value would change in the casts below.
  if (in.size() > INT_MAX || out.size() > INT_MAX) return false;
  const int n = LZ4_decompress_safe(reinterpret_cast<const char*>(in.data()), reinterpret_cast<char*>(out.data()),
                                    static_cast<int>(in.size()), static_cast<int>(out.size()));
  return n >= 0 && static_cast<std::size_t>(n) == out.size();
}

std::uint32_t load_be32(const std::uint8_t* p) {
  return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
}

// Hadoop's framing: blocks of (big-endian decompressed size, big-endian
// compressed size, LZ4 block).
bool lz4_hadoop(std::span<const std::uint8_t> in, std::span<std::uint8_t> out) {
  std::size_t produced = 0;
  while (in.size() >= 8) {
    const std::uint32_t decompressed = load_be32(in.data());
    const std::uint32_t compressed = load_be32(in.data() + 4);
    in = in.subspan(8);
    // produced never exceeds out.size(), so the subtraction cannot wrap. With 100 output bytes and
    // 60 produced, a block that declares 50 fails because 50 > 40.
    if (compressed > in.size() || decompressed > out.size() - produced) return false;
    if (!lz4_block(in.first(compressed), out.subspan(produced, decompressed))) return false;
    produced += decompressed;
    in = in.subspan(compressed);
  }
  // One to seven leftover bytes are too short for a block header and make the framing invalid.
  // Empty input is valid for an empty output.
  return in.empty() && produced == out.size();
}

bool lz4_frame(std::span<const std::uint8_t> in, std::span<std::uint8_t> out) {
  LZ4F_dctx* ctx = nullptr;
  if (LZ4F_isError(LZ4F_createDecompressionContext(&ctx, LZ4F_VERSION))) return false;
  std::unique_ptr<LZ4F_dctx, LZ4F_errorCode_t (*)(LZ4F_dctx*)> guard(ctx, LZ4F_freeDecompressionContext);
  std::size_t in_pos = 0;
  std::size_t out_pos = 0;
  for (;;) {
    std::size_t out_size = out.size() - out_pos;
    std::size_t in_size = in.size() - in_pos;
    std::uint8_t dummy = 0;
    // Both sizes go in as room available and come back as bytes used. Once the output is full the
    // call still runs with zero room, so that the frame's end mark and checksum can be consumed.
    const std::size_t rc = LZ4F_decompress(ctx, out_size ? out.data() + out_pos : &dummy, &out_size,
                                           in.data() + in_pos, &in_size, nullptr);
    if (LZ4F_isError(rc)) return false;
    in_pos += in_size;
    out_pos += out_size;
    if (rc == 0) break;  // frame complete
    if (in_size == 0 && out_size == 0) return false;  // no progress: truncated or output full
  }
  return in_pos == in.size() && out_pos == out.size();
}

Result<void> decompress_lz4(std::span<const std::uint8_t> in, std::span<std::uint8_t> out) {
  // A failed attempt may leave partial bytes in out. That does no harm, because the next attempt
  // starts again at the beginning and succeeds only if it fills the whole buffer.
  if (lz4_hadoop(in, out)) return {};
  // Older writers put an LZ4 frame or a bare LZ4 block under the same codec.
  static constexpr std::uint8_t kFrameMagic[] = {0x04, 0x22, 0x4d, 0x18};
  if (in.size() >= 4 && std::memcmp(in.data(), kFrameMagic, 4) == 0 && lz4_frame(in, out)) return {};
  if (lz4_block(in, out)) return {};
  return fail("LZ4 data is corrupt or does not decompress to the declared size");
}

}  // namespace

const char* codec_name(Codec codec) {
  switch (codec) {
    case Codec::Uncompressed: return "UNCOMPRESSED";
    case Codec::Snappy: return "SNAPPY";
    case Codec::Gzip: return "GZIP";
    case Codec::Lzo: return "LZO";
    case Codec::Brotli: return "BROTLI";
    case Codec::Lz4Hadoop: return "LZ4";
    case Codec::Zstd: return "ZSTD";
    case Codec::Lz4Raw: return "LZ4_RAW";
  }
  return "unknown";
}

Result<void> decompress(Codec codec, std::span<const std::uint8_t> input, std::span<std::uint8_t> output) {
  switch (codec) {
    case Codec::Uncompressed:
      if (input.size() != output.size()) return fail(size_mismatch(codec, output.size()));
      // memcpy must not be given null pointers even for zero bytes, and empty spans may hold them.
      if (!input.empty()) std::memcpy(output.data(), input.data(), input.size());
      return {};
    case Codec::Snappy: return decompress_snappy(input, output);
    case Codec::Gzip: return decompress_gzip(input, output);
    case Codec::Brotli: return decompress_brotli(input, output);
    case Codec::Zstd: return decompress_zstd(input, output);
    case Codec::Lz4Raw:
      if (!lz4_block(input, output)) return fail("LZ4_RAW data is corrupt or does not decompress to the declared size");
      return {};
    case Codec::Lz4Hadoop: return decompress_lz4(input, output);
    case Codec::Lzo: break;
  }
  return fail(fmt::format("unsupported compression codec {}", codec_name(codec)));
}

std::span<const std::uint8_t> compress_snappy(std::span<const std::uint8_t> input, std::vector<std::uint8_t>& scratch) {
  const std::size_t bound = snappy::MaxCompressedLength(input.size());
  // RawCompress does not check the room it has, so scratch must hold the worst case for this input
  // before the call.
  if (scratch.size() < bound) scratch.resize(bound);
  std::size_t written = 0;
  snappy::RawCompress(reinterpret_cast<const char*>(input.data()), input.size(), reinterpret_cast<char*>(scratch.data()),
                      &written);
  // The result points into scratch and is valid until the buffer is resized or used for another
  // page.
  return {scratch.data(), written};
}

}  // namespace vt::parquet
