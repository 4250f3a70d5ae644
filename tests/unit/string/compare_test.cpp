/*
 * Checks vost::strbegin(str, key) as a prefix test on a table of pairs; an empty key begins "abc"
 * and "" alike, while a longer key fails.
 */
#include <vost/string/compare.hpp>

#include <gtest/gtest.h>

namespace {

TEST(strbegin, tests_prefixes) {
  struct row {
    const char* str;
    const char* key;
    bool begins;
  };
  const row rows[] = {{"abc", "ab", true},  {"abc", "", true},   {"", "", true},   {"ab", "abc", false},
                      {"abc", "abc", true}, {"abc", "b", false}, {"", "a", false}, {"abd", "abc", false}};
  for (const row& r : rows) {
    SCOPED_TRACE(std::string(r.str) + " / " + r.key);
    EXPECT_EQ(vost::strbegin(r.str, r.key), r.begins);
  }
}

}  // namespace
