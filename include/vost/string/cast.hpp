// vost/string/cast.hpp - numbers to text: the digit writers and the text adapters
// Digit writers that fill a caller's buffer and allocate nothing:
//   integer(result, v)  signed decimal that always carries a sign ("+0", "+42", "-42");
//   decimal(result, v)  unsigned decimal ("0", "18446744073709551615");
//   both need a buffer of at least 21 bytes and return result.
//   fp(str, v)          fixed notation with six decimals ("%Lf"), trailing zeros trimmed down to
//                       one digit after the point ("1.5", "2.0", "-0.0"); infinities and NaN as
//                       the runtime prints them. When the fixed text would exceed 255 characters
//                       (magnitudes from about 1e248), scientific notation is used instead, its
//                       mantissa trimmed the same way ("1.0e+300"), so the text always fits 256
//                       bytes. Returns the text's length + 1; a null str only measures.
// stringify<T> turns one value into NUL-terminated text through its conversion to const char*:
//   char*, const char* (and any char array)  the text itself, not copied
//   string                                   a copy of the string's text (the copy lives in the adapter)
//   std::string, std::string_view            a copy of the text, up to its first NUL
//   std::filesystem::path                    a copy of its name in the narrow encoding
//                                            (path::string(); the native text on POSIX)
//   bool                                     "true" or "false"
//   char                                     the character itself
//   int, signed char, short, long, long long signed decimal that always carries a sign: "+5", "-2"
//   unsigned, unsigned char, unsigned short, unsigned long, unsigned long long
//                                            plain decimal: "5"
//   double, float, long double               as double: fixed notation, trailing zeros trimmed:
//                                            "2.5", "2.0" (a long double is rounded to double)
// The number adapters hold their text in a 256-byte array of their own and allocate nothing.
// Any other type (a pointer to something other than char, an enumeration, wchar_t, a class)
// fails to compile with a static_assert that says what to convert it to, when make_string,
// append or print meets it; string's constructor takes no part in overload resolution for it
// (see detail::has_text_adapter), and converts implicitly only from text (detail::is_text).
// This header and vost/string/core.hpp include each other so that either alone gives the whole
// string type; what each defines depends only on vost/string/detail/declarations.hpp, so the
// order in which they are reached does not matter.
#ifndef VOST_STRING_CAST_HPP
#define VOST_STRING_CAST_HPP

#include "vost/detail/abi.hpp"
#include "vost/string/core.hpp"
#include "vost/string/detail/declarations.hpp"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>
#include <type_traits>

VOST_NAMESPACE_BEGIN

// ---- digit writers ----

namespace detail {
// Writes the digits of value least significant first; returns how many (at least one).
template <unsigned base> unsigned radix_digits(char* digits, std::uintmax_t value) {
  unsigned count = 0;
  do {
    unsigned digit = static_cast<unsigned>(value % base);
    digits[count++] = static_cast<char>(digit < 10 ? '0' + digit : 'a' + digit - 10);
    value /= base;
  } while (value != 0);
  return count;
}

// Writes the first count characters of digits to out in reverse order: most significant first.
inline void reverse_digits(char* out, const char* digits, unsigned count) {
  for (unsigned n = 0; n < count; n++) out[n] = digits[count - 1 - n];
}
}  // namespace detail

inline char* integer(char* result, std::intmax_t value) {
  char digits[64];
  bool negative = value < 0;
  // Unsigned negation gives the magnitude of the most negative value too.
  std::uintmax_t magnitude =
      negative ? 0 - static_cast<std::uintmax_t>(value) : static_cast<std::uintmax_t>(value);
  unsigned count = detail::radix_digits<10>(digits, magnitude);
  digits[count++] = negative ? '-' : '+';
  detail::reverse_digits(result, digits, count);
  result[count] = 0;
  return result;
}

inline char* decimal(char* result, std::uintmax_t value) {
  char digits[64];
  unsigned count = detail::radix_digits<10>(digits, value);
  detail::reverse_digits(result, digits, count);
  result[count] = 0;
  return result;
}

inline unsigned fp(char* str, long double value) {
  char buffer[256];
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-truncation"  // a cut fixed text is detected and redone
#endif
  int length = std::snprintf(buffer, sizeof buffer, "%Lf", value);
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif
  if (length < 0 || length >= static_cast<int>(sizeof buffer)) {
    std::snprintf(buffer, sizeof buffer, "%.6Le", value);
  }
  if (char* point = std::strchr(buffer, '.')) {
    // Trim zeros at the end of the fraction (before an exponent, if any), keeping one digit.
    char* end = point + std::strcspn(point, "eE");
    char* last = end - 1;
    while (last > point + 1 && *last == '0') last--;
    std::memmove(last + 1, end, std::strlen(end) + 1);
  }
  std::size_t size = std::strlen(buffer) + 1;
  if (str) std::memcpy(str, buffer, size);
  return static_cast<unsigned>(size);
}

// ---- text adapters ----

