// xml_outline: prints the element tree of an XML file with each element's attributes and
// decoded text, or the parser's error with its line and column.
// Usage: xml_outline FILE.xml
#include <vost/file.hpp>
#include <vost/string.hpp>

#include <cstdio>
#include <string>

namespace {

void outline(const vost::xml_element& node, int depth) {
  vost::string indent;
  for (int n = 0; n < depth; n++) indent.append_("  ");
  vost::print(indent, "<", node.name, ">");
  for (const vost::xml_attribute& a : node.attribute) vost::print(" ", a.name, "=\"", a.parse(), "\"");
  vost::string text = node.parse();
  if (!text.empty()) vost::print(" text: \"", text, "\"");
  vost::print("\n");
  for (const vost::xml_element& child : node.element) outline(child, depth + 1);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: xml_outline FILE.xml\n");
    return 2;
  }
  std::uint8_t* bytes = nullptr;
  unsigned size = 0;
  if (!vost::file::read(argv[1], bytes, size)) {
    std::fprintf(stderr, "xml_outline: cannot read %s\n", argv[1]);
    return 1;
  }
  std::string text(reinterpret_cast<char*>(bytes), size);
  delete[] bytes;
  try {
    outline(vost::xml_parse(text.c_str()).element[0], 0);
  } catch (const vost::xml_error& error) {
    std::fprintf(stderr, "%s: %s\n", argv[1], error.what());
    return 1;
  }
  return 0;
}
