// Timeseries blobs end to end: bit-exact round trips through our writer and
// reader, files written by another implementation (the committed fixtures of
// tests/interop), and the error each kind of broken file gives.
#include "db_utils/parquet/timeseries_blob.h"

#include <bit>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <tuple>
#include <limits>
#include <sstream>

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <lz4.h>
#include <lz4frame.h>
#include <zlib.h>

#include "db_utils/parquet/compression.h"
#include "db_utils/parquet/file_reader.h"
#include "db_utils/parquet/file_writer.h"

namespace vt::parquet {
namespace {

using Blob = std::vector<std::uint8_t>;

// Checks that a timeseries written as Parquet bytes comes back unchanged, and that bytes which are
// not such a file end in a known error text. Helpers build points, compare them bit for bit and
// make altered files: recompress and with_metadata both start from a file of our writer, rewrite
// part of it and close it through append_footer. Small WriterLimits force several row groups,
// pages and dictionary overflow without large inputs. Some tests read fixtures and stored inputs
// from the source tree, so VOLTARYNE_SOURCE_DIR must point at it.
TimeseriesPoint point(std::int32_t period_index, double value) { return TimeseriesPoint{123, value, period_index}; }

// Reinterprets the bits instead of converting the number, so NaN payloads and the sign of zero
// survive.
double from_bits(std::uint64_t bits) { return std::bit_cast<double>(bits); }

// Points compared by period index and the exact bits of the value; loaded
// points carry timestamp 0.
void expect_same_points(const std::vector<TimeseriesPoint>& expected, const std::vector<TimeseriesPoint>& actual) {
  // A fatal check, because the loop below indexes both vectors by the expected size.
  ASSERT_EQ(expected.size(), actual.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    ASSERT_EQ(expected[i].period_index, actual[i].period_index) << "row " << i;
    // Comparing with == would reject equal NaNs and accept -0.0 for 0.0, so the raw bits are
    // compared.
    ASSERT_EQ(std::bit_cast<std::uint64_t>(expected[i].value), std::bit_cast<std::uint64_t>(actual[i].value))
        << "row " << i;
    // The point helper sets timestamp 123, so a 0 here shows that the timestamp is not carried
    // through the blob.
    ASSERT_EQ(actual[i].timestamp, 0) << "row " << i;
  }
}

void expect_round_trip(const std::vector<TimeseriesPoint>& points, const Blob& blob) {
  auto decoded = decode_timeseries_blob(blob);
  ASSERT_TRUE(decoded.ok()) << decoded.error();
  expect_same_points(points, *decoded);
  // Counting is a separate entry point, so it has to agree with the decoded size for the same
  // bytes.
  auto count = count_timeseries_blob_rows(blob);
  ASSERT_TRUE(count.ok()) << count.error();
  EXPECT_EQ(*count, static_cast<std::int64_t>(points.size()));
}

// Periods 5, 2 and 1 occur twice, and -3, INT32_MAX and INT32_MIN fall outside any small column.
// DecodesIntoAColumnByPeriod lists the surviving bits by hand, so a change to these points or
// their order needs a change there too.
std::vector<TimeseriesPoint> awkward_points() {
  const double nan_payload = from_bits(0x7ff4000000000123ull);     // signalling NaN with a payload
  const double negative_nan = from_bits(0xfff8000000abcdefull);    // quiet NaN, sign set, payload
  return {point(5, 1.5),
          point(-3, -0.0),
          point(5, 0.0),
          point(2, std::numeric_limits<double>::denorm_min()),
          point(2, -std::numeric_limits<double>::denorm_min()),
          point(INT32_MAX, std::numeric_limits<double>::infinity()),
          point(INT32_MIN, -std::numeric_limits<double>::infinity()),
          point(0, nan_payload),
          point(1, negative_nan),
          point(1, std::numeric_limits<double>::max()),
          point(7, 1.5)};
}

// An empty series is stored as zero bytes, not as a Parquet file without rows, and both readers
// must take zero bytes as success rather than as a file that is too short.
TEST(TimeseriesBlob, EmptySeriesIsAnEmptyBlob) {
  const Blob blob = encode_timeseries_blob({});
  EXPECT_TRUE(blob.empty());
  auto decoded = decode_timeseries_blob(blob);
  ASSERT_TRUE(decoded.ok());
  EXPECT_TRUE(decoded->empty());
  auto count = count_timeseries_blob_rows(blob);
  ASSERT_TRUE(count.ok());
  EXPECT_EQ(*count, 0);
}

TEST(TimeseriesBlob, RoundTripsBitExactInGivenOrder) {
  const std::vector<std::vector<TimeseriesPoint>> cases = {
      {point(0, 42.0)},
      awkward_points(),
      // Unsorted with duplicates, long enough for RLE runs and bit-packed groups.
      [] {
        std::vector<TimeseriesPoint> p;
        // Periods run from -100 to 899 in scrambled order (i = 1 gives 7919 % 1000 - 100 = 819)
        // and repeat after 1000 points, so each occurs five times. Every thirteenth value is 0.25,
        // which mixes repeated with mostly distinct values.
        for (int i = 0; i < 5000; ++i) p.push_back(point((i * 7919) % 1000 - 100, i % 13 == 0 ? 0.25 : i * 0.1));
        return p;
      }(),
      // All equal: a one-entry dictionary with zero-bit indexes.
      std::vector<TimeseriesPoint>(70000, point(9, -0.0)),
  };
  for (const auto& points : cases) {
    SCOPED_TRACE(fmt::format("{} points", points.size()));
    const Blob blob = encode_timeseries_blob(points);
    // Twelve bytes are the two magic markers plus the four-byte footer length. The check is fatal
    // because the next lines step four bytes in from both ends.
    ASSERT_GE(blob.size(), 12u);
    EXPECT_EQ(std::string(blob.begin(), blob.begin() + 4), "PAR1");
    EXPECT_EQ(std::string(blob.end() - 4, blob.end()), "PAR1");
    expect_round_trip(points, blob);
  }
}

// Decoding into a column by period, as the exports read: a later point of a
// period replaces an earlier one, periods outside the column are skipped,
// cells no point names keep theirs; across row groups and pages as well.
TEST(TimeseriesBlob, DecodesIntoAColumnByPeriod) {
  // The -1.0 fill occurs nowhere in awkward_points, so a cell that still holds it was not written.
  std::vector<double> column(8, -1.0);
  ASSERT_TRUE(decode_timeseries_blob_into(encode_timeseries_blob(awkward_points()), column).ok());
  const std::vector<std::uint64_t> expected = {
      0x7ff4000000000123ull,  // 0
      std::bit_cast<std::uint64_t>(std::numeric_limits<double>::max()),           // 1: the later point
      std::bit_cast<std::uint64_t>(-std::numeric_limits<double>::denorm_min()),   // 2: the later point
      std::bit_cast<std::uint64_t>(-1.0), std::bit_cast<std::uint64_t>(-1.0),     // 3, 4: no point
      std::bit_cast<std::uint64_t>(0.0),                                          // 5: the later point
      std::bit_cast<std::uint64_t>(-1.0),                                         // 6: no point
      std::bit_cast<std::uint64_t>(1.5)};                                         // 7
  for (std::size_t i = 0; i < column.size(); ++i) EXPECT_EQ(std::bit_cast<std::uint64_t>(column[i]), expected[i]) << i;

  std::vector<TimeseriesPoint> points;
  // Periods fall from 2499 to 0 while values rise, so a reader that filled cells by row number
  // instead of by period would fail. The limits split the rows into groups of 1000, 1000 and 500.
  for (int i = 0; i < 2500; ++i) points.push_back(point(2499 - i, i * 0.25));
  // NaN equals nothing, so a cell the decoder missed cannot pass the comparison below.
  std::vector<double> by_period(2500, NAN);
  ASSERT_TRUE(decode_timeseries_blob_into(write_timeseries_file(points, WriterLimits{1000, 128, 1600}), by_period).ok());
  for (int i = 0; i < 2500; ++i) ASSERT_EQ(by_period[2499 - i], i * 0.25) << i;

  // An empty blob is a success that names no periods, so the column must keep its contents.
  std::vector<double> untouched(3, 7.0);
  ASSERT_TRUE(decode_timeseries_blob_into({}, untouched).ok());
  EXPECT_EQ(untouched, std::vector<double>(3, 7.0));
}

TEST(TimeseriesBlob, LayoutFollowsTheWriterLimits) {
  // Small limits: several row groups, several pages, and dictionaries that
  // overflow mid-chunk and continue as PLAIN pages.
  std::vector<TimeseriesPoint> points;
  // Two of three values are a zero, whose sign follows the sine, and the rest are distinct. The
  // periods are all distinct, so their dictionary must overflow.
  for (int i = 0; i < 2500; ++i) points.push_back(point(2500 - i, std::sin(i) * (i % 3 == 0 ? 1.0 : 0.0)));
  const Blob blob = write_timeseries_file(points, WriterLimits{1000, 128, 1600});
  expect_round_trip(points, blob);

  auto file = open_parquet(blob);
  ASSERT_TRUE(file.ok()) << file.error();
  // 2500 rows at 1000 per group make two full groups and one of 500.
  ASSERT_EQ(file->meta.row_groups.size(), 3u);
  EXPECT_EQ(file->meta.row_groups[2].num_rows, 500);
  const ColumnMetaData& period = *file->meta.row_groups[0].columns[0].meta_data;
  EXPECT_EQ(period.codec, Codec::Snappy);
  ASSERT_TRUE(period.dictionary_page_offset.has_value());
  // The chunk uses both Plain and RleDictionary because it starts with dictionary indexes and goes
  // on with plain values after the overflow.
  EXPECT_EQ(period.encodings, (std::vector<Encoding>{Encoding::Plain, Encoding::Rle, Encoding::RleDictionary}));

  // The page indexes point at the data pages and bound their values.
  const ColumnChunk& chunk = file->meta.row_groups[0].columns[0];
  // These offsets and lengths are optional in the metadata, so they are checked before they are
  // dereferenced.
  ASSERT_TRUE(chunk.offset_index_offset && chunk.offset_index_length);
  ASSERT_TRUE(chunk.column_index_offset && chunk.column_index_length);
  auto offsets = decode_offset_index(std::span(blob).subspan(static_cast<std::size_t>(*chunk.offset_index_offset),
                                                             static_cast<std::size_t>(*chunk.offset_index_length)));
  auto bounds = decode_column_index(std::span(blob).subspan(static_cast<std::size_t>(*chunk.column_index_offset),
                                                            static_cast<std::size_t>(*chunk.column_index_length)));
  ASSERT_TRUE(offsets.ok() && bounds.ok());
  // Pages of at most 128 rows; the dictionary (400 INT32 entries) fills at
  // row 400, where the PLAIN pages begin.
  const std::vector<std::int64_t> first_rows = {0, 128, 256, 384, 400, 528, 656, 784, 912};
  // The page starting at 384 has only 16 rows, as the switch at row 400 closes it early. Pages of
  // 128 then start from 400, not from a multiple of 128, and the last one holds rows 912 to 999.
  ASSERT_EQ(offsets->page_locations.size(), first_rows.size());
  ASSERT_EQ(bounds->min_values.size(), first_rows.size());
  EXPECT_EQ(bounds->boundary_order, BoundaryOrder::Descending);  // period indexes 2500, 2499, ...
  for (std::size_t p = 0; p < first_rows.size(); ++p) {
    const PageLocation& at = offsets->page_locations[p];
    // The last page has no successor, so it ends with the 1000 rows of its group.
    const std::int64_t end = p + 1 < first_rows.size() ? first_rows[p + 1] : 1000;
    EXPECT_EQ(at.first_row_index, first_rows[p]);
    std::size_t header_size = 0;
    auto header = decode_page_header(std::span(blob).subspan(static_cast<std::size_t>(at.offset)), header_size);
    ASSERT_TRUE(header.ok());
    EXPECT_EQ(header->type, PageType::DataPage);
    // The offset index counts a page's header together with its body, while the size inside the
    // header covers the body alone.
    EXPECT_EQ(static_cast<std::int32_t>(header_size) + header->compressed_page_size, at.compressed_page_size);
    std::int32_t min = 0;
    std::int32_t max = 0;
    // The bounds are stored as the raw four bytes of an INT32, so they are copied into integers
    // before comparing.
    std::memcpy(&min, bounds->min_values[p].data(), 4);
    std::memcpy(&max, bounds->max_values[p].data(), 4);
    // Row r holds period 2500 - r, so a page's first row has its maximum and its last row its
    // minimum. Page 4 covers rows 400 to 527, which gives 2100 and 1973.
    EXPECT_EQ(max, 2500 - first_rows[p]);
    EXPECT_EQ(min, 2500 - (end - 1));
  }
}

TEST(TimeseriesBlob, MoreThanOneRowGroupOfTheDefaultSize) {
  // One row more than 1,048,576, the smallest input that needs a second group, and still below the
  // 2,000,000 rows the readers accept.
  std::vector<TimeseriesPoint> points(1'048'577);
  for (std::size_t i = 0; i < points.size(); ++i) {
    points[i] = point(static_cast<std::int32_t>(i), static_cast<double>(i % 8760) * 0.5);
  }
  const Blob blob = encode_timeseries_blob(points);
  auto file = open_parquet(blob);
  ASSERT_TRUE(file.ok()) << file.error();
  ASSERT_EQ(file->meta.row_groups.size(), 2u);
  EXPECT_EQ(file->meta.row_groups[0].num_rows, 1'048'576);
  EXPECT_EQ(file->meta.row_groups[1].num_rows, 1);
  expect_round_trip(points, blob);
}

TEST(TimeseriesBlob, APointLimitHoldsWhateverTheBlobsSize) {
  // One repeated point compresses to a few kilobytes at any length: the size
  // of a blob says nothing about what decoding it costs, the declared row
  // count does, and it is checked before anything is sized by it.
  std::vector<TimeseriesPoint> points(static_cast<std::size_t>(kMaxTimeseriesPoints), point(3, 0.5));
  // Encoding has no limit of its own here: the same call also writes the blob that is one point
  // too long, and the readers are what refuse it.
  const Blob at_limit = encode_timeseries_blob(points);
  EXPECT_LT(at_limit.size(), 64u * 1024);
  auto count = count_timeseries_blob_rows(at_limit);
  ASSERT_TRUE(count.ok()) << count.error();
  EXPECT_EQ(*count, kMaxTimeseriesPoints);
  auto decoded = decode_timeseries_blob(at_limit);
  ASSERT_TRUE(decoded.ok()) << decoded.error();
  EXPECT_EQ(decoded->size(), points.size());

  // One more point crosses the limit, which shows that the limit itself is still allowed.
  points.push_back(point(3, 0.5));
  const Blob beyond = encode_timeseries_blob(points);
  // The text spells out the number, so it must change together with kMaxTimeseriesPoints.
  const std::string refused = "Failed to build reader: the file declares more than 2000000 rows";
  EXPECT_EQ(decode_timeseries_blob(beyond).error(), refused);
  EXPECT_EQ(count_timeseries_blob_rows(beyond).error(), refused);
}

// ---- files written by another implementation ----

Blob read_file(const std::string& path) {
  // A path that cannot be opened gives an empty Blob, which the decoder takes for an empty series.
  // A caller that depends on the file's content has to check for that.
  std::ifstream in(path, std::ios::binary);
  return Blob((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

TEST(TimeseriesBlob, ReadsFilesOfAnotherWriter) {
  const std::string dir = std::string(VOLTARYNE_SOURCE_DIR) + "/tests/interop/fixtures/";
  std::ifstream manifest_file(dir + "manifest.json");
  ASSERT_TRUE(manifest_file) << "missing " << dir << "manifest.json";
  const nlohmann::json manifest = nlohmann::json::parse(manifest_file);
  // A minimum number of entries keeps a shortened manifest from passing with little or nothing
  // tested.
  ASSERT_GE(manifest["files"].size(), 40u);
  for (const auto& entry : manifest["files"]) {
    const std::string name = entry["file"];
    SCOPED_TRACE(name);
    const Blob blob = read_file(dir + name);
    ASSERT_FALSE(blob.empty());
    // The count is checked before the error branch, so it must succeed even for fixtures whose
    // decoding is expected to fail.
    auto count = count_timeseries_blob_rows(blob);
    ASSERT_TRUE(count.ok()) << count.error();
    EXPECT_EQ(*count, entry["count"].get<std::int64_t>());
    auto decoded = decode_timeseries_blob(blob);
    if (entry.contains("error")) {
      ASSERT_FALSE(decoded.ok());
      EXPECT_EQ(decoded.error(), entry["error"].get<std::string>());
      continue;
    }
    ASSERT_TRUE(decoded.ok()) << decoded.error();
    std::vector<TimeseriesPoint> expected;
    // A series is looked up by the key in the entry's points. The value is a string of hexadecimal
    // bits because JSON numbers cannot express NaN, infinity or a NaN payload.
    for (const auto& row : manifest["series"][entry["points"].get<std::string>()]) {
      expected.push_back(point(row[0].get<std::int32_t>(), from_bits(std::stoull(row[1].get<std::string>(), nullptr, 16))));
    }
    expect_same_points(expected, *decoded);
  }
}

// ---- codec framings that only older writers produce ----

// Ends a file: footer metadata, its length and the magic bytes.
void append_footer(const FileMetaData& meta, Blob& out) {
  const std::size_t footer_start = out.size();
  encode_file_metadata(meta, out);
  // The length covers the metadata alone, without its own four bytes or the magic.
  const auto length = static_cast<std::uint32_t>(out.size() - footer_start);
  // Writes the lowest byte first: a length of 300 (0x12c) becomes 2c 01 00 00.
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(length >> (8 * i)));
  out.insert(out.end(), {'P', 'A', 'R', '1'});
}

using Compressor = std::function<Blob(std::span<const std::uint8_t>)>;

// Our file with every page recompressed under another codec.
Blob recompress(const Blob& blob, Codec codec, const Compressor& compress) {
  auto file = open_parquet(blob);
  EXPECT_TRUE(file.ok());
  FileMetaData meta = file->meta;
  Blob out{'P', 'A', 'R', '1'};
  for (RowGroup& group : meta.row_groups) {
    for (ColumnChunk& chunk : group.columns) {
      ColumnMetaData& m = *chunk.meta_data;
      // A chunk's dictionary page, if it has one, comes before its data pages, so the walk starts
      // there and otherwise at the first data page.
      std::size_t pos = static_cast<std::size_t>(m.dictionary_page_offset.value_or(m.data_page_offset));
      // The compressed total includes the page headers, so this is the end of the chunk's last
      // page.
      const std::size_t end = pos + static_cast<std::size_t>(m.total_compressed_size);
      const std::size_t start = out.size();
      bool first_data_page = true;
      while (pos < end) {
        std::size_t consumed = 0;
        PageHeader header = *decode_page_header(std::span(blob).subspan(pos, end - pos), consumed);
        const auto body = std::span(blob).subspan(pos + consumed, static_cast<std::size_t>(header.compressed_page_size));
        Blob raw(static_cast<std::size_t>(header.uncompressed_page_size));
        // The input must come from our writer, since its pages are taken to be Snappy whatever the
        // metadata says.
        EXPECT_TRUE(decompress(Codec::Snappy, body, raw).ok());
        // Pages move as their sizes change, so the offsets are recorded again from the output
        // position just before the page is written.
        if (header.type == PageType::DictionaryPage) m.dictionary_page_offset = static_cast<std::int64_t>(out.size());
        // The metadata points at the first data page, so later pages must not overwrite the
        // offset.
        if (header.type == PageType::DataPage && first_data_page) {
          m.data_page_offset = static_cast<std::int64_t>(out.size());
          first_data_page = false;
        }
        const Blob packed = compress(raw);
        // The uncompressed size stays as it is, because the content is the same. The header is
        // written after this change so that it describes the new body.
        header.compressed_page_size = static_cast<std::int32_t>(packed.size());
        encode_page_header(header, out);
        out.insert(out.end(), packed.begin(), packed.end());
        // The step uses the old header and body sizes, as pos walks the input, not the output.
        pos += consumed + body.size();
      }
      m.codec = codec;
      m.total_compressed_size = static_cast<std::int64_t>(out.size() - start);
      chunk.file_offset = static_cast<std::int64_t>(start);
      // The page indexes are not copied to the new file and their offsets refer to the old one, so
      // the metadata must stop naming them.
      chunk.offset_index_offset.reset();
      chunk.offset_index_length.reset();
      chunk.column_index_offset.reset();
      chunk.column_index_length.reset();
    }
  }
  append_footer(meta, out);
  return out;
}

TEST(TimeseriesBlob, ReadsOlderCodecFramings) {
  std::vector<TimeseriesPoint> points;
  // There are 500 distinct periods and 40 distinct values, which keeps the pages compressible and
  // their dictionaries small.
  for (int i = 0; i < 3000; ++i) points.push_back(point(i % 500, (i % 40) * 0.75));
  // Three groups of 1000 rows with pages of up to 400 rows give recompress several pages per chunk
  // to move.
  const Blob ours = write_timeseries_file(points, WriterLimits{1000, 400, 1'048'576});
  const auto lz4_block = [](std::span<const std::uint8_t> raw) {
    // The buffer starts at the worst-case size and is then cut to what was really written, since
    // trailing bytes would become part of the page.
    Blob out(static_cast<std::size_t>(LZ4_compressBound(static_cast<int>(raw.size()))));
    out.resize(static_cast<std::size_t>(LZ4_compress_default(reinterpret_cast<const char*>(raw.data()),
                                                             reinterpret_cast<char*>(out.data()),
                                                             static_cast<int>(raw.size()), static_cast<int>(out.size()))));
    return out;
  };
  const auto lz4_frame = [](std::span<const std::uint8_t> raw) {
    Blob out(LZ4F_compressFrameBound(raw.size(), nullptr));
    out.resize(LZ4F_compressFrame(out.data(), out.size(), raw.data(), raw.size(), nullptr));
    return out;
  };
  const auto zlib_stream = [](std::span<const std::uint8_t> raw) {
    // On entry size is the buffer's capacity, and compress2 replaces it with the number of bytes
    // written, hence the resize afterwards.
    uLongf size = compressBound(static_cast<uLong>(raw.size()));
    Blob out(size);
    EXPECT_EQ(compress2(out.data(), &size, raw.data(), static_cast<uLong>(raw.size()), 6), Z_OK);
    out.resize(size);
    return out;
  };
  // Lz4Hadoop appears with a bare block and with a frame, so the codec name alone does not tell
  // the reader how the body is framed.
  const std::vector<std::tuple<const char*, Codec, Compressor>> cases = {
      {"LZ4 codec holding a bare LZ4 block", Codec::Lz4Hadoop, lz4_block},
      {"LZ4 codec holding an LZ4 frame", Codec::Lz4Hadoop, lz4_frame},
      {"LZ4_RAW", Codec::Lz4Raw, lz4_block},
      {"GZIP codec holding a zlib stream", Codec::Gzip, zlib_stream},
  };
  for (const auto& [what, codec, compressor] : cases) {
    SCOPED_TRACE(what);
    expect_round_trip(points, recompress(ours, codec, compressor));
  }
}

// ---- broken files ----

// Our own file with its footer metadata changed.
Blob with_metadata(const Blob& blob, const std::function<void(FileMetaData&)>& change) {
  // The length is the four little-endian bytes before the closing magic. The top byte is cast
  // first because it would otherwise be shifted as a signed int and could reach the sign bit.
  const std::uint32_t footer = blob[blob.size() - 8] | (blob[blob.size() - 7] << 8) | (blob[blob.size() - 6] << 16) |
                               (static_cast<std::uint32_t>(blob[blob.size() - 5]) << 24);
  const std::size_t footer_start = blob.size() - 8 - footer;
  auto meta = decode_file_metadata(std::span(blob).subspan(footer_start, footer));
  EXPECT_TRUE(meta.ok());
  change(*meta);
  // The bytes before the footer stay where they were, so page offsets in the metadata remain valid
  // unless the change alters them. The new footer may have another length, which append_footer
  // records.
  Blob out(blob.begin(), blob.begin() + static_cast<std::ptrdiff_t>(footer_start));
  append_footer(*meta, out);
  return out;
}

TEST(TimeseriesBlob, BrokenFilesGiveTheirStepsError) {
  std::vector<TimeseriesPoint> points;
  // The expected texts below rely on these 300 rows, for example in \"300 values for 301 rows\".
  for (int i = 0; i < 300; ++i) points.push_back(point(i, i * 1.25));
  const Blob good = encode_timeseries_blob(points);
  // Copied by value because the opened file is a temporary that is gone after this statement.
  ColumnMetaData first_chunk = *open_parquet(good)->meta.row_groups[0].columns[0].meta_data;

  auto corrupt_first_page = [&] {
    // The Snappy length header at the start of the first page's body.
    Blob b = good;
    const auto start = static_cast<std::size_t>(*first_chunk.dictionary_page_offset);
    std::size_t header_size = 0;
    EXPECT_TRUE(decode_page_header(std::span(b).subspan(start), header_size).ok());
    // Flips a value bit of the length's first byte, not its continuation bit, so the declared
    // length shifts by 64 while the compressed bytes stay the same.
    b[start + header_size] ^= 0x40;
    return b;
  };
  struct Case {
    const char* what;
    Blob blob;
    // Compared as a prefix, so a case can leave out the part of a message that depends on sizes or
    // on the parser.
    std::string error;
  };
  const std::vector<Case> cases = {
      {"too short", Blob{'P', 'A', 'R', '1', 0, 0, 0, 0, 'P', 'A', 'R'},
       "Failed to create Parquet reader: 11 bytes are too few for a Parquet file"},
      {"no magic", Blob(100, 7), "Failed to create Parquet reader: the data does not begin and end with the Parquet magic bytes"},
      {"encrypted footer",
       [&] {
         Blob b = good;
         // Turns the closing PAR1 into PARE, the magic of a file with an encrypted footer.
         b[b.size() - 1] = 'E';
         return b;
       }(),
       "Failed to create Parquet reader: encrypted Parquet files are not supported"},
      {"footer longer than the file",
       [&] {
         Blob b = good;
         // This is the highest byte of the footer length, so the declared length becomes more than
         // two billion bytes.
         b[b.size() - 5] = 0x7f;
         return b;
       }(),
       "Failed to create Parquet reader: the footer length "},
      {"footer cut short", [&] {
         // The result has 28 bytes and claims a six-byte footer, so bytes 14 to 19 of the good
         // file are parsed as metadata. The magic and the length are plausible, which lets the
         // failure reach the parser.
         Blob b(good.begin(), good.begin() + 20);
         b.insert(b.end(), {6, 0, 0, 0, 'P', 'A', 'R', '1'});
         return b;
       }(),
       "Failed to create Parquet reader: invalid file metadata: "},
      {"schema children beyond the schema",
       with_metadata(good, [](FileMetaData& m) { m.schema[0].num_children = 3; }),
       "Failed to create Parquet reader: the schema ends inside a group"},
      {"ARROW:schema with one field for two columns",
       with_metadata(good,
                     [](FileMetaData& m) {
                       // A valid schema entry that describes only one of the two columns, so it
                       // decodes and then fails the comparison of counts.
                       const ArrowFieldSpec one[] = {{"period_index", ArrowTypeId::Int}};
                       m.key_value_metadata[0].value = encode_arrow_schema(one);
                     }),
       "Failed to create Parquet reader: the ARROW:schema entry has 1 fields for 2 columns"},
      {"ARROW:schema that is not base64",
       with_metadata(good, [](FileMetaData& m) { m.key_value_metadata[0].value = "not base64!"; }),
       "Failed to create Parquet reader: the ARROW:schema entry is invalid: the schema entry is not valid base64"},
      {"column chunk past the end of the data",
       with_metadata(good, [](FileMetaData& m) { m.row_groups[0].columns[1].meta_data->total_compressed_size += 100000; }),
       "Failed to build reader: column 'value' of row group 0 lies outside the file"},
      {"column chunk in another file",
       with_metadata(good, [](FileMetaData& m) { m.row_groups[0].columns[0].file_path = "other.parquet"; }),
       "Failed to build reader: column 'period_index' of row group 0 lies in another file"},
      {"a missing column chunk",
       with_metadata(good, [](FileMetaData& m) { m.row_groups[0].columns.pop_back(); }),
       "Failed to build reader: row group 0 has 1 column chunks for 2 columns"},
      {"more rows than a timeseries may hold",
       with_metadata(good, [](FileMetaData& m) { m.row_groups[0].num_rows = std::int64_t{1} << 40; }),
       "Failed to build reader: the file declares more than 2000000 rows"},
      {"fewer values than rows",
       with_metadata(good, [](FileMetaData& m) { m.row_groups[0].num_rows = 301; }),
       "Failed to read batch: column 'period_index' holds 300 values for 301 rows"},
      {"unsupported codec",
       with_metadata(good, [](FileMetaData& m) { m.row_groups[0].columns[0].meta_data->codec = Codec::Lzo; }),
       "Failed to read batch: column 'period_index': unsupported compression codec LZO"},
      {"corrupt page data", corrupt_first_page(),
       "Failed to read batch: column 'period_index': SNAPPY data does not decompress to the declared"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto decoded = decode_timeseries_blob(c.blob);
    ASSERT_FALSE(decoded.ok());
    EXPECT_EQ(decoded.error().substr(0, c.error.size()), c.error) << decoded.error();
    // Counting must fail as well, even for corrupt page data, so a count taken from the footer
    // alone would not pass.
    auto count = count_timeseries_blob_rows(c.blob);
    ASSERT_FALSE(count.ok());
    EXPECT_EQ(count.error().substr(0, c.error.size()), c.error) << count.error();
    // Four cells are fewer than the 300 periods, which is allowed. Only the error matters here,
    // not what the column holds afterwards.
    std::vector<double> column(4);
    auto into = decode_timeseries_blob_into(c.blob, column);
    ASSERT_FALSE(into.ok());
    EXPECT_EQ(into.error().substr(0, c.error.size()), c.error) << into.error();
  }
}

// One of the fixed error prefixes, or one of the two column texts.
bool is_reader_error(const std::string& e) {
  // The two column texts have no prefix and must match whole. A new kind of reader error has to be
  // added here, or the tests on damaged input will reject it.
  return e.starts_with("Failed to create Parquet reader: ") || e.starts_with("Failed to build reader: ") ||
         e.starts_with("Failed to read batch: ") || e == "Invalid period_index column type" ||
         e == "Invalid value column type";
}

TEST(TimeseriesBlob, PastFuzzFindingsReadCleanly) {
  const std::filesystem::path dir = std::filesystem::path(VOLTARYNE_SOURCE_DIR) / "fuzz" / "regressions" / "parquet";
  std::size_t inputs = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    SCOPED_TRACE(entry.path().filename().string());
    const Blob blob = read_file(entry.path().string());
    auto decoded = decode_timeseries_blob(blob);
    // An input may decode or fail. What is not accepted is a failure with an unknown text.
    if (!decoded.ok()) EXPECT_TRUE(is_reader_error(decoded.error())) << decoded.error();
    auto count = count_timeseries_blob_rows(blob);
    if (!count.ok()) EXPECT_TRUE(is_reader_error(count.error())) << count.error();
    ++inputs;
  }
  // Without this an empty folder would pass with nothing read.
  EXPECT_GT(inputs, 0u);
}

TEST(TimeseriesBlob, NoCutOrFlippedByteBreaksTheReader) {
  // Every prefix and every single-byte change of a small multi-page file ends
  // in points or an error with one of the fixed prefixes (sanitizer builds
  // also catch any out-of-bounds read on the way).
  std::vector<TimeseriesPoint> points;
  // The limits give groups of 40 and 20 rows and pages of at most 16. A 64-byte dictionary holds
  // 16 INT32 entries, one fewer than the 17 distinct periods, so even this small file contains the
  // overflow to plain pages.
  for (int i = 0; i < 60; ++i) points.push_back(point(i % 17, i % 4 == 0 ? 1.0 : i * 0.5));
  const Blob good = write_timeseries_file(points, WriterLimits{40, 16, 64});
  auto check = [](const Blob& b) {
    auto decoded = decode_timeseries_blob(b);
    if (decoded.ok()) return;
    EXPECT_TRUE(is_reader_error(decoded.error())) << decoded.error();
    (void)count_timeseries_blob_rows(b);
  };
  // Starts at length 0, which is a valid empty series, and stops one byte short of the whole file.
  for (std::size_t n = 0; n < good.size(); ++n) check(Blob(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(n)));
  for (std::size_t i = 0; i < good.size(); ++i) {
    // The three masks change the lowest bit, the highest bit and the whole byte. Each starts from
    // a fresh copy, so changes do not add up.
    for (std::uint8_t flip : {0x01, 0x80, 0xff}) {
      Blob b = good;
      b[i] ^= flip;
      check(b);
    }
  }
}

}  // namespace
}  // namespace vt::parquet
