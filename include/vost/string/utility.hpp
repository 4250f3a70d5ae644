// vost/string/utility.hpp - fixed-width numbers, substrings and the steps of substring search
// Fixed-width radix formatters that return a new string:
//   hex<length, padding>(v)      lower-case hexadecimal; decimal<length, padding>(v) decimal.
//   With length 0 the width is the number of digits; otherwise the text is exactly `length`
//   characters: shorter numbers are padded on the left with `padding`, longer ones keep their
//   `length` least significant digits (hex<8, '0'>(0x123456789) is "23456789").
// The digit writers integer(), decimal() and fp() of vost/string/cast.hpp come with this header.
// Text into strings:
//   strlcpy(dest, src, length)  the bounded copy of vost/string/strl.hpp into a string: dest is
//                               first reserved to `length` characters, so it receives at most
//                               length - 1 of them; length 0 leaves dest as it was. Returns the
//                               length of src. src must not point into dest (the buffer may move).
//   substr(src, start, length)  a new string with at most `length` bytes of src from `start`;
//                               length 4294967295 means the rest of the text; no byte of src
//                               past the kept ones is read. A start past the
//                               end of src is clamped to its end (the result is empty). Storage
//                               for length + 1 characters is reserved however short the text is,
//                               so any other length must stay below 4294967294.
// Comparison steps of the substring search in vost/string/strpos.hpp:
//   chrequal<false>(a, b)       byte equality; chrequal<true> folds ASCII letters A-Z to a-z
//                               first (bytes of 0x80 and above compare exactly).
//   quoteskip<false>(p)         skips nothing and returns false; quoteskip<true> moves p past a
//                               run quoted with ' or " that starts at p (to the terminating NUL
//                               when the closing quote is missing) and returns whether it did.
#ifndef VOST_STRING_UTILITY_HPP
#define VOST_STRING_UTILITY_HPP

#include "vost/detail/abi.hpp"
#include "vost/string/cast.hpp"
#include "vost/string/core.hpp"
#include "vost/string/strl.hpp"

#include <cstdint>
#include <cstring>

VOST_NAMESPACE_BEGIN

// The same bytes as the buffer form copies, moved in one block after src is measured once.
inline unsigned strlcpy(string& dest, const char* src, unsigned length) {
  dest.reserve(length);
  std::size_t all = std::strlen(src);
  if (length != 0) {
    std::size_t kept = all < length ? all : length - 1;
    std::memcpy(dest(), src, kept);
    dest()[kept] = 0;
  }
  return static_cast<unsigned>(all);
}

// Measures at most `length` bytes of src past `start` and copies exactly those it keeps, so a
// slice costs its own length, not the rest of the text's.
inline string substr(const char* src, unsigned start, unsigned length) {
  const char* from = src;
  for (unsigned n = 0; n < start && *from; n++) from++;  // never past the terminator
  if (length == 4294967295u) return string(from);
  string result;
  result.reserve(length + 1);
  unsigned kept = 0;
  while (kept < length && from[kept]) kept++;
  std::memcpy(result(), from, kept);
  result()[kept] = 0;
  return result;
}

template <bool Insensitive> bool chrequal(char a, char b) {
  if constexpr (Insensitive) {
    if (a >= 'A' && a <= 'Z') a = static_cast<char>(a - 'A' + 'a');
    if (b >= 'A' && b <= 'Z') b = static_cast<char>(b - 'A' + 'a');
  }
  return a == b;
}

template <bool Quoted> bool quoteskip(const char*& p) {
  if constexpr (Quoted) {
    if (*p != '"' && *p != '\'') return false;
    const char* close = std::strchr(p + 1, *p);
    p = close ? close + 1 : p + std::strlen(p);
    return true;
  } else {
    (void)p;
    return false;
  }
}

namespace detail {
template <unsigned base, unsigned length, char padding> string padded_radix(std::uintmax_t value) {
  char digits[64];
  unsigned count = radix_digits<base>(digits, value);
  unsigned width = length != 0 ? length : count;
  unsigned shown = count < width ? count : width;  // the least significant digits that fit
  char result[(length > 64 ? length : 64) + 1];
  std::memset(result, padding, width);
  result[width] = 0;
  reverse_digits(result + width - shown, digits, shown);
  return string(static_cast<const char*>(result));
}
}  // namespace detail

template <unsigned length, char padding> string hex(std::uintmax_t value) {
  return detail::padded_radix<16, length, padding>(value);
}

template <unsigned length, char padding> string decimal(std::uintmax_t value) {
  return detail::padded_radix<10, length, padding>(value);
}

VOST_NAMESPACE_END

#endif
