// The RLE / bit-packed hybrid: what our writer emits our reader (and any
// reader) decodes, across bit widths and run placements; and the Thrift
// reader's refusal of structures that would exhaust it.
#include "db_utils/parquet/encoding.h"

#include <gtest/gtest.h>

#include "db_utils/parquet/format.h"
#include "db_utils/parquet/thrift_compact.h"

namespace vt::parquet {
namespace {

TEST(RleBitPacked, RoundTripsEveryWidthAndRunPlacement) {
  for (int width : {0, 1, 3, 8, 13, 17, 31, 32}) {
    const std::uint64_t limit = width == 0 ? 1 : (std::uint64_t{1} << width);
    std::vector<std::vector<std::uint32_t>> cases;
    // Literals only; a run right at the start; runs after 1..9 literals (the
    // group fill); a run too short to be one; a long run at the very end.
    std::vector<std::uint32_t> literals;
    for (std::uint32_t i = 0; i < 21; ++i) literals.push_back(static_cast<std::uint32_t>((i * 2654435761u) % limit));
    cases.push_back(literals);
    for (std::size_t lead = 0; lead <= 9; ++lead) {
      std::vector<std::uint32_t> v(literals.begin(), literals.begin() + static_cast<std::ptrdiff_t>(lead));
      v.insert(v.end(), 20, static_cast<std::uint32_t>(limit - 1));
      v.insert(v.end(), literals.begin(), literals.begin() + 5);
      cases.push_back(v);
    }
    const std::uint32_t one = limit > 1 ? 1 : 0;
    cases.push_back({one, one, 0, 0, 0, 0, 0, 0, 0});
    cases.push_back(std::vector<std::uint32_t>(1000, static_cast<std::uint32_t>(limit / 2)));
    for (const auto& values : cases) {
      SCOPED_TRACE(testing::Message() << "width " << width << ", " << values.size() << " values");
      std::vector<std::uint8_t> bytes;
      encode_rle_bit_packed(values, width, bytes);
      std::vector<std::uint32_t> decoded(values.size());
      ASSERT_TRUE(RleBitPackedDecoder(bytes, width).decode(decoded).ok());
      EXPECT_EQ(decoded, values);
      // Asking for one more value than encoded runs into the padding or the
      // end, never past the bytes.
      std::vector<std::uint32_t> more(values.size() + 9);
      (void)RleBitPackedDecoder(bytes, width).decode(more);
    }
  }
}

TEST(RleBitPacked, RefusesValuesBeyondItsData) {
  const std::vector<std::uint8_t> run_of_three_ones = {3 << 1, 1};
  std::vector<std::uint32_t> out(4);
  auto r = RleBitPackedDecoder(run_of_three_ones, 1).decode(out);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "RLE data holds fewer values than the page declares");
  const std::vector<std::uint8_t> value_too_wide = {2 << 1, 5};
  r = RleBitPackedDecoder(value_too_wide, 2).decode(out);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "RLE run value exceeds its bit width");
}

TEST(ThriftCompact, RefusesStructuresThatWouldExhaustTheReader) {
  // Ten thousand nested structs in field 1 of each other.
  std::vector<std::uint8_t> deep(10000, 0x1c);
  auto deep_meta = decode_file_metadata(deep);
  ASSERT_FALSE(deep_meta.ok());
  EXPECT_EQ(deep_meta.error(), "metadata is nested too deeply");
  // A list claiming a billion elements in a few bytes.
  const std::vector<std::uint8_t> huge_list = {0x29, 0xfc, 0x80, 0x94, 0xeb, 0xdc, 0x03};
  auto list_meta = decode_file_metadata(huge_list);
  ASSERT_FALSE(list_meta.ok());
  EXPECT_EQ(list_meta.error(), "metadata holds a list longer than its bytes");
  // A string longer than what follows it.
  const std::vector<std::uint8_t> long_string = {0x68, 0xff, 0x01, 'a'};
  auto string_meta = decode_file_metadata(long_string);
  ASSERT_FALSE(string_meta.ok());
  EXPECT_EQ(string_meta.error(), "metadata is truncated");
}

}  // namespace
}  // namespace vt::parquet
