// calc: evaluates each argument as an expression in all three evaluators, with two names
// ("pi" for the floating-point one, "answer" for all) supplied by hooks.
// Usage: calc "1 + 2 * 3" "answer / 4" "pi * 2"
#include <vost/string.hpp>

#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
  auto name = [](const char*& s, const char* word) {
    std::size_t length = std::strlen(word);
    if (std::strncmp(s, word, length) != 0) return false;
    s += length;
    return true;
  };
  vost::eval_fallback = [&](const char*& s) -> long int {
    if (name(s, "answer")) return 42;
    throw "unknown_name";
  };
  fixedpoint::eval_fallback = [&](const char*& s) -> long int {
    if (name(s, "answer")) return 42;
    throw "unknown name";
  };
  floatingpoint::eval_fallback = [&](const char*& s) -> double {
    if (name(s, "answer")) return 42;
    if (name(s, "pi")) return 3.14159265358979;
    throw "unknown name";
  };
  int status = 0;
  for (int n = 1; n < argc; n++) {
    const char* cursor = argv[n];
    try {
      vost::print(argv[n], ": int ", vost::eval(cursor, 0));
    } catch (const char* message) {
      vost::print(argv[n], ": int fails with ", message);
      status = 1;
    }
    std::intmax_t wide;
    char digits[21];
    if (fixedpoint::eval(argv[n], wide)) vost::print(", 64-bit ", vost::integer(digits, wide));
    double real;
    vost::print(", double ");  // the catching entry prints its own message on failure
    std::fflush(stdout);
    if (floatingpoint::eval(argv[n], real)) vost::print(real, "\n");
  }
  return status;
}
