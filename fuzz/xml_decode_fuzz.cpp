// Fuzzes both character-data decoders on arbitrary raw text.
// Properties: no access outside the input; the result is empty or no longer than the raw text
// (every byte is accounted for by the input); text without markup decodes to itself; any text,
// escaped with the five references, decodes back to itself under both decoders; wrapped in a
// CDATA section it comes back verbatim from the element decoder.
#include <vost/string/xml.hpp>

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
  return 0;
}
