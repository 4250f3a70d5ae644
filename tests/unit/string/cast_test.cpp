#include <vost/string/cast.hpp>

#include <gtest/gtest.h>

#include <locale.h>

#include <cfenv>
#include <climits>
#include <clocale>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <limits>
#include <random>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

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

// ---- digit writers against the C library ----

namespace fp_reference {

// What fp must write: the C library's "%Lf" in the C locale ("%.6Le" where that text would
// exceed 255 characters), trailing zeros of the fraction trimmed down to one digit.
std::string c_locale_text(long double value) {
  static const locale_t c_locale = newlocale(LC_ALL_MASK, "C", locale_t(0));
  locale_t previous = uselocale(c_locale);
  char text[5000];  // the largest x87 or quadruple value has 4933 digits
  if (std::snprintf(text, sizeof text, "%Lf", value) > 255) std::snprintf(text, sizeof text, "%.6Le", value);
  uselocale(previous);
  std::string s = text;
  std::size_t point = s.find('.');
  if (point != std::string::npos) {
    std::size_t end = s.find_first_of("eE", point);
    if (end == std::string::npos) end = s.size();
    std::size_t last = end - 1;
    while (last > point + 1 && s[last] == '0') last--;
    s.erase(last + 1, end - last - 1);
  }
  return s;
}

std::string hex_of(long double value) {
  char text[64];
  std::snprintf(text, sizeof text, "%La", value);
  return text;
}

// fp's text and count, and its count alone with no buffer.
std::string fp_text(long double value, unsigned& count, unsigned& measured) {
  char text[256];
  count = vost::fp(text, value);
  measured = vost::fp(nullptr, value);
  return text;
}

// Counts the values where fp differs from the C locale's text and shows the first few.
struct differences {
  long found = 0;
  void check(long double value) {
    unsigned count, measured;
    std::string got = fp_text(value, count, measured), expected = c_locale_text(value);
    if (got == expected && count == expected.size() + 1 && measured == count) return;
    if (found++ < 10)
      ADD_FAILURE() << hex_of(value) << ": fp wrote \"" << got << "\" (" << count << ", " << measured
                    << "), expected \"" << expected << "\"";
  }
};

long double inf() { return std::numeric_limits<long double>::infinity(); }

// Every class of value where the digits can go wrong, with their neighbours in long double and
// in double, and their negatives.
std::vector<long double> class_values() {
  std::vector<long double> values;
  auto around = [&](long double x) {
    double d = static_cast<double>(x);
    for (long double v : {x, std::nextafter(x, 0.0L), std::nextafter(x, inf()), static_cast<long double>(d),
                          static_cast<long double>(std::nextafter(d, 0.0)),
                          static_cast<long double>(std::nextafter(d, HUGE_VAL))}) {
      values.push_back(v);
      values.push_back(-v);
    }
  };
  for (int k = -8; k <= 30; k++) around(std::pow(10.0L, k));    // powers of ten: each digit count
  for (int k = -80; k <= 80; k++) around(std::ldexp(1.0L, k));  // powers of two: every split of the bits
  for (int k = 240; k <= 250; k++)
    around(std::pow(10.0L, k));       // where fixed text stops fitting 255 characters
  for (int m = 1; m < 256; m += 2) {  // odd multiples of 1/128: exactly halfway between millionths
    around(m / 128.0L);
    around(std::ldexp(1.0L, 40) + m / 128.0L);
    around(4503599627370495.0L + m / 128.0L);
  }
  for (long double whole : {0.0L, 1.0L, 9.0L, 99999.0L, 4294967295.0L, 1e15L})  // rounding up carries
    around(whole + 0.9999995L);
  around(5e-7L);                    // half a millionth, the smallest value that rounds away from 0
  around(18446744073709551615.0L);  // the end of what 64 bits hold
  around(std::numeric_limits<double>::denorm_min());
  around(std::numeric_limits<double>::min());
  around(std::numeric_limits<double>::max());
  around(std::numeric_limits<long double>::denorm_min());
  around(std::numeric_limits<long double>::min());
  around(std::numeric_limits<long double>::max());
  for (long double v : {0.0L, inf(), std::numeric_limits<long double>::quiet_NaN()}) {
    values.push_back(v);
    values.push_back(-v);
  }
  return values;
}

}  // namespace fp_reference

struct fp_case {
  const char* name;
  long double value;
  const char* text;
};

