/*
 * Checks the zlib-format compressor and decompressor against the real zlib library in both
 * directions, then at exact and too small buffer sizes, and finally on damaged streams and header
 * byte pairs. A small helper compresses into a buffer of the bound size for most tests. Where the
 * produced count is checked, it starts with a value that differs from the expected one, so a call
 * that leaves it alone fails.
 */
#include <vost/zlib.hpp>

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <string>
#include <vector>

#include "support/deflate_samples.hpp"

namespace {

using bytes = std::vector<std::uint8_t>;

// The compressor returns the number of bytes written, or 0 when they do not fit, so a failure
// shows up as an empty vector.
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
      // Two header bytes and four of Adler-32 surround the deflate data, hence the 6 here and in
      // the bound below.
      ASSERT_GE(z.size(), 6u);
      EXPECT_LE(z.size(), vost::deflate_bound(s.data.size()) + 6);
      EXPECT_EQ(z[1] >> 6, level < 2 ? 0 : level < 6 ? 1 : level == 6 ? 2 : 3);  // FLEVEL
      // The spare byte gives zlib a usable buffer for an empty sample and lets surplus output show
      // up as a larger n.
      bytes by_zlib(s.data.size() + 1);
      uLongf n = static_cast<uLongf>(by_zlib.size());
      ASSERT_EQ(uncompress(by_zlib.data(), &n, z.data(), static_cast<uLong>(z.size())), Z_OK);
      by_zlib.resize(n);
      EXPECT_TRUE(by_zlib == s.data);
      // This buffer has no spare byte: decompression must succeed with a capacity of exactly the
      // data's size.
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
    // The last byte of the full stream and the 8 guard bytes behind it, 9 in total, must keep
    // their fill, which shows that nothing was written past the stated capacity.
    EXPECT_EQ(bytes(out.begin() + long(want.size()) - 1, out.end()), bytes(9, 0xa5));
    EXPECT_EQ(vost::zlib_compress(out.data(), want.size(), in.data(), in.size(), level), want.size());

    bytes plain(in.size() + 8, 0xa5);
    std::size_t produced = 7;
    EXPECT_FALSE(vost::zlib_decompress(plain.data(), in.size() - 1, want.data(), want.size(), produced));
    EXPECT_EQ(produced, 0u);
    EXPECT_EQ(bytes(plain.begin() + long(in.size()) - 1, plain.end()), bytes(9, 0xa5));
  }
  // Even empty input needs the 6 wrapper bytes plus some deflate data, so 5 are too few; a null
  // input is allowed with size 0.
  std::uint8_t five[5];
  EXPECT_EQ(vost::zlib_compress(five, 5, nullptr, 0, 6), 0u);
  const bytes empty = compress({}, 6);
  std::size_t produced = 1;
  EXPECT_TRUE(vost::zlib_decompress(nullptr, 0, empty.data(), empty.size(), produced));
  EXPECT_EQ(produced, 0u);
}

struct refusal_case {
  const char* name;
  std::size_t at;  // byte changed (counted from the end when from_end)
  bool from_end;
  std::uint8_t value;  // its new value; cut: the stream ends before `at`
  bool cut;
};
// The two header bytes, read as a big-endian number, must be a multiple of 31. 0x789c is 31 * 996,
// 0x789d leaves 1, and 0x78bb is 31 * 997, so that row can only be refused for its dictionary bit.
const refusal_case refusal_cases[] = {
    {"method_7", 0, false, 0x77, false},           // CM 7 (FCHECK no longer right either way)
    {"window_64k", 0, false, 0x88, false},         // CINFO 8
    {"check_bits", 1, false, 0x9d, false},         // FCHECK off by one
    {"preset_dictionary", 1, false, 0xbb, false},  // FDICT set, FCHECK right for it
    {"adler_high_byte", 4, true, 0x00, false},
    {"adler_low_byte", 1, true, 0x00, false},
    {"no_adler", 4, true, 0, true},
    {"half_adler", 2, true, 0, true},
    {"inside_stream", 10, true, 0, true},
    {"header_only", 2, false, 0, true},
    {"empty", 0, false, 0, true},
};
class zlib_refusal : public ::testing::TestWithParam<refusal_case> {};
TEST_P(zlib_refusal, refuses_row) {
  const refusal_case& c = GetParam();
  const bytes in = vost_test::text_sample(3000);
  bytes z = compress(in, 6);
  // The header rows replace one of these two bytes and count on the other, so a different header
  // would change what they test.
  ASSERT_EQ(z[0], 0x78);
  ASSERT_EQ(z[1], 0x9c);
  // Counting from the end, 4 is the first and highest Adler-32 byte and 1 the last.
  const std::size_t at = c.from_end ? z.size() - c.at : c.at;
  // A cut keeps the bytes before at. Otherwise the byte must really change: if it already holds
  // the row's value, its complement is used, so 0x00 becomes 0xff.
  if (c.cut)
    z.resize(at);
  else
    z[at] = c.value == z[at] ? std::uint8_t(~c.value) : c.value;
  bytes out(in.size());
  std::size_t produced = 1;
  EXPECT_FALSE(vost::zlib_decompress(out.data(), out.size(), z.data(), z.size(), produced));
  EXPECT_EQ(produced, 0u);
}
INSTANTIATE_TEST_SUITE_P(rows, zlib_refusal, ::testing::ValuesIn(refusal_cases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(zlib, header_check_follows_the_rules) {
  EXPECT_TRUE(vost::detail::zlib_header_valid(0x78, 0x01));
  EXPECT_TRUE(vost::detail::zlib_header_valid(0x78, 0xda));
  EXPECT_TRUE(vost::detail::zlib_header_valid(0x08, 0x1d));   // CINFO 0: a 256-byte window
  EXPECT_FALSE(vost::detail::zlib_header_valid(0x78, 0xbb));  // FDICT
  // 0x8898 is 31 * 1128, so the window size alone is the reason for refusal here, unlike the
  // window row above, where the check fails as well.
  EXPECT_FALSE(vost::detail::zlib_header_valid(0x88, 0x98));  // CINFO 8, check right
  EXPECT_FALSE(vost::detail::zlib_header_valid(0x79, 0x01));
}

}  // namespace
