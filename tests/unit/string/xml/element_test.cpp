/*
 * Checks how XML nodes turn their raw content into text. One decoder, parse(), answers a refusal
 * with an empty string; the other, text(), also resolves character references and returns an
 * optional, so a refusal differs from empty text. Tables of raw rows pass through small helpers
 * that fill a node by hand, which keeps the parser out of the result. Expected texts for the
 * character reference rows come from libxml2 at run time. The last test goes through xml_parse and
 * looks up children and attributes by name.
 */
#include <vost/string/xml/element.hpp>

#include <gtest/gtest.h>
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <vost/string/xml/parse.hpp>

#include <string>
#include <string_view>

namespace {

// ---- decoders ----

struct decode_case {
  const char* name;
  const char* raw;
  const char* decoded;  // "" also stands for the empty failure result
};

// Rows that both decoders treat alike.
const decode_case shared_cases[] = {
    {"empty", "", ""},
    {"plain", "plain text", "plain text"},
    {"lt", "a &lt; b", "a < b"},
    {"all_five", "&lt;&gt;&amp;&apos;&quot;", "<>&'\""},
    {"single_pass", "&amp;lt;", "&lt;"},
    {"quoted", "&quot;x&quot;", "\"x\""},
    {"apostrophe", "&apos;", "'"},
    {"whitespace_kept", " \t a\r\n b \n", " \t a\r\n b \n"},
    {"high_and_control_bytes", "\x01\x7f\xc3\xa9\xff", "\x01\x7f\xc3\xa9\xff"},
    {"amp_without_semicolon", "&amp", ""},
    {"unknown_entity", "&name;", ""},
    {"numeric_reference", "&#65;", ""},
    {"hex_reference", "&#x41;", ""},
    {"gt", "a > b", ""},
    {"lt_alone", "a < b", ""},
    {"lone_ampersand", "&", ""},
    {"reject_discards_what_came_before", "good &lt; then &bad;", ""},
    {"upper_case_reference", "&LT;", ""},
};

// Comments vanish and CDATA gives its bytes unchanged, so neighbouring text joins up. In "<!-->x"
// the dashes of the opener also serve the closer, which leaves "x". In "<![CDATA[a]]>]]>" the
// section ends at the first "]]>"; the second one is then ordinary text with a bare '>', and that
// empties the whole result.
const decode_case element_cases[] = {
    {"comment_dropped", "a<!-- c -->b", "ab"},
    {"comment_closed_by_its_opener", "<!-->x", "x"},
    {"comment_three_dashes", "<!--->x", "x"},
    {"unterminated_comment", "x<!-- open", ""},
    {"comment_may_hold_markup", "a<!-- <b>&bad; -->c", "ac"},
    {"cdata_raw", "<![CDATA[<&>]]>", "<&>"},
    {"cdata_between_text", "a<![CDATA[b]]>c", "abc"},
    {"cdata_inside_a_word", "te<![CDATA[x]]>t", "text"},
    {"cdata_empty", "<![CDATA[]]>", ""},
    {"cdata_unterminated", "<![CDATA[a", ""},
    {"cdata_then_reference", "<![CDATA[a]]>&amp;", "a&"},
    {"cdata_keeps_references", "<![CDATA[&amp;]]>", "&amp;"},
    {"cdata_ends_at_first_closer", "<![CDATA[a]]>]]>", ""},
    {"two_sections", "<![CDATA[a]]><![CDATA[b]]>", "ab"},
    {"child_markup", "text<item/>", ""},
    {"end_tag", "text</item>", ""},
    {"processing_instruction", "<?pi x?>", ""},
    {"declaration", "<!DOCTYPE x>", ""},
    {"lowercase_cdata", "<![cdata[x]]>", ""},
};

// Markup that an element decodes is refused in an attribute, so these rows expect the empty
// result.
const decode_case attribute_only_cases[] = {
    {"cdata_rejected", "<![CDATA[a]]>", ""},
    {"comment_rejected", "<!-- c -->", ""},
};

vost::string decode_attribute(const char* raw) {
  vost::xml_attribute a;
  a.content = vost::string(raw);
  return a.parse();
}

vost::string decode_element(const char* raw) {
  vost::xml_element e;
  e.content = vost::string(raw);
  return e.parse();
}

// N is deduced from the array, so a new row is covered without touching a count. An empty expected
// text cannot tell a refusal from valid empty content; the text() tests below make that
// distinction.
template <std::size_t N>
void expect_decodes(vost::string (*decode)(const char*), const decode_case (&rows)[N]) {
  for (const decode_case& c : rows) {
    SCOPED_TRACE(c.name);
    EXPECT_STREQ(decode(c.raw).data, c.decoded);
  }
}

TEST(xml_attribute, decodes_each_row) {
  expect_decodes(decode_attribute, shared_cases);
  expect_decodes(decode_attribute, attribute_only_cases);
}

TEST(xml_element, decodes_each_row) {
  expect_decodes(decode_element, shared_cases);
  expect_decodes(decode_element, element_cases);
}

// The call through the base reference must still reach the element decoder: the attribute decoder
// would refuse the CDATA section and give "" instead of "ab&".
TEST(xml_element, decodes_by_its_real_type_and_keeps_content_raw) {
  vost::xml_element e;
  e.content = vost::string("a<![CDATA[b]]>&amp;");
  const vost::xml_attribute& base = e;
  EXPECT_STREQ(base.parse().data, "ab&");
  EXPECT_STREQ(base.parse().data, "ab&");  // decoded afresh each time
  EXPECT_STREQ(e.content.data, "a<![CDATA[b]]>&amp;");
}

// Each round adds 19 raw bytes and 3 decoded ones, so 380,000 bytes shrink to 60,000.
TEST(xml_element, decodes_long_text_in_one_pass) {
  std::string raw, decoded;
  for (int n = 0; n < 20000; n++) raw += "x&amp;<![CDATA[<]]>", decoded += "x&<";
  EXPECT_EQ(std::string(decode_element(raw.c_str()).data), decoded);
}

// ---- text(): parse() with character references ----
// Each row's raw text is the content of an attribute and of an element; libxml2 parses the
// document <r a="RAW">RAW</r> and gives the expected text of both, or refuses it, and then text()
// must be empty. Rows whose reference has the wrong form are refused by xml_parse too, so the
// nodes are filled by hand.

struct text_case {
  // Becomes part of the generated test name, so it must be unique and hold just letters, digits
  // and underscores.
  const char* name;
  const char* raw;
};

// The edge rows sit on both sides of a limit: 0x7F takes one UTF-8 byte and 0x80 two, 0x7FF two
// and 0x800 three, 0x10000 four. 57343 is 0xDFFF, the last surrogate, and 1114111 is 0x10FFFF, the
// last code point. The huge rows exceed 64 bits, so a sum that silently wrapped round would judge
// a different number.
const text_case text_cases[] = {
    {"decimal", "Pok&#233;mon"},
    {"hex_lower_and_upper_digits", "&#xe9;&#xE9;&#xAbC;"},
    {"leading_zeros", "&#0000065;&#x0041;"},
    {"utf8_length_edges", "&#x7F;&#x80;&#x7FF;&#x800;&#xFFFF0;&#x10000;"},
    {"below_surrogates_and_above", "&#xD7FF;&#xE000;&#xFFFD;"},
    {"last_character", "&#x10FFFF;&#1114111;"},
    {"tab_line_feed_carriage_return", "a&#9;b&#10;c&#13;d"},
    {"beside_named_references", "&lt;&#60;&amp;&#38;"},
    {"decoded_once", "&#38;lt;"},
    {"empty", ""},
    {"zero", "&#0;"},
    {"zero_hex", "&#x0;"},
    {"control", "&#1;"},
    {"control_1f", "&#x1F;"},
    {"first_surrogate", "&#xD800;"},
    {"last_surrogate", "&#57343;"},
    {"fffe", "&#xFFFE;"},
    {"ffff", "&#65535;"},
    {"past_10ffff", "&#x110000;"},
    {"huge_decimal", "&#99999999999999999999999;"},
    {"huge_hex", "&#xFFFFFFFFFFFFFFFF0041;"},
    {"no_digits", "&#;"},
    {"hex_without_digits", "&#x;"},
    {"upper_case_x", "&#X41;"},
    {"no_semicolon", "&#65 "},
    {"hex_digit_in_decimal", "&#6a;"},
    {"custom_entity", "caf&eacute;"},
    {"good_then_bad", "&#65;&#0;"},
};

// libxml2's text for the attribute and the element, or nothing when it refuses the document.
struct libxml2_text {
  // Tells a refused document from one whose text is empty, such as the "empty" row.
  bool parsed = false;
  std::string attribute, element;
};

// The raw text lands in both places of one document, so a fault in either refuses both. A row must
// not contain a double quote, which would end the attribute early.
libxml2_text libxml2_decodes(const std::string& raw) {
  const std::string document = "<r a=\"" + raw + "\">" + raw + "</r>";
  libxml2_text t;
  xmlDocPtr doc = xmlReadMemory(document.data(), static_cast<int>(document.size()), "row.xml", nullptr,
                                XML_PARSE_NOERROR | XML_PARSE_NOWARNING | XML_PARSE_NONET);
  if (!doc) return t;
  xmlNode* root = xmlDocGetRootElement(doc);
  xmlChar* a = xmlGetProp(root, reinterpret_cast<const xmlChar*>("a"));
  xmlChar* e = xmlNodeGetContent(root);
  t.parsed = true;
  // Both strings are allocated by libxml2 separately from the document, so they are copied here
  // and then released with xmlFree before the document goes.
  t.attribute = reinterpret_cast<const char*>(a);
  t.element = reinterpret_cast<const char*>(e);
  xmlFree(a);
  xmlFree(e);
  xmlFreeDoc(doc);
  return t;
}

class text_table : public ::testing::TestWithParam<text_case> {};

TEST_P(text_table, decodes_as_libxml2_does) {
  const text_case& c = GetParam();
  const libxml2_text expected = libxml2_decodes(c.raw);
  vost::xml_element e;
  e.content = vost::string(c.raw);
  vost::xml_attribute a;
  a.content = vost::string(c.raw);
  const vost::optional<vost::string> element = e.text(), attribute = a.text();
  // On a refusal the expected strings stay empty, so the comparisons below also check that a
  // failed text() carries an empty value.
  ASSERT_EQ(attribute.valid, expected.parsed);
  ASSERT_EQ(element.valid, expected.parsed);
  // No white-space folding is needed here: a tab or line end written as a character reference is
  // exempt from attribute normalisation, so "&#9;" stays a tab in libxml2 too.
  EXPECT_EQ(std::string(attribute.value.data), expected.attribute);
  EXPECT_EQ(std::string(element.value.data), expected.element);
  EXPECT_STREQ(e.content.data, c.raw);  // the node is left as it was
}

INSTANTIATE_TEST_SUITE_P(rows, text_table, ::testing::ValuesIn(text_cases),
                         [](const auto& info) { return std::string(info.param.name); });

// Without character references text() is parse(), told apart from failure.
TEST(xml_element, text_is_parse_where_there_are_no_character_references) {
  auto agree = [](vost::string (*decode)(const char*), auto text, const auto& rows) {
    for (const decode_case& c : rows) {
      // parse() refuses numeric references while text() may resolve them: "&#65;" gives "" from
      // one and "A" from the other.
      if (std::strstr(c.raw, "&#")) continue;  // the text_table rows
      SCOPED_TRACE(c.name);
      const vost::optional<vost::string> t = text(c.raw);
      const vost::string parsed = decode(c.raw);
      if (t.valid) {
        EXPECT_STREQ(t.value.data, parsed.data);
      } else {
        EXPECT_STREQ(parsed.data, "");  // refused by both
        EXPECT_STREQ(t.value.data, "");
      }
    }
  };
  auto element_text = [](const char* raw) {
    vost::xml_element e;
    e.content = vost::string(raw);
    return e.text();
  };
  auto attribute_text = [](const char* raw) {
    vost::xml_attribute a;
    a.content = vost::string(raw);
    return a.text();
  };
  agree(decode_element, element_text, shared_cases);
  agree(decode_element, element_text, element_cases);
  agree(decode_attribute, attribute_text, shared_cases);
  agree(decode_attribute, attribute_text, attribute_only_cases);
  EXPECT_TRUE(element_text("").valid);
  EXPECT_FALSE(element_text("&bad;").valid);
  EXPECT_STREQ(element_text("<![CDATA[&#65;]]>&#65;").value.data, "&#65;A");  // CDATA stays raw
}

// Each round turns 28 raw bytes into 7: four for the first character, two for the second and one
// from the CDATA section.
TEST(xml_element, decodes_long_text_with_references_in_one_pass) {
  std::string raw, decoded;
  for (int n = 0; n < 20000; n++)
    raw += "&#x1F600;&#233;<![CDATA[<]]>", decoded += "\xF0\x9F\x98\x80\xC3\xA9<";
  vost::xml_element e;
  e.content = vost::string(raw.c_str());
  EXPECT_EQ(std::string(e.text().value.data), decoded);
}

// ---- lookup by name ----

TEST(xml_element, finds_the_first_child_and_attribute_by_name) {
  vost::xml_element doc = vost::xml_parse(
      "<game name='Pok&#233;mon' crc='&#x41;' bad='&#0;' p:x='prefixed'>"
      "<rom size='1'/><p:rom/><rom size='2'/></game>");
  const vost::xml_element& game = doc.element[0];
  // Must stop the test on failure, because the last line dereferences this lookup.
  ASSERT_NE(game.find("rom"), nullptr);
  EXPECT_EQ(game.find("rom"), &game.element[0]);  // the first of two
  EXPECT_EQ(game.find(std::string("p:rom")), &game.element[1]);
  // Names must match in full; "ro" is merely the start of "rom".
  EXPECT_EQ(game.find(vost::string("ro")), nullptr);
  EXPECT_EQ(game.find(""), nullptr);
  EXPECT_EQ(doc.find("game"), &game);
  EXPECT_EQ(game.find("game"), nullptr);  // children only, not the element itself

  // value() resolves character references as text() does, so the stored "&#233;" arrives as two
  // UTF-8 bytes.
  EXPECT_STREQ(game.value("name")().data, "Pok\xC3\xA9mon");
  EXPECT_STREQ(game.value(std::string_view("crc"))().data, "A");
  EXPECT_STREQ(game.value("p:x")().data, "prefixed");
  EXPECT_FALSE(game.value("bad"));      // present, but no character
  EXPECT_FALSE(game.value("missing"));  // absent
  EXPECT_STREQ(game.find("rom")->value("size")().data, "1");
}

}  // namespace
