// Fuzzes both character-data decoders on arbitrary raw text.
// Properties: no access outside the input; the result is empty or no longer than the raw text
// (every byte is accounted for by the input); text without markup decodes to itself; any text,
// escaped with the five references, decodes back to itself under both decoders; wrapped in a
// CDATA section it comes back verbatim from the element decoder. text() (parse() with character
// references): never longer than the raw text, empty only on failure, equal to parse() on text
// without "&#"; and each byte written as a decimal or hexadecimal reference to the code point of
// that value comes back as its UTF-8 form (the controls XML forbids make the whole text fail).
#include <vost/string/xml/element.hpp>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

void check(bool condition) {
  if (!condition) std::abort();
}

std::string escape(const std::string& text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '&': out += "&amp;"; break;
      case '\'': out += "&apos;"; break;
      case '"': out += "&quot;"; break;
      default: out += c;
    }
  }
  return out;
}

std::string decode_attribute(const std::string& raw) {
  vost::xml_attribute a;
  a.content = vost::string(raw.c_str());
  return a.parse().data;
}

std::string decode_element(const std::string& raw) {
  vost::xml_element e;
  e.content = vost::string(raw.c_str());
  const vost::xml_attribute& as_base = e;  // the element rules through the base type
  return as_base.parse().data;
}

vost::optional<vost::string> text_of(const std::string& raw, bool element) {
  if (element) {
    vost::xml_element e;
    e.content = vost::string(raw.c_str());
    const vost::xml_attribute& as_base = e;  // the element rules through the base type
    return as_base.text();
  }
  vost::xml_attribute a;
  a.content = vost::string(raw.c_str());
  return a.text();
}

// raw's bytes as character references (alternately decimal and hexadecimal), and what text()
// must make of them: each byte as the UTF-8 form of the code point of its value, or failure.
struct references {
  std::string text, decoded;
  bool valid = true;
};
references as_references(const std::string& raw) {
  references r;
  static const char digits[] = "0123456789abcdef";
  for (std::size_t n = 0; n < raw.size(); n++) {
    const unsigned c = static_cast<unsigned char>(raw[n]);
    if (n % 2) {
      r.text += "&#x";
      r.text += digits[c >> 4];
      r.text += digits[c & 15];
      r.text += ';';
    } else {
      r.text += "&#" + std::to_string(c) + ";";
    }
    if (c < 0x20 && c != 0x9 && c != 0xA && c != 0xD) r.valid = false;
    if (c < 0x80) {
      r.decoded += static_cast<char>(c);
    } else {
      r.decoded += static_cast<char>(0xC0 | c >> 6);
      r.decoded += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return r;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string raw(reinterpret_cast<const char*>(data), size);
  raw = raw.substr(0, raw.find('\0'));  // the nodes hold NUL-terminated text

  std::string attribute = decode_attribute(raw), element = decode_element(raw);
  check(attribute.size() <= raw.size());
  check(element.size() <= raw.size());
  if (raw.find_first_of("<>&") == std::string::npos) {
    check(attribute == raw);
    check(element == raw);
  }

  std::string escaped = escape(raw);
  check(decode_attribute(escaped) == raw);
  check(decode_element(escaped) == raw);
  if (raw.find("]]>") == std::string::npos)
    check(decode_element("a<![CDATA[" + raw + "]]>b") == "a" + raw + "b");

  for (bool as_element : {false, true}) {
    const vost::optional<vost::string> t = text_of(raw, as_element);
    const std::string parsed = as_element ? element : attribute;
    check(std::strlen(t.value.data) <= raw.size());
    if (!t.valid) check(t.value.data[0] == 0);
    if (raw.find("&#") == std::string::npos) {
      check(t.valid ? parsed == t.value.data : parsed.empty());
      if (!parsed.empty()) check(t.valid);
    }
    const references r = as_references(raw);
    const vost::optional<vost::string> decoded = text_of(r.text, as_element);
    check(decoded.valid == r.valid);
    if (r.valid) check(r.decoded == decoded.value.data);
  }
  return 0;
}