// Rows whose text is known independently of the C library.
const fp_case fp_cases[] = {
    {"halfway_rounds_down_to_even", 0.0078125L, "0.007812"},
    {"halfway_rounds_up_to_even", 0.0234375L, "0.023438"},
    {"halfway_with_a_whole_part", 1099511627776.0078125L, "1099511627776.007812"},
    {"carries_into_the_whole_part", 0.9999996L, "1.0"},
    {"carries_across_a_power_of_ten", 999999.9999996L, "1000000.0"},
    {"just_below_half_a_millionth", 4.99e-7L, "0.0"},
    {"just_above_half_a_millionth", 5.01e-7L, "0.000001"},
    {"negative_rounds_to_negative_zero", -1e-9L, "-0.0"},
    {"money", 19.99, "19.99"},  // the double below 19.99 rounds up at the sixth decimal
    {"whole_beyond_64_bits", 36893488147419103232.0L, "36893488147419103232.0"},
    {"smallest_double", std::numeric_limits<double>::denorm_min(), "0.0"},
    {"scientific_past_255_characters", 1e300L, "1.0e+300"},
};

TEST(fp, writes_known_rows) {
  for (const fp_case& c : fp_cases) {
    SCOPED_TRACE(c.name);
    unsigned count, measured;
    EXPECT_EQ(fp_reference::fp_text(c.value, count, measured), c.text);
    EXPECT_EQ(count, std::strlen(c.text) + 1);
    EXPECT_EQ(measured, count);
  }
}

TEST(fp, matches_the_c_locale_on_every_class_of_value) {
  fp_reference::differences d;
  for (long double v : fp_reference::class_values()) {
    d.check(v);
    // The double adapter writes the double's text; a long double is rounded to double first.
    double narrow = static_cast<double>(v);
    EXPECT_EQ(std::string(vost::make_string(narrow)), fp_reference::c_locale_text(narrow))
        << fp_reference::hex_of(v);
  }
  EXPECT_EQ(d.found, 0);
}

TEST(fp, matches_the_c_locale_on_random_values) {
  unsigned seed = std::random_device()();
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937_64 random(seed);
  fp_reference::differences d;
  // Bit patterns of double and of long double (with x87's, encodings no arithmetic makes too).
  // All but one in 256 have their exponent set between 2^-150 and 2^80: there fp computes its
  // own digits. Above, it hands the value to the C library and writing the reference alone costs
  // microseconds to a millisecond per value; below, every value is 0.
  auto exponent_in_band = [&](int bias) {
    return random() % 256 != 0 ? bias - 150 + static_cast<int>(random() % 231) : -1;
  };
  for (int n = 0; n < 1000000; n++) {
    std::uint64_t bits = random();
    int biased = exponent_in_band(1023);
    if (biased >= 0) bits = (bits & 0x800fffffffffffffull) | std::uint64_t(biased) << 52;
    double narrow;
    std::memcpy(&narrow, &bits, sizeof narrow);
    d.check(narrow);
    unsigned char bytes[sizeof(long double)];
    for (unsigned char& b : bytes) b = static_cast<unsigned char>(random());
    biased = exponent_in_band(16383);
    if (biased >= 0) {
#if LDBL_MANT_DIG == 64  // x87: sign and exponent in bytes 8 and 9, little-endian
      bytes[8] = static_cast<unsigned char>(biased);
      bytes[9] = static_cast<unsigned char>((bytes[9] & 0x80) | biased >> 8);
#elif LDBL_MANT_DIG == 113  // IEEE quadruple: sign and exponent in the two most significant bytes
      bool big_endian = __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__;
      unsigned char& top = bytes[big_endian ? 0 : 15];
      top = static_cast<unsigned char>((top & 0x80) | biased >> 8);
      bytes[big_endian ? 1 : 14] = static_cast<unsigned char>(biased);
#endif
    }
    long double wide;
    std::memcpy(&wide, bytes, sizeof wide);
    d.check(wide);
    // A 64-bit significand at a magnitude that the exact path covers.
    std::uint64_t significand = random() >> (random() % 64);
    d.check(std::ldexp(static_cast<long double>(significand), static_cast<int>(random() % 160) - 150));
  }
  EXPECT_EQ(d.found, 0);
}

