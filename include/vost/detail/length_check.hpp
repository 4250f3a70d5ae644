// vost/detail/length_check.hpp - the one place that refuses sizes past vost's 32-bit counts
// Strings, vectors and images count their bytes or elements in 32 bits. require_length() is how
// each refuses a size that does not fit: it throws std::length_error with the caller's message
// when value exceeds limit, and otherwise returns value narrowed to 32 bits. Internal to vost.
#ifndef VOST_DETAIL_LENGTH_CHECK_HPP
#define VOST_DETAIL_LENGTH_CHECK_HPP

#include "vost/detail/abi.hpp"

#include <cstdint>
#include <stdexcept>

VOST_NAMESPACE_BEGIN
namespace detail {

inline std::uint32_t require_length(std::uint64_t value, std::uint64_t limit, const char* message) {
  if (value > limit) throw std::length_error(message);
  return static_cast<std::uint32_t>(value);
}

}  // namespace detail
VOST_NAMESPACE_END

#endif
