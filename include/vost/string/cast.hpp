// vost/string/cast.hpp - numbers to text: the digit writers and the text adapters
// Digit writers that fill a caller's buffer and allocate nothing:
//   integer(result, v)  signed decimal that always carries a sign ("+0", "+42", "-42");
//   decimal(result, v)  unsigned decimal ("0", "18446744073709551615");
//   both need a buffer of at least 21 bytes and return result.
//   fp(str, v)          fixed notation with six decimals, the characters "%Lf" writes in the C
//                       locale, trailing zeros trimmed down to one digit after the point ("1.5",
//                       "2.0", "-0.0"); the radix is '.' whatever the process locale. The six
//                       decimals are rounded from the exact binary value, halfway cases to even
//                       (0.0078125 gives "0.007812"), or in the rounding mode the caller set
//                       (fesetround), as "%Lf" does. Infinities and NaN as the runtime prints
//                       them. When the fixed text would exceed 255 characters (magnitudes from
//                       about 1e248), scientific notation is used instead, its mantissa trimmed
//                       the same way ("1.0e+300"), so the text always fits 256 bytes. Returns the
//                       text's length + 1 and writes nothing past it; a null str only measures.
//                       Values below 2^64 with a significand of at most 64 bits (every double and
//                       x87 long double) get their digits from exact integer arithmetic here;
//                       the rest, and other rounding modes, from the C library, radix replaced.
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
// This header gives the whole string type: it includes the definitions of string's operations
// (vost/string/detail/core.hpp), which, like the adapters here, depend only on
// vost/string/detail/declarations.hpp.
#ifndef VOST_STRING_CAST_HPP
#define VOST_STRING_CAST_HPP

#include "vost/detail/abi.hpp"
#include "vost/string/detail/core.hpp"
#include "vost/string/detail/declarations.hpp"

#include <cfenv>
#include <cfloat>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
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

// digit_pairs + 2 * n holds the two digits of n, for n from 0 to 99.
inline constexpr char digit_pairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

// 10^n for n from 0 to 19.
inline constexpr std::uint64_t powers_of_ten[] = {1ull,
                                                  10ull,
                                                  100ull,
                                                  1000ull,
                                                  10000ull,
                                                  100000ull,
                                                  1000000ull,
                                                  10000000ull,
                                                  100000000ull,
                                                  1000000000ull,
                                                  10000000000ull,
                                                  100000000000ull,
                                                  1000000000000ull,
                                                  10000000000000ull,
                                                  100000000000000ull,
                                                  1000000000000000ull,
                                                  10000000000000000ull,
                                                  100000000000000000ull,
                                                  1000000000000000000ull,
                                                  10000000000000000000ull};

// How many decimal digits value has (1 for 0).
inline unsigned decimal_length(std::uint64_t value) {
#if defined(__GNUC__)
  // 1233 / 4096 is just above log10(2): the estimate is the count or one less.
  unsigned bits = 64 - static_cast<unsigned>(__builtin_clzll(value | 1));
  unsigned estimate = (bits * 1233) >> 12;
  return estimate + ((value | 1) >= powers_of_ten[estimate] ? 1 : 0);
#else
  unsigned count = 1;
  while (count < 20 && value >= powers_of_ten[count]) count++;
  return count;
#endif
}

inline void put_pair(char* out, unsigned pair) { std::memcpy(out, digit_pairs + 2 * pair, 2); }

// Writes value (below 2^32) as digits ending just before end; returns where they start.
inline char* put_digits_backwards(char* end, std::uint32_t value) {
  while (value >= 100) {
    end -= 2;
    put_pair(end, value % 100);
    value /= 100;
  }
  if (value >= 10) {
    end -= 2;
    put_pair(end, value);
  } else {
    *--end = static_cast<char>('0' + value);
  }
  return end;
}

// Writes exactly eight digits of value (below 10^8), leading zeros included. The four pairs
// depend on two divisions only, so they are found side by side.
inline void put_eight_digits(char* out, std::uint32_t value) {
  std::uint32_t high = value / 10000, low = value % 10000;
  put_pair(out, high / 100);
  put_pair(out + 2, high % 100);
  put_pair(out + 4, low / 100);
  put_pair(out + 6, low % 100);
}

// Writes the length digits of value (length == decimal_length(value)) from out on, no NUL.
// A 64-bit value is split into pieces of eight digits so that most steps use 32-bit arithmetic.
inline void put_decimal(char* out, std::uint64_t value, unsigned length) {
  char* end = out + length;
  if (value > 0xffffffffu) {
    std::uint64_t upper = value / 100000000;
    put_eight_digits(end - 8, static_cast<std::uint32_t>(value - upper * 100000000));
    end -= 8;
    value = upper;
    if (value > 0xffffffffu) {
      upper = value / 100000000;
      put_eight_digits(end - 8, static_cast<std::uint32_t>(value - upper * 100000000));
      end -= 8;
      value = upper;
    }
  }
  put_digits_backwards(end, static_cast<std::uint32_t>(value));
}
}  // namespace detail

