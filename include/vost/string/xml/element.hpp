// vost/string/xml/element.hpp - the XML document model and its character-data decoding
// A document is a tree of xml_element nodes; each element keeps its attributes and its child
// elements by value, in document order. Every node keeps its text raw in `content`, with entity
// references, comments and CDATA sections still encoded; parse() and text() decode it afresh on
// each call and return a new string (the node is never changed).
//
// Decoding. Both decoders replace the five references &lt; &gt; &amp; &apos; &quot; in one
// pass (a character produced by a reference is never looked at again) and copy every other byte
// unchanged: no whitespace is trimmed or normalised, no line end is rewritten and no encoding is
// interpreted. xml_element::parse() also drops comments (the closing "-->" is searched from the
// opener's own "<", so "<!-->" is a whole comment) and unwraps CDATA sections. Failure is an empty
// result, which cannot be told from empty content: any other "&" (numeric references such as
// &#65; and other named entities are not decoded), any other "<", a ">", an unterminated comment
// or CDATA section, and in attribute text any comment or CDATA section at all. The result has
// room for the raw text's length (at least 64 characters, as a fresh string has).
// text() decodes what parse() does and also decimal and hexadecimal character references
// (&#233; &#xE9;, hex digits in either case, leading zeros allowed) to UTF-8; it returns an
// empty optional, which tells a failure from empty text, wherever parse() fails and for a
// reference to no character XML allows: zero, a control other than tab, line feed and carriage
// return, a surrogate (D800-DFFF), FFFE, FFFF or a value past 10FFFF. Custom entities such as
// &name; fail there too. find(name) gives an element's first child of that name, value(name) the
// text() of its first attribute of that name (empty when missing as when malformed).
//
// Well-formed input that the decoders reject by design: text or values with numeric or custom
// references, and text holding a literal ">", are kept raw but decode to an empty result; so does
// a comment whose text begins with ">" or "->" (the decoder closes it early).
//
// The node destructors are not virtual: never delete an xml_element through an xml_attribute
// pointer. Nodes are plain values; the library never deletes them polymorphically.
//
// xml_parse() and xml_load(), which build a tree, are in vost/string/xml/parse.hpp.
#ifndef VOST_STRING_XML_ELEMENT_HPP
#define VOST_STRING_XML_ELEMENT_HPP

#include "vost/detail/abi.hpp"
#include "vost/string/base.hpp"
#include "vost/string/xml/decode.hpp"
#include "vost/utility.hpp"
#include "vost/vector.hpp"

#include <cstddef>
#include <stdexcept>
#include <string>
#include <string_view>

VOST_NAMESPACE_BEGIN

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
  // A failure that concerns a whole file rather than a place in it: offset, line and column 0,
  // what() "xml: <reason> <filename>".
  xml_error(const char* reason_, const char* filename)
      : std::runtime_error("xml: " + std::string(reason_) + " " + filename),
        reason(reason_),
        offset(0),
        line(0),
        column(0) {}
};

// Nodes are values held in vectors and never deleted through a base pointer, so the destructor
// stays non-virtual (and public, as by-value storage needs) despite the virtual parse().
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"

struct xml_attribute {
  string name;     // the attribute's name
  string content;  // the raw value text

  // The decoded value, or an empty string when content holds something attribute text may not.
  virtual string parse() const;
  // The value decoded as parse() does, with character references (&#233; &#xE9;) decoded to
  // UTF-8 as well; empty where parse() fails, and for a reference to no character XML allows.
  virtual optional<string> text() const;
};

struct xml_element;
xml_element xml_parse(const char* document);

namespace detail {
struct xml_builder;
}

struct xml_element : xml_attribute {
  linear_vector<xml_attribute> attribute;  // attributes in document order
  linear_vector<xml_element> element;      // child elements in document order

  // The decoded character data, or an empty string when content holds child markup, a stray
  // "&", "<" or ">", or an unterminated comment or CDATA section.
  string parse() const override;
  // The character data decoded as parse() does, with character references decoded to UTF-8 as
  // well; empty where parse() fails, and for a reference to no character XML allows.
  optional<string> text() const override;

  // The first child element named name_ (compared byte for byte, a prefix included), or null.
  const xml_element* find(std::string_view name_) const;
  const xml_element* find(const char* name_) const { return find(std::string_view(name_)); }
  // The value of the first attribute named name_, decoded by text(); empty when there is no such
  // attribute or its value does not decode.
  optional<string> value(std::string_view name_) const;
  optional<string> value(const char* name_) const { return value(std::string_view(name_)); }

 protected:
  friend xml_element xml_parse(const char* document);
  friend struct detail::xml_builder;

  // Tree building. Each step throws detail::xml_fault (a reason and the offending position),
  // which xml_parse turns into xml_error.
  // Skips the prolog from the start of a document; leaves p at the first byte after it.
  void parse_doctype(const char*& p);
  // Takes the text of a start tag between "<" and ">" (name, attributes, an optional final
  // "/"), sets name and appends the attributes; returns false when the tag closes itself.
  bool parse_head(string head);
  // Reads the content of this node from p, with every descendant, up to and past its end tag
  // (true) or, for a document node (no name), up to the end of the document (false). Children
  // and character data are added to what the node already holds; after a throw it is unchanged.
  bool parse_body(const char*& p);
};

#pragma GCC diagnostic pop

inline string xml_attribute::parse() const { return detail::xml_decode<false>(content); }
inline string xml_element::parse() const { return detail::xml_decode<true>(content); }
inline optional<string> xml_attribute::text() const { return detail::xml_decode_text<false>(content); }
inline optional<string> xml_element::text() const { return detail::xml_decode_text<true>(content); }

inline const xml_element* xml_element::find(std::string_view name_) const {
  for (const xml_element& child : element) {
    if (child.name.view() == name_) return &child;
  }
  return nullptr;
}

inline optional<string> xml_element::value(std::string_view name_) const {
  for (const xml_attribute& a : attribute) {
    if (a.name.view() == name_) return a.text();
  }
  return optional<string>();
}

VOST_NAMESPACE_END

#endif
