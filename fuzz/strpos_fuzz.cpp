// Fuzzes substring search: the input splits at its first NUL into text and key.
// Properties: no access outside either text; strpos agrees with std::string::find (except that
// the empty text holds nothing, not even the empty key); the case-insensitive search agrees with
// find on both texts folded to lower case; a quote-skipping match is a real match that does not
// start inside a quoted run.
#include <vost/string/strpos.hpp>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

void check(bool condition) {
  if (!condition) std::abort();
}

std::string lower(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

void expect_find(const vost::optional<unsigned>& r, const std::string& text, const std::string& key) {
  std::size_t at = text.empty() ? std::string::npos : text.find(key);
  check(r.valid == (at != std::string::npos));
  check(r.value == (r.valid ? at : 0));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string all(reinterpret_cast<const char*>(data), size);
  std::size_t split = all.find('\0');
  std::string text = all.substr(0, split);
  std::string key = split == std::string::npos ? std::string() : all.substr(split + 1);
  key = key.substr(0, key.find('\0'));
  // Exact-size heap copies, so that reads past either terminator are seen.
  std::vector<char> t(text.begin(), text.end()), k(key.begin(), key.end());
  t.push_back(0);
  k.push_back(0);

  expect_find(vost::strpos(t.data(), k.data()), text, key);
  expect_find(vost::ustrpos<true, false>(t.data(), k.data()), lower(text), lower(key));

  vost::optional<unsigned> quoted = vost::ustrpos<false, true>(t.data(), k.data());
  if (quoted.valid) {
    check(text.compare(quoted.value, key.size(), key) == 0);
    char open = 0;  // the quote a match must not start inside
    for (std::size_t n = 0; n < quoted.value; n++) {
      if (open ? text[n] == open : (text[n] == '"' || text[n] == '\'')) open = open ? 0 : text[n];
    }
    check(open == 0);
  }
  return 0;
}