inline char* integer(char* result, std::intmax_t value) {
  bool negative = value < 0;
  // Unsigned negation gives the magnitude of the most negative value too.
  std::uint64_t magnitude =
      negative ? 0 - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
  unsigned length = detail::decimal_length(magnitude);
  result[0] = negative ? '-' : '+';
  detail::put_decimal(result + 1, magnitude, length);
  result[length + 1] = 0;
  return result;
}

inline char* decimal(char* result, std::uintmax_t value) {
  unsigned length = detail::decimal_length(value);
  detail::put_decimal(result, value, length);
  result[length] = 0;
  return result;
}

namespace detail {
// A finite value as sign * mantissa * 2^exponent, taken apart exactly.
struct binary_parts {
  std::uint64_t mantissa;
  int exponent;
  bool negative;
};

// Takes a long double apart when its value is finite and its significand fits 64 bits; false
// sends it to the C library (infinities, NaN, encodings the processor does not produce, and on
// formats wider than 64 bits the values that use the extra bits).
inline bool take_apart(long double value, binary_parts& parts) {
#if LDBL_MANT_DIG == 64 && LDBL_MAX_EXP == 16384 && (defined(__i386__) || defined(__x86_64__))
  // x87 extended precision: 64 significand bits with an explicit integer bit, then the sign and
  // a 15-bit exponent, little-endian.
  unsigned char bytes[sizeof value];
  std::memcpy(bytes, &value, sizeof value);
  std::uint16_t top;
  std::memcpy(&parts.mantissa, bytes, 8);
  std::memcpy(&top, bytes + 8, 2);
  unsigned biased = top & 0x7fffu;
  parts.negative = (top >> 15) != 0;
  bool integer_bit = (parts.mantissa >> 63) != 0;
  if (biased == 0x7fff) return false;
  // A canonical value has the integer bit set exactly when the exponent is not 0.
  if (integer_bit != (biased != 0)) return false;
  parts.exponent = static_cast<int>(biased != 0 ? biased : 1) - 16383 - 63;
  return true;
#elif LDBL_MANT_DIG == DBL_MANT_DIG && LDBL_MAX_EXP == DBL_MAX_EXP && DBL_MANT_DIG == 53 && \
    DBL_MAX_EXP == 1024
  // long double is IEEE double: 52 stored significand bits, an 11-bit exponent and the sign.
  double narrow = static_cast<double>(value);
  std::uint64_t bits;
  std::memcpy(&bits, &narrow, sizeof bits);
  unsigned biased = static_cast<unsigned>(bits >> 52) & 0x7ffu;
  parts.negative = (bits >> 63) != 0;
  if (biased == 0x7ff) return false;
  parts.mantissa = bits & 0xfffffffffffffull;
  if (biased != 0) parts.mantissa |= 1ull << 52;
  parts.exponent = static_cast<int>(biased != 0 ? biased : 1) - 1075;
  return true;
#else
  // Any other binary format (IEEE quadruple, double-double): frexp gives the significand, which
  // is used only when scaling it to 64 bits leaves an integer.
  if (!std::isfinite(value)) return false;
  parts.negative = std::signbit(value);
  if (value == 0) {
    parts.mantissa = 0;
    parts.exponent = 0;
    return true;
  }
  int exponent;
  long double scaled = std::ldexp(std::frexp(std::fabs(value), &exponent), 64);
  parts.mantissa = static_cast<std::uint64_t>(scaled);
  parts.exponent = exponent - 64;
  return static_cast<long double>(parts.mantissa) == scaled;
#endif
}

// The value in millionths, rounded to nearest with ties to even: whole + millionths / 10^6.
// False when the whole part needs more than 64 bits.
inline bool to_millionths(const binary_parts& parts, std::uint64_t& whole, std::uint32_t& millionths) {
  millionths = 0;
  if (parts.exponent >= 0) {
    if (parts.exponent >= 64 || (parts.exponent > 0 && (parts.mantissa >> (64 - parts.exponent)) != 0))
      return false;
    whole = parts.mantissa << parts.exponent;
    return true;
  }
  unsigned shift = static_cast<unsigned>(-parts.exponent);  // the value is mantissa / 2^shift
  if (shift >= 128) {                                       // below 2^-64: far under half a millionth
    whole = 0;
    return true;
  }
  std::uint64_t fraction = parts.mantissa;  // fraction / 2^shift is what follows the whole part
  whole = 0;
  if (shift < 64) {
    whole = parts.mantissa >> shift;
    fraction &= (1ull << shift) - 1;
  }
  // product = fraction * 10^6 in 128 bits (high below 2^20).
  std::uint64_t high, low;
#if defined(__SIZEOF_INT128__)
  __extension__ typedef unsigned __int128 uint128;  // __extension__: no -Wpedantic warning
  uint128 product = static_cast<uint128>(fraction) * 1000000u;
  high = static_cast<std::uint64_t>(product >> 64);
  low = static_cast<std::uint64_t>(product);
#else
  std::uint64_t upper = (fraction >> 32) * 1000000u, lower = (fraction & 0xffffffffu) * 1000000u;
  low = (upper << 32) + lower;
  high = (upper >> 32) + (low < lower ? 1 : 0);
#endif
  // halves = product / 2^(shift - 1) is below 2 * 10^6; its lowest bit is the one worth half a
  // millionth, and rest tells whether anything lies below that bit.
  unsigned k = shift - 1;
  std::uint64_t halves;
  bool rest;
  if (k == 0) {
    halves = low;
    rest = false;
  } else if (k < 64) {
    halves = (low >> k) | (high << (64 - k));
    rest = (low << (64 - k)) != 0;
  } else {
    halves = high >> (k - 64);  // k is at most 126
    rest = low != 0 || (k > 64 && (high << (128 - k)) != 0);
  }
  std::uint32_t rounded = static_cast<std::uint32_t>(halves >> 1);
  if ((halves & 1) != 0 && (rest || (rounded & 1) != 0)) rounded++;
  if (rounded == 1000000) {
    rounded = 0;
    whole++;  // whole is below 2^63 here: no overflow
  }
  millionths = rounded;
  return true;
}

// Replaces the radix character (one or more bytes, whatever the locale) that follows the first
// digits of a C library number with '.'; text with no leading digits (infinities, NaN) is left
// alone. Returns the new length.
inline std::size_t radix_to_point(char* text, std::size_t length) {
  std::size_t n = 0;
  while (n < length && (text[n] == '-' || text[n] == '+' || text[n] == ' ')) n++;
  std::size_t digits = n;
  while (n < length && text[n] >= '0' && text[n] <= '9') n++;
  if (n == digits || n == length || text[n] == '.') return length;
  std::size_t after = n;
  while (after < length && !(text[after] >= '0' && text[after] <= '9')) after++;
  text[n] = '.';
  std::memmove(text + n + 1, text + after, length - after + 1);
  return length - (after - n - 1);
}

// The C library's "%Lf" (or "%.6Le" where that would exceed 255 characters) with '.' as the
// radix and the fraction trimmed: for what the exact path leaves, and for a rounding mode other
// than to-nearest, which the C library follows.
inline unsigned fp_by_c_library(char* str, long double value) {
  // Room beyond 256 bytes for a radix of several bytes, so that the length can be judged with '.'.
  char buffer[320];
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-truncation"  // a cut fixed text is detected and redone
#endif
  // Past 10^250 the fixed text has more than 250 digits: writing it only to find that it does
  // not fit would cost thousands of digits (near the largest long double, a millisecond).
  bool fixed = !(std::isfinite(value) && std::fabs(value) > 1e250L);
  int written = fixed ? std::snprintf(buffer, sizeof buffer, "%Lf", value) : -1;
  std::size_t length = 0;
  if (written >= 0 && written < static_cast<int>(sizeof buffer))
    length = radix_to_point(buffer, static_cast<std::size_t>(written));
  if (written < 0 || written >= static_cast<int>(sizeof buffer) || length > 255) {
    written = std::snprintf(buffer, sizeof buffer, "%.6Le", value);
    length = written < 0 ? 0 : radix_to_point(buffer, static_cast<std::size_t>(written));
    buffer[length] = 0;
  }
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif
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

inline bool rounding_to_nearest() {
#if defined(FE_TONEAREST)
  return std::fegetround() == FE_TONEAREST;
#else
  return true;
#endif
}
}  // namespace detail

inline unsigned fp(char* str, long double value) {
  detail::binary_parts parts;
  std::uint64_t whole;
  std::uint32_t millionths;
  if (!detail::take_apart(value, parts) || !detail::to_millionths(parts, whole, millionths) ||
      !detail::rounding_to_nearest())
    return detail::fp_by_c_library(str, value);
  // The six decimals with trailing zeros dropped, at least one digit kept.
  char fraction[6];
  detail::put_pair(fraction, millionths / 10000);
  detail::put_pair(fraction + 2, millionths / 100 % 100);
  detail::put_pair(fraction + 4, millionths % 100);
  unsigned decimals = 6;
  while (decimals > 1 && fraction[decimals - 1] == '0') decimals--;
  unsigned digits = detail::decimal_length(whole), sign = parts.negative ? 1 : 0;
  unsigned length = sign + digits + 1 + decimals;
  if (str) {
    str[0] = '-';  // overwritten by the first digit when there is no sign
    detail::put_decimal(str + sign, whole, digits);
    str[sign + digits] = '.';
    std::memcpy(str + sign + digits + 1, fraction, decimals);
    str[length] = 0;
  }
  return length + 1;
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
template <typename T, typename> struct stringify {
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

// A path's name in the system's narrow encoding (its native text on POSIX), as a copy. Any
// type with std::filesystem::path's interface takes this adapter (see detail::is_path).
template <typename T> struct stringify<T, std::enable_if_t<detail::is_path<T>::value>> {
  std::string value;
  explicit stringify(const T& value_) : value(value_.string()) {}
  operator const char*() const { return value.c_str(); }
};

template <typename T> stringify<T> make_string(T value) { return stringify<T>(static_cast<T&&>(value)); }

VOST_NAMESPACE_END

#endif
