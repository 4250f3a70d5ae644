// Fuzzes xml_parse against libxml2 on the same bytes (the std::string_view entry, so every byte
// counts, NUL included).
// Properties: both accept or both refuse, except for the differences below; for documents both
// accept, the element trees agree: names (prefix included), attribute names and decoded values,
// the order of attributes and children, and each element's own character data (text and CDATA,
// comments and processing instructions left out).
//
// Differences by design, each checked to be the only reason for a disagreement:
//   - Encodings. libxml2 reads UTF-16 and UTF-32 (by byte order mark) and converts declared
//     encodings; this library refuses the wide forms and reads every other document as bytes.
//     A document whose XML declaration names an encoding other than UTF-8, or where libxml2
//     reports an encoding error (it may then stop reading early), is only parsed by both.
//   - Characters. libxml2 checks that the bytes are UTF-8 and that every character and every
//     numeric reference is one XML allows; this library checks neither.
//   - Declarations. libxml2 checks the XML declaration's fields and parses the document type
//     declaration (entity and attribute-list declarations, which it may then apply); this
//     library checks their outline only. Where an internal subset is present, attribute values
//     and text holding entity references are not compared. libxml2 accepts "<!DOCTYPE" run
//     into the name ("<!DOCTYPEr"), which XML and this library refuse.
//   - References. libxml2 requires named entities to be declared and replaces numeric ones; this
//     library checks references for form and leaves them raw, so its decoders give the empty
//     result for any but the five predefined ones: such values and texts are not compared (the
//     test checks that the empty result has one of these documented causes).
//   - Namespaces. libxml2 checks that prefixes are declared, that names are well-formed
//     qualified names and that no two attributes share a namespace and local name; this library
//     keeps names as written. Names that are not one or two parts around a single ":" are not
//     compared, nor any name or attribute where libxml2 reports a namespace problem,
//     nor a declaration's value holding a reference (libxml2 keeps "&amp;" there as "&#38;").
//   - Normalisation. libxml2 turns CR LF and lone CR into LF, and in attribute values tab, CR
//     and LF into spaces; the comparison applies the same to this library's decoded text, and
//     compares text holding a CR without its line ends (a CR that ends one run between
//     children and an LF that starts the next join in this library's content).
//   - Depth. This library refuses elements nested deeper than xml_max_depth; libxml2 (with
//     XML_PARSE_HUGE) allows more.
#include <vost/string/xml/parse.hpp>

#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xmlerror.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace {

void check(bool condition) {
  if (!condition) std::abort();
}

// What libxml2 reported for the document being parsed: its first fatal error, and whether any
// namespace rule was broken (which it reports without refusing the document).
struct reported {
  int code = 0, line = 0, column = 0;
};
reported first_fatal;
bool namespace_trouble = false, qname_trouble = false, encoding_trouble = false;
void record_error(void*, xmlError* error) {
  if (!error) return;
  if (error->domain == XML_FROM_I18N || error->code == XML_ERR_INVALID_ENCODING ||
      error->code == XML_ERR_UNSUPPORTED_ENCODING)
    encoding_trouble = true;
  if (error->domain == XML_FROM_NAMESPACE) namespace_trouble = true;
  if (error->code == XML_NS_ERR_QNAME && first_fatal.code == 0) qname_trouble = true;
  if (error->level == XML_ERR_FATAL && first_fatal.code == 0)
    first_fatal = {error->code, error->line, error->int2};
}

std::string lf_line_ends(std::string_view s) {
  std::string out;
  for (std::size_t n = 0; n < s.size(); n++) {
    if (s[n] == '\r') {
      out += '\n';
      if (n + 1 < s.size() && s[n + 1] == '\n') n++;
    } else {
      out += s[n];
    }
  }
  return out;
}

// Where content joins runs from between children, a CR ending one run and an LF starting the
// next are one line end to this library's text and two to libxml2's: such text is compared
// without its line ends.
std::string without_line_ends(std::string s) {
  s.erase(std::remove_if(s.begin(), s.end(), [](char c) { return c == '\r' || c == '\n'; }), s.end());
  return s;
}

std::string attribute_value(std::string_view s) {
  std::string out = lf_line_ends(s);
  for (char& c : out) {
    if (c == '\t' || c == '\n') c = ' ';
  }
  return out;
}

std::string text_of(const xmlChar* s) { return s ? reinterpret_cast<const char*>(s) : ""; }

