// vost/string/math-floating-point.hpp - the double-precision expression evaluator
// floatingpoint::eval(s, 0) follows the grammar of vost::eval (vost/string/math.hpp: spaces and
// tabs, groups, conditional, no short-circuiting, hook contract) over doubles, with fewer
// operators, tightest first:
//   unary   ! + -          (no ~: it goes to the hook like any unknown operand)
//   infix   * /   + -   <= >= < >   == !=   &&   ^^   ||      (no %, shifts or bitwise operators)
//   ternary c ? a : b
// A value is true when it does not compare equal to 0.0 (so -0.0 is false and a NaN is true);
// comparisons and logical operators yield 1.0 or 0.0, and a comparison with a NaN is false
// (but != is true). "-" flips the sign (0.0 becomes -0.0). A divisor equal to 0.0 of either
// sign fails; a NaN divisor does not.
// Literals are those of vost::eval accumulated in 64 bits and converted to double, except that
// "0." starts a decimal literal rather than an octal one, and a decimal literal may end in "."
// and fraction digits ("0.5", "12.", "1.05"); there is no exponent ("1e5" fails) and no leading
// point (".5" goes to the hook). A literal with a fraction is converted by atof from a text built
// of the integer part, "." and the fraction digits as written, in a string released before the
// literal reader returns: this is the only step of the three evaluators that allocates.
//
// floatingpoint::eval_fallback is a hook of its own, returning a double that is used unchanged.
//
// floatingpoint::eval(text, result) is the catching entry: as fixedpoint's, except that a thrown
// message (const char*) is first written with a line feed to standard output (puts), then 0.0 is
// stored and false returned. Exceptions of other types pass through without output.
//
// Failures throw the address of a static message (const char*), the texts of the 64-bit
// evaluator: "unrecognized integer", "mismatched char", "unrecognized token", "mismatched group",
// "division by zero", "mismatched ternary" and "nesting too deep".
//
// eval_integer, both eval and eval_fallback have internal linkage (one hook per program unit).
// This header includes vost/string/math-fixed-point.hpp first, so the hooks are constructed in
// the order vost, fixedpoint, floatingpoint in every unit.
#ifndef VOST_STRING_MATH_FLOATING_POINT_HPP
#define VOST_STRING_MATH_FLOATING_POINT_HPP

#include "vost/string/base.hpp"
#include "vost/string/math-fixed-point.hpp"
#include "vost/string/utility.hpp"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

namespace vost {
namespace detail {

struct floating_traits {
  using value = double;
  using messages = spaced_messages;
  static constexpr int unary_depth = 9;
  static constexpr bool complement = false;
  static constexpr operator_entry operators[] = {
      {9, '*', 0, op_form::single, eval_op::mul},     {9, '/', 0, op_form::single, eval_op::div},
      {8, '+', 0, op_form::single, eval_op::add},     {8, '-', 0, op_form::single, eval_op::sub},
      {7, '<', '=', op_form::pair, eval_op::le},      {7, '>', '=', op_form::pair, eval_op::ge},
      {7, '<', 0, op_form::single, eval_op::lt},      {7, '>', 0, op_form::single, eval_op::gt},
      {6, '=', '=', op_form::pair, eval_op::eq},      {6, '!', '=', op_form::pair, eval_op::ne},
      {5, '&', '&', op_form::pair, eval_op::log_and}, {4, '^', '^', op_form::pair, eval_op::log_xor},
      {3, '|', '|', op_form::pair, eval_op::log_or}};

  static double negate(double value) { return -value; }
  static double from_hook(double value) { return value; }

  static double literal(const char*& s) {
    if (!((s[0] >= '1' && s[0] <= '9') || (s[0] == '0' && s[1] == '.'))) {
      return static_cast<double>(
          static_cast<std::intmax_t>(read_integer_literal<std::uintmax_t, messages>(s)));
    }
    std::uintmax_t integer = read_digits<std::uintmax_t>(s, 10);
    if (*s != '.') return static_cast<double>(static_cast<std::intmax_t>(integer));
    const char* fraction = ++s;
    while (*s >= '0' && *s <= '9') s++;
    std::size_t digits = static_cast<std::size_t>(s - fraction);

    string text(decimal<0, ' '>(integer), ".");
    std::size_t length = text.length();
    if (length + digits > 0xfffffffeu) throw std::length_error("floatingpoint: literal longer than 2^32 - 2");
    text.reserve(static_cast<unsigned>(length + digits));
    std::memcpy(text() + length, fraction, digits);
    text()[length + digits] = 0;
    return std::atof(text);
  }

  static double arithmetic(eval_op op, double a, double b) {
    switch (op) {
      case eval_op::mul: return a * b;
      case eval_op::div:
        if (b == 0.0) throw messages::division_by_zero;
        return a / b;
      case eval_op::add: return a + b;
      case eval_op::sub: return a - b;
      default: return 0.0;  // not in the table
    }
  }
};

}  // namespace detail
}  // namespace vost

namespace floatingpoint {

// The hook for operands no built-in form recognises; empty until the user assigns a target.
static vost::function<double(const char*&)> eval_fallback;

// Reads one literal at s and advances past it.
static inline double eval_integer(const char*& s) { return vost::detail::floating_traits::literal(s); }

// Evaluates the expression at s, extending it to the right only over operators whose level is
// above depth; users pass 0, which consumes the whole text or throws.
static inline double eval(const char*& s, int depth) {
  return vost::detail::evaluate<vost::detail::floating_traits>(s, depth, eval_fallback);
}

// Catching entry: true with the value in result, or false with 0.0 in result after writing the
// message and a line feed to standard output.
static inline bool eval(const char* s, double& result) {
  return vost::detail::eval_catching(
      s, result, [](const char* text) { return eval(text, 0); },
      [](const char* message) { std::puts(message); });
}

}  // namespace floatingpoint

#endif
