// vost/string/xml/parse.hpp - the XML document parser
// Parsing. xml_parse(document) reads a whole document and returns its document node: `element`
// holds the one top-level element (doc.element[0] is the root), `name` and `content` are empty.
// Each element gets its name as written (a namespace prefix stays part of it), its attributes
// (name, and the raw value between either kind of quote in `content`) and its children. Its
// `content` is its own raw character data: for mixed content the runs between its children joined
// together, comments and CDATA sections included, child markup and processing instructions left
// out, so parse() decodes it. Every string of the elements and attributes has a capacity equal to
// its length, as a copy of it would, and every vector its exact size. The prolog (a UTF-8 byte
// order mark, the XML declaration, comments, processing instructions, a DOCTYPE with or without an
// internal subset) is checked for form and skipped; so are comments and processing instructions
// after the root. The document is a NUL-terminated text (const char*), or a std::string or
// std::string_view of exactly its bytes; the view is copied once to be terminated, the others are
// read in place. xml_load(filename) reads a whole file (through vost::file, so a FIFO or a device
// is refused without blocking) and parses it. Time and memory are linear in the document in
// every build.
//
// Encodings. The text is read as bytes of UTF-8 or any 8-bit, ASCII-compatible encoding and is
// not checked against one: a declared encoding such as ISO-8859-1 is parsed byte for byte and
// its bytes come back unchanged. A document that starts with a UTF-16 or UTF-32 byte order mark,
// or whose first bytes show UTF-16 or UTF-32 ("<" next to zero bytes), is refused as an
// unsupported encoding. For a NUL-terminated text the terminator counts as such a zero byte, so
// the one-byte document "<" is refused that way too.
//
// Errors. A malformed document throws vost::xml_error, which says what is wrong and where (byte
// offset, line and column, both from 1, columns in bytes): unclosed, mismatched or stray tags,
// broken attributes (unquoted, duplicated, holding "<"), malformed references, "--" inside a
// comment, "]]>" in text, text or a second element beside the root, elements nested deeper than
// xml_max_depth (which keeps building, copying and destroying a tree within a safe stack depth),
// an unsupported encoding, and a NUL byte inside a std::string or std::string_view. Of several
// repeated attribute names in one tag the bytewise smallest is reported, at its second
// occurrence. References are checked for form only (&name; &#digits; &#xhex;), never resolved.
// A file that xml_load cannot read throws xml_error too, with line and column 0. Allocation
// failure passes out as std::bad_alloc, and a text too long for a string (2^32 - 2 bytes) as
// std::length_error.
//
// The tree it builds, xml_error and the decoders are in vost/string/xml/element.hpp.
#ifndef VOST_STRING_XML_PARSE_HPP
#define VOST_STRING_XML_PARSE_HPP

#include "vost/detail/abi.hpp"
#include "vost/detail/length_check.hpp"
#include "vost/file.hpp"
#include "vost/string/base.hpp"
#include "vost/string/compare.hpp"
#include "vost/string/detail/xml_bytes.hpp"
#include "vost/string/strpos.hpp"
#include "vost/string/utility.hpp"
#include "vost/string/xml/element.hpp"
#include "vost/utility.hpp"
#include "vost/vector.hpp"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

VOST_NAMESPACE_BEGIN

