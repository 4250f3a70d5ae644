/*
 * Checks the incremental zlib decoder against the one-shot zlib_decompress(). Samples are
 * compressed, in some tests damaged or shortened, and handed to a stream through drive(), whose
 * final state, output and byte count are then compared. Another test calls run() directly to use
 * one stream twice with reset() in between.
 */
#include <vost/zlib.hpp>

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <type_traits>
#include <vector>

#include "support/deflate_samples.hpp"
#include "support/stream_cuts.hpp"
#include "support/zlib_reference.hpp"

namespace {

using vost_test::bytes;
using status = vost::zlib_inflate_stream::status;

static_assert(std::is_nothrow_move_constructible<vost::zlib_inflate_stream>::value &&
                  !std::is_copy_constructible<vost::zlib_inflate_stream>::value,
              "a stream moves and is not copied");

// The stream, cut every way, against zlib_decompress() on the whole input. expected: the state
// the stream ends in whenever zlib_decompress() fails (more_input for a stream cut short).
void expect_stream_matches_whole(const bytes& in, std::uint32_t seed, status expected) {
  // One MiB has to hold the whole output: zlib_decompress() returns false when capacity is short,
  // and the bytes are then not compared.
  std::vector<std::uint8_t> whole(std::size_t(1) << 20);
  std::size_t produced = 0;
  const bool ok = vost::zlib_decompress(whole.data(), whole.size(), in.data(), in.size(), produced);
  whole.resize(produced);
  for (const vost_test::cut& c : vost_test::stream_cuts) {
    SCOPED_TRACE(c.name);
    vost::zlib_inflate_stream stream;
    const auto got = vost_test::drive(stream, in, seed, c);
    EXPECT_EQ(got.state, ok ? status::done : expected);
    if (ok) {
      EXPECT_TRUE(got.out == whole);
    }
  }
}

bytes zlib_of(const bytes& data, int level) {
  return vost_test::zlib_compress(data, level, Z_DEFAULT_STRATEGY, 15);
}

TEST(zlib_inflate_stream, equals_zlib_decompress_however_cut) {
  std::uint32_t seed = 1;
  for (const vost_test::sample& s : vost_test::sample_buffers()) {
    SCOPED_TRACE(s.name);
    // The seed also picks the level: 1 to 9 for the first nine samples, then 0, then 1 again.
    bytes in = zlib_of(s.data, static_cast<int>(seed % 10));
    const std::size_t length = in.size();
    in.insert(in.end(), {0x78, 0x9c, 0x00});  // another stream's start: never taken
    expect_stream_matches_whole(in, seed++, status::done);
    vost::zlib_inflate_stream stream;
    EXPECT_EQ(vost_test::drive(stream, in, seed, vost_test::stream_cuts[3]).consumed, length);
  }
}

TEST(zlib_inflate_stream, reports_each_failure) {
  const bytes data = vost_test::text_sample(5000);
  const bytes good = zlib_of(data, 6);
  struct failure_case {
    const char* name;
    std::size_t at;
    std::uint8_t flip;
    status state;
  };
  // The last four bytes are the Adler-32, high byte first. Byte 2 starts the DEFLATE data and has
  // the block type in bits 1 and 2: the flip turns type 2 (binary 10) into 3 (binary 11), so the
  // first block must be a dynamic one.
  const failure_case cases[] = {
      {"method_7", 0, 0x0f, status::bad_header},
      {"check_bits", 1, 0x01, status::bad_header},
      {"preset_dictionary", 1, 0x20, status::bad_header},
      {"adler_last_byte", good.size() - 1, 0x80, status::bad_checksum},
      {"adler_first_byte", good.size() - 4, 0x01, status::bad_checksum},
      {"block_type_3", 2, 0x02, status::bad_data},
  };
  for (const failure_case& c : cases) {
    SCOPED_TRACE(c.name);
    bytes in = good;
    in[c.at] ^= c.flip;
    expect_stream_matches_whole(in, 3, c.state);
  }
  vost::zlib_inflate_stream stream;
  bytes bad_block = good;
  bad_block[2] ^= 0x02;
  EXPECT_EQ(vost_test::drive(stream, bad_block, 1, vost_test::stream_cuts[0]).code,
            vost::puff::bad_block_type);
}

TEST(zlib_inflate_stream, every_truncation_waits_for_more_input) {
  const bytes in = zlib_of(vost_test::binary_sample(1500), 9);
  // The cut falls in the header, the DEFLATE data and the checksum in turn. With only the last
  // checksum byte missing, the stream must still not report done.
  for (std::size_t n = 0; n < in.size(); n++) {
    vost::zlib_inflate_stream stream;
    const auto got = vost_test::drive(stream, bytes(in.begin(), in.begin() + static_cast<long>(n)),
                                      static_cast<std::uint32_t>(n), vost_test::stream_cuts[3]);
    EXPECT_EQ(got.state, status::more_input) << n;
  }
}

TEST(zlib_inflate_stream, starts_again_after_reset) {
  const bytes data = vost_test::image_sample(70000);
  const bytes in = zlib_of(data, 1);
  vost::zlib_inflate_stream stream;
  bytes out(data.size());
  for (int round = 0; round < 2; round++) {
    // All the input and exactly enough output space are given at once, so one call must reach
    // done.
    const auto r = stream.run(in.data(), in.size(), out.data(), out.size());
    EXPECT_EQ(r.state, status::done);
    EXPECT_EQ(r.consumed, in.size());
    EXPECT_TRUE(out == data);
    // The first round runs on a newly built stream, the second on one that had finished.
    stream.reset();
  }
}

}  // namespace
