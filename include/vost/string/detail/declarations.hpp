// vost/string/detail/declarations.hpp - the declaration of vost::string and of its building blocks
// Every header of the text core includes this one first and nothing in it depends on any other
// vost header, so the text core's headers may include one another in any order. The contract of
// each member is given here; vost/string/base.hpp maps the whole type, vost/string/core.hpp
// defines the operations and vost/string/cast.hpp the text adapters. Include one of those three
// (each gives the whole type), not this one.
#ifndef VOST_STRING_DETAIL_DECLARATIONS_HPP
#define VOST_STRING_DETAIL_DECLARATIONS_HPP

#include "vost/detail/abi.hpp"

#include <string_view>

VOST_NAMESPACE_BEGIN

struct string;

// Text adapter for one value of type T: built from the value, it yields NUL-terminated text
// through its conversion to const char*. Defined in vost/string/cast.hpp (and, for string, in
// vost/string/core.hpp); a type without an adapter fails to compile with a message naming it.
template <typename T> struct stringify;

// Builds the adapter of the value's type; the value is taken by value.
template <typename T> stringify<T> make_string(T value);

// Appends the text of every value, in order, to output.
template <typename... Args> static void istring(string& output, const Args&... values);

struct string {
  char* data;     // owned buffer; null only after the contents were moved away
  unsigned size;  // capacity in characters; the buffer holds at least size + 1 bytes

  // Capacity 64 and the empty text, then every argument appended in order. Accepts every type
  // with a text adapter (see vost/string/cast.hpp): text, string, bool, characters, integers,
  // floating-point numbers, std::string and std::string_view.
  template <typename... Args> string(const Args&... args);
  string(const string& value);                  // copy of value's text, capacity = its length
  string(string&& source) noexcept;             // takes the buffer; source.data becomes null
  string& operator=(const string& value);       // as the copy constructor; self-assignment is a no-op
  string& operator=(string&& source) noexcept;  // self-assignment is a no-op
  ~string();

  // Makes the capacity at least size_ (realloc to size_ + 1 bytes, data[size_] = NUL). Where
  // size_t has 32 bits, 4294967295 needs a buffer no allocation gives: std::bad_alloc.
  void reserve(unsigned size_);
  // Appends s, growing the capacity to exactly the new length when needed. s must not point
  // into this string's own buffer (it may move); append() has no such restriction.
  string& append_(const char* s);
  // Appends every argument in order, as the variadic constructor does. Safe with *this.
  template <typename... Args> string& append(const Args&... args);

  operator const char*() const { return data; }
  char* operator()() { return data; }  // writable buffer; the writer keeps the terminator
  // The byte at index, the buffer grown first so that it exists (capacity >= index). Writing
  // past the text does not move its terminator. A negative index throws std::out_of_range and
  // changes nothing.
  char& operator[](int index);

  unsigned length() const;  // strlen of the text
  bool empty() const { return data[0] == 0; }
  // The text as a std::string_view (its length measured now); valid until the string changes.
  std::string_view view() const { return std::string_view(data); }
};

bool operator==(const string& a, const string& b);
bool operator==(const string& a, const char* b);
bool operator==(const char* a, const string& b);
bool operator!=(const string& a, const string& b);
bool operator!=(const string& a, const char* b);
bool operator!=(const char* a, const string& b);

VOST_NAMESPACE_END

#endif
