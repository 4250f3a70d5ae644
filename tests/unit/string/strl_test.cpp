/*
 * Checks vost::strlcpy on plain char buffers, comparing whole buffers so that a stray write shows
 * up as well as a wrong copy.
 */
#include <vost/string/strl.hpp>

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// Copies src into a 16-byte buffer of '#' canaries with the given limit.
std::string copy_into_canaries(const char* src, unsigned length, unsigned& result) {
  char buffer[16];
  std::memset(buffer, '#', sizeof buffer);
  result = vost::strlcpy(buffer, src, length);
  // The explicit length keeps the terminator and the canaries behind it in the returned string.
  return std::string(buffer, sizeof buffer);
}

TEST(strlcpy, truncates_terminates_and_returns_the_source_length) {
  struct expect {
    const char* name;
    const char* src;
    unsigned length;
    unsigned result;
    std::string buffer;
  };
  // The limit counts the terminator, while the result is the full source length: "abcdef" with
  // limit 4 keeps "abc" and returns 6. A result equal to or above a nonzero limit therefore means
  // truncation, as with "abcd" and 4.
  const expect cases[] = {
      {"fits", "abc", 4, 3, std::string("abc\0############", 16)},
      {"truncated", "abcdef", 4, 6, std::string("abc\0############", 16)},
      {"exactly_one_short", "abcd", 4, 4, std::string("abc\0############", 16)},
      {"length_one_writes_only_the_terminator", "abc", 1, 3, std::string("\0###############", 16)},
      {"length_zero_writes_nothing", "abc", 0, 3, std::string(16, '#')},
      {"empty_source", "", 4, 0, std::string("\0###############", 16)},
      {"whole_buffer", "0123456789abcdefXYZ", 16, 19, std::string("0123456789abcde\0", 16)},
  };
  for (const expect& c : cases) {
    SCOPED_TRACE(c.name);
    unsigned result = 0;
    EXPECT_EQ(copy_into_canaries(c.src, c.length, result), c.buffer);
    EXPECT_EQ(result, c.result);
  }
}

TEST(strlcpy, leaves_the_bytes_after_the_terminator_alone) {
  char buffer[8] = {'x', 'x', 'x', 'x', 'x', 'x', 'x', 0};
  // Only three bytes may change here.
  EXPECT_EQ(vost::strlcpy(buffer, "ab", 8), 2u);
  EXPECT_EQ(std::string(buffer, 8), std::string("ab\0xxxx\0", 8));
}

}  // namespace