// Whether this library's decoders are documented to give the empty result for raw text: a
// reference other than the five, a ">" outside comments and CDATA sections (or, for attribute
// text, any comment or CDATA section), or a comment whose text starts with ">" or "->".
bool undecodable(std::string_view raw, bool element) {
  static const char* const known[] = {"&lt;", "&gt;", "&amp;", "&apos;", "&quot;"};
  for (std::size_t n = 0; n < raw.size(); n++) {
    std::string_view rest = raw.substr(n);
    if (raw[n] == '&') {
      bool ok = false;
      for (const char* k : known) ok = ok || rest.substr(0, std::strlen(k)) == k;
      if (!ok) return true;
    } else if (raw[n] == '>') {
      return true;
    } else if (element && rest.substr(0, 4) == "<!--") {
      if (rest.substr(4, 1) == ">" || rest.substr(4, 2) == "->") return true;
      n += rest.find("-->", 4) + 2;
    } else if (element && rest.substr(0, 9) == "<![CDATA[") {
      n += rest.find("]]>") + 2;
    } else if (raw[n] == '<') {
      return true;
    }
  }
  return false;
}

// Whether the XML declaration names an encoding other than UTF-8 (in any case).
bool declares_other_encoding(std::string_view bytes) {
  if (bytes.substr(0, 5) != "<?xml") return false;
  std::string_view head = bytes.substr(0, bytes.find("?>"));
  std::size_t at = head.find("encoding");
  if (at == std::string_view::npos) return false;
  std::size_t open = head.find_first_of("'\"", at);
  if (open == std::string_view::npos) return true;
  std::size_t close = head.find(head[open], open + 1);
  std::string name(head.substr(open + 1, close == std::string_view::npos ? close : close - open - 1));
  for (char& c : name) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return name != "utf-8";
}

// Names compared: NCName or prefix:NCName, as both libraries read them alike.
bool plain_qname(std::string_view name) {
  std::size_t colon = name.find(':');
  if (colon == std::string_view::npos) return true;
  return colon != 0 && colon + 1 != name.size() && name.find(':', colon + 1) == std::string_view::npos;
}

std::string qualified(const xmlNode* node) {
  std::string n = text_of(node->name);
  return node->ns && node->ns->prefix ? text_of(node->ns->prefix) + ":" + n : n;
}

std::string qualified(const xmlAttr* a) {
  std::string n = text_of(a->name);
  return a->ns && a->ns->prefix ? text_of(a->ns->prefix) + ":" + n : n;
}

struct comparison {
  bool subset;      // the document has an internal subset, which libxml2 may apply
  bool namespaces;  // libxml2 found a namespace rule broken: names and declarations may differ
};

void compare(const vost::xml_element& ours, xmlNode* theirs, const comparison& how) {
  std::string our_name = ours.name.data;
  check(how.namespaces || !plain_qname(our_name) || our_name == qualified(theirs));

  // Attributes: libxml2 keeps namespace declarations apart from the others.
  std::vector<const vost::xml_attribute*> our_declarations, our_attributes;
  for (const vost::xml_attribute& a : ours.attribute) {
    std::string_view n = a.name.data;
    (n == "xmlns" || n.substr(0, 6) == "xmlns:" ? our_declarations : our_attributes).push_back(&a);
  }
  std::vector<xmlNs*> their_declarations;
  for (xmlNs* ns = theirs->nsDef; ns; ns = ns->next) their_declarations.push_back(ns);
  std::vector<xmlAttr*> their_attributes;
  for (xmlAttr* a = theirs->properties; a; a = a->next) their_attributes.push_back(a);
  if (!how.namespaces) check(our_declarations.size() == their_declarations.size());
  if (!how.namespaces) check(our_attributes.size() == their_attributes.size());
  for (std::size_t n = 0; !how.namespaces && n < our_declarations.size(); n++) {
    const vost::xml_attribute& a = *our_declarations[n];
    xmlNs* ns = their_declarations[n];
    check(std::string(a.name.data) == (ns->prefix ? "xmlns:" + text_of(ns->prefix) : "xmlns"));
    if (!how.subset && !std::strchr(a.content.data, '&'))  // libxml2 keeps "&amp;" there as "&#38;"
      check(attribute_value(a.parse().data) == text_of(ns->href));
  }
  for (std::size_t n = 0; !how.namespaces && n < our_attributes.size(); n++) {
    const vost::xml_attribute& a = *our_attributes[n];
    xmlAttr* theirs_a = their_attributes[n];
    if (plain_qname(a.name.data)) check(std::string(a.name.data) == qualified(theirs_a));
    if (how.subset || undecodable(a.content.data, false)) continue;
    xmlChar* value = xmlNodeListGetString(theirs->doc, theirs_a->children, 1);
    std::string their_value = text_of(value);
    xmlFree(value);
    std::string decoded = a.parse().data;
    check(!decoded.empty() || a.content.empty() || undecodable(a.content.data, false));
    check(attribute_value(decoded) == their_value);
  }

  // Own character data and children.
  std::string text;
  bool references = false;
  std::vector<xmlNode*> children;
  for (xmlNode* c = theirs->children; c; c = c->next) {
    if (c->type == XML_TEXT_NODE || c->type == XML_CDATA_SECTION_NODE) text += text_of(c->content);
    if (c->type == XML_ENTITY_REF_NODE) references = true;
    if (c->type == XML_ELEMENT_NODE) children.push_back(c);
  }
  std::string decoded = ours.parse().data;
  if (undecodable(ours.content.data, true)) {
    check(decoded.empty());
  } else if (!references && !std::strchr(ours.content.data, '\r')) {
    check(lf_line_ends(decoded) == text);
  } else if (!references) {
    check(without_line_ends(decoded) == without_line_ends(text));
  }

  check(ours.element.size() == children.size());
  for (unsigned n = 0; n < ours.element.size(); n++) compare(ours.element[n], children[n], how);
}

