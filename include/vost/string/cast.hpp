// vost/string/cast.hpp - text adapters used by string building
// stringify<T> turns one value into NUL-terminated text through its conversion to const char*:
//   char*, const char* (and any char array)  the text itself, not copied
//   string                                   a copy of the string's text (the copy lives in the adapter)
//   bool                                     "true" or "false"
//   int                                      signed decimal that always carries a sign: "+5", "-2"
//   unsigned                                 plain decimal: "5"
//   double                                   fixed notation, trailing zeros trimmed: "2.5", "2.0"
// The number adapters hold their text in a 256-byte array of their own and allocate nothing.
// Other types (char, long, float, ...) have no adapter and do not compile.
#ifndef VOST_STRING_CAST_HPP
#define VOST_STRING_CAST_HPP

#include "vost/string/base.hpp"
#include "vost/string/utility.hpp"

#include <cstdint>

namespace vost {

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

template <> struct stringify<bool> {
  bool value;
  explicit stringify(bool value_) : value(value_) {}
  operator const char*() const { return value ? "true" : "false"; }
};

template <> struct stringify<int> {
  char data[256];
  explicit stringify(int value) { integer(data, static_cast<std::intmax_t>(value)); }
  operator const char*() const { return data; }
};

template <> struct stringify<unsigned> {
  char data[256];
  explicit stringify(unsigned value) { decimal(data, static_cast<std::uintmax_t>(value)); }
  operator const char*() const { return data; }
};

template <> struct stringify<double> {
  char data[256];
  explicit stringify(double value) { fp(data, static_cast<long double>(value)); }
  operator const char*() const { return data; }
};

}  // namespace vost

#endif
