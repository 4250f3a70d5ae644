// Fuzzes xml_parse on arbitrary documents.
// Properties: no access outside the input; the parser either returns a document with exactly one
// root or throws vost::xml_error (nothing else), with a position inside the input and a line and
// column from 1; every node of a parsed tree can be decoded, and a decoded text is never longer
// than the raw text it came from. The std::string_view entry, given the same bytes, gives the
// same tree or the same error (the one-byte "<" aside: through the terminated entry its
// terminator shows UTF-16).
#include <vost/string/xml/parse.hpp>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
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

void same_tree(const vost::xml_element& a, const vost::xml_element& b) {
  check(a.name == b.name && a.content == b.content);
  check(a.attribute.size() == b.attribute.size() && a.element.size() == b.element.size());
  for (unsigned n = 0; n < a.attribute.size(); n++) {
    check(a.attribute[n].name == b.attribute[n].name && a.attribute[n].content == b.attribute[n].content);
  }
  for (unsigned n = 0; n < a.element.size(); n++) same_tree(a.element[n], b.element[n]);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // NUL-terminated copy on the heap at its exact size, so reads past the text are seen.
  std::vector<char> text(data, data + size);
  text.push_back(0);
  std::size_t length = std::strlen(text.data());
  vost::xml_element doc, sized;
  const char* reason = nullptr;
  std::size_t offset = 0;
  try {
    doc = vost::xml_parse(text.data());
    check(doc.element.size() == 1);
    walk(doc, 0);
  } catch (const vost::xml_error& error) {
    check(error.offset <= length);
    check(error.line >= 1 && error.column >= 1);
    check(error.reason != nullptr && error.what()[0] != 0);
    reason = error.reason, offset = error.offset;
  }
  if (length == 1 && text[0] == '<') return 0;
  try {
    sized = vost::xml_parse(std::string_view(text.data(), length));
    check(reason == nullptr);
    same_tree(doc, sized);
  } catch (const vost::xml_error& error) {
    check(reason != nullptr && std::strcmp(reason, error.reason) == 0 && offset == error.offset);
  }
  return 0;
}
