// vost/string/base.hpp - the owning text type
// string owns one heap buffer (malloc/realloc/strdup, released with free) holding NUL-terminated
// text. `size` is the capacity, never the length: the text may reach `size` characters without
// the buffer growing, and the buffer is at least size + 1 bytes long. The length is measured
// (strlen) whenever it is needed. Capacity rules, all exact:
//   - the variadic constructor starts at 64 (a 65-byte buffer), then appends its arguments;
//   - a copy's capacity equals the copied text's length;
//   - growth is to exactly what is asked for, never rounded up, never shrinking.
// A moved-from string holds no buffer (data is null); it may only be destroyed or assigned to.
// Allocation failure throws std::bad_alloc; a length that cannot be counted in 32 bits throws
// std::length_error. Nothing else reports errors. The operations live in vost/string/core.hpp;
// include vost/string.hpp (or any header of vost/string/) rather than this one alone.
#ifndef VOST_STRING_BASE_HPP
#define VOST_STRING_BASE_HPP

namespace vost {

struct string;

// Text adapter for one value of type T: built from the value, it yields NUL-terminated text
// through its conversion to const char*. Specialisations live in vost/string/cast.hpp.
template <typename T> struct stringify;

// Builds the adapter of the value's type; the value is taken by value.
template <typename T> stringify<T> make_string(T value);

// Appends the text of every value, in order, to output.
template <typename... Args> static void istring(string& output, const Args&... values);

struct string {
  char* data;     // owned buffer; null only after the contents were moved away
  unsigned size;  // capacity in characters; the buffer holds at least size + 1 bytes

  // Capacity 64 and the empty text, then every argument appended in order. Accepts text
  // (arrays, const char*, char*), string, bool, int, unsigned and double.
  template <typename... Args> string(const Args&... args);
  string(const string& value);                  // copy of value's text, capacity = its length
  string(string&& source) noexcept;             // takes the buffer; source.data becomes null
  string& operator=(const string& value);       // as the copy constructor; self-assignment is a no-op
  string& operator=(string&& source) noexcept;  // self-assignment is a no-op
  ~string();

  // Makes the capacity at least size_ (realloc to size_ + 1 bytes, data[size_] = NUL).
  void reserve(unsigned size_);
  // Appends s, growing the capacity to exactly the new length when needed. s must not point
  // into this string's own buffer (it may move); append() has no such restriction.
  string& append_(const char* s);
  // Appends every argument in order, as the variadic constructor does. Safe with *this.
  template <typename... Args> string& append(const Args&... args);

  operator const char*() const { return data; }
  char* operator()() { return data; }  // writable buffer; the writer keeps the terminator
  // The byte at index, the buffer grown first so that it exists (capacity >= index). Writing
  // past the text does not move its terminator. index must not be negative.
  char& operator[](int index);

  unsigned length() const;  // strlen of the text
  bool empty() const { return data[0] == 0; }
};

bool operator==(const string& a, const string& b);
bool operator==(const string& a, const char* b);
bool operator==(const char* a, const string& b);
bool operator!=(const string& a, const string& b);
bool operator!=(const string& a, const char* b);
bool operator!=(const char* a, const string& b);

}  // namespace vost

#include "vost/string/core.hpp"

#endif
