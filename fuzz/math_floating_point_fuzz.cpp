// Fuzzes the floating-point evaluator through eval (with a hook that reads names) and its
// catching entry. Properties: no access outside the text; eval returns with the cursor on the NUL
// or throws one of its own messages (or the hook's); the catching entry agrees with eval: true
// with the same value (NaN included), or false with 0.0 stored. Value oracle: the same bytes, read
// as choices of a grammar, make a valid expression whose value bit for bit (or failure, and
// number of hook calls) eval must give, and the catching entry with it.
#include <vost/string/math-floating-point.hpp>

#include "eval_fuzz_support.hpp"

#include <cmath>
#include <cstdio>

namespace {
double read_name_or_nan(const char*& s) {
  if (*s == 'n' && s[1] == 'a' && s[2] == 'n') {
    fuzz::hook_calls++;
    s += 3;
    return std::nan("");
  }
  return static_cast<double>(fuzz::read_name(s));
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static FILE* quiet = std::freopen("/dev/null", "w", stdout);  // the catching entry prints
  (void)quiet;
  std::vector<char> text = fuzz::text_of(data, size);
  const char* end = text.data() + std::strlen(text.data());
  for (bool hooked : {false, true}) {
    if (hooked) {
      floatingpoint::eval_fallback = read_name_or_nan;
    } else {
      floatingpoint::eval_fallback.reset();
    }
    const char* s = text.data();
    bool ok = true;
    double value = 0;
    try {
      value = floatingpoint::eval(s, 0);
      fuzz::check(s == end);
    } catch (const char* message) {
      ok = false;
      fuzz::check(fuzz::known_message(message, false) ||
                  (hooked && std::strcmp(message, "unknown name") == 0));
    }
    double caught = 12345;
    fuzz::check(floatingpoint::eval(text.data(), caught) == ok);
    if (ok) {
      fuzz::check(std::isnan(value) ? std::isnan(caught) : caught == value);
    } else {
      fuzz::check(caught == 0.0);
    }
  }

  floatingpoint::eval_fallback = read_name_or_nan;
  fuzz::choices in(data, size);
  fuzz::expression_builder<fuzz::double_model> expected(in);
  fuzz::check_oracle(expected, [](const char*& s) { return floatingpoint::eval(s, 0); });
  double caught = 12345;
  fuzz::check(floatingpoint::eval(expected.text().c_str(), caught) == !expected.failure());
  fuzz::check(expected.failure() ? caught == 0.0 : fuzz::double_model::same(caught, expected.result()));
  floatingpoint::eval_fallback.reset();
  return 0;
}
