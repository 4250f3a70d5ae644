/*
 * Checks the number formatters, the bounded copies into vost::string, the slices, and the
 * character and quote helpers. Most tests compare exact text, and several also pin down the room a
 * string reserves or the bytes a call must leave alone. Buffer sizes are chosen at the tightest
 * fit, so the longest result just fills them.
 */
#include <vost/string/utility.hpp>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <string>

namespace {

TEST(hex, pads_and_truncates_to_its_width) {
  EXPECT_STREQ((vost::hex<8, '0'>(0xff).data), "000000ff");
  EXPECT_STREQ((vost::hex<8, '0'>(0).data), "00000000");
  EXPECT_STREQ((vost::hex<8, '0'>(0xffffffff).data), "ffffffff");
  // The nine digits are cut to the low eight, so the leading 1 is lost.
  EXPECT_STREQ((vost::hex<8, '0'>(0x123456789).data), "23456789");
  // Width 0 means as many digits as the value needs, with neither padding nor truncation.
  EXPECT_STREQ((vost::hex<0, ' '>(0xABCDEF).data), "abcdef");
  EXPECT_STREQ((vost::hex<0, ' '>(0).data), "0");
  EXPECT_STREQ((vost::hex<0, ' '>(~0ull).data), "ffffffffffffffff");
  EXPECT_STREQ((vost::hex<4, ' '>(0xa).data), "   a");
  EXPECT_EQ((vost::hex<8, '0'>(1).size), 64u);  // built by the variadic constructor
  // A width above 64 must still fit: 68 fill characters and two digits make 70.
  EXPECT_EQ(std::string((vost::hex<70, '.'>(0x1f).data)), std::string(68, '.') + "1f");
}

TEST(decimal, pads_and_truncates_to_its_width) {
  EXPECT_STREQ((vost::decimal<0, ' '>(0).data), "0");
  EXPECT_STREQ((vost::decimal<0, ' '>(1234).data), "1234");
  EXPECT_STREQ((vost::decimal<0, ' '>(~0ull).data), "18446744073709551615");
  EXPECT_STREQ((vost::decimal<6, ' '>(42).data), "    42");
  // Truncation drops the high digits, as in hex, so 123456 at width 3 leaves 456.
  EXPECT_STREQ((vost::decimal<3, '0'>(123456).data), "456");
}

TEST(integer, always_writes_a_sign) {
  // The minimum has no positive counterpart in intmax_t, so its digits cannot be obtained by
  // simply negating the value.
  const struct {
    std::intmax_t value;
    const char* text;
  } cases[] = {{0, "+0"},
               {42, "+42"},
               {-42, "-42"},
               {std::numeric_limits<std::intmax_t>::max(), "+9223372036854775807"},
               {std::numeric_limits<std::intmax_t>::min(), "-9223372036854775808"}};
  for (auto c : cases) {
    // A sign, 19 digits and the terminator take exactly 21 bytes.
    char buffer[21];
    EXPECT_EQ(vost::integer(buffer, c.value), buffer);
    EXPECT_STREQ(buffer, c.text);
  }
}

TEST(decimal, writer_fills_a_21_byte_buffer) {
  // The largest 64-bit value has 20 digits and carries no sign here, so it also needs 21 bytes
  // with its terminator.
  char buffer[21];
  EXPECT_STREQ(vost::decimal(buffer, 0), "0");
  EXPECT_STREQ(vost::decimal(buffer, 42), "42");
  EXPECT_STREQ(vost::decimal(buffer, ~0ull), "18446744073709551615");
}

TEST(fp, trims_trailing_zeros_down_to_one_digit) {
  // Values are rounded to six decimals and then lose trailing zeros, but one digit stays after the
  // point: 0.9999999 becomes 1.000000 and then 1.0. A negative zero keeps its sign.
  const struct {
    long double value;
    const char* text;
  } cases[] = {{1.5L, "1.5"},
               {2, "2.0"},
               {100, "100.0"},
               {0.1L, "0.1"},
               {-0.25L, "-0.25"},
               {0.0000001L, "0.0"},
               {-0.0L, "-0.0"},
               {0.9999999L, "1.0"},
               {123.456789L, "123.456789"},
               {1e20L, "100000000000000000000.0"},
               {0.00000051L, "0.000001"},  // rounds up to six decimals
               {0.00000049L, "0.0"}};      // rounds down (kept clear of the halfway case,
                                           // which lands on either side with the width of long double)
  for (auto c : cases) {
    SCOPED_TRACE(c.text);
    char buffer[256];
    // The returned count includes the terminator, so "1.5" gives 4.
    EXPECT_EQ(vost::fp(buffer, c.value), std::strlen(c.text) + 1);
    EXPECT_STREQ(buffer, c.text);
  }
}

TEST(fp, null_buffer_only_measures) { EXPECT_EQ(vost::fp(nullptr, 1.5L), 4u); }

TEST(fp, special_values_are_left_as_printed) {
  char buffer[256];
  vost::fp(buffer, std::numeric_limits<long double>::infinity());
  EXPECT_STREQ(buffer, "inf");
  vost::fp(buffer, -std::numeric_limits<long double>::infinity());
  EXPECT_STREQ(buffer, "-inf");
  // The text printed for a NaN may carry a sign or extra detail, so only the presence of "nan" is
  // checked.
  vost::fp(buffer, std::numeric_limits<long double>::quiet_NaN());
  EXPECT_TRUE(std::strstr(buffer, "nan") != nullptr) << buffer;
}

TEST(fp, values_too_long_for_fixed_notation_stay_inside_256_bytes) {
  // A canary after a 256-byte buffer shows that no text longer than 255 characters is written.
  struct {
    char text[256];
    char canary[16];
  } out;
  std::memset(out.canary, 0x5a, sizeof out.canary);
  // 1e249 has 250 digits, and with the point and six decimals it would need 257 characters, two
  // more than the buffer can hold beside its terminator. These values must switch to exponent
  // notation.
  const long double huge[] = {1e249L, 1e300L, std::numeric_limits<double>::max(),
                              -std::numeric_limits<long double>::max()};
  for (long double value : huge) {
    unsigned count = vost::fp(out.text, value);
    EXPECT_LE(count, 256u);
    EXPECT_EQ(std::strlen(out.text) + 1, count);
    EXPECT_TRUE(std::strchr(out.text, 'e') != nullptr) << out.text;
    for (char c : out.canary) ASSERT_EQ(c, 0x5a);
  }
  vost::fp(out.text, 1e300L);
  EXPECT_STREQ(out.text, "1.0e+300");
  vost::fp(out.text, 2e246L);  // still fixed: 247 digits, the point and six decimals fit
  EXPECT_EQ(std::strchr(out.text, 'e'), nullptr);
  // The 247 digits, the point and one remaining decimal make 249 characters.
  EXPECT_EQ(std::strlen(out.text), 249u);  // trimmed to one decimal
}

// ---- text into strings ----

TEST(strlcpy_string, reserves_then_copies_a_bounded_prefix) {
  vost::string dest("previous");
  EXPECT_EQ(vost::strlcpy(dest, "abcdef", 4), 6u);
  EXPECT_STREQ(dest.data, "abc");

  vost::string kept("previous");
  // A limit of 0 leaves the old text in place, without even a terminator being written, yet still
  // returns the source length.
  EXPECT_EQ(vost::strlcpy(kept, "abcdef", 0), 6u);
  EXPECT_STREQ(kept.data, "previous");

  vost::string grown;
  std::string long_text(100, 'z');
  EXPECT_EQ(vost::strlcpy(grown, long_text.c_str(), 101), 100u);
  // The limit of 101 covers 100 characters and the terminator, which is more than the initial room
  // of a fresh string.
  EXPECT_EQ(grown.size, 101u);
  EXPECT_EQ(std::string(grown.data), long_text);
}

TEST(substr, takes_a_bounded_slice) {
  struct row {
    const char* name;
    unsigned start;
    unsigned length;
    const char* result;
  };
  // The value 4294967295 is the largest 32-bit unsigned number, so adding a nonzero start to it in
  // 32 bits would wrap. The slice must still run to the end of the text.
  const row rows[] = {
      {"middle", 1, 3, "ell"},
      {"rest", 1, 4294967295u, "ello"},
      {"length_past_the_end", 2, 100, "llo"},
      {"start_at_the_end", 5, 2, ""},
      {"nothing", 0, 0, ""},
      {"whole", 0, 5, "hello"},
      {"start_past_the_end_is_clamped", 9, 2, ""},
      {"start_past_the_end_rest", 9, 4294967295u, ""},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    EXPECT_STREQ(vost::substr("hello", r.start, r.length).data, r.result);
  }
}

TEST(substr, reserves_the_requested_length) {
  // Room is reserved for the length asked for plus a terminator, although only the three
  // characters "llo" are there to copy.
  EXPECT_EQ(vost::substr("hello", 2, 100).size, 101u);
  EXPECT_EQ(vost::substr("hello", 1, 3).size, 64u);  // a fresh string already has room for 64
}

TEST(substr, start_past_the_end_reads_nothing_beyond_the_text) {
  std::string exact("ab");  // heap text of three bytes: a start of 50 would read far outside it
  EXPECT_STREQ(vost::substr(exact.c_str(), 50, 4).data, "");
  EXPECT_STREQ(vost::substr(exact.c_str(), 50, 4294967295u).data, "");
}

TEST(substr, reads_no_further_than_the_bytes_it_keeps) {
  // An exact-size heap block without a terminator: reading past the slice would leave it.
  std::unique_ptr<char[]> unterminated(new char[4]{'a', 'b', 'c', 'd'});
  // The slice ends exactly at the end of the block, so looking for a terminator at index 4 would
  // read outside it.
  EXPECT_STREQ(vost::substr(unterminated.get(), 0, 4).data, "abcd");
  EXPECT_STREQ(vost::substr(unterminated.get(), 1, 2).data, "bc");
  EXPECT_STREQ(vost::substr(unterminated.get(), 3, 1).data, "d");
}

TEST(strlcpy_string, leaves_the_bytes_past_the_copy_as_they_were) {
  vost::string dest("xxxxxxx");
  EXPECT_EQ(vost::strlcpy(dest, "ab", 8), 2u);
  // The copy writes three bytes. The four x characters after them and the old terminator in the
  // eighth byte must survive.
  EXPECT_EQ(std::memcmp(dest.data, "ab\0xxxx", 8), 0);
}

TEST(chrequal, folds_case_only_when_asked) {
  EXPECT_TRUE(vost::chrequal<false>('a', 'a'));
  EXPECT_FALSE(vost::chrequal<false>('a', 'A'));
  EXPECT_TRUE(vost::chrequal<true>('a', 'A'));
  EXPECT_TRUE(vost::chrequal<true>('Z', 'z'));
  EXPECT_FALSE(vost::chrequal<true>('@', '`'));  // 0x40 and 0x60: not letters
  EXPECT_FALSE(vost::chrequal<true>('[', '{'));
}

TEST(quoteskip, moves_past_a_quoted_run) {
  const char* text = "'a\"b'c";
  const char* p = text;
  EXPECT_TRUE(vost::quoteskip<true>(p));
  // The run opened by a single quote closes only at the next single quote, at offset 4. The double
  // quote inside it is plain text.
  EXPECT_EQ(p, text + 5);
  EXPECT_FALSE(vost::quoteskip<true>(p));  // 'c' is no quote
  EXPECT_EQ(p, text + 5);

  const char* open = "\"abc";
  p = open;
  // An unclosed run counts as skipped and leaves the pointer on the terminator, not past it, so a
  // caller's scan can still stop there.
  EXPECT_TRUE(vost::quoteskip<true>(p));
  EXPECT_EQ(p, open + 4);  // at the terminator

  p = text;
  // With the flag off the pointer stays put even though it stands on a quote.
  EXPECT_FALSE(vost::quoteskip<false>(p));
  EXPECT_EQ(p, text);
}

}  // namespace
