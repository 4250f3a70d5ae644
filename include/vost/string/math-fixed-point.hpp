// vost/string/math-fixed-point.hpp - the 64-bit integer expression evaluator
// fixedpoint::eval(s, 0) is vost::eval (vost/string/math.hpp: same literals, operators,
// precedence, spaces and tabs, no short-circuiting, hook contract) computed in intmax_t, 64-bit
// two's complement wrapping modulo 2^64. Values carry no implied radix point: "12" is 12 and
// * and / are plain integer operations. Shift counts use their low six bits; a character
// literal holds up to eight bytes. The most negative value divided by -1 is itself, remainder 0.
//
// fixedpoint::eval_fallback is a hook of its own, separate from vost::eval_fallback (installing
// one does not install the other), and its 64-bit value is used whole. It returns
// fixedpoint::eval_hook_value: long int where long has 64 bits (LP64 targets, where this is the
// type of vost::eval_fallback's value too), std::int64_t where long is narrower (i686 and other
// 32-bit targets, LLP64), so that a hook can return every 64-bit value on every target. A target
// declared to return long int fits either way.
//
// fixedpoint::eval(text, result) is the catching entry: it evaluates the whole text from its own
// copy of the pointer; on success it stores the value and returns true; when a message (const
// char*) is thrown, by the evaluator or the hook, it stores 0 and returns false, printing and
// keeping nothing. Exceptions of other types pass through and leave result untouched.
//
// Failures throw the address of a static message (const char*), worded with spaces:
//   "unrecognized integer"  "mismatched char"  "unrecognized token"  "mismatched group"
//   "division by zero"  "mismatched ternary"  "nesting too deep"
// under the same conditions as their underscored counterparts in vost/string/math.hpp.
//
// eval_integer, both eval and eval_fallback have internal linkage (one hook per program unit).
// This header includes vost/string/math.hpp first, so vost::eval_fallback is constructed before
// fixedpoint::eval_fallback in every unit.
#ifndef VOST_STRING_MATH_FIXED_POINT_HPP
#define VOST_STRING_MATH_FIXED_POINT_HPP

#include "vost/detail/abi.hpp"
#include "vost/string/math.hpp"

#include <cstdint>
#include <type_traits>

VOST_NAMESPACE_BEGIN
namespace detail {

// The messages of the 64-bit and the floating-point evaluators.
struct spaced_messages {
  static constexpr const char* unrecognized_integer = "unrecognized integer";
  static constexpr const char* mismatched_char = "mismatched char";
  static constexpr const char* unrecognized_token = "unrecognized token";
  static constexpr const char* mismatched_group = "mismatched group";
  static constexpr const char* division_by_zero = "division by zero";
  static constexpr const char* mismatched_ternary = "mismatched ternary";
  static constexpr const char* nesting_too_deep = "nesting too deep";
};

using int64_traits = integer_traits<std::intmax_t, std::uintmax_t, spaced_messages>;

// The catching entry of the 64-bit and floating-point evaluators: evaluates the whole text and
// stores its value, or stores 0 and returns false when a message is thrown, after handing the
// message to on_message.
template <typename T, typename Evaluate, typename OnMessage>
bool eval_catching(const char* s, T& result, Evaluate evaluate, OnMessage on_message) {
  try {
    result = evaluate(s);
    return true;
  } catch (const char* message) {
    on_message(message);
    result = 0;
    return false;
  }
}

}  // namespace detail
VOST_NAMESPACE_END

namespace fixedpoint {
inline namespace VOST_ISA_NAMESPACE {

// What the hook returns: a type of at least 64 bits, long int where that is wide enough.
using eval_hook_value =
    std::conditional_t<(sizeof(long int) >= sizeof(std::int64_t)), long int, std::int64_t>;

// The hook for operands no built-in form recognises; empty until the user assigns a target.
static vost::function<eval_hook_value(const char*&)> eval_fallback;

// Reads one literal at s and advances past it.
static inline std::intmax_t eval_integer(const char*& s) { return vost::detail::int64_traits::literal(s); }

// Evaluates the expression at s, extending it to the right only over operators whose level is
// above depth; users pass 0, which consumes the whole text or throws.
static inline std::intmax_t eval(const char*& s, int depth) {
  return vost::detail::evaluate<vost::detail::int64_traits>(s, depth, eval_fallback);
}

// Catching entry: true with the value in result, or false with 0 in result.
static inline bool eval(const char* s, std::intmax_t& result) {
  return vost::detail::eval_catching(
      s, result, [](const char* text) { return eval(text, 0); }, [](const char*) {});
}

}  // namespace VOST_ISA_NAMESPACE
}  // namespace fixedpoint

#endif
