// vost/string/xml.hpp - XML document model, character-data decoding and a document parser
// A document is a tree of xml_element nodes; each element keeps its attributes and its child
// elements by value, in document order. Every node keeps its text raw in `content`, with entity
// references, comments and CDATA sections still encoded; parse() decodes it afresh on each call
// and returns a new string (the node is never changed).
//
// Decoding. Both decoders replace the five references &lt; &gt; &amp; &apos; &quot; in one
// pass (a character produced by a reference is never looked at again) and copy every other byte
// unchanged: no whitespace is trimmed or normalised, no line end is rewritten and no encoding is
// interpreted. xml_element::parse() also drops comments (the closing "-->" is searched from the
// opener's own "<", so "<!-->" is a whole comment) and unwraps CDATA sections. Failure is an empty
// result, which cannot be told from empty content: any other "&" (numeric references such as
// &#65; and other named entities are not decoded), any other "<", a ">", an unterminated comment
// or CDATA section, and in attribute text any comment or CDATA section at all.
//
// Parsing. xml_parse(document) reads a whole NUL-terminated document and returns its document
// node: `element` holds the one top-level element (doc.element[0] is the root), `name` and
// `content` are empty. Each element gets its name as written (a namespace prefix stays part of
// it), its attributes (name, and the raw value between either kind of quote in `content`) and its
// children. Its `content` is its own raw character data: for mixed content the runs between its
// children joined together, comments and CDATA sections included, child markup and processing
// instructions left out, so parse() decodes it. The prolog (a byte order mark, the XML
// declaration, comments, processing instructions, a DOCTYPE with or without an internal subset)
// is checked for form and skipped; so are comments and processing instructions after the root.
// A malformed document throws vost::xml_error, which says what is wrong and where (byte offset,
// line and column, both from 1, columns in bytes): unclosed, mismatched or stray tags, broken
// attributes (unquoted, duplicated, holding "<"), malformed references, "--" inside a comment,
// "]]>" in text, text or a second element beside the root, and elements nested deeper than
// xml_max_depth, which keeps building, copying and destroying a tree within a safe stack depth.
// References are checked for form only (&name; &#digits; &#xhex;), never resolved; bytes are not
// checked against an encoding. Allocation failure passes out as std::bad_alloc, and a text too
// long for a string as std::length_error.
//
// Well-formed input that the decoders reject by design: text or values with numeric or custom
// references, and text holding a literal ">", are kept raw but decode to an empty result; so does
// a comment whose text begins with ">" or "->" (the decoder closes it early).
//
// The node destructors are not virtual: never delete an xml_element through an xml_attribute
// pointer. Nodes are plain values; the library never deletes them polymorphically.
#ifndef VOST_STRING_XML_HPP
#define VOST_STRING_XML_HPP

#include "vost/string/base.hpp"
#include "vost/string/compare.hpp"
#include "vost/string/strpos.hpp"
#include "vost/string/utility.hpp"
#include "vost/vector.hpp"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace vost {

enum { xml_max_depth = 1024 };  // deepest element nesting that xml_parse accepts (the root is 1)

// What xml_parse throws for a malformed document.
struct xml_error : std::runtime_error {
  const char* reason;  // static text, such as "mismatched end tag"
  std::size_t offset;  // bytes from the start of the document to the offending byte
  std::size_t line;    // from 1; lines end at line feeds
  std::size_t column;  // from 1, in bytes

  xml_error(const char* reason_, std::size_t offset_, std::size_t line_, std::size_t column_)
      : std::runtime_error("xml: " + std::string(reason_) + " at line " + std::to_string(line_) +
                           ", column " + std::to_string(column_)),
        reason(reason_),
        offset(offset_),
        line(line_),
        column(column_) {}
};

struct xml_attribute {
  string name;     // the attribute's name
  string content;  // the raw value text

  // The decoded value, or an empty string when content holds something attribute text may not.
  virtual string parse() const;
};

struct xml_element;
xml_element xml_parse(const char* document);

struct xml_element : xml_attribute {
  linear_vector<xml_attribute> attribute;  // attributes in document order
  linear_vector<xml_element> element;      // child elements in document order

  // The decoded character data, or an empty string when content holds child markup, a stray
  // "&", "<" or ">", or an unterminated comment or CDATA section.
  string parse() const override;

 protected:
  friend xml_element xml_parse(const char* document);

