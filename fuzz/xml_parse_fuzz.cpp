// Fuzzes xml_parse on arbitrary documents.
// Properties: no access outside the input; the parser either returns a document with exactly one
// root or throws vost::xml_error (nothing else), with a position inside the input and a line and
// column from 1; every node of a parsed tree can be decoded, and a decoded text is never longer
// than the raw text it came from.
#include <vost/string/xml.hpp>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

void check(bool condition) {
  if (!condition) std::abort();
}

void walk(const vost::xml_element& node, unsigned depth) {
  check(depth <= vost::xml_max_depth + 1);
  check(std::strlen(node.parse().data) <= std::strlen(node.content.data));
  for (const vost::xml_attribute& a : node.attribute) {
    check(std::strlen(a.parse().data) <= std::strlen(a.content.data));
  }
  for (const vost::xml_element& child : node.element) walk(child, depth + 1);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // NUL-terminated copy on the heap at its exact size, so reads past the text are seen.
  std::vector<char> text(data, data + size);
  text.push_back(0);
  std::size_t length = std::strlen(text.data());
  try {
    vost::xml_element doc = vost::xml_parse(text.data());
    check(doc.element.size() == 1);
    walk(doc, 0);
  } catch (const vost::xml_error& error) {
    check(error.offset <= length);
    check(error.line >= 1 && error.column >= 1);
    check(error.reason != nullptr && error.what()[0] != 0);
  }
  return 0;
}
