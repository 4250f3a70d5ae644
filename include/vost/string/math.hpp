// vost/string/math.hpp - the 32-bit integer expression evaluator
// vost::eval(s, 0) computes the value of the NUL-terminated expression at s in 32-bit two's
// complement arithmetic, reading it once from left to right by recursive descent, and leaves s
// on the terminating NUL. vost::eval_integer(s) reads one literal. Every step wraps modulo 2^32.
//   literals   0x1F / 0X1f (hexadecimal), 0b101 (base 2), 017 (octal, so "0" alone is 0),
//              42 (decimal), 'ab' (character bytes, each a signed 8-bit value, 0x6162);
//              "0x" and "0b" with no digits read as 0; no sign, suffix, separator or exponent
//   unary      ! ~ + -                 (bind to one operand, tighter than any infix operator)
//   infix      * / %   + -   << >>   <= >= < >   == !=   &   ^   |   &&   ^^   ||
//              tightest first, each left-associative; ^^ is the logical exclusive or
//   ternary    c ? a : b               (right-associative, loosest)
//   grouping   ( )
// Spaces and tabs may stand between tokens; any other character is an error unless the hook
// takes it as an operand. Nothing is short-circuited: both sides of && and || and both branches
// of ?: are always evaluated, failures and hook calls included. Comparisons and logical
// operators yield 0 or 1. / truncates toward zero, % takes the sign of the left operand, and
// the most negative value divided by -1 is itself (remainder 0). Shift counts use their low
// five bits; >> copies the sign.
//
// The hook vost::eval_fallback (empty at start-up) is asked for any operand that starts with a
// character no built-in form knows, with the cursor on that character. It must advance the
// cursor past what it read and return the value; the low 32 bits are used. It is never asked
// at operator position ("12abc" fails even with a hook).
//
// Failures throw the address of a static message (type const char*); nothing is printed, and
// there is no catching entry for this evaluator:
//   "unrecognized_integer"  no literal at the cursor (through eval only "''" reaches this)
//   "mismatched_char"       the text ends inside a character literal
//   "unrecognized_token"    an operand is missing or unknown, or a character fits no operator
//   "mismatched_group"      "(" without its ")"
//   "division_by_zero"      right operand of / or % is 0
//   "mismatched_ternary"    "?" without its ":"
//   "nesting_too_deep"      the expression needs more than eval_nesting_limit nested calls of
//                           eval (each group, unary operator, right operand and branch opens
//                           one), so a text such as a million "(" cannot exhaust the stack
// Whatever the hook throws passes through unchanged.
//
// The nesting is counted once per thread for each evaluator: a hook that calls eval again (to
// read the arguments of a function, say) continues the count of the evaluation that asked it, so
// the limit holds however the calls are made. The count is given back as each call ends, also
// when a failure or the hook's exception unwinds it; the three evaluators count separately.
//
// eval_integer, eval and eval_fallback have internal linkage: every program unit that includes
// this header has its own hook. The hooks of the three evaluators are constructed in the order
// vost, fixedpoint, floatingpoint in every unit, since each evaluator's header includes the
// previous one before defining its own hook.
#ifndef VOST_STRING_MATH_HPP
#define VOST_STRING_MATH_HPP

#include "vost/detail/abi.hpp"
#include "vost/function.hpp"

#include <cstddef>
#include <cstdint>

VOST_NAMESPACE_BEGIN

