// vost/string/compare.hpp - prefix test on NUL-terminated text
// strbegin(str, key) is true when str begins with key; the empty key begins every text, the
// empty text included. It reads no further than the shorter of the two texts, so it costs the
// length of key at most, never the length of str. Both pointers must be valid and non-null.
#ifndef VOST_STRING_COMPARE_HPP
#define VOST_STRING_COMPARE_HPP

#include "vost/detail/abi.hpp"

VOST_NAMESPACE_BEGIN

inline bool strbegin(const char* str, const char* key) {
  for (; *key; str++, key++) {
    if (*str != *key) return false;  // also when str ends first
  }
  return true;
}

VOST_NAMESPACE_END

#endif