namespace detail {

struct xml_fault {
  const char* reason;
  const char* at;          // the offending byte; null when `offset` tells it instead
  std::size_t offset = 0;  // from the start of a tag's text, for faults found by parse_head
};

// ---- lexical pieces of the tree builder ----

inline bool xml_space(char c) { return xml_is(c, xml_space_class); }
inline const char* xml_skip_space(const char* p) {
  while (xml_space(*p)) p++;
  return p;
}
inline bool xml_name_start(char c) { return xml_is(c, xml_name_start_class); }
// Past the name at p, or p itself when no name starts there.
inline const char* xml_skip_name(const char* p) {
  if (!xml_name_start(*p)) return p;
  while (xml_is(*++p, xml_name_class)) {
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

// p at the quote that opens an attribute value: past the quote that closes it. The value may
// hold references of the right form and no "<".
inline const char* xml_skip_value(const char* p) {
  const char quote = *p;
  const unsigned char stops = quote == '"' ? xml_double_quoted_stop : xml_single_quoted_stop;
  const char* q = p + 1;
  for (;;) {
    q = xml_scan(q, stops);
    if (*q == quote) return q + 1;
    if (*q == '&') {
      q = xml_skip_reference(q);
    } else if (*q == '<') {
      throw xml_fault{"'<' in an attribute value", q};
    } else {
      throw xml_fault{"unterminated attribute value", p};
    }
  }
}

// p at "<!--": past the comment's "-->". "--" may not occur inside.
inline const char* xml_skip_comment(const char* p) {
  const char* end = xml_find2(p + 4, '-', '-');
  if (!end) throw xml_fault{"unterminated comment", p};
  if (end[2] != '>') throw xml_fault{"'--' inside a comment", end};
  return end + 3;
}

// p at "<![CDATA[": past the section's "]]>".
inline const char* xml_skip_cdata(const char* p) {
  const char* end = p + 9;
  while ((end = xml_find2(end, ']', ']')) && end[2] != '>') end++;
  if (!end) throw xml_fault{"unterminated CDATA section", p};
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
  const char* close = xml_find2(target, '?', '>');
  if (!close) throw xml_fault{"unterminated processing instruction", p};
  return close + 2;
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

// ---- the tree builder ----
// One builder serves one parse. Nodes are built where they will be kept: each string once, at
// its exact length, straight from the document (or, for content in several runs, from one
// scratch copy), and each vector once at its exact size, its elements moved in from a stack
// that holds the children of every open element. So every byte of the document is looked at a
// bounded number of times and no node is copied.

struct xml_builder {
  struct frame {
    unsigned node;     // the open element's index in `nodes`; for frame 0, `root` instead
    const char* tag;   // the "<" of its start tag; null for frame 0
    const char* name;  // its name, to match the end tag
    std::size_t name_length;
    unsigned children;  // where its children start in `nodes`
    std::size_t text;   // where its content starts in `text`, once it has two runs
    const char* run;    // its first run of content, while it is the only one
    std::size_t run_length;
    unsigned runs;  // 0, 1 (only `run`) or 2 (more, copied to `text`)
  };

  xml_element* root = nullptr;            // the node parse_body runs on
  linear_vector<xml_element> nodes;       // children of the open elements, innermost last
  std::vector<frame> open;                // the open elements, innermost last
  std::vector<char> text;                 // content of open elements that have several runs
  std::vector<std::string_view> names;    // attribute names of the start tag being read
  std::vector<std::string_view> values;   // and their raw values
  std::vector<std::uint64_t> name_slots;  // hash set over `names` for tags with many attributes
  xml_element hollow;                     // holds no buffer: new nodes are moved from it
  xml_attribute hollow_attribute;

  xml_builder() {
    xml_element sink(std::move(hollow));  // moved-from strings hold no buffer
    xml_attribute attribute_sink(std::move(hollow_attribute));
  }

  // Fills a string that holds no buffer with the n bytes at from: one allocation, capacity n.
  static void fill(string& s, const char* from, std::size_t n) {
    unsigned length = require_length(n, 0xfffffffeu, "vost::xml_parse: text longer than 2^32 - 2");
    s.data = string_realloc(nullptr, std::size_t(length) + 1);
    s.size = length;
    std::memcpy(s.data, from, length);
    s.data[length] = 0;
  }
  // Sets s, which may hold a buffer, to the n bytes at from, as fill does.
  void assign(string& s, const char* from, std::size_t n) {
    if (!s.data) return fill(s, from, n);  // a new node's string
    string fresh(std::move(hollow_attribute.name));
    fill(fresh, from, n);
    s = std::move(fresh);
  }

  // ---- repeated attribute names ----
  // A tag's names are compared with each other directly while there are few of them, and through
  // an open-addressed hash set sized to the tag beyond that, so a tag costs linear time.
  enum { few_names = 8 };

  static std::uint32_t hash(std::string_view s) {
    std::uint32_t h = 2166136261u;  // FNV-1a
    for (char c : s) h = (h ^ static_cast<unsigned char>(c)) * 16777619u;
    return h;
  }
  // Adds names[index], whose hash is h, to the set; true when an equal name is already there
  // (then it is not added). A slot holds a name's hash above its index + 1 (0: empty), so most
  // probes are settled without reading the name.
  bool insert_name(std::size_t index, std::uint32_t h) {
    std::size_t mask = name_slots.size() - 1;
    for (std::size_t slot = h & mask;; slot = (slot + 1) & mask) {
      std::uint64_t v = name_slots[slot];
      if (v == 0) {
        name_slots[slot] = std::uint64_t(h) << 32 | static_cast<std::uint32_t>(index + 1);
        return false;
      }
      if (static_cast<std::uint32_t>(v >> 32) == h &&
          names[static_cast<std::uint32_t>(v) - 1] == names[index])
        return true;
    }
  }
  // Moves the set to a table of `slots` slots (a power of two), keeping its distinct names.
  void grow_names(std::size_t slots) {
    std::vector<std::uint64_t> old(slots, 0);
    old.swap(name_slots);
    std::size_t mask = slots - 1;
    for (std::uint64_t v : old) {
      if (v == 0) continue;
      std::size_t slot = static_cast<std::uint32_t>(v >> 32) & mask;
      while (name_slots[slot] != 0) slot = (slot + 1) & mask;
      name_slots[slot] = v;
    }
  }
  static unsigned bit_width(std::size_t n) {
    unsigned bits = 0;
    for (; n; n >>= 1) bits++;
    return bits;
  }

  // ---- start tags ----

  // Reads a start tag's text from p (just past its "<") up to End ('>' in a document, NUL in
  // the text given to parse_head): sets e's name, appends its attributes and leaves p on End.
  // Returns false when the tag closes itself.
  template <char End> bool read_head(xml_element& e, const char*& p) {
    const char* h = p;
    const char* q = xml_skip_name(h);
    if (q == h) throw xml_fault{"expected an element name", h};
    assign(e.name, h, static_cast<std::size_t>(q - h));
    names.clear();
    values.clear();
    const char* repeat = nullptr;  // the smallest repeated name so far, at its second occurrence
    std::string_view repeated;
    bool body = true;
    for (;;) {
      const char* gap = q;
      q = xml_skip_space(q);
      if (*q == End) break;
      if (*q == '/') {
        if (q[1] != End) throw xml_fault{"malformed start tag", q};
        body = false;
        q++;
        break;
      }
      if (q == gap) throw xml_fault{"missing whitespace before an attribute", q};
      const char* name = q;
      q = xml_skip_name(q);
      if (q == name) throw xml_fault{"expected an attribute name", name};
      std::string_view this_name(name, static_cast<std::size_t>(q - name));
      q = xml_skip_space(q);
      if (*q != '=') throw xml_fault{"expected '=' after an attribute name", q};
      q = xml_skip_space(q + 1);
      if (*q != '"' && *q != '\'') throw xml_fault{"attribute value not quoted", q};
      const char* value = q + 1;
      q = xml_skip_value(q);
      if (find_repeat(this_name) && (!repeat || this_name < repeated)) repeat = name, repeated = this_name;
      values.emplace_back(value, static_cast<std::size_t>(q - 1 - value));
    }
    if (repeat) throw xml_fault{"duplicate attribute", repeat};
    keep_attributes(e);
    p = q;
    return body;
  }

  // Adds name to the tag's names; true when an equal one came before.
  bool find_repeat(std::string_view name) {
    names.push_back(name);
    std::size_t count = names.size();
    if (count <= few_names) {
      for (std::size_t n = 0; n + 1 < count; n++) {
        if (names[n] == name) return true;
      }
      return false;
    }
    if (count == few_names + 1) {
      // Build the set over the names before this one; they may hold repeats among themselves,
      // which were found when they came, so a clash here needs no reporting.
      name_slots.assign(std::size_t(4) << bit_width(count), 0);
      for (std::size_t n = 0; n + 1 < count; n++) insert_name(n, hash(names[n]));
    } else if (count * 2 > name_slots.size()) {
      grow_names(name_slots.size() * 2);
    }
    return insert_name(count - 1, hash(name));
  }

  // Appends the tag's attributes to e.attribute, which grows once, to the exact size.
  void keep_attributes(xml_element& e) {
    if (names.empty()) return;
    std::size_t total = std::size_t(e.attribute.size()) + names.size();
    e.attribute.reserve(
        require_length(total, 0xffffffffu, "vost::linear_vector: more than 2^32 - 1 elements"));
    for (std::size_t n = 0; n < names.size(); n++) {
      e.attribute.append(std::move(hollow_attribute));
      xml_attribute& a = e.attribute[e.attribute.size() - 1];
      fill(a.name, names[n].data(), names[n].size());
      fill(a.content, values[n].data(), values[n].size());
    }
  }

  // ---- content ----

  // Adds a run of the document to the content of f. A run that continues the previous one (text,
  // then a comment, then text) joins it, so the common single-run content is copied only once.
  void add_run(frame& f, const char* from, std::size_t n) {
    if (n == 0) return;
    if (f.runs == 0) {
      f.run = from, f.run_length = n, f.runs = 1;
      return;
    }
    if (f.runs == 1) {
      if (f.run + f.run_length == from) {
        f.run_length += n;
        return;
      }
      f.text = text.size();
      text.insert(text.end(), f.run, f.run + f.run_length);
      f.runs = 2;
    }
    text.insert(text.end(), from, from + n);
  }

  static constexpr unsigned root_node = ~0u;
  xml_element& node(const frame& f) { return f.node == root_node ? *root : nodes[f.node]; }

  // Gives f's node its content and its children; f is the innermost open element.
  void close(frame& f) {
    xml_element& e = node(f);
    if (f.runs == 2) {
      assign(e.content, text.data() + f.text, text.size() - f.text);
      text.resize(f.text);
    } else if (f.runs == 1) {
      assign(e.content, f.run, f.run_length);
    } else if (!e.content.data) {
      fill(e.content, "", 0);
    }
    std::size_t count = nodes.size() - f.children;
    if (count != 0) {
      std::size_t total = std::size_t(e.element.size()) + count;
      e.element.reserve(
          require_length(total, 0xffffffffu, "vost::linear_vector: more than 2^32 - 1 elements"));
      for (unsigned n = f.children; n < nodes.size(); n++) e.element.append(std::move(nodes[n]));
      nodes.resize(f.children);
    }
  }

  // Opens frame 0 on e, keeping what content it has as its first run.
  void open_root(xml_element& e) {
    root = &e;
    open.reserve(64);
    open.push_back({root_node, nullptr, e.name.data, std::strlen(e.name.data), 0, 0, nullptr, 0, 0});
    if (!e.content.empty()) {
      frame& f = open.back();
      f.text = text.size();
      text.insert(text.end(), e.content.data, e.content.data + std::strlen(e.content.data));
      f.runs = 2;
    }
  }

  // p at "<" of a start tag whose name starts at p[1]. Opens the element unless it closes itself.
  void start_tag(const char*& p) {
    const char* lt = p;
    nodes.append(std::move(hollow));
    xml_element& e = nodes[nodes.size() - 1];
    const char* q = p + 1;
    bool body;
    try {
      body = read_head<'>'>(e, q);
    } catch (const xml_fault&) {
      // A tag that never ends is reported as such, whatever else is wrong inside it.
      if (!ustrpos<false, true>(lt + 1, ">")) throw xml_fault{"unterminated start tag", lt};
      throw;
    }
    p = q + 1;
    std::size_t name_length = e.name.size;
    if (body) {
      open.push_back({nodes.size() - 1, lt, lt + 1, name_length, nodes.size(), 0, nullptr, 0, 0});
    } else {
      fill(e.content, "", 0);
    }
  }

  // p at "</". Closes the innermost element (true when that was frame 0).
  bool end_tag(const char*& p) {
    frame& f = open.back();
    const char* name = p + 2;
    const char* end = xml_skip_name(name);
    std::size_t length = static_cast<std::size_t>(end - name);
    if (length == 0 || length != f.name_length || std::memcmp(name, f.name, length) != 0)
      throw xml_fault{"mismatched end tag", p};
    end = xml_skip_space(end);
    if (*end != '>') throw xml_fault{"malformed end tag", end};
    p = end + 1;
    close(f);
    open.pop_back();
    return open.empty();
  }

  // Character data from p up to the next "<" or the end, checked, added to the innermost
  // element's content; beside the root only whitespace may stand.
  void read_text(const char*& p, bool outside) {
    if (outside) {
      p = xml_skip_space(p);
      if (*p && *p != '<') throw xml_fault{"text outside the root element", p};
      return;
    }
    const char* run = p;
    for (;;) {
      p = xml_scan(p, xml_text_stop);
      if (*p == '&') {
        p = xml_skip_reference(p);
      } else if (*p == ']') {
        if (p[1] == ']' && p[2] == '>') throw xml_fault{"']]>' in character data", p};
        p++;
      } else {
        break;
      }
    }
    add_run(open.back(), run, static_cast<std::size_t>(p - run));
  }

  // p at "<": one piece of markup inside the body. Returns true when the body of frame 0 ends.
  bool read_markup(const char*& p, bool document) {
    const bool outside = document && open.size() == 1;
    const char* lt = p;
    switch (p[1]) {
      case '!':
        if (strbegin(p + 2, "--")) {
          p = xml_skip_comment(p);
          if (!outside) add_run(open.back(), lt, static_cast<std::size_t>(p - lt));
        } else if (strbegin(p + 2, "[CDATA[")) {
          if (outside) throw xml_fault{"CDATA section outside the root element", p};
          p = xml_skip_cdata(p);
          add_run(open.back(), lt, static_cast<std::size_t>(p - lt));
        } else {
          throw xml_fault{"unexpected declaration", p};
        }
        return false;
      case '?': p = xml_skip_pi(p); return false;
      case '/':
        if (outside) throw xml_fault{"end tag without a start tag", p};
        return end_tag(p);
      default: break;
    }
    if (!xml_name_start(p[1])) throw xml_fault{"stray '<'", p};
    if (outside && (root->element.size() != 0 || nodes.size() != 0))
      throw xml_fault{"second root element", p};
    if (open.size() > std::size_t(xml_max_depth) - (document ? 0u : 1u))
      throw xml_fault{"elements nested too deeply", p};
    start_tag(p);
    return false;
  }

  // The whole body of e from p; see xml_element::parse_body.
  bool read_body(xml_element& e, const char*& p) {
    const bool document = e.name.empty();
    open_root(e);
    for (;;) {
      read_text(p, document && open.size() == 1);
      if (!*p) {
        if (document && open.size() == 1) {
          frame top = open.back();
          close(top);
          return false;
        }
        throw xml_fault{"element not closed", open.back().tag ? open.back().tag : p};
      }
      if (read_markup(p, document)) return true;
    }
  }
};

// ---- document entry ----

// Refuses a document whose first bytes show UTF-16 or UTF-32; `available` of them (up to 4) may
// be read, a zero byte included.
inline void xml_refuse_wide(const char* d, std::size_t available) {
  auto at = [&](std::size_t n) { return n < available ? static_cast<unsigned char>(d[n]) : 0x100u; };
  const unsigned b0 = at(0), b1 = at(1), b2 = at(2), b3 = at(3);
  if ((b0 == 0 && b1 == 0 && b2 == 0xFE && b3 == 0xFF) || (b0 == 0xFF && b1 == 0xFE && b2 == 0 && b3 == 0) ||
      (b0 == 0 && b1 == 0 && b2 == 0 && b3 == '<') || (b0 == '<' && b1 == 0 && b2 == 0 && b3 == 0)) {
    throw xml_fault{"UTF-32 encoding not supported", d};
  }
  if ((b0 == 0xFE && b1 == 0xFF) || (b0 == 0xFF && b1 == 0xFE) || (b0 == 0 && b1 == '<') ||
      (b0 == '<' && b1 == 0)) {
    throw xml_fault{"UTF-16 encoding not supported", d};
  }
}

inline xml_error xml_error_at(const xml_fault& fault, const char* document) {
  std::size_t line = 1;
  const char* start = document;
  for (const char* q = document; q < fault.at; q++) {
    if (*q == '\n') line++, start = q + 1;
  }
  return xml_error(fault.reason, static_cast<std::size_t>(fault.at - document), line,
                   static_cast<std::size_t>(fault.at - start) + 1);
}

// Parses `length` bytes at document, which are followed by a NUL when `terminated`.
xml_element xml_parse_sized(const char* document, std::size_t length, bool terminated);

}  // namespace detail

inline void xml_element::parse_doctype(const char*& p) {
  if (strbegin(p, "\xEF\xBB\xBF")) p += 3;
  if (strbegin(p, "<?xml") && (detail::xml_space(p[5]) || p[5] == '?')) {
    const char* close = detail::xml_find2(p, '?', '>');
    if (!close) throw detail::xml_fault{"unterminated XML declaration", p};
    p = close + 2;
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
  detail::xml_builder builder;
  const char* p = head.data;
  try {
    return builder.read_head<'\0'>(*this, p);
  } catch (detail::xml_fault& fault) {
    if (fault.at)
      fault.offset = static_cast<std::size_t>(fault.at - head.data), fault.at = nullptr;  // head dies here
    throw;
  }
}

inline bool xml_element::parse_body(const char*& p) {
  detail::xml_builder builder;
  return builder.read_body(*this, p);
}

// Parses a whole NUL-terminated document; throws xml_error when it is malformed.
inline xml_element xml_parse(const char* document) {
  xml_element doc;
  const char* p = document;
  try {
    std::size_t available = 1;
    while (available < 4 && document[available - 1] != 0) available++;
    detail::xml_refuse_wide(document, available);
    doc.parse_doctype(p);
    doc.parse_body(p);
    if (doc.element.size() == 0) throw detail::xml_fault{"no root element", p};
  } catch (const detail::xml_fault& fault) {
    throw detail::xml_error_at(fault, document);
  }
  return doc;
}

// Parses a document of exactly the string's bytes, read in place; a NUL byte inside is refused.
inline xml_element xml_parse(const std::string& document) {
  return detail::xml_parse_sized(document.data(), document.size(), true);
}

// Parses a document of exactly the view's bytes, copied once to be terminated; a NUL byte
// inside is refused.
inline xml_element xml_parse(std::string_view document) {
  return detail::xml_parse_sized(document.data(), document.size(), false);
}

// Reads the whole file and parses it as xml_parse does a std::string. A file that cannot be read
// (missing, not a regular file, 2 GiB or more) throws xml_error with the reason "cannot read the
// file", offset, line and column 0, and what() "xml: cannot read the file <filename>".
inline xml_element xml_load(const string& filename) {
  std::uint8_t* bytes = nullptr;
  unsigned size = 0;
  if (!file::read(filename, bytes, size)) throw xml_error("cannot read the file", filename.data);
  std::unique_ptr<std::uint8_t[]> owner(bytes);
  std::string document(reinterpret_cast<const char*>(bytes), size);
  owner.reset();  // one copy of the document at a time while the tree is built
  return xml_parse(document);
}

namespace detail {
inline xml_element xml_parse_sized(const char* document, std::size_t length, bool terminated) {
  if (length == 0) return xml_parse("");
  try {
    xml_refuse_wide(document, length < 4 ? length : 4);
    if (const void* nul = std::memchr(document, 0, length))
      throw xml_fault{"NUL byte in the document", static_cast<const char*>(nul)};
  } catch (const xml_fault& fault) {
    throw xml_error_at(fault, document);
  }
  if (terminated) return xml_parse(document);
  return xml_parse(std::string(document, length).c_str());
}
}  // namespace detail

VOST_NAMESPACE_END

#endif
