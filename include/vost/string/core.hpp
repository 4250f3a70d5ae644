// vost/string/core.hpp - the operations of vost::string
// Construction, copying, moving, growth (reserve, append_, operator[]) and the variadic
// building through istring and the text adapters. The contract of each operation is documented
// beside its declaration in vost/string/base.hpp.
#ifndef VOST_STRING_CORE_HPP
#define VOST_STRING_CORE_HPP

#include "vost/string/base.hpp"
#include "vost/string/cast.hpp"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <stdexcept>

namespace vost {

namespace detail {
// malloc/realloc that turn a null result into std::bad_alloc.
inline char* string_realloc(char* data, std::size_t bytes) {
  char* grown = static_cast<char*>(std::realloc(data, bytes));
  if (!grown) throw std::bad_alloc();
  return grown;
}
}  // namespace detail

template <typename... Args> string::string(const Args&... args) {
  data = detail::string_realloc(nullptr, 65);
  size = 64;
  data[0] = 0;
  istring(*this, args...);
}

inline string::string(const string& value) {
  std::size_t length = std::strlen(value.data);
  if (length > 0xfffffffeu) throw std::length_error("vost::string: text longer than 2^32 - 2");
  data = detail::string_realloc(nullptr, length + 1);
  std::memcpy(data, value.data, length + 1);
  size = static_cast<unsigned>(length);
}

inline string::string(string&& source) noexcept : data(source.data), size(source.size) {
  source.data = nullptr;
}

inline string& string::operator=(const string& value) {
  if (this != &value) *this = string(value);
  return *this;
}

inline string& string::operator=(string&& source) noexcept {
  if (this != &source) {
    std::free(data);
    data = source.data;
    size = source.size;
    source.data = nullptr;
  }
  return *this;
}

inline string::~string() { std::free(data); }

inline void string::reserve(unsigned size_) {
  if (size_ <= size) return;
  data = detail::string_realloc(data, std::size_t(size_) + 1);
  size = size_;
  data[size_] = 0;
}

inline string& string::append_(const char* s) {
  std::size_t have = std::strlen(data), add = std::strlen(s);
  if (have + add > 0xfffffffeu) throw std::length_error("vost::string: text longer than 2^32 - 2");
  reserve(static_cast<unsigned>(have + add));
  std::memcpy(data + have, s, add + 1);
  return *this;
}

template <typename... Args> string& string::append(const Args&... args) {
  istring(*this, args...);
  return *this;
}

inline char& string::operator[](int index) {
  reserve(static_cast<unsigned>(index));
  return data[index];
}

inline unsigned string::length() const { return static_cast<unsigned>(std::strlen(data)); }

inline bool operator==(const string& a, const char* b) { return std::strcmp(a.data, b) == 0; }
inline bool operator==(const string& a, const string& b) { return a == b.data; }
inline bool operator==(const char* a, const string& b) { return b == a; }
inline bool operator!=(const string& a, const string& b) { return !(a == b); }
inline bool operator!=(const string& a, const char* b) { return !(a == b); }
inline bool operator!=(const char* a, const string& b) { return !(b == a); }

namespace detail {
// One value's text; the adapter (and, for a string, the copy it holds) dies on return, before
// the next value is handled. The copy is what makes appending a string to itself safe.
template <typename T> void append_text(string& output, const T& value) {
  output.append_(static_cast<const char*>(make_string(value)));
}
}  // namespace detail

template <typename... Args> static void istring(string& output, const Args&... values) {
  (detail::append_text(output, values), ...);
}

template <typename T> stringify<T> make_string(T value) { return stringify<T>(static_cast<T&&>(value)); }

}  // namespace vost

#endif