TEST(fp, follows_another_rounding_mode_as_the_c_library_does) {
  std::vector<long double> values = fp_reference::class_values();
  for (int mode : {FE_UPWARD, FE_DOWNWARD, FE_TOWARDZERO}) {
    SCOPED_TRACE(mode);
    ASSERT_EQ(std::fesetround(mode), 0);
    fp_reference::differences d;
    for (long double v : values) d.check(v);
    char text[256];
    vost::fp(text, 0.1);
    std::string tenth = text;
    std::fesetround(FE_TONEAREST);
    EXPECT_EQ(d.found, 0);
    EXPECT_EQ(tenth, mode == FE_UPWARD ? "0.100001" : "0.1");  // 0.1 is 0.1000000000000000055...
  }
}

TEST(integer, matches_the_c_library_at_every_length) {
  std::vector<std::uint64_t> values = {0, 0xffffffffull, 0x100000000ull, ~0ull};
  for (std::uint64_t p = 1; p <= 10000000000000000000ull; p *= 10) {
    for (std::uint64_t v : {p - 1, p, p + 1, p * 4 + 7}) values.push_back(v);
    if (p > ~0ull / 10) break;
  }
  std::mt19937_64 random(25);
  for (int n = 0; n < 10000; n++) values.push_back(random() >> (random() % 64));
  for (std::uint64_t v : values) {
    char got[21], expected[32];
    std::snprintf(expected, sizeof expected, "%llu", static_cast<unsigned long long>(v));
    EXPECT_STREQ(vost::decimal(got, v), expected);
    for (std::int64_t s : {static_cast<std::int64_t>(v), -static_cast<std::int64_t>(v)}) {
      std::snprintf(expected, sizeof expected, "%+lld", static_cast<long long>(s));
      EXPECT_STREQ(vost::integer(got, s), expected);
    }
  }
}

// Under a locale whose radix is not '.', every text still has '.': a comma (de_DE) and the
// two-byte Arabic decimal separator (ps_AF), which the C library path has to replace.
class fp_in_locale : public ::testing::TestWithParam<const char*> {
 protected:
  void SetUp() override {
    if (!std::setlocale(LC_ALL, GetParam()))
      GTEST_SKIP() << "locale " << GetParam()
                   << " cannot be loaded here; generate it (locale-gen) to run this test";
    char text[16];
    std::snprintf(text, sizeof text, "%.1f", 2.5);
    ASSERT_STRNE(text, "2.5") << "locale " << GetParam() << " writes '.' itself";
  }
  void TearDown() override { std::setlocale(LC_ALL, "C"); }
};

TEST_P(fp_in_locale, writes_a_point) {
  EXPECT_STREQ(vost::string("d=", 2.5).data, "d=2.5");
  EXPECT_STREQ(vost::string("v=", 1e300).data, "v=1.0e+300");
  EXPECT_STREQ(vost::string("v=", 1e30).data, "v=1000000000000000019884624838656.0");
  fp_reference::differences d;
  for (long double v : fp_reference::class_values()) {
    d.check(v);
    char text[256];
    vost::detail::fp_by_c_library(text, v);
    EXPECT_EQ(text, fp_reference::c_locale_text(v)) << fp_reference::hex_of(v);
  }
  EXPECT_EQ(d.found, 0);
  ASSERT_EQ(std::fesetround(FE_UPWARD), 0);
  char text[256];
  vost::fp(text, 0.1);
  std::fesetround(FE_TONEAREST);
  EXPECT_STREQ(text, "0.100001");
}

INSTANTIATE_TEST_SUITE_P(comma_locales, fp_in_locale, ::testing::Values("de_DE.UTF-8", "ps_AF.UTF-8"),
                         [](const auto& info) { return std::string(info.param).substr(0, 5); });

TEST(fp, text_is_the_same_in_every_locale_that_loads) {
  int loaded = 0;
  for (const char* name : {"C", "POSIX", "C.UTF-8", "de_DE.UTF-8", "ps_AF.UTF-8", "fr_FR.UTF-8", ""}) {
    if (!std::setlocale(LC_ALL, name)) continue;
    SCOPED_TRACE(name);
    loaded++;
    EXPECT_STREQ(vost::string("d=", 2.5).data, "d=2.5");
    EXPECT_STREQ(vost::string("x=", -0.0078125).data, "x=-0.007812");
  }
  std::setlocale(LC_ALL, "C");
  EXPECT_GE(loaded, 2);
}

}  // namespace
