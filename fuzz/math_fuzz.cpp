// Fuzzes the 32-bit evaluator with and without a hook that reads names.
// Properties: no access outside the text; eval either returns with the cursor on the terminating
// NUL or throws one of its own messages (or the hook's); the hook is asked only at an operand,
// with the cursor inside the text. Value oracle: the same bytes, read as choices of a grammar,
// make a valid expression whose value (or failure, and number of hook calls) eval must give.
#include <vost/string/math.hpp>

#include "eval_fuzz_support.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::vector<char> text = fuzz::text_of(data, size);
  const char* end = text.data() + std::strlen(text.data());
  for (bool hooked : {false, true}) {
    if (hooked) {
      vost::eval_fallback = [end](const char*& s) -> long int {
        fuzz::check(s < end);
        return static_cast<long int>(fuzz::read_name(s));  // where long is 32 bits, the low bits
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

  vost::eval_fallback = [](const char*& s) -> long int { return static_cast<long int>(fuzz::read_name(s)); };
  fuzz::choices in(data, size);
  fuzz::expression_builder<fuzz::integer_model<32>> expected(in);
  fuzz::check_oracle(expected, [](const char*& s) { return vost::eval(s, 0); });
  vost::eval_fallback.reset();
  return 0;
}