namespace detail {
template <typename T> constexpr bool no_text_adapter = false;

// The three number forms; each adapter of a number type is one of them.
struct signed_text {
  char data[256];
  explicit signed_text(std::intmax_t value) { integer(data, value); }
  operator const char*() const { return data; }
};
struct unsigned_text {
  char data[256];
  explicit unsigned_text(std::uintmax_t value) { decimal(data, value); }
  operator const char*() const { return data; }
};
struct double_text {
  char data[256];
  explicit double_text(double value) { fp(data, static_cast<long double>(value)); }
  operator const char*() const { return data; }
};
}  // namespace detail

// The refusal: building it from a value fails with a static_assert that says what to do. The
// class itself may be named, so that detail::has_text_adapter can tell it from an adapter.
template <typename T> struct stringify {
  using refused = void;  // marks the primary template: T has no text adapter
  // Accepts the value so that the static_assert below is the only error shown.
  template <typename U> explicit stringify(const U&) {
    static_assert(!std::is_pointer_v<T>,
                  "vost::stringify: a pointer is text only as char* or const char*; print an "
                  "address as hex<0, ' '>(reinterpret_cast<std::uintptr_t>(p))");
    static_assert(!std::is_enum_v<T>,
                  "vost::stringify: an enumeration has no text; cast it to int or unsigned");
    static_assert(!std::is_integral_v<T>,
                  "vost::stringify: only char is a character; wide and Unicode character types have "
                  "no text, cast them to unsigned for their code");
    static_assert(
        std::is_pointer_v<T> || std::is_enum_v<T> || std::is_integral_v<T> || detail::no_text_adapter<U>,
        "vost::stringify: this type has no text adapter; pass text, a number, bool, "
        "std::string, std::string_view or std::filesystem::path, or specialise "
        "vost::stringify for it");
  }
  operator const char*() const { return ""; }
};

template <> struct stringify<char*> {
  const char* value;
  explicit stringify(char* value_) : value(value_) {}
  operator const char*() const { return value; }
};

template <> struct stringify<const char*> {
  const char* value;
  explicit stringify(const char* value_) : value(value_) {}
  operator const char*() const { return value; }
};

// Holds the copy that make_string took, so the text stays valid for the adapter's lifetime.
template <> struct stringify<string> {
  string value;
  explicit stringify(string&& value_) : value(static_cast<string&&>(value_)) {}
  operator const char*() const { return value.data; }
};

template <> struct stringify<std::string> {
  std::string value;
  explicit stringify(std::string&& value_) : value(static_cast<std::string&&>(value_)) {}
  operator const char*() const { return value.c_str(); }
};

// A view need not be NUL-terminated: the adapter keeps a terminated copy.
template <> struct stringify<std::string_view> {
  std::string value;
  explicit stringify(std::string_view value_) : value(value_) {}
  operator const char*() const { return value.c_str(); }
};

template <> struct stringify<bool> {
  bool value;
  explicit stringify(bool value_) : value(value_) {}
  operator const char*() const { return value ? "true" : "false"; }
};

template <> struct stringify<char> {
  char data[2];
  explicit stringify(char value) : data{value, 0} {}
  operator const char*() const { return data; }
};

// clang-format off
template <> struct stringify<signed char> : detail::signed_text { explicit stringify(signed char v) : signed_text(v) {} };
template <> struct stringify<short> : detail::signed_text { explicit stringify(short v) : signed_text(v) {} };
template <> struct stringify<int> : detail::signed_text { explicit stringify(int v) : signed_text(v) {} };
template <> struct stringify<long> : detail::signed_text { explicit stringify(long v) : signed_text(v) {} };
template <> struct stringify<long long> : detail::signed_text { explicit stringify(long long v) : signed_text(v) {} };
template <> struct stringify<unsigned char> : detail::unsigned_text { explicit stringify(unsigned char v) : unsigned_text(v) {} };
template <> struct stringify<unsigned short> : detail::unsigned_text { explicit stringify(unsigned short v) : unsigned_text(v) {} };
template <> struct stringify<unsigned> : detail::unsigned_text { explicit stringify(unsigned v) : unsigned_text(v) {} };
template <> struct stringify<unsigned long> : detail::unsigned_text { explicit stringify(unsigned long v) : unsigned_text(v) {} };
template <> struct stringify<unsigned long long> : detail::unsigned_text { explicit stringify(unsigned long long v) : unsigned_text(v) {} };
template <> struct stringify<float> : detail::double_text { explicit stringify(float v) : double_text(static_cast<double>(v)) {} };
template <> struct stringify<double> : detail::double_text { explicit stringify(double v) : double_text(v) {} };
template <> struct stringify<long double> : detail::double_text { explicit stringify(long double v) : double_text(static_cast<double>(v)) {} };
// clang-format on

// A path's name in the system's narrow encoding (its native text on POSIX), as a copy.
template <> struct stringify<std::filesystem::path> {
  std::string value;
  explicit stringify(const std::filesystem::path& value_) : value(value_.string()) {}
  operator const char*() const { return value.c_str(); }
};

template <typename T> stringify<T> make_string(T value) { return stringify<T>(static_cast<T&&>(value)); }

VOST_NAMESPACE_END

#endif
