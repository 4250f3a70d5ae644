/*
 * Feeds raw deflate streams to inflate_into and checks the status, the byte counts and the buffer
 * it appends to. Each stream comes from deflate_raw on known data, so the expected output is that
 * data placed after whatever the buffer held before. The tests lean on one rule: length grows only
 * on success, while produced also counts bytes written before a failure, which lie past length.
 */
#include <vost/detail/inflate_into.hpp>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "support/zlib_reference.hpp"

namespace {

using vost::detail::inflate_output;
using vost::detail::inflate_status;
using vost_test::bytes;

// out holding prefix as earlier output (a reader appending a second member).
inflate_output holding(const bytes& prefix) {
  inflate_output out;
  out.reserve(prefix.size(), prefix.size());
  // An empty vector's data() may be null, which memcpy does not accept even for zero bytes.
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
    // For n = 10 the guesses are 0, 1, 10, 120 and 4294967295; the last two exceed the limit of
    // 10, yet capacity must stay within 3 + 10 = 13.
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
      // With n = 0 there is no smaller limit to try: n - 1 would wrap to the largest size_t.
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
    // The numbers run 0, 919, 838 and so on, and start over at i = 1000, so the text repeats
    // itself at long distances as well as in every "word".
    const std::string word = "word" + std::to_string(i * 7919 % 1000) + " ";
    text.insert(text.end(), word.begin(), word.end());
  }
  const bytes stream = vost_test::deflate_raw(text);
  bytes damaged = stream;
  // Bits 1 and 2 of the first byte hold the block type; setting both gives the reserved type 3 and
  // leaves the final-block bit 0 alone.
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
    // Must stop the test here, since the memcmp below reads produced bytes of text.
    ASSERT_LE(r.produced, text.size());
    EXPECT_EQ(std::memcmp(out.bytes.get() + 1, text.data(), r.produced), 0);
    // Without a guess, the row only requires that the bytes written are a prefix of the text.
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
  // The same out goes through a refusal and then a success, so a failed call must leave it usable.
  r = vost::detail::inflate_into(one.data(), one.size(), out, 0, 0);
  EXPECT_EQ(r.status, inflate_status::too_large);
  r = vost::detail::inflate_into(one.data(), one.size(), out, 0, 1);
  ASSERT_EQ(r.status, inflate_status::ok);
  // The caller owns the released array and frees it with delete[]; out is left empty.
  std::unique_ptr<std::uint8_t[]> handed(out.release());
  EXPECT_EQ(handed[0], 7);
  EXPECT_EQ(out.length, 0u);
  EXPECT_EQ(out.capacity, 0u);
}

}  // namespace