  // Tree building. Each step throws detail::xml_fault (a reason and the offending position),
  // which xml_parse turns into xml_error.
  // Skips the prolog from the start of a document; leaves p at the first byte after it.
  void parse_doctype(const char*& p);
  // Takes the text of a start tag between "<" and ">" (name, attributes, an optional final
  // "/"), sets name and attribute; returns false when the tag closes itself.
  bool parse_head(string head);
  // Reads the content of this node from p, with every descendant, up to and past its end tag
  // (true) or, for a document node (no name), up to the end of the document (false).
  bool parse_body(const char*& p);
};

namespace detail {

bool xml_parse_head(xml_element& e, const char* head);

struct xml_fault {
  const char* reason;
  const char* at;          // the offending byte; null when `offset` tells it instead
  std::size_t offset = 0;  // from the start of a tag's text, for faults found by parse_head
};

struct xml_reference {
  const char* text;
  unsigned length;
  char value;
};
inline constexpr xml_reference xml_references[] = {
    {"&lt;", 4, '<'}, {"&gt;", 4, '>'}, {"&amp;", 5, '&'}, {"&apos;", 6, '\''}, {"&quot;", 6, '"'}};

// The decoders. The output never outgrows the raw text, so it is reserved once and written in
// place; the text equals what growing it byte by byte through operator[] would give.
template <bool Element> string xml_decode(const string& content) {
  const char* p = content.data;
  string out;
  out.reserve(content.length());
  char* o = out();
  unsigned n = 0;
  while (*p) {
    if (*p == '&') {
      const xml_reference* r = std::find_if(std::begin(xml_references), std::end(xml_references),
                                            [p](const xml_reference& x) { return strbegin(p, x.text); });
      if (r == std::end(xml_references)) return string();
      o[n++] = r->value;
      p += r->length;
      continue;
    }
    if constexpr (Element) {
      if (strbegin(p, "<!--")) {
        optional<unsigned> close = strpos(p, "-->");
        if (!close) return string();
        p += close.value + 3;
        continue;
      }
      if (strbegin(p, "<![CDATA[")) {
        optional<unsigned> close = strpos(p, "]]>");
        if (!close) return string();
        std::memcpy(o + n, p + 9, close.value - 9);
        n += close.value - 9;
        p += close.value + 3;
        continue;
      }
    }
    if (*p == '<' || *p == '>') return string();
    o[n++] = *p++;
  }
  o[n] = 0;
  return out;
}

// ---- lexical pieces of the tree builder ----

inline bool xml_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
inline const char* xml_skip_space(const char* p) {
  while (xml_space(*p)) p++;
  return p;
}
inline bool xml_name_start(char c) {
  unsigned char u = static_cast<unsigned char>(c);
  return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || u == '_' || u == ':' || u >= 0x80;
}
inline bool xml_name_char(char c) {
  return xml_name_start(c) || (c >= '0' && c <= '9') || c == '-' || c == '.';
}
// Past the name at p, or p itself when no name starts there.
inline const char* xml_skip_name(const char* p) {
  if (!xml_name_start(*p)) return p;
  while (xml_name_char(*++p)) {
  }
  return p;
}
inline bool xml_hex(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// p at "&": past a reference of the form &name; &#digits; or &#xhex;.
inline const char* xml_skip_reference(const char* p) {
  const char* q = p + 1;
  if (*q == '#') {
    bool hex = *++q == 'x';
    const char* digits = q += hex;
    while (hex ? xml_hex(*q) : (*q >= '0' && *q <= '9')) q++;
    if (q == digits) q = p;
  } else if ((q = xml_skip_name(q)) == p + 1) {
    q = p;
  }
  if (*q != ';') throw xml_fault{"malformed reference", p};  // also when q is back at p
  return q + 1;
}

// p at "<!--": past the comment's "-->". "--" may not occur inside.
inline const char* xml_skip_comment(const char* p) {
  optional<unsigned> dashes = strpos(p + 4, "--");
  if (!dashes) throw xml_fault{"unterminated comment", p};
  const char* end = p + 4 + dashes.value;
  if (end[2] != '>') throw xml_fault{"'--' inside a comment", end};
  return end + 3;
}

// p at "<?": past the processing instruction's "?>". Its target may not be "xml" in any case.
inline const char* xml_skip_pi(const char* p) {
  const char* target = xml_skip_name(p + 2);
  if (target == p + 2) throw xml_fault{"malformed processing instruction", p};
  if (target - p == 5 && chrequal<true>(p[2], 'x') && chrequal<true>(p[3], 'm') &&
      chrequal<true>(p[4], 'l')) {
    throw xml_fault{"XML declaration not at the start of the document", p};
  }
  if (!xml_space(*target) && !strbegin(target, "?>")) throw xml_fault{"malformed processing instruction", p};
  optional<unsigned> close = strpos(target, "?>");
  if (!close) throw xml_fault{"unterminated processing instruction", p};
  return target + close.value + 2;
}

// p at "<!DOCTYPE": past its closing ">", internal subset included.
inline const char* xml_skip_doctype(const char* p) {
  const char* q = p + 9;
  if (!xml_space(*q)) throw xml_fault{"malformed document type declaration", p};
  bool subset = false;
  for (;;) {
    if (quoteskip<true>(q)) continue;
    if (!*q) throw xml_fault{"unterminated document type declaration", p};
    if (subset && strbegin(q, "<!--")) {
      q = xml_skip_comment(q);
    } else if (subset && strbegin(q, "<?")) {
      q = xml_skip_pi(q);
    } else if (*q == '[' || *q == ']') {
      subset = *q++ == '[';
    } else if (*q == '>' && !subset) {
      return q + 1;
    } else {
      q++;
    }
  }
}

// Appends n bytes to a string whose text is `length` bytes long, growing it geometrically.
inline void xml_append(string& s, unsigned& length, const char* from, std::size_t n) {
  if (n > 0xfffffffeu - length) throw std::length_error("vost::xml_parse: text longer than 2^32 - 2");
  unsigned need = length + static_cast<unsigned>(n);
  if (need > s.size) s.reserve(std::max(need, s.size > 0x7fffffffu ? 0xfffffffeu : s.size * 2));
  std::memcpy(s.data + length, from, n);
  length = need;
  s.data[length] = 0;
}

}  // namespace detail

inline string xml_attribute::parse() const { return detail::xml_decode<false>(content); }
inline string xml_element::parse() const { return detail::xml_decode<true>(content); }

inline void xml_element::parse_doctype(const char*& p) {
  if (strbegin(p, "\xEF\xBB\xBF")) p += 3;
  if (strbegin(p, "<?xml") && (detail::xml_space(p[5]) || p[5] == '?')) {
    optional<unsigned> close = strpos(p, "?>");
    if (!close) throw detail::xml_fault{"unterminated XML declaration", p};
    p += close.value + 2;
  }
  bool doctype = false;
  for (;;) {
    p = detail::xml_skip_space(p);
    if (strbegin(p, "<!--")) {
      p = detail::xml_skip_comment(p);
    } else if (strbegin(p, "<?")) {
      p = detail::xml_skip_pi(p);
    } else if (strbegin(p, "<!DOCTYPE")) {
      if (doctype) throw detail::xml_fault{"second document type declaration", p};
      p = detail::xml_skip_doctype(p);
      doctype = true;
    } else {
      return;
    }
  }
}

inline bool xml_element::parse_head(string head) {
  try {
    return detail::xml_parse_head(*this, head.data);
  } catch (detail::xml_fault& fault) {
    if (fault.at) fault.offset = fault.at - head.data, fault.at = nullptr;  // head dies here
    throw;
  }
}

namespace detail {
inline bool xml_parse_head(xml_element& e, const char* h) {
  string& name = e.name;
  linear_vector<xml_attribute>& attribute = e.attribute;
  const char* p = detail::xml_skip_name(h);
  if (p == h) throw detail::xml_fault{"expected an element name", h};
  name = substr(h, 0, static_cast<unsigned>(p - h));
  std::vector<std::string_view> names;  // of the attributes, to find duplicates
  bool body = true;
  for (;;) {
    const char* gap = p;
    p = detail::xml_skip_space(p);
    if (!*p) break;
    if (*p == '/') {
      if (p[1]) throw detail::xml_fault{"malformed start tag", p};
      body = false;
      break;
    }
    if (p == gap) throw detail::xml_fault{"missing whitespace before an attribute", p};
    const char* end = detail::xml_skip_name(p);
    if (end == p) throw detail::xml_fault{"expected an attribute name", p};
    xml_attribute a;
    a.name = substr(p, 0, static_cast<unsigned>(end - p));
    names.emplace_back(p, end - p);
    p = detail::xml_skip_space(end);
    if (*p != '=') throw detail::xml_fault{"expected '=' after an attribute name", p};
    p = detail::xml_skip_space(p + 1);
    if (*p != '"' && *p != '\'') throw detail::xml_fault{"attribute value not quoted", p};
    const char* value = p + 1;
    for (p = value; *p != *(value - 1); p++) {
      if (!*p) throw detail::xml_fault{"unterminated attribute value", value - 1};
      if (*p == '<') throw detail::xml_fault{"'<' in an attribute value", p};
      if (*p == '&') p = detail::xml_skip_reference(p) - 1;
    }
    a.content = substr(value, 0, static_cast<unsigned>(p - value));
    p++;
    attribute.append(std::move(a));
  }
  if (names.size() > 1) {
    std::vector<std::string_view> sorted = names;
    std::sort(sorted.begin(), sorted.end());
    auto twin = std::adjacent_find(sorted.begin(), sorted.end());
    if (twin != sorted.end()) {
      const char* second = std::max(twin[0].data(), twin[1].data());
      throw detail::xml_fault{"duplicate attribute", second};
    }
  }
  return body;
}
}  // namespace detail

inline bool xml_element::parse_body(const char*& p) {
  struct frame {
    xml_element* node;
    const char* tag;  // the "<" of its start tag (null for the document node)
    unsigned length;  // of node->content
  };
  std::vector<frame> open{{this, nullptr, content.length()}};
  const bool document = name.empty();
  for (;;) {
    frame& top = open.back();
    const bool outside = document && open.size() == 1;  // beside the root, not inside an element
    const char* run = p;
    while (*p && *p != '<') {
      if (outside && !detail::xml_space(*p)) throw detail::xml_fault{"text outside the root element", p};
      if (*p == '&') {
        p = detail::xml_skip_reference(p);
      } else if (strbegin(p, "]]>")) {
        throw detail::xml_fault{"']]>' in character data", p};
      } else {
        p++;
      }
    }
    if (!outside) detail::xml_append(top.node->content, top.length, run, p - run);
    if (!*p) {
      if (open.size() == 1 && document) return false;
      throw detail::xml_fault{"element not closed", open.back().tag ? open.back().tag : p};
    }
    const char* lt = p;
    if (strbegin(p, "<!--")) {
      p = detail::xml_skip_comment(p);
      if (!outside) detail::xml_append(top.node->content, top.length, lt, p - lt);
    } else if (strbegin(p, "<![CDATA[")) {
      if (outside) throw detail::xml_fault{"CDATA section outside the root element", p};
      optional<unsigned> close = strpos(p, "]]>");
      if (!close) throw detail::xml_fault{"unterminated CDATA section", p};
      p += close.value + 3;
      detail::xml_append(top.node->content, top.length, lt, p - lt);
    } else if (strbegin(p, "<?")) {
      p = detail::xml_skip_pi(p);
    } else if (strbegin(p, "<!")) {
      throw detail::xml_fault{"unexpected declaration", p};
    } else if (p[1] == '/') {
      if (outside) throw detail::xml_fault{"end tag without a start tag", p};
      const char* end = detail::xml_skip_name(p + 2);
      std::size_t length = end - (p + 2);
      const string& name_ = top.node->name;
      if (length == 0 || std::strncmp(name_.data, p + 2, length) != 0 || name_.data[length] != 0) {
        throw detail::xml_fault{"mismatched end tag", p};
      }
      end = detail::xml_skip_space(end);
      if (*end != '>') throw detail::xml_fault{"malformed end tag", end};
      p = end + 1;
      open.pop_back();
      if (open.empty()) return true;
    } else if (detail::xml_name_start(p[1])) {
      if (outside && top.node->element.size() != 0) throw detail::xml_fault{"second root element", p};
      if (open.size() > xml_max_depth - (document ? 0 : 1))
        throw detail::xml_fault{"elements nested too deeply", p};
      optional<unsigned> gt = ustrpos<false, true>(p + 1, ">");
      if (!gt) throw detail::xml_fault{"unterminated start tag", p};
      string head = substr(p + 1, 0, gt.value);
      p += gt.value + 2;
      top.node->element.append(xml_element());
      xml_element* child = &top.node->element[top.node->element.size() - 1];
      bool body;
      try {
        body = child->parse_head(std::move(head));
      } catch (detail::xml_fault& fault) {
        if (!fault.at) fault.at = lt + 1 + fault.offset;
        throw;
      }
      if (body) open.push_back({child, lt, 0});
    } else {
      throw detail::xml_fault{"stray '<'", p};
    }
  }
}

// Parses a whole document; throws xml_error when it is malformed.
inline xml_element xml_parse(const char* document) {
  xml_element doc;
  const char* p = document;
  try {
    doc.parse_doctype(p);
    doc.parse_body(p);
    if (doc.element.size() == 0) throw detail::xml_fault{"no root element", p};
  } catch (const detail::xml_fault& fault) {
    std::size_t line = 1;
    const char* start = document;
    for (const char* q = document; q < fault.at; q++) {
      if (*q == '\n') line++, start = q + 1;
    }
    throw xml_error(fault.reason, fault.at - document, line, fault.at - start + 1);
  }
  return doc;
}

}  // namespace vost

#endif
