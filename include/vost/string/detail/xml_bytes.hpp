// vost/string/detail/xml_bytes.hpp - the byte classes the XML parser and decoders scan with
//   xml_bytes, xml_is()  one table of classes per byte (space, name, the stops of each scanner)
//   xml_scan()           the first byte of a NUL-terminated run that falls in given classes
//   xml_find2()          the first occurrence of two given bytes in a NUL-terminated text
// Constant data and pure functions over NUL-terminated text; nothing allocates and nothing is
// read past the terminator. Internal to vost.
#ifndef VOST_STRING_DETAIL_XML_BYTES_HPP
#define VOST_STRING_DETAIL_XML_BYTES_HPP

#include "vost/detail/abi.hpp"

#include <cstring>

VOST_NAMESPACE_BEGIN
namespace detail {

// ---- byte classes ----
// One table answers every "does this byte end the run?" question of the scanners, so each run
// of plain text, value or name is crossed with one load and test per byte. NUL ends every run.

enum : unsigned char {
  xml_space_class = 1,          // space, tab, line feed, carriage return
  xml_name_start_class = 2,     // letters, '_', ':', bytes of 0x80 and above
  xml_name_class = 4,           // a name start, digits, '-', '.'
  xml_text_stop = 8,            // NUL '<' '&' ']': where character data needs a look
  xml_double_quoted_stop = 16,  // NUL '<' '&' '"': inside a value quoted with "
  xml_single_quoted_stop = 32,  // NUL '<' '&' '\'': inside a value quoted with '
  xml_decode_stop = 64,         // NUL '&' '<' '>': where the decoders stop copying
};

struct xml_byte_table {
  unsigned char classes[256];
};

constexpr xml_byte_table xml_make_byte_table() {
  xml_byte_table t{};
  for (unsigned u = 0; u < 256; u++) {
    unsigned char c = 0;
    bool start = (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || u == '_' || u == ':' || u >= 0x80;
    if (u == ' ' || u == '\t' || u == '\n' || u == '\r') c |= xml_space_class;
    if (start) c |= xml_name_start_class | xml_name_class;
    if ((u >= '0' && u <= '9') || u == '-' || u == '.') c |= xml_name_class;
    if (u == 0 || u == '<' || u == '&') c |= xml_text_stop | xml_double_quoted_stop | xml_single_quoted_stop;
    if (u == ']') c |= xml_text_stop;
    if (u == '"') c |= xml_double_quoted_stop;
    if (u == '\'') c |= xml_single_quoted_stop;
    if (u == 0 || u == '&' || u == '<' || u == '>') c |= xml_decode_stop;
    t.classes[u] = c;
  }
  return t;
}
inline constexpr xml_byte_table xml_bytes = xml_make_byte_table();

inline bool xml_is(char c, unsigned char classes) {
  return (xml_bytes.classes[static_cast<unsigned char>(c)] & classes) != 0;
}

// The first byte at or after p in one of `stops`, which must include NUL's class. Each byte is
// read only after the one before it was found not to stop, so nothing past the NUL is read.
inline const char* xml_scan(const char* p, unsigned char stops) {
  for (;; p += 4) {
    if (xml_is(p[0], stops)) return p;
    if (xml_is(p[1], stops)) return p + 1;
    if (xml_is(p[2], stops)) return p + 2;
    if (xml_is(p[3], stops)) return p + 3;
  }
}

// The first occurrence of the two bytes a b at or after p, or null.
inline const char* xml_find2(const char* p, char a, char b) {
  for (p = std::strchr(p, a); p && p[1] != b; p = std::strchr(p + 1, a)) {
  }
  return p;
}

}  // namespace detail
VOST_NAMESPACE_END

#endif
