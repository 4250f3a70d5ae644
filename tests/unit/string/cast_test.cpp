#include <vost/string/cast.hpp>

#include <gtest/gtest.h>

#include <climits>

namespace {

TEST(stringify, builds_text_from_mixed_values) {
  vost::string s("x=", 5, " y=", 5u, " b=", true, " d=", 2.5);
  EXPECT_STREQ(s.data, "x=+5 y=5 b=true d=2.5");
  EXPECT_EQ(s.size, 64u);
}

TEST(stringify, number_adapters_at_their_limits) {
  EXPECT_STREQ(vost::make_string(0), "+0");
  EXPECT_STREQ(vost::make_string(INT_MIN), "-2147483648");
  EXPECT_STREQ(vost::make_string(4294967295u), "4294967295");
  EXPECT_STREQ(vost::make_string(false), "false");
  EXPECT_STREQ(vost::make_string(-0.0), "-0.0");
  EXPECT_STREQ(vost::make_string(1e300), "1.0e+300");
}

TEST(stringify, text_adapters_point_at_the_text) {
  char buffer[4096] = "buffer";
  const char* literal = "literal";
  EXPECT_EQ(static_cast<const char*>(vost::make_string(literal)), literal);
  EXPECT_EQ(static_cast<const char*>(vost::make_string(static_cast<char*>(buffer))), buffer);
  vost::string built("", buffer, literal, vost::string("str"));
  EXPECT_STREQ(built.data, "bufferliteralstr");
}

}  // namespace
