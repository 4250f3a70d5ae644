/*
 * Tests the one-shot zlib calls against the zlib library in both directions, then at the limits of
 * capacity and on damaged streams. Streams come from the local compress() or zlib's compress2().
 * They are decoded by zlib_decompress(), which fills a fixed buffer, or by detail::zlib_into(),
 * which appends to a growing one and returns a status with its counts. Marker bytes or a short
 * prefix in some buffers reveal writes out of place.
 */
#include <vost/zlib.hpp>

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "support/deflate_samples.hpp"

namespace {

using bytes = std::vector<std::uint8_t>;

// zlib_compress() returns 0 when the output does not fit, which would come back from here as an
// empty vector. The two-argument call cannot be taken for zlib's own four-argument compress().
bytes compress(const bytes& in, int level) {
  bytes out(vost::zlib_compress_bound(in.size()));
  out.resize(vost::zlib_compress(out.data(), out.size(), in.data(), in.size(), level));
  return out;
}

TEST(zlib, streams_round_trip_through_zlib_and_back) {
  for (const vost_test::sample& s : vost_test::deflate_samples()) {
    for (int level : {0, 1, 2, 6, 7, 9, 12}) {
      SCOPED_TRACE(s.name + " level " + std::to_string(level));
      const bytes z = compress(s.data, level);
      // The least a stream carries is two header bytes and four of Adler-32. Stopping here also
      // guards the read of z[1] below.
      ASSERT_GE(z.size(), 6u);
      EXPECT_LE(z.size(), vost::deflate_bound(s.data.size()) + 6);
      // The level class is in the top two bits of the second byte: for level 6 that byte is 0x9c,
      // and 0x9c >> 6 is 2.
      EXPECT_EQ(z[1] >> 6, level < 2 ? 0 : level < 6 ? 1 : level == 6 ? 2 : 3);  // FLEVEL
      // The spare byte gives zlib a real address to write to even when the sample is empty. n goes
      // in as the capacity and comes back as the length.
      bytes by_zlib(s.data.size() + 1);
      uLongf n = static_cast<uLongf>(by_zlib.size());
      ASSERT_EQ(uncompress(by_zlib.data(), &n, z.data(), static_cast<uLong>(z.size())), Z_OK);
      by_zlib.resize(n);
      EXPECT_TRUE(by_zlib == s.data);
      bytes by_vost(s.data.size());
      std::size_t produced = 99;
      EXPECT_TRUE(vost::zlib_decompress(by_vost.data(), by_vost.size(), z.data(), z.size(), produced));
      EXPECT_EQ(produced, s.data.size());
      EXPECT_TRUE(by_vost == s.data);
    }
  }
}

TEST(zlib, decompresses_what_zlib_writes) {
  const bytes in = vost_test::text_sample(50000);
  for (int level : {0, 1, 9}) {
    bytes z(compressBound(static_cast<uLong>(in.size())));
    uLongf n = static_cast<uLongf>(z.size());
    ASSERT_EQ(compress2(z.data(), &n, in.data(), static_cast<uLong>(in.size()), level), Z_OK);
    z.resize(n);
    z.push_back(0x55);  // bytes after the stream are not looked at
    bytes out(in.size());
    std::size_t produced = 0;
    EXPECT_TRUE(vost::zlib_decompress(out.data(), out.size(), z.data(), z.size(), produced));
    EXPECT_EQ(produced, in.size());
    EXPECT_TRUE(out == in);
  }
}

TEST(zlib, capacity_one_short_gives_zero_or_false) {
  const bytes in = vost_test::text_sample(3000);
  for (int level : {0, 6}) {
    const bytes want = compress(in, level);
    bytes out(want.size() + 8, 0xa5);
    EXPECT_EQ(vost::zlib_compress(out.data(), want.size() - 1, in.data(), in.size(), level), 0u);
    // The capacity leaves out the stream's last byte and the buffer has 8 more after it, so 1 + 8
    // = 9 bytes must still hold the fill.
    EXPECT_EQ(bytes(out.begin() + long(want.size()) - 1, out.end()), bytes(9, 0xa5));
    EXPECT_EQ(vost::zlib_compress(out.data(), want.size(), in.data(), in.size(), level), want.size());

    bytes plain(in.size() + 8, 0xa5);
    std::size_t produced = 7;
    EXPECT_FALSE(vost::zlib_decompress(plain.data(), in.size() - 1, want.data(), want.size(), produced));
    EXPECT_EQ(produced, 0u);
    EXPECT_EQ(bytes(plain.begin() + long(in.size()) - 1, plain.end()), bytes(9, 0xa5));
  }
  // Five bytes cannot hold even the header and the checksum.
  std::uint8_t five[5];
  EXPECT_EQ(vost::zlib_compress(five, 5, nullptr, 0, 6), 0u);
  const bytes empty = compress({}, 6);
  std::size_t produced = 1;
  // A null output with capacity 0 is accepted when the stream decodes to nothing. Only the return
  // value tells this from a failure, which also sets produced to 0.
  EXPECT_TRUE(vost::zlib_decompress(nullptr, 0, empty.data(), empty.size(), produced));
  EXPECT_EQ(produced, 0u);
}

using vost::detail::zlib_status;

struct refusal_case {
  const char* name;
  std::size_t at;  // byte changed (counted from the end when from_end)
  bool from_end;
  std::uint8_t value;  // its new value; cut: the stream ends before `at`
  bool cut;
  zlib_status status;  // what detail::zlib_into() reports
};
// With from_end, 1 is the last checksum byte and 4 the first. A cut at 4 leaves the DEFLATE data
// whole with no checksum, a cut at 2 leaves half the checksum, and a cut at 10 takes the last 6
// DEFLATE bytes as well.
const refusal_case refusal_cases[] = {
    {"method_7", 0, false, 0x77, false, zlib_status::bad_header},  // CM 7 (FCHECK no longer right either way)
    {"window_64k", 0, false, 0x88, false, zlib_status::bad_header},         // CINFO 8
    {"check_bits", 1, false, 0x9d, false, zlib_status::bad_header},         // FCHECK off by one
    {"preset_dictionary", 1, false, 0xbb, false, zlib_status::bad_header},  // FDICT set, FCHECK right for it
    {"adler_high_byte", 4, true, 0x00, false, zlib_status::bad_adler32},
    {"adler_low_byte", 1, true, 0x00, false, zlib_status::bad_adler32},
    {"no_adler", 4, true, 0, true, zlib_status::no_adler32},
    {"half_adler", 2, true, 0, true, zlib_status::no_adler32},
    {"inside_stream", 10, true, 0, true, zlib_status::truncated},
    {"header_only", 2, false, 0, true, zlib_status::truncated},
    {"empty", 0, false, 0, true, zlib_status::truncated},
};
class zlib_refusal : public ::testing::TestWithParam<refusal_case> {};
TEST_P(zlib_refusal, refuses_row) {
  const refusal_case& c = GetParam();
  const bytes in = vost_test::text_sample(3000);
  bytes z = compress(in, 6);
  // The table's header values are worked out against 0x78 0x9c, so another header would change
  // what the rows test.
  ASSERT_EQ(z[0], 0x78);
  ASSERT_EQ(z[1], 0x9c);
  const std::size_t at = c.from_end ? z.size() - c.at : c.at;
  // A byte that already has the row's value is inverted instead, 0x00 becoming 0xff, so the stream
  // is changed whatever its checksum is.
  if (c.cut)
    z.resize(at);
  else
    z[at] = c.value == z[at] ? std::uint8_t(~c.value) : c.value;
  bytes out(in.size());
  std::size_t produced = 1;
  EXPECT_FALSE(vost::zlib_decompress(out.data(), out.size(), z.data(), z.size(), produced));
  EXPECT_EQ(produced, 0u);

  // The growing-buffer entry, after bytes already in the buffer: the row's status, the buffer's
  // length as it was, and the stream's full length reported whenever the DEFLATE part decoded.
  vost::detail::inflate_output grown;
  grown.reserve(3, 3);
  grown.length = 3;
  std::memcpy(grown.bytes.get(), "abc", 3);
  const vost::detail::zlib_result r = vost::detail::zlib_into(z.data(), z.size(), grown, 0, in.size());
  EXPECT_EQ(r.status, c.status);
  EXPECT_EQ(grown.length, 3u);
  EXPECT_EQ(std::memcmp(grown.bytes.get(), "abc", 3), 0);
  // Here the DEFLATE data decoded in full, so consumed stops before the four checksum bytes. The
  // full size comes from a new compress() because z may have been cut.
  if (c.status == zlib_status::no_adler32 || c.status == zlib_status::bad_adler32) {
    EXPECT_EQ(r.produced, in.size());
    EXPECT_EQ(r.consumed, compress(in, 6).size() - 4);
  }
}
// GoogleTest makes test names from these, so row names must be unique and hold only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(rows, zlib_refusal, ::testing::ValuesIn(refusal_cases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(zlib, zlib_into_appends_the_stream_and_reports_its_length) {
  const bytes in = vost_test::text_sample(20000);
  bytes z = compress(in, 6);
  const std::size_t length = z.size();
  z.push_back(0x55);  // bytes after the stream are not looked at
  // The guess must not affect the result, whether it is zero, too small, exact or far too large.
  for (std::size_t guess : {std::size_t(0), std::size_t(100), in.size(), std::size_t(1) << 30}) {
    SCOPED_TRACE("guess " + std::to_string(guess));
    vost::detail::inflate_output out;
    out.reserve(2, 2);
    out.length = 2;
    std::memcpy(out.bytes.get(), "hi", 2);
    // The limit is in.size() although out already holds 2 bytes: it counts only what this stream
    // produces.
    const vost::detail::zlib_result r = vost::detail::zlib_into(z.data(), z.size(), out, guess, in.size());
    ASSERT_EQ(r.status, zlib_status::ok);
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.consumed, length);
    EXPECT_EQ(r.produced, in.size());
    ASSERT_EQ(out.length, 2 + in.size());
    EXPECT_EQ(std::memcmp(out.bytes.get(), "hi", 2), 0);
    EXPECT_TRUE(bytes(out.bytes.get() + 2, out.bytes.get() + out.length) == in);
  }
  vost::detail::inflate_output out;
  const vost::detail::zlib_result r = vost::detail::zlib_into(z.data(), z.size(), out, 0, in.size() - 1);
  EXPECT_EQ(r.status, zlib_status::too_large);
  EXPECT_EQ(out.length, 0u);
}

TEST(zlib, header_check_follows_the_rules) {
  // The two bytes, read as one big-endian number, must divide by 31: 0x7801 is 30721, or 31 * 991.
  EXPECT_TRUE(vost::detail::zlib_header_valid(0x78, 0x01));
  EXPECT_TRUE(vost::detail::zlib_header_valid(0x78, 0xda));
  EXPECT_TRUE(vost::detail::zlib_header_valid(0x08, 0x1d));   // CINFO 0: a 256-byte window
  EXPECT_FALSE(vost::detail::zlib_header_valid(0x78, 0xbb));  // FDICT
  // 0x8898 is 31 * 1128, so only the window size can refuse it. In the table's window_64k row,
  // 0x88 0x9c, the check is wrong too.
  EXPECT_FALSE(vost::detail::zlib_header_valid(0x88, 0x98));  // CINFO 8, check right
  EXPECT_FALSE(vost::detail::zlib_header_valid(0x79, 0x01));
}

}  // namespace
