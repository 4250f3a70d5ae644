// vost/string/detail/declarations.hpp - the declaration of vost::string and of its building blocks
// Every header of the text core includes this one first and nothing in it depends on any other
// vost header, so the text core's headers may include one another in any order. The contract of
// each member is given here; vost/string/base.hpp maps the whole type, vost/string/core.hpp
// defines the operations and vost/string/cast.hpp the text adapters. Include one of those three
// (each gives the whole type), not this one.
#ifndef VOST_STRING_DETAIL_DECLARATIONS_HPP
#define VOST_STRING_DETAIL_DECLARATIONS_HPP

#include "vost/detail/abi.hpp"

#include <string>
#include <string_view>
#include <type_traits>

VOST_NAMESPACE_BEGIN

struct string;

// Text adapter for one value of type T: built from the value, it yields NUL-terminated text
// through its conversion to const char*. Defined in vost/string/cast.hpp (and, for string, in
// vost/string/core.hpp); a type without an adapter fails to compile with a message naming it.
template <typename T, typename = void> struct stringify;

// Builds the adapter of the value's type; the value is taken by value.
template <typename T> stringify<T> make_string(T value);

// Appends the text of every value, in order, to output.
template <typename... Args> static void istring(string& output, const Args&... values);

namespace detail {
// Whether T is a file system path: a class with the interface of std::filesystem::path that
// vost uses (its narrow name from string(), native() and preferred_separator). Recognised by that
// interface, so that vost need not include <filesystem>, which would double what every user of
// the text core compiles; a program that has a path has included it already.
template <typename T, typename = void> struct is_path : std::false_type {};
template <typename T> struct is_path<
    T, std::enable_if_t<
           std::is_class_v<T> && std::is_same_v<decltype(std::declval<const T&>().string()), std::string> &&
           std::is_same_v<decltype(std::declval<const T&>().native()), const typename T::string_type&> &&
           std::is_same_v<decltype(T::preferred_separator), const typename T::value_type>>> : std::true_type {
};

// Whether T is text itself: char*, const char*, string, std::string, std::string_view or
// std::filesystem::path (decayed types).
template <typename T, typename = void> struct is_text : std::false_type {};
template <> struct is_text<char*> : std::true_type {};
template <> struct is_text<const char*> : std::true_type {};
template <> struct is_text<string> : std::true_type {};
template <> struct is_text<std::string> : std::true_type {};
template <> struct is_text<std::string_view> : std::true_type {};
template <typename T> struct is_text<T, std::enable_if_t<is_path<T>::value>> : std::true_type {};

// Whether T has a text adapter: a stringify<T> other than the refusing primary template of
// vost/string/cast.hpp, which is the one that declares `refused`.
template <typename T, typename = void> struct has_text_adapter : std::true_type {};
template <typename T> struct has_text_adapter<T, typename stringify<T>::refused> : std::false_type {};

// When string's variadic constructor is implicit: with no value, with one text, and with several
// values that all have adapters. It is explicit for one value of any other type with an adapter
// and takes no part in overload resolution for a value without one. Text is tested first, so
// that text types never instantiate an adapter before vost/string/cast.hpp has declared theirs.
template <typename... Args> constexpr bool string_implicit_from() {
  if constexpr (sizeof...(Args) == 1) {
    return (is_text<std::decay_t<Args>>::value && ...);
  } else {
    return (has_text_adapter<std::decay_t<Args>>::value && ...);
  }
}
template <typename... Args> constexpr bool string_explicit_from() {
  if constexpr (sizeof...(Args) != 1 || (is_text<std::decay_t<Args>>::value && ...)) {
    return false;
  } else {
    return (has_text_adapter<std::decay_t<Args>>::value && ...);
  }
}
struct string_start {};  // selects the constructor that makes the empty text of capacity 64
}  // namespace detail

struct string {
  char* data;     // owned buffer; null only after the contents were moved away
  unsigned size;  // capacity in characters; the buffer holds at least size + 1 bytes

  // Capacity 64 and the empty text, then every argument appended in order. Accepts every type
  // with a text adapter (see vost/string/cast.hpp): text, string, bool, characters, integers,
  // floating-point numbers, std::string, std::string_view and std::filesystem::path. A type
  // without an adapter is not accepted at all, so overload resolution passes over this
  // constructor for it. Text converts implicitly; one value of another type only explicitly:
  // string s(5) is "+5", but f(5) does not compile for a parameter const string&.
  template <typename... Args, std::enable_if_t<detail::string_implicit_from<Args...>(), int> = 0>
  string(const Args&... args) : string(detail::string_start{}) {
    istring(*this, args...);
  }
  template <typename... Args, std::enable_if_t<detail::string_explicit_from<Args...>(), int> = 0>
  explicit string(const Args&... args) : string(detail::string_start{}) {
    istring(*this, args...);
  }
  explicit string(detail::string_start);        // the empty text, capacity 64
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