// Whether libxml2's refusal, of a document this library accepts, has a documented cause: any
// refusal where bytes outside printable ASCII or a document type declaration occur (characters,
// encodings and declarations are libxml2's alone to check), else a name that is not a qualified
// name, a reference, a numeric reference or the XML declaration.
bool documented_refusal(std::string_view bytes) {
  for (char c : bytes) {
    unsigned char u = static_cast<unsigned char>(c);
    if (u >= 0x80 || (u < 0x20 && u != '\t' && u != '\n' && u != '\r')) return true;
  }
  if (bytes.find("<!DOCTYPE") != std::string_view::npos) return true;
  if (qname_trouble) return true;  // a name that is not a qualified name, read apart by libxml2
  switch (first_fatal.code) {
    case XML_ERR_UNDECLARED_ENTITY:
    case XML_WAR_UNDECLARED_ENTITY:
    case XML_ERR_INVALID_CHARREF:
    case XML_ERR_INVALID_DEC_CHARREF:
    case XML_ERR_INVALID_HEX_CHARREF:
    case XML_ERR_INVALID_CHAR:  // a numeric reference to a character XML excludes
    case XML_ERR_NO_MEMORY: return true;
    default: break;
  }
  // Inside the XML declaration, whose fields only libxml2 reads.
  if (bytes.substr(0, 5) != "<?xml") return false;
  std::size_t end = bytes.find("?>");
  std::string_view declaration = bytes.substr(0, end == std::string_view::npos ? bytes.size() : end + 2);
  std::size_t lines = 1, column = 1;
  for (char c : declaration) c == '\n' ? (lines++, column = 1) : column++;
  return first_fatal.line < static_cast<int>(lines) ||
         (first_fatal.line == static_cast<int>(lines) && first_fatal.column <= static_cast<int>(column));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const bool initialised = [] {
    xmlInitParser();
    xmlSetStructuredErrorFunc(nullptr, record_error);
    return true;
  }();
  (void)initialised;
  if (size > 0x7fffffff) return 0;
  std::string_view bytes(reinterpret_cast<const char*>(data), size);

  first_fatal = reported();
  namespace_trouble = qname_trouble = encoding_trouble = false;
  xmlDocPtr reference =
      xmlReadMemory(bytes.data(), static_cast<int>(size), "fuzz.xml", nullptr,
                    XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING | XML_PARSE_HUGE);
  bool theirs = reference != nullptr;

  const char* our_reason = nullptr;
  vost::xml_element doc;
  try {
    doc = vost::xml_parse(bytes);
  } catch (const vost::xml_error& error) {
    our_reason = error.reason;
  }
  bool ours = our_reason == nullptr;

  // Declared encodings other than UTF-8 are converted by libxml2 only, and bytes it cannot
  // convert may end its input early.
  bool declared = encoding_trouble || declares_other_encoding(bytes);

  if (!declared) {
    if (ours && !theirs) check(documented_refusal(bytes));
    if (!ours && theirs) {
      std::string_view r = our_reason;
      check(r == "UTF-16 encoding not supported" || r == "UTF-32 encoding not supported" ||
            r == "elements nested too deeply" || r == "NUL byte in the document" ||
            r == "malformed document type declaration");
    }
    if (ours && theirs) {
      comparison how{reference->intSubset != nullptr && reference->intSubset->children != nullptr,
                     namespace_trouble};
      xmlNode* root = xmlDocGetRootElement(reference);
      check(root != nullptr && doc.element.size() == 1);
      compare(doc.element[0], root, how);
    }
  }
  xmlFreeDoc(reference);
  return 0;
}
