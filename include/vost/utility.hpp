// vost/utility.hpp - a value that may be absent
// optional<T> is a plain record: `valid` tells whether `value` holds a result. Substring search
// returns optional<unsigned>; a failed search gives valid false and value 0. Reading the value
// of an empty optional through operator() is a caller's error and throws std::logic_error; the
// fields themselves may always be read.
#ifndef VOST_UTILITY_HPP
#define VOST_UTILITY_HPP

// <stdexcept> is the one header that defines std::logic_error, the type operator() throws; it is
// nearly all of this header's preprocessed size, and the text headers that use optional pay for
// it already (their length checks throw std::length_error).
#include "vost/detail/abi.hpp"

#include <stdexcept>

VOST_NAMESPACE_BEGIN

template <typename T> struct optional {
  bool valid;
  T value;

  optional() : valid(false), value() {}  // empty, value value-initialised (0 for numbers)
  optional(bool valid_, const T& value_) : valid(valid_), value(value_) {}  // stores both unchanged
  optional(const optional& source) = default;
  optional& operator=(const optional& source) = default;

  explicit operator bool() const { return valid; }
  // The value; throws std::logic_error when the optional is empty.
  const T& operator()() const {
    if (!valid) throw std::logic_error("vost::optional: value read from an empty optional");
    return value;
  }
};

VOST_NAMESPACE_END

#endif
