// XML: parse a whole document, MB/s of input, on the two largest XML files found under /usr/share
// (the shared MIME database and the ISO 639-3 list on Debian) and on four generated shapes.
// Reference: libxml2; peers: pugixml through load_buffer (which copies the input) and through
// load_buffer_inplace (which parses a buffer it may modify: each run copies the input into a
// buffer made once, a memcpy that is timed with it).
// Subjects: "vost" builds the tree and decodes every element's and attribute's text, as the
// peers, which decode while parsing, have done when they return; "vost_tree" only builds (and
// destroys) the tree. The counter "memory" is the heap the finished tree holds (glibc's
// mallinfo2), divided by the size of the input.
#include <vost/string/xml/parse.hpp>

#include "bench_support.hpp"

#include <libxml/parser.h>
#include <libxml/tree.h>
#include <malloc.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#if VOST_BENCH_HAVE_PUGIXML
#include <pugixml.hpp>
#endif

namespace {

std::vector<std::string> largest_xml_files(std::size_t count) {
  std::vector<std::pair<std::uintmax_t, std::string>> found;
  std::error_code error;
  for (auto it = std::filesystem::recursive_directory_iterator("/usr/share", error);
       it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
    if (error) break;
    if (it->is_regular_file(error) && it->path().extension() == ".xml") {
      found.emplace_back(it->file_size(error), it->path().string());
    }
  }
  std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
  std::vector<std::string> out;
  for (std::size_t n = 0; n < found.size() && out.size() < count; n++) out.push_back(found[n].second);
  return out;
}

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// ---- generated shapes, each about `bytes` long ----

std::string siblings(std::size_t bytes) {  // <r> and many <a/>
  std::string d = "<r>";
  while (d.size() < bytes) d += "<a/>";
  return d + "</r>";
}

std::string attributes(std::size_t bytes) {  // one element, many attributes
  std::string d = "<r";
  for (unsigned n = 0; d.size() < bytes; n++) d += " a" + std::to_string(n) + "='v'";
  return d + "/>";
}

std::string nested(std::size_t bytes) {  // runs of 1,000 nested levels inside the root
  std::string run;
  for (unsigned n = 0; n < 1000; n++) run += "<e>";
  for (unsigned n = 0; n < 1000; n++) run += "</e>";
  std::string d = "<r>";
  while (d.size() < bytes) d += run;
  return d + "</r>";
}

std::string text_heavy(std::size_t bytes) {  // paragraphs of text with a few references
  const std::string paragraph =
      "<p>Lorem ipsum dolor sit amet, consectetur adipiscing elit &amp; sed do eiusmod tempor "
      "incididunt ut labore et dolore magna aliqua. Ut enim ad minim veniam, quis nostrud "
      "exercitation ullamco laboris nisi ut aliquip ex ea commodo consequat &lt;duis&gt; aute "
      "irure dolor in reprehenderit in voluptate velit esse cillum dolore eu fugiat nulla.</p>\n";
  std::string d = "<r>\n";
  while (d.size() < bytes) d += paragraph;
  return d + "</r>";
}

std::size_t heap_in_use() {  // small blocks and those glibc maps one by one
  struct mallinfo2 m = mallinfo2();
  return m.uordblks + m.hblkhd;
}

std::size_t decode_all(const vost::xml_element& node) {
  std::size_t bytes = node.parse().length();
  for (const vost::xml_attribute& a : node.attribute) bytes += a.parse().length();
  for (const vost::xml_element& child : node.element) bytes += decode_all(child);
  return bytes;
}

void tree_memory(benchmark::State& state, std::size_t before, std::size_t after, std::size_t input) {
  state.counters["memory"] = static_cast<double>(after - before) / static_cast<double>(input);
}

void run_vost(benchmark::State& state, const std::string& text, bool decode) {
  std::size_t before = heap_in_use();
  try {
    vost::xml_element doc = vost::xml_parse(text);
    tree_memory(state, before, heap_in_use(), text.size());
  } catch (const vost::xml_error& error) {
    state.SkipWithError(error.what());
    return;
  }
  for (auto _ : state) {
    vost::xml_element doc = vost::xml_parse(text);
    if (decode) benchmark::DoNotOptimize(decode_all(doc));
    benchmark::DoNotOptimize(doc.element.size());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

std::size_t libxml2_walk(xmlNode* node) {
  std::size_t bytes = 0;
  for (; node; node = node->next) {
    if (node->type != XML_ELEMENT_NODE) continue;
    for (xmlAttr* a = node->properties; a; a = a->next) {
      xmlChar* value = xmlNodeListGetString(node->doc, a->children, 1);
      bytes += value ? static_cast<std::size_t>(xmlStrlen(value)) : 0;
      xmlFree(value);
    }
    for (xmlNode* child = node->children; child; child = child->next) {
      if (child->type == XML_TEXT_NODE || child->type == XML_CDATA_SECTION_NODE)
        bytes += static_cast<std::size_t>(xmlStrlen(child->content));
    }
    bytes += libxml2_walk(node->children);
  }
  return bytes;
}

xmlDoc* libxml2_parse(const std::string& text) {
  return xmlReadMemory(text.data(), static_cast<int>(text.size()), "bench.xml", nullptr,
                       XML_PARSE_NONET | XML_PARSE_HUGE);
}

void run_libxml2(benchmark::State& state, const std::string& text) {
  std::size_t before = heap_in_use();
  xmlDoc* first = libxml2_parse(text);
  if (!first) {
    state.SkipWithError("libxml2 rejected the file");
    return;
  }
  tree_memory(state, before, heap_in_use(), text.size());
  xmlFreeDoc(first);
  for (auto _ : state) {
    xmlDoc* doc = libxml2_parse(text);
    benchmark::DoNotOptimize(libxml2_walk(xmlDocGetRootElement(doc)));
    xmlFreeDoc(doc);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

#if VOST_BENCH_HAVE_PUGIXML
std::size_t pugixml_walk(pugi::xml_document& doc) {
  std::size_t bytes = 0;
  struct walker : pugi::xml_tree_walker {
    std::size_t* bytes;
    bool for_each(pugi::xml_node& node) override {
      for (pugi::xml_attribute a : node.attributes()) *bytes += std::strlen(a.value());
      if (node.type() == pugi::node_pcdata || node.type() == pugi::node_cdata)
        *bytes += std::strlen(node.value());
      return true;
    }
  } w;
  w.bytes = &bytes;
  doc.traverse(w);
  return bytes;
}
#endif

void run_pugixml(benchmark::State& state, const std::string& text, bool inplace) {
#if VOST_BENCH_HAVE_PUGIXML
  std::vector<char> buffer(text.size());
  auto load = [&](pugi::xml_document& doc) {
    if (!inplace) return doc.load_buffer(text.data(), text.size());
    std::memcpy(buffer.data(), text.data(), text.size());
    return doc.load_buffer_inplace(buffer.data(), buffer.size());
  };
  {
    std::size_t before = heap_in_use();
    pugi::xml_document doc;
    if (!load(doc)) {
      state.SkipWithError("pugixml rejected the file");
      return;
    }
    tree_memory(state, before, heap_in_use(), text.size());
  }
  for (auto _ : state) {
    pugi::xml_document doc;
    load(doc);
    benchmark::DoNotOptimize(pugixml_walk(doc));
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
#else
  (void)text;
  (void)inplace;
  bench::skip_missing(state, "pugixml");
#endif
}

// libxml2 looks for a repeated attribute by comparing each with all before it, so one element
// with many attributes takes it minutes: that shape runs without it.
void register_group(std::string group, std::shared_ptr<const std::string> text, bool with_libxml2 = true) {
  for (char& c : group)
    if (c == '.' || c == '-' || c == '/') c = '_';
  auto add = [&](const char* subject, auto run) {
    benchmark::RegisterBenchmark((group + "/" + subject).c_str(), [text, run](benchmark::State& s) {
      run(s, *text);
    })->Unit(benchmark::kMillisecond);
  };
  add("vost", [](benchmark::State& s, const std::string& t) { run_vost(s, t, true); });
  add("vost_tree", [](benchmark::State& s, const std::string& t) { run_vost(s, t, false); });
  add("pugixml", [](benchmark::State& s, const std::string& t) { run_pugixml(s, t, false); });
  add("pugixml_inplace", [](benchmark::State& s, const std::string& t) { run_pugixml(s, t, true); });
  if (with_libxml2) add("libxml2", run_libxml2);
}

// One group per document, registered at start-up because the files are found at run time.
const int registered = [] {
  for (const std::string& path : largest_xml_files(2)) {
    register_group("xml_" + std::filesystem::path(path).stem().string(),
                   std::make_shared<const std::string>(read_file(path)));
  }
  const std::size_t size = bench::scaled(std::size_t(4) << 20);
  register_group("xml_gen_siblings", std::make_shared<const std::string>(siblings(size)));
  register_group("xml_gen_attributes", std::make_shared<const std::string>(attributes(size)), false);
  register_group("xml_gen_nested", std::make_shared<const std::string>(nested(size)));
  register_group("xml_gen_text", std::make_shared<const std::string>(text_heavy(size)));
  return 0;
}();

}  // namespace
