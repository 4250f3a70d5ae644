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
// Literals are those of vost::eval, except that "0." starts a decimal literal rather than an
// octal one, and a decimal literal may end in "." and fraction digits ("0.5", "12.", "1.05");
// there is no exponent ("1e5" fails) and no leading point (".5" goes to the hook). A decimal
// literal, with or without a fraction and of any length, becomes the double nearest to the
// decimal value written (ties to even), as strtod reads it in the C locale but whatever the
// locale: past the largest double it is +infinity, below half the least one it is 0.0. The
// hexadecimal, base 2, octal and character forms are accumulated in 64 bits as by
// fixedpoint::eval and taken as signed (0xFFFFFFFFFFFFFFFF is -1.0). No step allocates.
//
// Every value is rounded to double as it is made (each literal, hook value and result of an
// operator), also where the compiler keeps doubles in wider registers (the x87 unit of i686
// builds without SSE arithmetic): one text always evaluates to the same double, whatever the
// optimiser keeps in registers. There a result rounded twice (first to the register's
// precision) can still differ in its last bit from an SSE build.
//
// floatingpoint::eval_fallback is a hook of its own, returning a double that is used as it is
// (rounded to double where registers are wider, as above).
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

#include "vost/detail/abi.hpp"
#include "vost/string/math-fixed-point.hpp"

#include <cfloat>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <limits>

VOST_NAMESPACE_BEGIN
namespace detail {

// The value as a stored double. Where doubles are computed in wider registers (FLT_EVAL_METHOD
// is neither 0 nor 1: the x87 unit), a value kept in a register carries bits that a stored
// double drops, so results would depend on what the optimiser spills; a store through a
// volatile drops them. Elsewhere it is the value itself.
inline double rounded(double value) {
  if constexpr (FLT_EVAL_METHOD == 0 || FLT_EVAL_METHOD == 1) {
    return value;
  } else {
    volatile double stored = value;
    return stored;
  }
}

// A decimal literal: digits "0"-"9", then optionally "." and more digits; at s[0] stands "1"-"9",
// or "0" followed by ".". Up to 19 digits without a fraction are below 10^19 < 2^64, so their
// integer value is exact and converts to the nearest double; everything else goes to
// from_chars, which reads the digits as written at any length, rounds correctly and allocates
// nothing.
inline double read_decimal_literal(const char*& s) {
  const char* start = s;
  std::uint64_t integer = 0;  // wraps past 19 digits, and is then not used
  for (; *s >= '0' && *s <= '9'; s++) integer = integer * 10 + static_cast<unsigned>(*s - '0');
  if (*s != '.' && s - start <= 19) return rounded(static_cast<double>(integer));
  if (*s == '.') {
    s++;
    while (*s >= '0' && *s <= '9') s++;
  }
  double value = 0.0;
  if (std::from_chars(start, s, value, std::chars_format::fixed).ec == std::errc::result_out_of_range) {
    // No sign and no exponent: a value out of range has a non-zero integer part and is too
    // large, or has none and is below half the least double.
    value = start[0] != '0' ? std::numeric_limits<double>::infinity() : 0.0;
  }
  return value;
}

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
  static double from_hook(double value) { return rounded(value); }

  static double literal(const char*& s) {
    if ((s[0] >= '1' && s[0] <= '9') || (s[0] == '0' && s[1] == '.')) return read_decimal_literal(s);
    return rounded(
        static_cast<double>(static_cast<std::int64_t>(read_integer_literal<std::uint64_t, messages>(s))));
  }

  static double arithmetic(eval_op op, double a, double b) {
    switch (op) {
      case eval_op::mul: return rounded(a * b);
      case eval_op::div:
        if (b == 0.0) throw messages::division_by_zero;
        return rounded(a / b);
      case eval_op::add: return rounded(a + b);
      case eval_op::sub: return rounded(a - b);
      default: return 0.0;  // not in the table
    }
  }
};

}  // namespace detail
VOST_NAMESPACE_END

namespace floatingpoint {
inline namespace VOST_ISA_NAMESPACE {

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

}  // namespace VOST_ISA_NAMESPACE
}  // namespace floatingpoint

#endif
