/*
 * Runs tables of searches through vost::strpos and vost::ustrpos, with check() comparing both
 * halves of the optional result. The first ustrpos flag folds ASCII case and the second skips
 * quoted runs.
 */
#include <vost/string/strpos.hpp>

#include <gtest/gtest.h>

#include <string>

namespace {

struct strpos_case {
  const char* name;
  const char* text;
  const char* key;
  bool found;
  unsigned at;
};

void check(const strpos_case& c, vost::optional<unsigned> r) {
  SCOPED_TRACE(c.name);
  EXPECT_EQ(r.valid, c.found);
  // The value is compared on a miss too, so a failed search must leave it at 0.
  EXPECT_EQ(r.value, c.at);
}

// In "aaaaab" the key "aab" fails at offsets 0 to 2 and matches at 3, so a partial match must not
// swallow bytes that a later match needs.
const strpos_case strpos_cases[] = {
    {"first_occurrence", "abcabc", "bc", true, 1},
    {"empty_key", "abc", "", true, 0},
    {"empty_key_in_empty_text", "", "", false, 0},
    {"key_in_empty_text", "", "a", false, 0},
    {"text_runs_out", "ab", "abc", false, 0},
    {"retried_one_byte_later", "aab", "ab", true, 1},
    {"retried_after_a_long_partial_match", "aaaaab", "aab", true, 3},
    {"at_the_very_end", "xyzq", "q", true, 3},
    {"whole_text", "abc", "abc", true, 0},
    {"missing", "abc", "z", false, 0},
    {"case_matters", "ABC", "b", false, 0},
    {"quotes_are_plain_bytes", "'ab'ab", "ab", true, 1},
};

TEST(strpos, matches_each_row) {
  for (const strpos_case& c : strpos_cases) check(c, vost::strpos(c.text, c.key));
}

TEST(ustrpos, insensitive_folds_ascii_letters_only) {
  const strpos_case cases[] = {
      {"upper_text", "xABC", "abc", true, 1},
      {"upper_key", "xabc", "BC", true, 2},
      {"digits_and_signs_exact", "a[b", "A{", false, 0},  // '[' and '{' differ by 0x20 but are not letters
      {"high_bytes_exact", "\xC4\xE4", "\xE4", true, 1},
      {"retried", "aAb", "ab", true, 1},
  };
  for (const strpos_case& c : cases) check(c, vost::ustrpos<true, false>(c.text, c.key));
}

TEST(ustrpos, quoted_skips_runs_in_either_quote) {
  // Quotes are skipped only where a match would start: a"b matches at 0 although it contains a
  // quote. An empty key matches after the skipped run, at 3.
  const strpos_case cases[] = {
      {"inside_double_quotes", "\"a>\">", ">", true, 4},
      {"inside_single_quotes", "'>'x>", ">", true, 4},
      {"other_quote_inside_a_run", "'\">'>", ">", true, 4},
      {"unclosed_quote_hides_the_rest", "a\">", ">", false, 0},
      {"match_may_run_into_quotes", "a\"b\"", "a\"b", true, 0},
      {"only_inside", "\"key\"", "key", false, 0},
      {"empty_key_after_a_run", "'x'y", "", true, 3},
  };
  for (const strpos_case& c : cases) check(c, vost::ustrpos<false, true>(c.text, c.key));
  check({"both", "'AB'ab", "AB", true, 4}, vost::ustrpos<true, true>("'AB'ab", "AB"));
}

}  // namespace
