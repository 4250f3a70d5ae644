// vost/string/strpos.hpp - substring search
// strpos(str, key) finds the first occurrence of key in str and returns its byte position as
// optional<unsigned>; not found gives valid false and value 0. The empty key is found at 0 in
// any non-empty text, and nothing is found in the empty text, not even the empty key.
// It is ustrpos<false, false>; the engine's other forms are:
//   ustrpos<true, Quoted>   compares with ASCII case folding (A-Z equal a-z), bytes otherwise;
//   ustrpos<Insensitive, true>  no match may start inside a run quoted with ' or ": each quoted
//                           run is skipped whole (an unclosed quote runs to the end of the text),
//                           so a key that begins with a quote is never found. A match that starts
//                           outside may run into a quoted part.
// The scan is naive and quadratic in the worst case; it stops as soon as the text runs out in the
// middle of a comparison. No allocation. Both texts must be valid, non-null and shorter than 2^32.
#ifndef VOST_STRING_STRPOS_HPP
#define VOST_STRING_STRPOS_HPP

#include "vost/detail/abi.hpp"
#include "vost/string/utility.hpp"
#include "vost/utility.hpp"

VOST_NAMESPACE_BEGIN

template <bool Insensitive, bool Quoted> optional<unsigned> ustrpos(const char* str, const char* key) {
  const char* base = str;
  while (*str) {
    if (quoteskip<Quoted>(str)) continue;
    for (unsigned n = 0;; n++) {
      if (!key[n]) return optional<unsigned>(true, static_cast<unsigned>(str - base));
      if (!str[n]) return optional<unsigned>(false, 0);  // no later start can match either
      if (!chrequal<Insensitive>(str[n], key[n])) break;
    }
    str++;
  }
  return optional<unsigned>(false, 0);
}

inline optional<unsigned> strpos(const char* str, const char* key) { return ustrpos<false, false>(str, key); }

VOST_NAMESPACE_END

#endif
