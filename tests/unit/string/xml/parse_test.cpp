/*
 * Checks the XML parser by the tree it builds, the reason and position it gives for malformed
 * text, and its handling of encodings, NUL bytes, deep nesting and files. A successful parse
 * returns a nameless document node whose single child is the root element; a refusal arrives as an
 * xml_error. libxml2 acts as a second judge: it must refuse the malformed rows too, and must agree
 * on the fixture trees once its normalisation has been applied to our side. The fixtures serve the
 * truncation, comparison and loading tests alike.
 */
#include <vost/string/xml/parse.hpp>

#include <gtest/gtest.h>
#include <libxml/parser.h>
#include <libxml/tree.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "support/temp_dir.hpp"

namespace {

// ---- the parser ----

TEST(xml_parse, builds_the_tree_with_raw_text) {
  vost::xml_element doc = vost::xml_parse(
      "<?xml version='1.0'?>\n<!-- prolog -->\n<!DOCTYPE r [<!ENTITY e 'x'>]>\n"
      "<r xmlns:p='urn:p' p:id=\"1\" q='a &amp; b'>\n"
      "  lead <p:child k='v'>inner &lt;</p:child> middle<!-- c --><empty/><?pi?><![CDATA[<raw>]]>tail\n"
      "</r>\n<!-- after -->\n");
  // The document node holds nothing but the root: the declaration, comments, document type and
  // line ends around it leave no content here.
  EXPECT_STREQ(doc.name.data, "");
  EXPECT_STREQ(doc.content.data, "");
  EXPECT_EQ(doc.attribute.size(), 0u);
  ASSERT_EQ(doc.element.size(), 1u);

  const vost::xml_element& r = doc.element[0];
  EXPECT_STREQ(r.name.data, "r");
  // Attributes keep their source order, and a namespace declaration counts as an ordinary one.
  ASSERT_EQ(r.attribute.size(), 3u);
  EXPECT_STREQ(r.attribute[0].name.data, "xmlns:p");
  EXPECT_STREQ(r.attribute[1].name.data, "p:id");
  EXPECT_STREQ(r.attribute[1].content.data, "1");
  EXPECT_STREQ(r.attribute[2].content.data, "a &amp; b");
  EXPECT_STREQ(r.attribute[2].parse().data, "a & b");
  // Content joins the element's own text from around its children. The child and the processing
  // instruction leave no trace, so "lead " and " middle" meet with two spaces, while the comment
  // and the CDATA section stay as written until parse() resolves them.
  EXPECT_STREQ(r.content.data, "\n  lead  middle<!-- c --><![CDATA[<raw>]]>tail\n");
  EXPECT_STREQ(r.parse().data, "\n  lead  middle<raw>tail\n");

  ASSERT_EQ(r.element.size(), 2u);
  EXPECT_STREQ(r.element[0].name.data, "p:child");
  EXPECT_STREQ(r.element[0].attribute[0].content.data, "v");
  EXPECT_STREQ(r.element[0].content.data, "inner &lt;");
  EXPECT_STREQ(r.element[0].parse().data, "inner <");
  EXPECT_STREQ(r.element[1].name.data, "empty");
  EXPECT_EQ(r.element[1].attribute.size(), 0u);
  EXPECT_EQ(r.element[1].element.size(), 0u);
  EXPECT_STREQ(r.element[1].content.data, "");
}

TEST(xml_parse, accepts_the_small_shapes) {
  // Some shapes look wrong but are accepted. "]]" is fine without a '>' after it, a '>' inside
  // quotes ends neither a tag nor a document type, and "&ent;" passes undeclared because the
  // parser checks the form of a reference and not its meaning.
  const char* const documents[] = {
      "<a/>",
      "<a></a>",
      "\xEF\xBB\xBF<a/>",
      "<a />",
      " \r\n\t<a/> \n",
      "<a\n  x = 'y'\n/>",
      "<a><!----></a>",
      "<a>]]</a>",
      "<a>&#10;&#x1F600;&ent;</a>",
      "<?xml version='1.0'?><a/>",
      "<!DOCTYPE a><a/>",
      "<!DOCTYPE a SYSTEM 'a>b.dtd'><a/>",
      "<?pi?><a/><?pi?>",
      "<a b='&quot;>&gt;'/>",
      "<_x-y.z:w/>",
      "<a></a >",
  };
  for (const char* d : documents) {
    SCOPED_TRACE(d);
    EXPECT_NO_THROW(vost::xml_parse(d));
  }
}

struct error_case {
  const char* name;
  const char* document;
  const char* reason;
  // Both count from 1 and name the place the error points to.
  std::size_t line, column;
};

const error_case error_cases[] = {
    {"empty", "", "no root element", 1, 1},
    {"only_prolog", "<?xml version='1.0'?>\n<!-- c -->\n", "no root element", 3, 1},
    {"unclosed", "<a>\n  <b>", "element not closed", 2, 3},
    {"unclosed_root", "<a>text", "element not closed", 1, 1},
    {"mismatched", "<a>\n <b></c></a>", "mismatched end tag", 2, 5},
    {"end_tag_prefix", "<ab></a>", "mismatched end tag", 1, 5},
    {"end_tag_longer", "<a></ab>", "mismatched end tag", 1, 4},
    {"stray_end_tag", "<a/></a>", "end tag without a start tag", 1, 5},
    {"malformed_end_tag", "<a></a b>", "malformed end tag", 1, 8},
    {"unquoted_attribute", "<a b=c/>", "attribute value not quoted", 1, 6},
    {"attribute_without_value", "<a b/>", "expected '=' after an attribute name", 1, 5},
    {"attribute_without_space", "<a b='1'c='2'/>", "missing whitespace before an attribute", 1, 9},
    {"duplicate_attribute", "<a b='1' c='2' b='3'/>", "duplicate attribute", 1, 16},
    {"lt_in_attribute", "<a b='x<y'/>", "'<' in an attribute value", 1, 8},
    {"bad_reference_in_attribute", "<a b='x & y'/>", "malformed reference", 1, 9},
    {"unterminated_start_tag", "<a b='1'", "unterminated start tag", 1, 1},
    {"unclosed_quote", "<a b='1>text</a>", "unterminated start tag", 1, 1},
    {"slash_inside_tag", "<a / b='1'>", "malformed start tag", 1, 4},
    {"text_after_root", "<a/>\ntext", "text outside the root element", 2, 1},
    {"text_before_root", "x<a/>", "text outside the root element", 1, 1},
    {"reference_after_root", "<a/>&amp;", "text outside the root element", 1, 5},
    {"second_root", "<a/><b/>", "second root element", 1, 5},
    {"stray_lt", "<a>1 < 2</a>", "stray '<'", 1, 6},
    {"lone_lt_at_end", "<a/><", "stray '<'", 1, 5},
    {"bad_reference", "<a>fish & chips</a>", "malformed reference", 1, 9},
    {"reference_without_semicolon", "<a>&amp</a>", "malformed reference", 1, 4},
    {"empty_numeric_reference", "<a>&#;</a>", "malformed reference", 1, 4},
    {"cdata_end_in_text", "<a>x]]>y</a>", "']]>' in character data", 1, 5},
    {"double_dash_in_comment", "<a><!-- a -- b --></a>", "'--' inside a comment", 1, 11},
    {"comment_ending_in_dash", "<a><!-- a ---></a>", "'--' inside a comment", 1, 11},
    {"unterminated_comment", "<a><!-- x</a>", "unterminated comment", 1, 4},
    {"unterminated_cdata", "<a><![CDATA[x</a>", "unterminated CDATA section", 1, 4},
    {"cdata_outside_root", "<![CDATA[x]]><a/>", "CDATA section outside the root element", 1, 1},
    {"unterminated_pi", "<a><?pi x</a>", "unterminated processing instruction", 1, 4},
    {"late_declaration", "<a/><?xml version='1.0'?>", "XML declaration not at the start of the document", 1,
     5},
    {"doctype_in_content", "<a><!DOCTYPE a></a>", "unexpected declaration", 1, 4},
    {"doctype_after_root", "<a/><!DOCTYPE a>", "unexpected declaration", 1, 5},
    {"second_doctype", "<!DOCTYPE a><!DOCTYPE a><a/>", "second document type declaration", 1, 13},
    {"unterminated_doctype", "<!DOCTYPE a [<!ELEMENT a ANY>", "unterminated document type declaration", 1, 1},
    {"element_name_digit", "<1a/>", "stray '<'", 1, 1},
    {"crlf_lines_count_once", "<a>\r\n\r\n<b></a>", "mismatched end tag", 3, 4},
};

TEST(xml_parse, reports_what_and_where) {
  for (const error_case& c : error_cases) {
    SCOPED_TRACE(c.name);
    try {
      vost::xml_parse(c.document);
      // A parse that succeeds throws nothing, so without this line the row would pass unnoticed.
      ADD_FAILURE() << "parsed";
    } catch (const vost::xml_error& e) {
      EXPECT_STREQ(e.reason, c.reason);
      EXPECT_EQ(e.line, c.line);
      EXPECT_EQ(e.column, c.column);
      std::string where = " at line " + std::to_string(c.line) + ", column " + std::to_string(c.column);
      EXPECT_EQ(std::string(e.what()), "xml: " + std::string(c.reason) + where);
    }
  }
}

// libxml2 agrees that every row is malformed.
TEST(xml_parse, errors_are_errors_for_libxml2_too) {
  for (const error_case& c : error_cases) {
    SCOPED_TRACE(c.name);
    xmlDocPtr doc = xmlReadMemory(c.document, static_cast<int>(std::strlen(c.document)), "row.xml", nullptr,
                                  XML_PARSE_NOERROR | XML_PARSE_NOWARNING | XML_PARSE_NONET);
    EXPECT_EQ(doc, nullptr);
    // Does nothing for the expected null, and releases the document if libxml2 accepts a row after
    // all.
    xmlFreeDoc(doc);
  }
}

// Opening tags come first and take 3 bytes each, so the tag at depth n, counted from 0, starts at
// offset 3n.
std::string nested(unsigned depth) {
  std::string d;
  for (unsigned n = 0; n < depth; n++) d += "<e>";
  for (unsigned n = 0; n < depth; n++) d += "</e>";
  return d;
}

TEST(xml_parse, nesting_up_to_the_limit_is_accepted) {
  vost::xml_element doc = vost::xml_parse(nested(vost::xml_max_depth).c_str());
  unsigned depth = 0;
  // Starts at the document node and counts steps downwards, so the root is depth 1 and the
  // document node itself adds nothing.
  for (const vost::xml_element* e = &doc; e->element.size() != 0; e = &e->element[0]) depth++;
  EXPECT_EQ(depth, unsigned(vost::xml_max_depth));
  vost::xml_element copy = doc;  // copying and destroying stay within the stack too
  EXPECT_EQ(copy.element.size(), 1u);
}

TEST(xml_parse, deeper_nesting_fails_cleanly) {
  // The first depth is the smallest one refused; the second would exhaust the stack of a parser
  // that recursed without a limit.
  for (unsigned depth : {unsigned(vost::xml_max_depth) + 1, 1000000u}) {
    SCOPED_TRACE(depth);
    try {
      vost::xml_parse(nested(depth).c_str());
      ADD_FAILURE() << "parsed";
    } catch (const vost::xml_error& e) {
      EXPECT_STREQ(e.reason, "elements nested too deeply");
      // The error points to the first start tag beyond the limit. xml_max_depth tags of 3 bytes
      // come before it, so the offset is the same for both depths.
      EXPECT_EQ(e.offset, 3u * vost::xml_max_depth);
    }
  }
}

// ---- entries, encodings, node strings ----

TEST(xml_parse, std_string_and_view_read_exactly_their_bytes) {
  const std::string text = "<r a='1'>x<c/>y</r>";
  // The braced list lives as long as the loop, so the references to its three documents stay
  // valid.
  for (const vost::xml_element& doc :
       {vost::xml_parse(text), vost::xml_parse(std::string_view(text)), vost::xml_parse(text.c_str())}) {
    const vost::xml_element& r = doc.element[0];
    EXPECT_STREQ(r.name.data, "r");
    EXPECT_STREQ(r.attribute[0].content.data, "1");
    EXPECT_STREQ(r.content.data, "xy");
    EXPECT_EQ(r.element.size(), 1u);
  }
  // A view into a longer text stops where the view does; the rest would be a second root.
  std::unique_ptr<char[]> exact(new char[8]{'<', 'a', '/', '>', '<', 'b', '/', '>'});
  // The array holds exactly 8 bytes and no terminator, so a parser that searched for a NUL would
  // run past the allocation. The view covers just "<a/>".
  EXPECT_EQ(vost::xml_parse(std::string_view(exact.get(), 4)).element.size(), 1u);
}

struct refusal_case {
  const char* name;
  // A std::string because the rows contain zero bytes; a plain C string would end at the first
  // one.
  std::string bytes;
  const char* reason;
  // Counts bytes from 0, unlike line and column.
  std::size_t offset;
};

TEST(xml_parse, refuses_wide_encodings_and_nul_bytes) {
  using namespace std::string_literals;
  // The s suffix keeps the embedded zeros. The UTF-32 little-endian mark starts with the same two
  // bytes, FF FE, as the UTF-16 one, so the longer pattern has to be recognised first or that row
  // would report UTF-16. Without a mark, the zero bytes around '<' reveal the encoding.
  const refusal_case rows[] = {
      {"utf16le_bom", "\xFF\xFE<\0a\0/\0>\0"s, "UTF-16 encoding not supported", 0},
      {"utf16be_bom", "\xFE\xFF\0<\0a\0/\0>"s, "UTF-16 encoding not supported", 0},
      {"utf16le_no_bom", "<\0a\0/\0>\0"s, "UTF-16 encoding not supported", 0},
      {"utf16be_no_bom", "\0<\0a\0/\0>"s, "UTF-16 encoding not supported", 0},
      {"utf32le_bom", "\xFF\xFE\0\0<\0\0\0"s, "UTF-32 encoding not supported", 0},
      {"utf32be_bom", "\0\0\xFE\xFF\0\0\0<"s, "UTF-32 encoding not supported", 0},
      {"utf32be_no_bom", "\0\0\0<\0\0\0a"s, "UTF-32 encoding not supported", 0},
      {"nul_inside", "<a>x\0y</a>"s, "NUL byte in the document", 4},
      {"nul_after_root", "<a/>\n\0"s, "NUL byte in the document", 5},
  };
  for (const refusal_case& c : rows) {
    SCOPED_TRACE(c.name);
    for (bool view : {false, true}) {
      try {
        // The string and the view entry must refuse alike, with the same reason and offset.
        view ? vost::xml_parse(std::string_view(c.bytes)) : vost::xml_parse(c.bytes);
        ADD_FAILURE() << "parsed";
      } catch (const vost::xml_error& e) {
        EXPECT_STREQ(e.reason, c.reason);
        EXPECT_EQ(e.offset, c.offset);
      }
    }
  }
  // Through the NUL-terminated entry the terminator is the zero byte that shows UTF-16.
  for (const char* text : {"\xFF\xFE<", "\xFE\xFF", "<"}) {
    SCOPED_TRACE(text);
    try {
      // A lone "<" is seen as the bytes 3C 00, which is how UTF-16 little-endian writes it. It is
      // therefore refused for its encoding and not as a stray '<', the reason given when one ends
      // a longer text.
      vost::xml_parse(text);
      ADD_FAILURE() << "parsed";
    } catch (const vost::xml_error& e) {
      EXPECT_STREQ(e.reason, "UTF-16 encoding not supported");
    }
  }
}

TEST(xml_parse, reads_utf8_with_its_mark_and_8_bit_encodings_byte_for_byte) {
  vost::xml_element utf8 = vost::xml_parse("\xEF\xBB\xBF<r>caf\xC3\xA9</r>");
  EXPECT_STREQ(utf8.element[0].content.data, "caf\xC3\xA9");
  // The declared encoding triggers no conversion: E9 stays one byte and does not become the UTF-8
  // pair C3 A9.
  vost::xml_element latin1 =
      vost::xml_parse("<?xml version='1.0' encoding='ISO-8859-1'?><r a='\xE9'>caf\xE9</r>");
  EXPECT_STREQ(latin1.element[0].content.data, "caf\xE9");
  EXPECT_STREQ(latin1.element[0].attribute[0].content.data, "\xE9");
}

// The stored size must equal the distance to the first NUL, which catches both a wrong count and a
// zero byte inside the text.
void expect_exact(const vost::string& s) { EXPECT_EQ(s.size, std::strlen(s.data)) << s.data; }
void expect_exact_strings(const vost::xml_element& e) {
  expect_exact(e.name);
  expect_exact(e.content);
  for (const vost::xml_attribute& a : e.attribute) expect_exact(a.name), expect_exact(a.content);
  // Equal capacity and size mean the vector was allocated once its final count was known, with no
  // room left over.
  EXPECT_EQ(e.attribute.capacity(), e.attribute.size());
  EXPECT_EQ(e.element.capacity(), e.element.size());
  for (const vost::xml_element& child : e.element) expect_exact_strings(child);
}

TEST(xml_parse, node_strings_and_vectors_are_built_at_their_exact_size) {
  // The root's text comes in pieces between its children, so its total length is not known from
  // one run of text. The loop then adds 100 children with content of 0 to 99 bytes.
  std::string text = "<r a='1' bb=''>lead<c>one</c>mid<!-- c -->dle<d/>";
  for (int n = 0; n < 100; n++) text += "<e k='" + std::to_string(n) + "'>" + std::string(n, 'x') + "</e>";
  text += "tail</r>";
  vost::xml_element doc = vost::xml_parse(text);
  expect_exact_strings(doc.element[0]);
  EXPECT_STREQ(doc.element[0].content.data, "leadmid<!-- c -->dletail");
}

// Tags with many attributes find repeats through a hash set; both ways give the same answers.
TEST(xml_parse, finds_repeated_attributes_in_tags_of_any_size) {
  struct row {
    const char* name;
    unsigned count;     // attributes a0, a1, ... before the extra ones
    const char* extra;  // appended to the tag
    bool refused;
    const char* at;  // the attribute text the error points to
  };
  // When several names repeat, the smallest name decides and not the first repeat: with " a7='x'
  // a3='y'" the error points to a3. In the last row, refused is false because the error expected
  // there is not the duplicate one.
  const row rows[] = {
      {"few_distinct", 5, "", false, nullptr},
      {"few_repeat", 5, " a2='x'", true, " a2='x'"},
      {"many_distinct", 1000, "", false, nullptr},
      {"many_repeat_of_first", 1000, " a0='x'", true, " a0='x'"},
      {"many_repeat_of_last", 1000, " a999='x'", true, " a999='x'"},
      {"smallest_repeated_name_wins", 40, " a7='x' a3='y'", true, " a3='y'"},
      {"repeat_then_later_error", 40, " a7='x' b=z", false, nullptr},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    std::string text = "<r";
    for (unsigned n = 0; n < r.count; n++) text += " a" + std::to_string(n) + "='" + std::to_string(n) + "'";
    text += r.extra;
    text += "/>";
    try {
      vost::xml_element doc = vost::xml_parse(text);
      EXPECT_FALSE(r.refused);
      // Also catches the last row if it parses by mistake: it would have 42 attributes against a
      // count of 40.
      EXPECT_EQ(doc.element[0].attribute.size(), r.count);
    } catch (const vost::xml_error& e) {
      if (!r.refused) {
        EXPECT_STREQ(e.reason, "attribute value not quoted");  // a later error comes first
        continue;
      }
      EXPECT_STREQ(e.reason, "duplicate attribute");
      // The search text starts with a space, so adding 1 gives the offset of the name. Its letter
      // value sets the repeat apart from the original, whose value is a number.
      EXPECT_EQ(e.offset, text.rfind(r.at) + 1);
    }
  }
}

// The tree-building steps, reached as a derived parser would reach them.
struct builder : vost::xml_element {
  using vost::xml_element::parse_body;
  using vost::xml_element::parse_head;
};

TEST(xml_element, building_steps_work_alone) {
  builder e;
  // parse_head takes the tag without its angle brackets. The result tells whether a body follows:
  // false here because of the closing '/', true for "p" below.
  EXPECT_FALSE(e.parse_head(vost::string("item k='v' n=\"2\"/")));
  EXPECT_STREQ(e.name.data, "item");
  ASSERT_EQ(e.attribute.size(), 2u);
  EXPECT_STREQ(e.attribute[1].content.data, "2");

  builder body;
  EXPECT_TRUE(body.parse_head(vost::string("p")));
  // Starts just behind the start tag. parse_body moves the pointer past the matching end tag, so
  // the caller can carry on at "after".
  const char* p = "text<b>bold</b> more</p>after";
  EXPECT_TRUE(body.parse_body(p));
  EXPECT_STREQ(p, "after");
  EXPECT_STREQ(body.content.data, "text more");
  ASSERT_EQ(body.element.size(), 1u);
  EXPECT_STREQ(body.element[0].content.data, "bold");

  builder kept;  // a failed body leaves the node as it was
  kept.parse_head(vost::string("p"));
  const char* bad = "text<b>bold</p>";
  // The text and the start of the child have been read when "</p>" turns out not to match "<b>",
  // so the checks below fail if the body is stored in the node before it is complete. Called
  // alone, the step throws xml_fault and not xml_error.
  EXPECT_THROW(kept.parse_body(bad), vost::detail::xml_fault);
  EXPECT_EQ(kept.element.size(), 0u);
  EXPECT_STREQ(kept.content.data, "");
}

// Binary mode keeps CR LF as it is in the file on each platform. A file that cannot be opened
// yields an empty string, which the truncation test checks for.
std::string read_fixture(const std::string& name) {
  std::ifstream in(std::string(VOST_TEST_DATA) + "/xml/" + name, std::ios::binary);
  std::stringstream all;
  all << in.rdbuf();
  return all.str();
}

// A file added here must suit the libxml2 comparison too. Numeric references and a bare '>' in
// text would fail there, since parse() gives the empty result for them.
const char* const fixtures[] = {"namespaces.xml", "mixed.xml", "cdata_comments.xml", "attributes.xml",
                                "doctype.xml",    "crlf.xml",  "public_doctype.xml"};

TEST(xml_parse, every_truncation_either_parses_or_throws_xml_error) {
  for (const char* name : fixtures) {
    std::string text = read_fixture(name);
    ASSERT_FALSE(text.empty()) << name;
    // Cuts at each length from 0 to one byte short of the whole. An exception of another type is
    // not caught below and fails the test.
    for (std::size_t cut = 0; cut < text.size(); cut++) {
      std::string prefix = text.substr(0, cut);
      try {
        vost::xml_parse(prefix.c_str());
      } catch (const vost::xml_error& e) {
        // The offset may equal the cut, which is the end of the text, but must not lie beyond it.
        EXPECT_LE(e.offset, cut) << name << " cut at " << cut;
      }
    }
  }
}

// ---- against libxml2 ----
// libxml2 normalises what this library keeps raw, so the comparison applies its rules to our
// decoded text: line ends (CR LF and lone CR) become LF everywhere, and in attribute values
// tab, CR and LF then become a space. xmlns attributes are namespace declarations there.

std::string lf_line_ends(std::string s) {
  std::string out;
  for (std::size_t n = 0; n < s.size(); n++) {
    if (s[n] == '\r') {
      out += '\n';
      // Skips the LF of a CR LF pair, so "a\r\nb\rc" becomes "a\nb\nc". The bounds check covers a
      // CR as the last byte.
      if (n + 1 < s.size() && s[n + 1] == '\n') n++;
    } else {
      out += s[n];
    }
  }
  return out;
}

// Line ends are folded first so that CR LF becomes one space and not two. Working on decoded text
// is sound here because the named references parse() resolves do not produce white space, so what
// is found was written literally.
std::string attribute_value(std::string s) {
  s = lf_line_ends(s);
  for (char& c : s) {
    if (c == '\t' || c == '\n') c = ' ';
  }
  return s;
}

// libxml2 stores prefix and local name apart while our nodes keep "p:child" whole, so the two are
// joined again. A default namespace has no prefix and leaves the bare name.
std::string qualified(const xmlChar* name, xmlNs* ns) {
  std::string n(reinterpret_cast<const char*>(name));
  return ns && ns->prefix ? reinterpret_cast<const char*>(ns->prefix) + (":" + n) : n;
}

// Constructing a std::string from a null pointer is undefined, so null becomes empty text.
std::string text_of(const xmlChar* s) { return s ? reinterpret_cast<const char*>(s) : ""; }

// Compares one element and then recurses into its children. A failed ASSERT leaves just the
// current call, so the caller goes on with the siblings, and the nested path traces show where a
// difference lies.
void compare_trees(const vost::xml_element& ours, xmlNode* theirs, const std::string& path) {
  SCOPED_TRACE(path);
  ASSERT_EQ(std::string(ours.name.data), qualified(theirs->name, theirs->ns));

  std::vector<std::pair<std::string, std::string>> our_ns, our_attributes, their_ns, their_attributes;
  for (const vost::xml_attribute& a : ours.attribute) {
    std::string n(a.name.data);
    // Searching backwards from position 0 can match at the very start alone, so this is a prefix
    // test. The split is needed because libxml2 keeps declarations in a list of their own; order
    // is compared within each list.
    auto& into = n == "xmlns" || n.rfind("xmlns:", 0) == 0 ? our_ns : our_attributes;
    into.emplace_back(n, attribute_value(a.parse().data));
  }
  for (xmlNs* ns = theirs->nsDef; ns; ns = ns->next) {
    their_ns.emplace_back(ns->prefix ? "xmlns:" + text_of(ns->prefix) : "xmlns", text_of(ns->href));
  }
  for (xmlAttr* a = theirs->properties; a; a = a->next) {
    xmlChar* value = xmlNodeGetContent(reinterpret_cast<xmlNode*>(a));
    their_attributes.emplace_back(qualified(a->name, a->ns), text_of(value));
    xmlFree(value);
  }
  EXPECT_EQ(our_ns, their_ns);
  EXPECT_EQ(our_attributes, their_attributes);

  std::string text;
  std::vector<xmlNode*> children;
  for (xmlNode* c = theirs->children; c; c = c->next) {
    // Collects the direct text of this element. xmlNodeGetContent on it would also bring in the
    // text of its descendants, which our content leaves out. Comments and processing instructions
    // match neither test and are skipped.
    if (c->type == XML_TEXT_NODE || c->type == XML_CDATA_SECTION_NODE) text += text_of(c->content);
    if (c->type == XML_ELEMENT_NODE) children.push_back(c);
  }
  EXPECT_EQ(lf_line_ends(ours.parse().data), text);

  // Must stop on a mismatch, because the loop indexes both lists with the same number.
  ASSERT_EQ(ours.element.size(), children.size());
  for (unsigned n = 0; n < children.size(); n++) {
    compare_trees(ours.element[n], children[n],
                  path + "/" + ours.element[n].name.data + "[" + std::to_string(n) + "]");
  }
}

TEST(xml_parse, fixtures_agree_with_libxml2) {
  for (const char* name : fixtures) {
    SCOPED_TRACE(name);
    std::string text = read_fixture(name);
    xmlDocPtr reference =
        xmlReadMemory(text.data(), static_cast<int>(text.size()), name, nullptr, XML_PARSE_NONET);
    ASSERT_NE(reference, nullptr);
    vost::xml_element doc = vost::xml_parse(text.c_str());
    ASSERT_EQ(doc.element.size(), 1u);
    // Starts at the root on both sides, since our document node has no counterpart in this
    // comparison.
    compare_trees(doc.element[0], xmlDocGetRootElement(reference), "");
    xmlFreeDoc(reference);
  }
}

// ---- files ----

TEST(xml_load, parses_a_file_as_xml_parse_does_its_text) {
  for (const char* name : fixtures) {
    SCOPED_TRACE(name);
    const std::filesystem::path file = std::filesystem::path(VOST_TEST_DATA) / "xml" / name;
    vost::xml_element loaded = vost::xml_load(file);
    vost::xml_element parsed = vost::xml_parse(read_fixture(name));
    ASSERT_EQ(loaded.element.size(), 1u);
    EXPECT_STREQ(loaded.element[0].name.data, parsed.element[0].name.data);
    EXPECT_STREQ(loaded.element[0].content.data, parsed.element[0].content.data);
    EXPECT_EQ(loaded.element[0].element.size(), parsed.element[0].element.size());
  }
}

TEST(xml_load, unreadable_and_malformed_files_throw_xml_error) {
  vost_test::temp_dir dir;
  const std::string missing = dir / "missing.xml";
  // Opening a directory may succeed on some platforms and fail at the first read, yet it has to
  // end in the same error as a missing file.
  for (const std::string& name : {missing, dir.path.string()}) {  // no file, a directory
    SCOPED_TRACE(name);
    try {
      vost::xml_load(name);
      ADD_FAILURE() << "no xml_error";
    } catch (const vost::xml_error& e) {
      EXPECT_STREQ(e.reason, "cannot read the file");
      // There is no text to point into, so the position is zero and the message carries the file
      // name in its place.
      EXPECT_EQ(e.line, 0u);
      EXPECT_EQ(e.column, 0u);
      EXPECT_EQ(std::string(e.what()), "xml: cannot read the file " + name);
    }
  }
  const std::string malformed = dir.put("bad.xml", {'<', 'a', '>', '\n', '<', '/', 'b', '>'});
  try {
    vost::xml_load(malformed);
    ADD_FAILURE() << "no xml_error";
  } catch (const vost::xml_error& e) {
    EXPECT_STREQ(e.reason, "mismatched end tag");
    EXPECT_EQ(e.line, 2u);
  }
  const std::string with_nul = dir.put("nul.xml", {'<', 'a', '/', '>', 0});
  // The zero byte follows a complete root element, so a loader that stopped at it would accept the
  // file.
  EXPECT_THROW(vost::xml_load(with_nul), vost::xml_error);  // the whole file is the document
  EXPECT_THROW(vost::xml_load(dir.put("empty.xml", {})), vost::xml_error);
}

// Where they differ by design: libxml2 resolves numeric references and accepts a literal ">" in
// text; this library keeps both raw, and its decoder gives the empty result for them.
TEST(xml_parse, numeric_references_and_literal_gt_are_kept_raw) {
  const char* document = "<r><n a='&#65;'>&#169; 2024</n><g>a > b</g></r>";
  vost::xml_element doc = vost::xml_parse(document);
  const vost::xml_element& n = doc.element[0].element[0];
  EXPECT_STREQ(n.content.data, "&#169; 2024");
  // One refused reference empties the whole result, including the plain " 2024" after it.
  EXPECT_STREQ(n.parse().data, "");
  EXPECT_STREQ(n.attribute[0].content.data, "&#65;");
  EXPECT_STREQ(n.attribute[0].parse().data, "");
  EXPECT_STREQ(doc.element[0].element[1].parse().data, "");

  xmlDocPtr reference = xmlReadMemory(document, static_cast<int>(std::strlen(document)), "r.xml", nullptr, 0);
  ASSERT_NE(reference, nullptr);
  // The first child is the n element because no white space separates it from the root's start
  // tag; otherwise a text node would come first.
  xmlNode* their_n = xmlDocGetRootElement(reference)->children;
  xmlChar* text = xmlNodeGetContent(their_n);
  EXPECT_STREQ(reinterpret_cast<const char*>(text), "\xC2\xA9 2024");
  xmlFree(text);
  xmlFreeDoc(reference);
}

}  // namespace
