// vost/string/detail/core.hpp - the definitions of vost::string's operations
// Construction, copying, moving, growth (reserve, append_, operator[]) and the variadic
// building through istring and the text adapters, whose contracts are documented beside their
// declarations in vost/string/detail/declarations.hpp. Users include vost/string/core.hpp or
// vost/string/cast.hpp, each of which gives the whole string type with its text adapters; the
// adapters this file's templates call are found when those templates are instantiated.
// Internal to vost.
#ifndef VOST_STRING_DETAIL_CORE_HPP
#define VOST_STRING_DETAIL_CORE_HPP

#include "vost/detail/abi.hpp"
#include "vost/detail/length_check.hpp"
#include "vost/string/detail/declarations.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <stdexcept>

VOST_NAMESPACE_BEGIN

namespace detail {
// realloc that turns a null result into std::bad_alloc.
inline char* string_realloc(char* data, std::size_t bytes) {
  char* grown = static_cast<char*>(std::realloc(data, bytes));
  if (!grown) throw std::bad_alloc();
  return grown;
}

// The longest text a string holds: its length and capacity are counted in 32 bits, and the
// buffer needs one byte more than the capacity.
enum : std::uint32_t { string_max_length = 0xfffffffeu };
inline constexpr const char* string_too_long = "vost::string: text longer than 2^32 - 2";
}  // namespace detail

inline string::string(detail::string_start) {
  data = detail::string_realloc(nullptr, 65);
  size = 64;
  data[0] = 0;
}

inline string::string(const string& value) {
  std::uint32_t length =
      detail::require_length(std::strlen(value.data), detail::string_max_length, detail::string_too_long);
  data = detail::string_realloc(nullptr, std::size_t(length) + 1);
  std::memcpy(data, value.data, std::size_t(length) + 1);
  size = length;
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
  // Where size_t has 32 bits, a capacity of 2^32 - 1 needs a buffer no allocation can give.
  if (std::uint64_t(size_) + 1 > SIZE_MAX) throw std::bad_alloc();
  data = detail::string_realloc(data, std::size_t(size_) + 1);
  size = size_;
  data[size_] = 0;
}

inline string& string::append_(const char* s) {
  std::size_t have = std::strlen(data), add = std::strlen(s);
  std::uint32_t total =
      detail::require_length(std::uint64_t(have) + add, detail::string_max_length, detail::string_too_long);
  reserve(total);
  std::memcpy(data + have, s, add + 1);
  return *this;
}

template <typename... Args> string& string::append(const Args&... args) {
  istring(*this, args...);
  return *this;
}

inline char& string::operator[](int index) {
  if (index < 0) throw std::out_of_range("vost::string: negative index");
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

VOST_NAMESPACE_END

#endif
