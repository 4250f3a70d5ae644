// Fuzzes the 64-bit evaluator through eval (with a hook that reads names) and its catching entry.
// Properties: no access outside the text; eval returns with the cursor on the NUL or throws one of
// its own messages (or the hook's); the catching entry agrees with eval: true with the same value,
// or false with 0 stored, without moving the caller's pointer. Value oracle: the same bytes, read
// as choices of a grammar, make a valid expression whose value (or failure, and number of hook
// calls) eval must give, and the catching entry with it.
#include <vost/string/math-fixed-point.hpp>

#include "eval_fuzz_support.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::vector<char> text = fuzz::text_of(data, size);
  const char* end = text.data() + std::strlen(text.data());
  for (bool hooked : {false, true}) {
    if (hooked) {
      fixedpoint::eval_fallback = fuzz::read_name;
    } else {
      fixedpoint::eval_fallback.reset();
    }
    const char* s = text.data();
    bool ok = true;
    std::intmax_t value = 0;
    try {
      value = fixedpoint::eval(s, 0);
      fuzz::check(s == end);
    } catch (const char* message) {
      ok = false;
      fuzz::check(fuzz::known_message(message, false) ||
                  (hooked && std::strcmp(message, "unknown name") == 0));
    }
    std::intmax_t caught = 12345;
    const char* start = text.data();
    fuzz::check(fixedpoint::eval(start, caught) == ok);
    fuzz::check(start == text.data());
    fuzz::check(caught == (ok ? value : 0));
  }

  fixedpoint::eval_fallback = fuzz::read_name;
  fuzz::choices in(data, size);
  using model = fuzz::integer_model<64>;
  fuzz::expression_builder<model> expected(in);
  fuzz::check_oracle(expected, [](const char*& s) { return fixedpoint::eval(s, 0); });
  std::intmax_t caught = 12345;
  fuzz::check(fixedpoint::eval(expected.text().c_str(), caught) == !expected.failure());
  fuzz::check(expected.failure() ? caught == 0 : model::same(caught, expected.result()));
  fixedpoint::eval_fallback.reset();
  return 0;
}
