// vost/string/strl.hpp - bounded copy into a caller's buffer
// strlcpy(dest, src, length) copies at most length - 1 bytes of src into dest and terminates it;
// dest is never written beyond `length` bytes, and the bytes after the copied terminator are
// left as they were. With length 0 nothing is written. The result is always the full length of
// src (the whole of src is read), so the copy was truncated when the result is >= length.
// dest must be writable for `length` bytes; src must be NUL-terminated, shorter than 2^32 bytes
// (the length is returned as unsigned) and must not overlap dest. Allocates nothing.
// The overload that copies into a vost::string lives in vost/string/utility.hpp.
#ifndef VOST_STRING_STRL_HPP
#define VOST_STRING_STRL_HPP

#include "vost/detail/abi.hpp"

#include <cstring>

VOST_NAMESPACE_BEGIN

inline unsigned strlcpy(char* dest, const char* src, unsigned length) {
  const char* s = src;
  if (length != 0) {
    for (unsigned left = length - 1; left != 0; left--) {
      if ((*dest++ = *s++) == 0) return static_cast<unsigned>(s - src - 1);
    }
    *dest = 0;  // length - 1 bytes copied without meeting the terminator
  }
  return static_cast<unsigned>(static_cast<std::size_t>(s - src) + std::strlen(s));
}

VOST_NAMESPACE_END

#endif
