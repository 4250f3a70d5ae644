// Fuzzes the 32-bit evaluator with and without a hook that reads names.
// Properties: no access outside the text; eval either returns with the cursor on the terminating
// NUL or throws one of its own messages (or the hook's); the hook is asked only at an operand,
// with the cursor inside the text.
#include <vost/string/math.hpp>

#include "eval_fuzz_support.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::vector<char> text = fuzz::text_of(data, size);
  const char* end = text.data() + std::strlen(text.data());
  for (bool hooked : {false, true}) {
    if (hooked) {
      vost::eval_fallback = [end](const char*& s) -> long int {
        fuzz::check(s < end);
        return fuzz::read_name(s);
      };
    } else {
      vost::eval_fallback.reset();
    }
    const char* s = text.data();
    try {
      vost::eval(s, 0);
      fuzz::check(s == end);
    } catch (const char* message) {
      fuzz::check(fuzz::known_message(message, true) ||
                  (hooked && std::strcmp(message, "unknown name") == 0));
    }
  }
  vost::eval_fallback.reset();
  return 0;
}
