#include <vost/detail/inflate/into.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "support/bit_writer.hpp"
#include "support/guard_page.hpp"
#include "support/zlib_reference.hpp"

namespace {

using vost::detail::inflate_output;
using vost::detail::inflate_status;
using vost_test::bit_writer;
using vost_test::bytes;

// out holding prefix as earlier output (a reader appending a second member).
inflate_output holding(const bytes& prefix) {
  inflate_output out;
  out.reserve(prefix.size(), prefix.size());
  if (!prefix.empty()) std::memcpy(out.bytes.get(), prefix.data(), prefix.size());
  out.length = prefix.size();
  return out;
}

bytes contents(const inflate_output& out) { return bytes(out.bytes.get(), out.bytes.get() + out.length); }

// Every guess (none, too small, exact, too large) and a limit just big enough or one byte short,
// each appended after earlier output, on data of every kind.
TEST(inflate_into, appends_within_the_limit_whatever_the_guess) {
  const bytes earlier = {1, 2, 3};
  for (const auto& sample : vost_test::sample_buffers()) {
    SCOPED_TRACE(sample.name);
    const bytes stream = vost_test::deflate_raw(sample.data);
    const std::size_t n = sample.data.size();
    bytes expected = earlier;
    expected.insert(expected.end(), sample.data.begin(), sample.data.end());
    for (std::size_t guess : {std::size_t(0), std::size_t(1), n, 2 * n + 100, std::size_t(0xffffffff)}) {
      SCOPED_TRACE(guess);
      inflate_output out = holding(earlier);
      auto r = vost::detail::inflate_into(stream.data(), stream.size(), out, guess, n);
      ASSERT_EQ(r.status, inflate_status::ok);
      EXPECT_EQ(r.code, 0);
      EXPECT_EQ(r.produced, n);
      EXPECT_EQ(r.consumed, stream.size());
      EXPECT_EQ(contents(out), expected);
      EXPECT_LE(out.capacity, earlier.size() + n);  // never more than the limit
      if (n == 0) continue;
      inflate_output small = holding(earlier);
      r = vost::detail::inflate_into(stream.data(), stream.size(), small, guess, n - 1);
      EXPECT_EQ(r.status, inflate_status::too_large);
      EXPECT_EQ(small.length, earlier.size());
      EXPECT_EQ(std::memcmp(small.bytes.get(), earlier.data(), earlier.size()), 0);
      EXPECT_LE(small.capacity, earlier.size() + n - 1);
    }
  }
}

// A stream cut short or damaged: the status, out as it was, and the bytes written before the stop
// are the stream's output so far.
TEST(inflate_into, reports_the_prefix_written_before_a_failure) {
  bytes text;
  for (int i = 0; i < 3000; i++) {
    const std::string word = "word" + std::to_string(i * 7919 % 1000) + " ";
    text.insert(text.end(), word.begin(), word.end());
  }
  const bytes stream = vost_test::deflate_raw(text);
  bytes damaged = stream;
  damaged[0] |= 6;  // BTYPE 3
  struct failure_case {
    const char* name;
    bytes in;
    std::size_t guess;
    inflate_status status;
  };
  const failure_case cases[] = {
      {"cut_half_exact_guess", bytes(stream.begin(), stream.begin() + stream.size() / 2), text.size(),
       inflate_status::truncated},
      {"cut_last_byte_no_guess", bytes(stream.begin(), stream.end() - 1), 0, inflate_status::truncated},
      {"bad_block_type", damaged, text.size(), inflate_status::bad_data},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    inflate_output out = holding({9});
    auto r = vost::detail::inflate_into(c.in.data(), c.in.size(), out, c.guess, 1u << 20);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(out.length, 1u);
    EXPECT_EQ(out.bytes[0], 9);
    EXPECT_LE(r.consumed, c.in.size());
    ASSERT_LE(r.produced, text.size());
    EXPECT_EQ(std::memcmp(out.bytes.get() + 1, text.data(), r.produced), 0);
    if (c.guess != 0) {
      EXPECT_EQ(r.produced, vost_test::zlib_decodable(c.in)) << "every symbol before the stop";
    }
  }
}

TEST(inflate_into, decodes_with_no_room_and_releases_its_buffer) {
  const bytes empty_stream = vost_test::deflate_raw({});
  inflate_output out;
  auto r = vost::detail::inflate_into(empty_stream.data(), empty_stream.size(), out, 0, 0);
  EXPECT_EQ(r.status, inflate_status::ok);
  EXPECT_EQ(r.produced, 0u);
  const bytes one = vost_test::deflate_raw({7});
  r = vost::detail::inflate_into(one.data(), one.size(), out, 0, 0);
  EXPECT_EQ(r.status, inflate_status::too_large);
  r = vost::detail::inflate_into(one.data(), one.size(), out, 0, 1);
  ASSERT_EQ(r.status, inflate_status::ok);
  std::unique_ptr<std::uint8_t[]> handed(out.release());
  EXPECT_EQ(handed[0], 7);
  EXPECT_EQ(out.length, 0u);
  EXPECT_EQ(out.capacity, 0u);
}

// One run of the decoder on in into out[0 .. capacity), with slack bytes after them it may write.
struct run_outcome {
  int rc;
  unsigned long produced, consumed;
};
run_outcome run_decoder(const bytes& in, std::uint8_t* out, unsigned long capacity, unsigned long slack,
                        vost::puff::path how) {
  vost::puff::state s;
  vost::puff::start(&s, out, capacity, in.data(), in.size());
  s.slack = slack;
  const int rc = vost::puff::run(&s, how);
  return {rc, s.outcnt, s.incnt};
}

// A fixed block of literals random bytes, then one match of len from dist back, end of block,
// and 16 bytes after the stream (as a gzip trailer and more members follow one), so that the fast
// loop takes every symbol: the last match ends at the end of the output, where its pieces need
// the slack.
bytes ending_with_match(std::size_t literals, unsigned len, unsigned dist) {
  namespace deflate = vost::detail::deflate;
  std::mt19937 rng(7);
  bit_writer w;
  w.put(1, 1);  // BFINAL
  w.put(1, 2);  // BTYPE: fixed
  for (std::size_t i = 0; i < literals; i++) w.fixed_symbol(rng() & 0xff);
  unsigned ls = 28;
  while (deflate::lens[ls] > static_cast<int>(len)) ls--;
  w.fixed_symbol(257 + ls);                                                  // length symbol
  w.put(len - static_cast<unsigned>(deflate::lens[ls]), deflate::lext[ls]);  // its extra bits
  unsigned ds = 29;
  while (deflate::dists[ds] > static_cast<int>(dist)) ds--;
  w.fixed_distance(ds);                                                        // distance symbol
  w.put(dist - static_cast<unsigned>(deflate::dists[ds]), deflate::dext[ds]);  // its extra bits
  w.fixed_symbol(256);                                                         // end of block
  bytes in = w.bytes;
  in.insert(in.end(), 16, 0xee);
  return in;
}

// Streams whose last match ends at the end of the output (the longest from far back, from 8 to 15
// back, a run; a shorter one), then the start of every sample at levels 1, 6 and 9, followed by
// 16 bytes as above.
std::vector<bytes> slack_streams() {
  std::vector<bytes> streams = {ending_with_match(300, 258, 300), ending_with_match(300, 258, 16),
                                ending_with_match(300, 258, 11),  ending_with_match(300, 258, 1),
                                ending_with_match(300, 258, 3),   ending_with_match(40, 257, 33),
                                ending_with_match(300, 33, 200),  ending_with_match(8, 258, 8)};
  for (const auto& sample : vost_test::sample_buffers()) {
    const bytes start(sample.data.begin(), sample.data.begin() + static_cast<long>(std::min<std::size_t>(
                                                                     sample.data.size(), 5000)));
    for (int level : {1, 6, 9}) {
      streams.push_back(vost_test::deflate_raw(start, level));
      streams.back().insert(streams.back().end(), 16, 0xee);
    }
  }
  return streams;
}

// The decoder (its BMI2 loops where the processor has them, and the portable ones) with every
// slack size from none to inflate_slack against the careful loops, its
// output ending slack bytes before a guard page: the same code, counts and bytes produced, and no
// access past the slack (the guard page faults at once). The output just fits, or is a byte short.
TEST(inflate_into, every_slack_size_agrees_with_the_careful_decoder_and_stays_in_bounds) {
  if (!VOST_TEST_GUARD_PAGE) GTEST_SKIP() << "no mmap";
  for (const bytes& in : slack_streams()) {
    const std::size_t n = vost_test::zlib_decodable(in);
    for (std::size_t capacity : {n, n - 1}) {
      if (capacity > n) continue;
      SCOPED_TRACE(::testing::Message() << "output " << n << ", capacity " << capacity);
      bytes expected(capacity + 1);
      const run_outcome careful = run_decoder(in, expected.data(), capacity, 0, vost::puff::path::careful);
      ASSERT_EQ(careful.rc, capacity == n ? 0 : 1);
      for (unsigned long slack = 0; slack <= vost::detail::inflate_slack; slack++) {
        SCOPED_TRACE(slack);
        vost_test::guarded_bytes out(capacity + slack);
        ASSERT_NE(out.data(), nullptr);
        for (auto how : {vost::puff::path::fast, vost::puff::path::portable}) {
          const run_outcome r = run_decoder(in, out.data(), capacity, slack, how);
          EXPECT_EQ(r.rc, careful.rc);
          EXPECT_EQ(r.produced, careful.produced);
          EXPECT_EQ(r.consumed, careful.consumed);
          ASSERT_EQ(std::memcmp(out.data(), expected.data(), careful.produced), 0);
        }
      }
    }
  }
}

}  // namespace
