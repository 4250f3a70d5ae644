// Shared by the evaluator fuzz targets: the input as a NUL-terminated heap copy, the names a
// hook reads, and the check that a failure is one of the evaluator's own messages.
#ifndef VOST_FUZZ_EVAL_SUPPORT_HPP
#define VOST_FUZZ_EVAL_SUPPORT_HPP

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace fuzz {

inline void check(bool condition) {
  if (!condition) std::abort();
}

inline std::vector<char> text_of(const std::uint8_t* data, std::size_t size) {
  std::vector<char> text(data, data + size);
  text.push_back(0);
  return text;
}

// True when message is one of the seven failures, in underscored or spaced wording. The hook's
// own "unknown name" is not among them; callers accept it only while the hook is installed.
inline bool known_message(const char* message, bool underscores) {
  static const char* const words[] = {"unrecognized integer", "mismatched char",  "unrecognized token",
                                      "mismatched group",     "division by zero", "mismatched ternary",
                                      "nesting too deep"};
  for (const char* word : words) {
    bool same = std::strlen(word) == std::strlen(message);
    for (std::size_t n = 0; same && word[n]; n++) {
      char expected = word[n] == ' ' && underscores ? '_' : word[n];
      same = message[n] == expected;
    }
    if (same) return true;
  }
  return false;
}

// A hook that reads a run of letters as a name: "x" is 3, "big" is 2^40, others fail by name.
inline long int read_name(const char*& s) {
  const char* start = s;
  while ((*s >= 'a' && *s <= 'z') || (*s >= 'A' && *s <= 'Z')) s++;
  std::size_t length = static_cast<std::size_t>(s - start);
  if (length == 1 && *start == 'x') return 3;
  if (length == 3 && std::strncmp(start, "big", 3) == 0) return 1l << 40;
  throw "unknown name";
}

}  // namespace fuzz

#endif
