#include <vost/string/cast.hpp>

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <type_traits>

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

// Each standard type is shown the way its family is: characters as themselves, signed integers
// as int (with a sign), unsigned ones as unsigned, floating point as double.
struct standard_type_case {
  const char* name;
  vost::string text;
  const char* expected;
};

const standard_type_case standard_type_cases[] = {
    {"char", vost::string('A'), "A"},
    {"char_nul_ends_the_text", vost::string("a", '\0', "b"), "ab"},
    {"signed_char", vost::string(static_cast<signed char>(-128)), "-128"},
    {"short", vost::string(static_cast<short>(-32768)), "-32768"},
    {"short_positive", vost::string(static_cast<short>(7)), "+7"},
    {"long", vost::string(static_cast<long>(-5)), "-5"},
    {"long_long_max", vost::string(LLONG_MAX), "+9223372036854775807"},
    {"long_long_min", vost::string(LLONG_MIN), "-9223372036854775808"},
    {"unsigned_char", vost::string(static_cast<unsigned char>(255)), "255"},
    {"unsigned_short", vost::string(static_cast<unsigned short>(65535)), "65535"},
    {"unsigned_long", vost::string(static_cast<unsigned long>(42)), "42"},
    {"size_t", vost::string("n=", std::size_t(3)), "n=3"},
    {"unsigned_long_long_max", vost::string(ULLONG_MAX), "18446744073709551615"},
    {"float", vost::string(2.5f), "2.5"},
    {"float_as_double", vost::string(0.1f), "0.1"},  // 0.100000001490116..., six decimals
    {"long_double", vost::string(-0.25L), "-0.25"},
    {"long_double_huge", vost::string(1e300L), "1.0e+300"},
    {"std_string", vost::string(std::string("std"), "!"), "std!"},
    {"std_string_view", vost::string(std::string_view("viewed", 4)), "view"},
    {"std_string_view_empty", vost::string("[", std::string_view(), "]"), "[]"},
    {"filesystem_path", vost::string("<", std::filesystem::path("/tmp") / "a b.gz", ">"), "</tmp/a b.gz>"},
};

class stringify_standard_types : public ::testing::TestWithParam<standard_type_case> {};

TEST_P(stringify_standard_types, gives_the_text_of_its_family) {
  EXPECT_STREQ(GetParam().text.data, GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(rows, stringify_standard_types, ::testing::ValuesIn(standard_type_cases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(stringify, view_of_its_own_text_is_copied_before_the_append) {
  vost::string s(std::string("ab"));
  s.append(std::string_view(s.data), s);  // the view's text is copied when its turn comes
  EXPECT_STREQ(s.data, "abababab");
}

TEST(string, view_covers_the_text) {
  vost::string s("abc");
  std::string_view v = s.view();
  EXPECT_EQ(v, "abc");
  EXPECT_EQ(static_cast<const void*>(v.data()), static_cast<const void*>(s.data));
  EXPECT_TRUE(vost::string().view().empty());
}

// The adapters that exist are complete types; a type without one fails in its static_assert
// (shown by hand: uncommenting vost::make_string(static_cast<int*>(nullptr)) does not compile).
static_assert(std::is_convertible_v<vost::stringify<long>, const char*>);
static_assert(std::is_convertible_v<vost::stringify<std::string_view>, const char*>);

}  // namespace
