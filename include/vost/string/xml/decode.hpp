// vost/string/xml/decode.hpp - the decoders behind xml_attribute's and xml_element's parse() and text()
// detail::xml_decode<Element>(content) gives what parse() returns and
// detail::xml_decode_text<Element>(content) what text() returns, for element content (Element
// true: comments dropped, CDATA sections unwrapped) or attribute text (false); the contract of
// each is in vost/string/xml/element.hpp. Each returns a new string reserved once at the raw
// text's length (at least 64 characters); failure is an empty string or an empty optional.
// Allocation failure passes out as std::bad_alloc.
#ifndef VOST_STRING_XML_DECODE_HPP
#define VOST_STRING_XML_DECODE_HPP

#include "vost/detail/abi.hpp"
#include "vost/string/base.hpp"
#include "vost/string/compare.hpp"
#include "vost/string/detail/xml_bytes.hpp"
#include "vost/string/strpos.hpp"
#include "vost/utility.hpp"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iterator>

VOST_NAMESPACE_BEGIN
namespace detail {

struct xml_reference {
  const char* text;
  unsigned length;
  char value;
};
inline constexpr xml_reference xml_references[] = {
    {"&lt;", 4, '<'}, {"&gt;", 4, '>'}, {"&amp;", 5, '&'}, {"&apos;", 6, '\''}, {"&quot;", 6, '"'}};

// ---- the decoders ----
// The output never outgrows the raw text, so it is reserved once and written in place, a run of
// plain bytes at a time; the text equals what growing it byte by byte through operator[] gives.
// A character reference is never shorter than its UTF-8 form: "&#9;" is four bytes for one,
// "&#x10000;" nine for four.

// Whether c is a character XML 1.0 allows (its production Char).
inline bool xml_char(std::uint32_t c) {
  return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD) ||
         (c >= 0x10000 && c <= 0x10FFFF);
}

// p at "&#": writes the character that the reference &#digits; or &#xhex; names to o in UTF-8,
// advances n and p past it; false, with nothing written, for another form or a value that is no
// character. Digits past the seventh significant one cannot give a character and only count.
inline bool xml_character_reference(const char*& p, char* o, std::size_t& n) {
  const char* q = p + 2;
  const bool hex = *q == 'x';
  q += hex;
  const char* digits = q;
  std::uint32_t c = 0;
  for (;; q++) {
    unsigned digit;
    if (*q >= '0' && *q <= '9') {
      digit = unsigned(*q - '0');
    } else if (hex && *q >= 'a' && *q <= 'f') {
      digit = unsigned(*q - 'a' + 10);
    } else if (hex && *q >= 'A' && *q <= 'F') {
      digit = unsigned(*q - 'A' + 10);
    } else {
      break;
    }
    c = c > 0x10FFFF ? c : c * (hex ? 16u : 10u) + digit;  // stays below 2^32: 0x10FFFF * 16 + 15
  }
  if (q == digits || *q != ';' || !xml_char(c)) return false;
  unsigned char* u = reinterpret_cast<unsigned char*>(o + n);
  if (c < 0x80) {
    u[0] = static_cast<unsigned char>(c);
    n += 1;
  } else if (c < 0x800) {
    u[0] = static_cast<unsigned char>(0xC0 | c >> 6);
    u[1] = static_cast<unsigned char>(0x80 | (c & 0x3F));
    n += 2;
  } else if (c < 0x10000) {
    u[0] = static_cast<unsigned char>(0xE0 | c >> 12);
    u[1] = static_cast<unsigned char>(0x80 | (c >> 6 & 0x3F));
    u[2] = static_cast<unsigned char>(0x80 | (c & 0x3F));
    n += 3;
  } else {
    u[0] = static_cast<unsigned char>(0xF0 | c >> 18);
    u[1] = static_cast<unsigned char>(0x80 | (c >> 12 & 0x3F));
    u[2] = static_cast<unsigned char>(0x80 | (c >> 6 & 0x3F));
    u[3] = static_cast<unsigned char>(0x80 | (c & 0x3F));
    n += 4;
  }
  p = q + 1;
  return true;
}

// Decodes content into out (a fresh string); false when it does not decode. Element adds
// comments and CDATA sections, Characters the character references.
template <bool Element, bool Characters> bool xml_decode_into(const string& content, string& out) {
  const char* p = content.data;
  out.reserve(content.length());
  char* o = out();
  std::size_t n = 0;
  for (;;) {
    const char* stop = xml_scan(p, xml_decode_stop);
    std::memcpy(o + n, p, static_cast<std::size_t>(stop - p));
    n += static_cast<std::size_t>(stop - p);
    p = stop;
    if (!*p) break;
    if (*p == '&') {
      if constexpr (Characters) {
        if (p[1] == '#') {
          if (!xml_character_reference(p, o, n)) return false;
          continue;
        }
      }
      const xml_reference* r = std::begin(xml_references);
      while (r != std::end(xml_references) && !strbegin(p, r->text)) r++;
      if (r == std::end(xml_references)) return false;
      o[n++] = r->value;
      p += r->length;
      continue;
    }
    if constexpr (Element) {
      if (strbegin(p, "<!--")) {
        optional<unsigned> close = strpos(p, "-->");
        if (!close) return false;
        p += close.value + 3;
        continue;
      }
      if (strbegin(p, "<![CDATA[")) {
        optional<unsigned> close = strpos(p, "]]>");
        if (!close) return false;
        std::memcpy(o + n, p + 9, close.value - 9);
        n += close.value - 9;
        p += close.value + 3;
        continue;
      }
    }
    return false;  // any other '<', a '>'
  }
  o[n] = 0;
  return true;
}

// parse(): the decoded text, or a fresh empty string.
template <bool Element> string xml_decode(const string& content) {
  string out;
  if (!xml_decode_into<Element, false>(content, out)) return string();
  return out;
}

// text(): the decoded text with character references, or an empty optional.
template <bool Element> optional<string> xml_decode_text(const string& content) {
  optional<string> result;
  result.valid = xml_decode_into<Element, true>(content, result.value);
  if (!result.valid) result.value = string();
  return result;
}

}  // namespace detail
VOST_NAMESPACE_END

#endif