namespace detail {

// ---- shared by the three evaluators -------------------------------------------------------

// Depths with one meaning in every evaluator. A call of evaluate at depth d leaves every operator
// of level d or below to its caller; each table's levels run from its unary level down to
// eval_loosest_level, and the conditional is read only at eval_branch or below.
enum eval_depth : int {
  eval_whole_text = 0,     // what users pass: the call consumes the whole text or fails
  eval_group = 1,          // the inside of "( )": also returns at ")"
  eval_branch = 2,         // a branch of "? :": returns at anything it cannot use
  eval_loosest_level = 3,  // the level of "||", the last operator of every table
  eval_deepest = 13        // depths above act as this one; the integer evaluators' unary level
};

// Most calls of evaluate one thread may nest in one evaluator. Each costs one stack frame: 80 to
// 160 bytes in ordinary builds, about 1 KiB in unoptimised AddressSanitizer builds, so the deepest
// evaluation stays near 2 MiB at worst, well inside a default 8 MiB stack, while a real expression
// (one level per group or unary operator, at most eleven more per run of rising precedence) stays
// far below the limit. Each evaluator counts its own calls, so only hooks that call a different
// evaluator in turn can stack the three limits, to three times that depth.
enum : unsigned { eval_nesting_limit = 2000 };

// One line per precedence family reads better than one line per name.
// clang-format off
enum class eval_op : unsigned char {
  mul, div, rem, add, sub, shl, shr, le, ge, lt, gt, eq, ne,
  bit_and, bit_xor, bit_or, log_and, log_xor, log_or
};
// clang-format on

// How an operator is recognised from the character at the cursor (x) and the next one (y).
enum class op_form : unsigned char {
  single,  // x is `first`
  lone,    // x is `first` and y is not (so "&" is not the start of "&&")
  pair     // x is `first` and y is `second`
};

// One operator of a precedence level. `level` is both the guard (a call at that depth or above
// leaves the operator to its caller) and the depth its right operand is read at. A table lists
// the levels tightest first and, within a level, in the order the operators are tested; it ends
// with eval_loosest_level, so whatever passes the table is read at eval_branch or below.
struct operator_entry {
  int level;
  char first;
  char second;
  op_form form;
  eval_op op;
};

// Whether Traits' table has the shape evaluate relies on: its first level is the unary level (a
// unary operand binds tighter than every infix operator, and no deeper), no level rises, and the
// last is eval_loosest_level.
template <typename Traits> constexpr bool well_formed_table() {
  const auto& table = Traits::operators;
  const std::size_t size = sizeof(table) / sizeof(table[0]);
  if (table[0].level != Traits::unary_depth || Traits::unary_depth > eval_deepest) return false;
  if (table[size - 1].level != eval_loosest_level) return false;
  for (std::size_t n = 1; n < size; n++) {
    if (table[n].level > table[n - 1].level) return false;
  }
  return true;
}

inline bool matches(const operator_entry& entry, char x, char y) {
  switch (entry.form) {
    case op_form::single: return x == entry.first;
    case op_form::lone: return x == entry.first && y != entry.first;
    case op_form::pair: return x == entry.first && y == entry.second;
  }
  return false;
}

inline void skip_blanks(const char*& s) {
  while (*s == ' ' || *s == '\t') s++;
}

// Value of c as a digit of radix (2, 8, 10 or 16), or -1 when it is none.
inline int digit_value(char c, unsigned radix) {
  int digit = c >= '0' && c <= '9'   ? c - '0'
              : c >= 'a' && c <= 'f' ? c - 'a' + 10
              : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                     : 16;
  return digit < static_cast<int>(radix) ? digit : -1;
}

// Reads the digits of radix at s, accumulating modulo the width of U; stops before the first
// character that is no such digit.
template <typename U> U read_digits(const char*& s, unsigned radix) {
  U value = 0;
  for (int digit; (digit = digit_value(*s, radix)) >= 0; s++) value = value * radix + static_cast<U>(digit);
  return value;
}

// The literal forms of the integer evaluators, tried in order: hexadecimal "0x", base 2 "0b",
// octal "0", decimal "1"-"9", character "'". Arithmetic in the unsigned type U wraps.
template <typename U, typename Messages> U read_integer_literal(const char*& s) {
  char x = s[0];
  char y = x ? s[1] : 0;
  if (x == '0' && (y == 'x' || y == 'X')) {
    s += 2;
    return read_digits<U>(s, 16);
  }
  if (x == '0' && (y == 'b' || y == 'B')) {
    s += 2;
    return read_digits<U>(s, 2);
  }
  if (x == '0') {
    s += 1;
    return read_digits<U>(s, 8);
  }
  if (x >= '1' && x <= '9') return read_digits<U>(s, 10);
  if (x == '\'' && y != '\'') {
    s++;
    U value = 0;
    do {
      if (*s == 0) throw Messages::mismatched_char;
      value = value * 256u + static_cast<U>(static_cast<signed char>(*s++));
    } while (*s != '\'');
    s++;
    return value;
  }
  throw Messages::unrecognized_integer;
}

// Comparison and logical operators, the same for every value type: they yield 0 or 1, and a
// value is true when it does not compare equal to 0. The rest is the value type's arithmetic.
template <typename Traits, typename T> T combine(eval_op op, T a, T b) {
  switch (op) {
    case eval_op::le: return a <= b;
    case eval_op::ge: return a >= b;
    case eval_op::lt: return a < b;
    case eval_op::gt: return a > b;
    case eval_op::eq: return a == b;
    case eval_op::ne: return a != b;
    case eval_op::log_and: return a != 0 && b != 0;
    case eval_op::log_xor: return (a != 0) != (b != 0);
    case eval_op::log_or: return a != 0 || b != 0;
    default: return Traits::arithmetic(op, a, b);
  }
}

// ---- the evaluator ------------------------------------------------------------------------

// How many calls of evaluate<Traits> are running on this thread. There is one count per
// evaluator and thread, shared by every call on that thread, so the calls a hook makes while an
// evaluation runs count on top of the calls that asked it.
template <typename Traits> inline thread_local unsigned eval_nesting = 0;

// Counts one call of evaluate for as long as it runs, or refuses it beyond the limit. The count
// is given back however the call ends, by a value or by an exception from anywhere below it.
template <typename Traits> class nesting_guard {
 public:
  nesting_guard() {
    if (eval_nesting<Traits> >= eval_nesting_limit) throw Traits::messages::nesting_too_deep;
    eval_nesting<Traits> ++;
  }
  ~nesting_guard() { eval_nesting<Traits> --; }
  nesting_guard(const nesting_guard&) = delete;
  nesting_guard& operator=(const nesting_guard&) = delete;
};

template <typename Traits, typename Hook>
typename Traits::value evaluate(const char*& s, int depth, const Hook& hook);

// The operand at the cursor: a group, a unary operator with its operand, a literal, or what the
// hook reads.
template <typename Traits, typename Hook>
typename Traits::value read_operand(const char*& s, const Hook& hook) {
  using messages = typename Traits::messages;
  skip_blanks(s);
  switch (*s) {
    case 0: throw messages::unrecognized_token;
    case '(': {
      s++;
      typename Traits::value value = evaluate<Traits>(s, eval_group, hook);
      if (*s != ')') throw messages::mismatched_group;
      s++;
      return value;
    }
    case '!': s++; return evaluate<Traits>(s, Traits::unary_depth, hook) == 0;
    case '+': s++; return evaluate<Traits>(s, Traits::unary_depth, hook);
    case '-': s++; return Traits::negate(evaluate<Traits>(s, Traits::unary_depth, hook));
    // clang-format off
    case '0': case '1': case '2': case '3': case '4':
    case '5': case '6': case '7': case '8': case '9': case '\'':
      return Traits::literal(s);
    // clang-format on
    default:
      if constexpr (Traits::complement) {
        if (*s == '~') {
          s++;
          return ~evaluate<Traits>(s, Traits::unary_depth, hook);
        }
      }
      if (!hook) throw messages::unrecognized_token;
      return Traits::from_hook(hook(s));
  }
}

// The operator of the table that x and y spell and a call at depth may apply, or null. The
// search ends at the first level at or below depth: that operator and all looser ones belong to
// the caller.
template <typename Traits> const operator_entry* find_operator(int depth, char x, char y) {
  for (const operator_entry& entry : Traits::operators) {
    if (depth >= entry.level) return nullptr;
    if (matches(entry, x, y)) return &entry;
  }
  return nullptr;
}

// With the cursor on "?": reads both branches (both are always evaluated) and selects one.
template <typename Traits, typename Hook>
typename Traits::value read_conditional(const char*& s, typename Traits::value condition, const Hook& hook) {
  s++;
  typename Traits::value first = evaluate<Traits>(s, eval_branch, hook);
  if (*s != ':') throw Traits::messages::mismatched_ternary;
  s++;
  typename Traits::value second = evaluate<Traits>(s, eval_branch, hook);
  return condition != 0 ? first : second;
}

// Applies the operators after the operand `value`, each with its right operand, as far as depth
// allows; returns at the end of the text or where the caller takes over, and fails at anything
// no caller can use.
template <typename Traits, typename Hook> typename Traits::value apply_operators(const char*& s, int depth,
                                                                                 typename Traits::value value,
                                                                                 const Hook& hook) {
  for (;;) {
    skip_blanks(s);
    if (*s == 0) return value;
    char x = s[0], y = s[1];
    if (const operator_entry* found = find_operator<Traits>(depth, x, y)) {
      s += found->form == op_form::pair ? 2 : 1;
      typename Traits::value right = evaluate<Traits>(s, found->level, hook);
      value = combine<Traits>(found->op, value, right);
    } else if (depth >= eval_loosest_level) {
      return value;
    } else if (x == '?') {
      value = read_conditional<Traits>(s, value, hook);
    } else if (depth >= eval_branch || (depth == eval_group && x == ')')) {
      return value;
    } else {
      throw Traits::messages::unrecognized_token;
    }
  }
}

// The evaluator: one operand and the operators after it. Traits supplies the value type, its
// literal reader and arithmetic, the operator table, the depth of unary operands, whether "~" is
// an operator, and the messages.
template <typename Traits, typename Hook>
typename Traits::value evaluate(const char*& s, int depth, const Hook& hook) {
  static_assert(well_formed_table<Traits>(), "operator table out of shape");
  nesting_guard<Traits> counted;
  depth = depth < eval_whole_text ? eval_whole_text : depth > eval_deepest ? eval_deepest : depth;
  typename Traits::value value = read_operand<Traits>(s, hook);
  return apply_operators<Traits>(s, depth, value, hook);
}

// ---- the integer evaluators ---------------------------------------------------------------

// Two's complement arithmetic of T done in its unsigned counterpart U, so every step wraps
// instead of overflowing; shift counts use their low log2(width) bits.
template <typename T, typename U, typename Messages> struct integer_traits {
  using value = T;
  using messages = Messages;
  static constexpr int unary_depth = eval_deepest;
  static constexpr bool complement = true;
  static constexpr operator_entry operators[] = {
      {13, '*', 0, op_form::single, eval_op::mul},    {13, '/', 0, op_form::single, eval_op::div},
      {13, '%', 0, op_form::single, eval_op::rem},    {12, '+', 0, op_form::single, eval_op::add},
      {12, '-', 0, op_form::single, eval_op::sub},    {11, '<', '<', op_form::pair, eval_op::shl},
      {11, '>', '>', op_form::pair, eval_op::shr},    {10, '<', '=', op_form::pair, eval_op::le},
      {10, '>', '=', op_form::pair, eval_op::ge},     {10, '<', 0, op_form::single, eval_op::lt},
      {10, '>', 0, op_form::single, eval_op::gt},     {9, '=', '=', op_form::pair, eval_op::eq},
      {9, '!', '=', op_form::pair, eval_op::ne},      {8, '&', 0, op_form::lone, eval_op::bit_and},
      {7, '^', 0, op_form::lone, eval_op::bit_xor},   {6, '|', 0, op_form::lone, eval_op::bit_or},
      {5, '&', '&', op_form::pair, eval_op::log_and}, {4, '^', '^', op_form::pair, eval_op::log_xor},
      {3, '|', '|', op_form::pair, eval_op::log_or}};

  static T wrap(U value) { return static_cast<T>(value); }
  static T negate(T value) { return wrap(U(0) - static_cast<U>(value)); }
  static T literal(const char*& s) { return wrap(read_integer_literal<U, Messages>(s)); }
  static T from_hook(std::int64_t value) { return wrap(static_cast<U>(value)); }

  static T arithmetic(eval_op op, T a, T b) {
    constexpr U count_mask = sizeof(T) * 8 - 1;
    switch (op) {
      case eval_op::mul: return wrap(static_cast<U>(a) * static_cast<U>(b));
      case eval_op::div:
        if (b == 0) throw Messages::division_by_zero;
        return b == -1 ? negate(a) : a / b;  // the most negative value / -1 wraps to itself
      case eval_op::rem:
        if (b == 0) throw Messages::division_by_zero;
        return b == -1 ? 0 : a % b;
      case eval_op::add: return wrap(static_cast<U>(a) + static_cast<U>(b));
      case eval_op::sub: return wrap(static_cast<U>(a) - static_cast<U>(b));
      case eval_op::shl: return wrap(static_cast<U>(a) << (static_cast<U>(b) & count_mask));
      case eval_op::shr: {
        U count = static_cast<U>(b) & count_mask;
        return a < 0 ? ~(~a >> count) : a >> count;  // copies the sign without relying on >> of negatives
      }
      case eval_op::bit_and: return a & b;
      case eval_op::bit_xor: return a ^ b;
      case eval_op::bit_or: return a | b;
      default: return 0;  // not in the table
    }
  }
};

struct underscored_messages {
  static constexpr const char* unrecognized_integer = "unrecognized_integer";
  static constexpr const char* mismatched_char = "mismatched_char";
  static constexpr const char* unrecognized_token = "unrecognized_token";
  static constexpr const char* mismatched_group = "mismatched_group";
  static constexpr const char* division_by_zero = "division_by_zero";
  static constexpr const char* mismatched_ternary = "mismatched_ternary";
  static constexpr const char* nesting_too_deep = "nesting_too_deep";
};

using int32_traits = integer_traits<std::int32_t, std::uint32_t, underscored_messages>;

}  // namespace detail

// The hook for operands no built-in form recognises; empty until the user assigns a target.
static function<long int(const char*&)> eval_fallback;

// Reads one literal at s and advances past it.
static inline int eval_integer(const char*& s) { return detail::int32_traits::literal(s); }

// Evaluates the expression at s, extending it to the right only over operators whose level is
// above depth; users pass 0, which consumes the whole text or throws.
static inline int eval(const char*& s, int depth) {
  return detail::evaluate<detail::int32_traits>(s, depth, eval_fallback);
}

VOST_NAMESPACE_END

#endif
