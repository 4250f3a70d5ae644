#include <vost/string/utility.hpp>

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(strlcpy_string, reserves_then_copies_a_bounded_prefix) {
  vost::string dest("previous");
  EXPECT_EQ(vost::strlcpy(dest, "abcdef", 4), 6u);
  EXPECT_STREQ(dest.data, "abc");

  vost::string kept("previous");
  EXPECT_EQ(vost::strlcpy(kept, "abcdef", 0), 6u);
  EXPECT_STREQ(kept.data, "previous");

  vost::string grown;
  std::string long_text(100, 'z');
  EXPECT_EQ(vost::strlcpy(grown, long_text.c_str(), 101), 100u);
  EXPECT_EQ(grown.size, 101u);
  EXPECT_EQ(std::string(grown.data), long_text);
}

TEST(substr, takes_a_bounded_slice) {
  struct row { const char* name; unsigned start; unsigned length; const char* result; };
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
  EXPECT_EQ(vost::substr("hello", 2, 100).size, 101u);
  EXPECT_EQ(vost::substr("hello", 1, 3).size, 64u);  // a fresh string already has room for 64
}

TEST(substr, start_past_the_end_reads_nothing_beyond_the_text) {
  std::string exact("ab");  // heap text of three bytes: a start of 50 would read far outside it
  EXPECT_STREQ(vost::substr(exact.c_str(), 50, 4).data, "");
  EXPECT_STREQ(vost::substr(exact.c_str(), 50, 4294967295u).data, "");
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
  EXPECT_EQ(p, text + 5);
  EXPECT_FALSE(vost::quoteskip<true>(p));  // 'c' is no quote
  EXPECT_EQ(p, text + 5);

  const char* open = "\"abc";
  p = open;
  EXPECT_TRUE(vost::quoteskip<true>(p));
  EXPECT_EQ(p, open + 4);  // at the terminator

  p = text;
  EXPECT_FALSE(vost::quoteskip<false>(p));
  EXPECT_EQ(p, text);
}

}  // namespace
