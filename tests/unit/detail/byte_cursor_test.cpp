#include <vost/detail/byte_cursor.hpp>

#include <gtest/gtest.h>

#include <cstdint>

namespace {

using vost::detail::byte_cursor;

// Each byte is its offset plus one, so a value read shows both where it came from and its byte
// order.
const std::uint8_t sample[] = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0a, 0x0b};

TEST(byte_cursor, reads_each_width_in_both_orders_and_moves_past_it) {
  byte_cursor c(sample, sizeof sample);
  std::uint8_t b = 0;
  std::uint16_t h = 0;
  std::uint32_t w = 0;
  std::uint64_t d = 0;
  ASSERT_TRUE(c.u8(b) && c.le16(h));
  EXPECT_EQ(b, 0x01);
  EXPECT_EQ(h, 0x0302);
  // 1 + 2 bytes are gone, so these 8 are exactly the rest of the 11.
  ASSERT_TRUE(c.le64(d));
  EXPECT_EQ(d, 0x0b0a090807060504u);
  EXPECT_EQ(c.left(), 0u);
  ASSERT_TRUE(c.seek(1) && c.be16(h) && c.be32(w));
  EXPECT_EQ(h, 0x0203);
  EXPECT_EQ(w, 0x04050607u);
  ASSERT_TRUE(c.seek(0) && c.le32(w));
  EXPECT_EQ(w, 0x04030201u);
  const std::uint8_t* at = nullptr;
  ASSERT_TRUE(c.bytes(at, 3));
  // The pointer leads into the buffer itself, just past the 4 bytes read from offset 0.
  EXPECT_EQ(at, sample + 4);
  EXPECT_EQ(c.position, 7u);
}

// At every position, a read that needs one byte more than is left fails and leaves the position
// and its output alone; one that fits exactly succeeds.
TEST(byte_cursor, refuses_every_read_past_the_end_and_changes_nothing) {
  for (std::size_t at = 0; at <= sizeof sample; at++) {
    SCOPED_TRACE(at);
    byte_cursor c(sample, sizeof sample, at);
    const std::size_t left = sizeof sample - at;
    std::uint8_t b = 0xee;
    std::uint16_t h = 0xeeee;
    std::uint32_t w = 0xeeeeeeee;
    std::uint64_t d = 0xeeeeeeeeeeeeeeee;
    const std::uint8_t* p = nullptr;
    EXPECT_EQ(c.u8(b), left >= 1);
    // A read that fitted has moved on, so each check starts again from at.
    c.position = at;
    EXPECT_EQ(c.le16(h), left >= 2);
    c.position = at;
    EXPECT_EQ(c.le32(w), left >= 4);
    c.position = at;
    EXPECT_EQ(c.le64(d), left >= 8);
    c.position = at;
    EXPECT_EQ(c.be32(w), left >= 4);
    c.position = at;
    // No byte of the sample is 0xee, so an output still holding the filler was not written. w is
    // left out because two reads share it.
    EXPECT_EQ(b == 0xee, left < 1);
    EXPECT_EQ(h == 0xeeee, left < 2);
    EXPECT_EQ(d == 0xeeeeeeeeeeeeeeeeu, left < 8);
    EXPECT_FALSE(c.skip(left + 1));
    EXPECT_FALSE(c.bytes(p, left + 1));
    EXPECT_EQ(p, nullptr);
    EXPECT_EQ(c.position, at);
    // Skipping exactly what is left is allowed, also when that is 0.
    EXPECT_TRUE(c.skip(left));
    EXPECT_EQ(c.position, sizeof sample);
  }
  byte_cursor c(sample, sizeof sample);
  EXPECT_FALSE(c.seek(sizeof sample + 1));
  EXPECT_FALSE(c.skip(static_cast<std::size_t>(-1)));  // no wrap-around past the end
  EXPECT_EQ(c.position, 0u);
  byte_cursor empty(nullptr, 0);
  std::uint8_t b = 0;
  EXPECT_FALSE(empty.u8(b));
  // Moves of no bytes succeed even on a null buffer, since the end is a valid position.
  EXPECT_TRUE(empty.skip(0) && empty.seek(0));
}

// through() stops at the first terminator and moves past it; without one left it fails and
// changes nothing (a name that runs to the end of a gzip header is cut short, not read past).
TEST(byte_cursor, through_reads_up_to_the_terminator_or_fails_in_place) {
  const std::uint8_t text[] = {'a', 'b', 0, 0, 'c'};
  byte_cursor c(text, sizeof text);
  const std::uint8_t* at = nullptr;
  std::size_t length = 99;
  ASSERT_TRUE(c.through(0, at, length));
  EXPECT_EQ(at, text);
  EXPECT_EQ(length, 2u);
  EXPECT_EQ(c.position, 3u);
  ASSERT_TRUE(c.through(0, at, length));  // an empty string
  EXPECT_EQ(at, text + 3);
  EXPECT_EQ(length, 0u);
  EXPECT_EQ(c.position, 4u);
  at = nullptr;
  EXPECT_FALSE(c.through(0, at, length));  // "c" has no terminator before the end
  EXPECT_EQ(at, nullptr);
  EXPECT_EQ(length, 0u);
  EXPECT_EQ(c.position, 4u);
  byte_cursor end(text, sizeof text, sizeof text);
  EXPECT_FALSE(end.through(0, at, length));
  byte_cursor empty(nullptr, 0);
  EXPECT_FALSE(empty.through(0, at, length));
}

}  // namespace
