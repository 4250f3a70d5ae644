// XML: parse a whole document and decode the text of every element and attribute, MB/s of input,
// on the two largest XML files found under /usr/share. Reference: libxml2; peer: pugixml.
#include <vost/string/xml.hpp>

#include "bench_support.hpp"

#include <libxml/parser.h>
#include <libxml/tree.h>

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

std::size_t decode_all(const vost::xml_element& node) {
  std::size_t bytes = node.parse().length();
  for (const vost::xml_attribute& a : node.attribute) bytes += a.parse().length();
  for (const vost::xml_element& child : node.element) bytes += decode_all(child);
  return bytes;
}

void run_vost(benchmark::State& state, const std::string& text) {
  try {
    vost::xml_parse(text.c_str());
  } catch (const vost::xml_error& error) {
    state.SkipWithError(error.what());
    return;
  }
  for (auto _ : state) {
    vost::xml_element doc = vost::xml_parse(text.c_str());
    benchmark::DoNotOptimize(decode_all(doc));
  }
  state.SetBytesProcessed(state.iterations() * text.size());
}

std::size_t libxml2_walk(xmlNode* node) {
  std::size_t bytes = 0;
  for (; node; node = node->next) {
    if (node->type != XML_ELEMENT_NODE) continue;
    for (xmlAttr* a = node->properties; a; a = a->next) {
      xmlChar* value = xmlNodeListGetString(node->doc, a->children, 1);
      bytes += value ? xmlStrlen(value) : 0;
      xmlFree(value);
    }
    for (xmlNode* child = node->children; child; child = child->next) {
      if (child->type == XML_TEXT_NODE || child->type == XML_CDATA_SECTION_NODE)
        bytes += xmlStrlen(child->content);
    }
    bytes += libxml2_walk(node->children);
  }
  return bytes;
}

void run_libxml2(benchmark::State& state, const std::string& text) {
  for (auto _ : state) {
    xmlDoc* doc =
        xmlReadMemory(text.data(), static_cast<int>(text.size()), "bench.xml", nullptr, XML_PARSE_NONET);
    if (!doc) {
      state.SkipWithError("libxml2 rejected the file");
      return;
    }
    benchmark::DoNotOptimize(libxml2_walk(xmlDocGetRootElement(doc)));
    xmlFreeDoc(doc);
  }
  state.SetBytesProcessed(state.iterations() * text.size());
}

void run_pugixml(benchmark::State& state, const std::string& text) {
#if VOST_BENCH_HAVE_PUGIXML
  for (auto _ : state) {
    pugi::xml_document doc;
    doc.load_buffer(text.data(), text.size());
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
    benchmark::DoNotOptimize(bytes);
  }
  state.SetBytesProcessed(state.iterations() * text.size());
#else
  (void)text;
  bench::skip_missing(state, "pugixml");
#endif
}

// One group per file, registered at start-up because the files are found at run time.
const int registered = [] {
  for (const std::string& path : largest_xml_files(2)) {
    std::string group = "xml_" + std::filesystem::path(path).stem().string();
    for (char& c : group)
      if (c == '.' || c == '-' || c == '/') c = '_';
    auto text = std::make_shared<std::string>(read_file(path));
    benchmark::RegisterBenchmark((group + "/vost").c_str(), [text](benchmark::State& s) {
      run_vost(s, *text);
    })->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark((group + "/pugixml").c_str(), [text](benchmark::State& s) {
      run_pugixml(s, *text);
    })->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark((group + "/ref_libxml2").c_str(), [text](benchmark::State& s) {
      run_libxml2(s, *text);
    })->Unit(benchmark::kMillisecond);
  }
  return 0;
}();

}  // namespace
