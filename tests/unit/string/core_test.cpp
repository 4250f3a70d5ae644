#include <vost/string/core.hpp>

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>

namespace {

// ---- what converts to a string ----
// Text converts implicitly, so a function taking const string& accepts it. Any other value with a
// text adapter converts only explicitly, and a value without one not at all, so overload
// resolution passes over such a function instead of opening a file named "+42" or becoming
// ambiguous beside a (pointer, length) overload.

struct no_adapter {};
enum class colour { red };
struct has_a_string {  // some of a path's interface is not a path
  using value_type = char;
  std::string string() const { return "x"; }
};

template <typename... T> constexpr bool all_implicit = (std::is_convertible_v<T, vost::string> && ...);
template <typename... T> constexpr bool all_explicit_only = ((std::is_constructible_v<vost::string, T> &&
                                                              !std::is_convertible_v<T, vost::string>)&&...);
template <typename... T> constexpr bool all_refused = (!std::is_constructible_v<vost::string, T> && ...);

static_assert(all_implicit<const char*, char*, const char (&)[4], char (&)[8], vost::string,
                           const vost::string&, std::string, std::string_view, std::filesystem::path>);
static_assert(
    all_explicit_only<bool, char, signed char, unsigned char, short, unsigned short, int, unsigned, long,
                      unsigned long, long long, unsigned long long, float, double, long double>);
static_assert(all_refused<no_adapter, has_a_string, colour, const std::uint8_t*, std::uint8_t*, int*,
                          const void*, wchar_t, char16_t, char32_t, std::nullptr_t>);
// Several values: all of them need an adapter.
static_assert(std::is_constructible_v<vost::string, const char*, int, double>);
static_assert(!std::is_constructible_v<vost::string, const char*, no_adapter>);
static_assert(!std::is_constructible_v<vost::string, const std::uint8_t*, unsigned>);
static_assert(std::is_nothrow_move_constructible_v<vost::string> &&
              std::is_default_constructible_v<vost::string>);

// The shape of every reader: a file name, or bytes and a length of any integer type.
int reader(const vost::string&, unsigned = 0) { return 1; }
int reader(const std::uint8_t*, std::size_t, unsigned = 0) { return 2; }

TEST(string, text_converts_implicitly_and_other_values_explicitly) {
  const std::uint8_t bytes[3] = {1, 2, 3};
  EXPECT_EQ(reader("name"), 1);
  EXPECT_EQ(reader(std::string("name")), 1);
  EXPECT_EQ(reader(std::filesystem::path("dir") / "name"), 1);
  EXPECT_EQ(reader(bytes, 3u), 2);  // no longer ambiguous: bytes have no text
  EXPECT_EQ(reader(bytes, 3), 2);
  EXPECT_STREQ(vost::string(42).data, "+42");
  EXPECT_STREQ(vost::string(std::filesystem::path("dir") / "name.gz").data, "dir/name.gz");
  vost::string assigned = "text";
  EXPECT_STREQ(assigned.data, "text");
}

TEST(string, variadic_constructor_starts_at_capacity_64) {
  vost::string empty;
  EXPECT_STREQ(empty.data, "");
  EXPECT_EQ(empty.size, 64u);

  vost::string abc("abc");
  EXPECT_STREQ(abc.data, "abc");
  EXPECT_EQ(abc.size, 64u);
}

TEST(string, grows_exactly_to_the_length_asked_for) {
  std::string hundred(100, 'z');
  vost::string s(hundred.c_str());
  EXPECT_EQ(s.size, 100u);
  EXPECT_EQ(s.length(), 100u);

  s.reserve(50);  // never shrinks
  EXPECT_EQ(s.size, 100u);
  s.reserve(101);
  EXPECT_EQ(s.size, 101u);
  EXPECT_EQ(s.data[101], 0);
  EXPECT_EQ(s.length(), 100u);
}

TEST(string, copy_has_capacity_of_its_length) {
  vost::string abc("abc");
  vost::string copy(abc);
  EXPECT_STREQ(copy.data, "abc");
  EXPECT_NE(copy.data, abc.data);
  EXPECT_EQ(copy.size, 3u);
  copy.append_("d");
  EXPECT_STREQ(copy.data, "abcd");
  EXPECT_EQ(copy.size, 4u);

  vost::string assigned("x");
  assigned = abc;
  EXPECT_STREQ(assigned.data, "abc");
  EXPECT_EQ(assigned.size, 3u);
  const vost::string& same = assigned;
  assigned = same;  // self copy-assignment changes nothing
  EXPECT_STREQ(assigned.data, "abc");
}

TEST(string, append_of_itself_reads_a_copy) {
  vost::string s("ab");
  s.append(s);
  EXPECT_STREQ(s.data, "abab");
  s.append(s, "-", s);
  EXPECT_STREQ(s.data, "abababab-abababab-");  // each argument is copied when its turn comes
}

TEST(string, index_operator_grows_without_moving_the_terminator) {
  vost::string s;
  s[70] = 'x';
  EXPECT_EQ(s.size, 70u);
  EXPECT_STREQ(s.data, "");
  s[0] = 'a';
  s[1] = 'b';
  s[2] = 0;
  EXPECT_STREQ(s.data, "ab");
  EXPECT_EQ(s.size, 70u);
}

TEST(string, negative_index_throws_and_leaves_the_string_alone) {
  vost::string s("abc");
  char* buffer = s.data;
  EXPECT_THROW(s[-1], std::out_of_range);
  EXPECT_THROW(s[-2147483647 - 1], std::out_of_range);
  EXPECT_EQ(s.data, buffer);
  EXPECT_EQ(s.size, 64u);
  EXPECT_STREQ(s.data, "abc");
}

TEST(string, move_transfers_the_buffer) {
  vost::string source("moved");
  char* buffer = source.data;
  vost::string target(static_cast<vost::string&&>(source));
  EXPECT_EQ(target.data, buffer);
  EXPECT_EQ(source.data, nullptr);

  vost::string other("other");
  other = static_cast<vost::string&&>(target);
  EXPECT_EQ(other.data, buffer);
  EXPECT_EQ(target.data, nullptr);

  vost::string& alias = other;
  other = static_cast<vost::string&&>(alias);  // self move changes nothing
  EXPECT_EQ(other.data, buffer);
  EXPECT_STREQ(other.data, "moved");
}

TEST(string, compares_by_text) {
  vost::string a("abc"), b("abc"), c("abd");
  EXPECT_TRUE(a == b);
  EXPECT_TRUE(a != c);
  EXPECT_TRUE(a == "abc");
  EXPECT_TRUE("abd" == c);
  EXPECT_TRUE(a != "ab");
  EXPECT_TRUE(vost::string().empty());
}

}  // namespace
