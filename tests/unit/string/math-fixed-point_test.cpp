/*
 * Evaluates expression texts with fixedpoint::eval and checks 64-bit results, failure messages and
 * the fallback hook for unknown operands. Value rows go through two entries: eval(s, 0) advances
 * the pointer and throws a message, while eval(text, result) catches that message, returns false
 * and sets result to 0. The hook tests change eval_fallback variables and read the running total
 * vost_test::name_calls, so the order of evaluations inside one test matters.
 */
#include <vost/string/math-fixed-point.hpp>

#include "support/eval_cases.hpp"

#include <vost/string/math-floating-point.hpp>

#include <gtest/gtest.h>

#include <cstdint>
#include <stdexcept>
#include <string>

namespace {

using vost_test::eval_case;
using vost_test::eval_failure;

// Folds both outcomes into one string, "value 2" for a result or the thrown message itself, so a
// single comparison covers success and failure.
std::string outcome_of(const char* text) {
  return vost_test::outcome([](const char*& s) { return fixedpoint::eval(s, 0); }, text);
}

// Results keep their low 64 bits: 18446744073709551617 is 2^64 + 1 and gives 1. Shift counts keep
// six bits, so 65 acts as 1 and -1 as 63. Characters enter from the right, 8 bits apiece, hence a
// ninth pushes the first one out. The rows dividing INT64_MIN by -1 matter because the plain C++
// operation overflows and can trap; here the quotient wraps to INT64_MIN and the remainder is 0.
const eval_case width_cases[] = {
    {"hex_eight_digits", "0xFFFFFFFF", 4294967295},
    {"all_ones_hex", "0xFFFFFFFFFFFFFFFF", -1},
    {"hex_wraps_past_sixteen_digits", "0x1FFFFFFFFFFFFFFFF", -1},
    {"decimal_past_32_bits", "4294967296", 4294967296},
    {"decimal_wraps", "18446744073709551617", 1},
    {"sum_wraps", "9223372036854775807 + 1", INT64_MIN},
    {"difference_wraps", "-9223372036854775807 - 2", INT64_MAX},
    {"product_wraps", "4294967296 * 4294967296", 0},
    {"product_wraps_negative", "9223372036854775807 * 2", -2},
    {"most_negative_by_minus_one", "(-9223372036854775807 - 1) / -1", INT64_MIN},
    {"most_negative_modulo_minus_one", "(-9223372036854775807 - 1) % -1", 0},
    {"most_negative_literal_by_minus_one", "-9223372036854775808 / -1", INT64_MIN},
    {"shift_past_32_bits", "1 << 32", 4294967296},
    {"shift_count_low_six_bits", "1 << 65", 2},
    {"shift_count_minus_one", "1 << -1", INT64_MIN},
    {"shift_right_count_wraps", "-8 >> 65", -4},
    {"shift_right_wide", "-4294967296 >> 32", -1},
    {"eight_character_bytes", "'abcdefgh'", 0x6162636465666768},
    {"ninth_character_byte_pushes_out_first", "'abcdefghi'", 0x6263646566676869},
    {"wide_quotient", "-1099511627776 / 3", -366503875925},
    {"wide_remainder", "-1099511627776 % 7", -1099511627776 % 7},
};

class fixedpoint_eval_values : public ::testing::TestWithParam<eval_case> {};

TEST_P(fixedpoint_eval_values, matches_row) {
  const eval_case& c = GetParam();
  const char* s = c.text;
  EXPECT_EQ(fixedpoint::eval(s, 0), c.value);
  // Ending on the terminator shows that the value came from the whole text and not from a prefix
  // of it.
  EXPECT_EQ(*s, 0);

  std::intmax_t result = 99;
  EXPECT_TRUE(fixedpoint::eval(c.text, result));
  EXPECT_EQ(result, c.value);
}

// This table also runs against the int and double evaluators, so a row added to it must hold in
// all three.
INSTANTIATE_TEST_SUITE_P(shared, fixedpoint_eval_values, ::testing::ValuesIn(vost_test::shared_eval_cases),
                         vost_test::row_name());
// These rows are shared with the int evaluator only, so their values must not depend on a 64-bit
// width.
INSTANTIATE_TEST_SUITE_P(integer, fixedpoint_eval_values, ::testing::ValuesIn(vost_test::integer_eval_cases),
                         vost_test::row_name());
INSTANTIATE_TEST_SUITE_P(width, fixedpoint_eval_values, ::testing::ValuesIn(width_cases),
                         vost_test::row_name());

class fixedpoint_eval_failures : public ::testing::TestWithParam<eval_failure> {};

TEST_P(fixedpoint_eval_failures, throws_spaced_message) {
  const eval_failure& c = GetParam();
  // The table stores messages with underscores, as vost::eval throws them; this evaluator throws
  // the same words with spaces.
  EXPECT_EQ(outcome_of(c.text), vost_test::spaced(c.message));

  std::intmax_t result = 99;
  // The catching entry must stay silent here, whereas the one in floatingpoint prints its message.
  testing::internal::CaptureStdout();
  EXPECT_FALSE(fixedpoint::eval(c.text, result));
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(result, 0);
}

INSTANTIATE_TEST_SUITE_P(shared, fixedpoint_eval_failures,
                         ::testing::ValuesIn(vost_test::shared_eval_failures), vost_test::row_name());
INSTANTIATE_TEST_SUITE_P(integer, fixedpoint_eval_failures,
                         ::testing::ValuesIn(vost_test::integer_eval_failures), vost_test::row_name());

TEST(fixedpoint_eval_integer, reads_one_literal_and_stops_before_the_rest) {
  const char* s = "0x123456789abcdefz";
  EXPECT_EQ(fixedpoint::eval_integer(s), 0x123456789abcdef);
  EXPECT_EQ(*s, 'z');
  // A character literal needs at least one character, so the empty one throws instead of giving 0.
  s = "''";
  EXPECT_THROW(fixedpoint::eval_integer(s), const char*);
}

TEST(fixedpoint_eval, nesting_beyond_the_limit_fails_by_name) {
  const unsigned limit = vost::detail::eval_nesting_limit;
  // The outermost call and one call per "~" add up to exactly the limit. An odd limit leaves an
  // even number of complements, which cancel to 0; an even limit leaves one over, giving -1.
  EXPECT_EQ(outcome_of((std::string(limit - 1, '~') + "0").c_str()), limit % 2 ? "value 0" : "value -1");
  for (const std::string& text :
       {std::string(limit, '~') + "0", std::string(1000000, '('), std::string(1000000, '-')}) {
    // One "~" more is already too deep. The million-character texts must fail by the count, before
    // recursion can exhaust the stack.
    EXPECT_EQ(outcome_of(text.c_str()), "nesting too deep");
    std::intmax_t result = 99;
    EXPECT_FALSE(fixedpoint::eval(text.c_str(), result));
    EXPECT_EQ(result, 0);
  }
}

TEST(fixedpoint_eval, allocates_nothing) {
  // Folds the success flag and the result into one number, because the helper takes a function
  // from text to value.
  auto eval = [](const char* text) {  // the catching entry allocates nothing either
    std::intmax_t result = 0;
    return fixedpoint::eval(text, result) ? result : INTMAX_MIN;
  };
  vost_test::expect_values_without_allocation(eval, vost_test::shared_eval_cases);
  vost_test::expect_values_without_allocation(eval, vost_test::integer_eval_cases);
  vost_test::expect_values_without_allocation(eval, width_cases);
}

// The first argument is the hook under test, the other two belong to the remaining evaluators. The
// tests count on starting with a name reader in the first, nothing in the others and name_calls at
// 0.
class fixedpoint_eval_hook : public vost_test::eval_hook_test<fixedpoint::eval_fallback, vost::eval_fallback,
                                                              floatingpoint::eval_fallback> {};

TEST_F(fixedpoint_eval_hook, catching_entry_leaves_result_alone_for_other_exceptions) {
  std::intmax_t result = 0;
  EXPECT_TRUE(fixedpoint::eval("6 * 7", result));
  EXPECT_EQ(result, 42);

  // Only a thrown message counts as an evaluation failure. A std::runtime_error leaves through the
  // catching entry before result is written, so the 99 survives.
  fixedpoint::eval_fallback = [](const char*&) -> long int { throw std::runtime_error("from the hook"); };
  result = 99;
  EXPECT_THROW(fixedpoint::eval("1 + x", result), std::runtime_error);
  EXPECT_EQ(result, 99);

  fixedpoint::eval_fallback = [](const char*&) -> long int { throw "from the hook"; };
  EXPECT_FALSE(fixedpoint::eval("1 + x", result));  // a message from the hook is a failure too
  EXPECT_EQ(result, 0);
}

TEST_F(fixedpoint_eval_hook, asked_once_per_unknown_operand_and_never_at_operator_position) {
  EXPECT_EQ(outcome_of("a + 1"), "value 2");
  EXPECT_EQ(vost_test::name_calls, 1);
  // After the literal 12 an operator is expected, so "abc" is an error and the hook is not called.
  EXPECT_EQ(outcome_of("12abc"), "unrecognized token");
  // Both names are read although "0 &&" already settles the left side, which brings the total from
  // 1 to 3.
  EXPECT_EQ(outcome_of("0 && b || a"), "value 1");
  EXPECT_EQ(vost_test::name_calls, 3);
}

TEST_F(fixedpoint_eval_hook, keeps_all_64_bits) {
  // The name stands for 2^40, which has no bits in the low 32; a hook result cut to 32 bits on the
  // way would give 0.
  EXPECT_EQ(outcome_of("big"), "value 1099511627776");
  EXPECT_EQ(outcome_of("big + 1"), "value 1099511627777");
}

TEST_F(fixedpoint_eval_hook, is_separate_from_the_other_evaluators_and_units) {
  const char* s = "a";
  EXPECT_THROW(vost::eval(s, 0), const char*);
  double d = 99;
  testing::internal::CaptureStdout();
  EXPECT_FALSE(floatingpoint::eval("a", d));
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "unrecognized token\n");
  // Defined in math_test.cpp, this looks at the hook variables as that unit sees them; setting a
  // hook here must not show there.
  EXPECT_TRUE(vost_test::math_unit_hooks_empty());

  // The reverse case: the other two evaluators can now read "a", and this one must still reject
  // it.
  fixedpoint::eval_fallback.reset();
  vost::eval_fallback = vost_test::read_name<long int>;
  floatingpoint::eval_fallback = vost_test::read_name<double>;
  std::intmax_t result = 99;
  EXPECT_FALSE(fixedpoint::eval("a", result));
  EXPECT_EQ(result, 0);
  EXPECT_EQ(outcome_of("a"), "unrecognized token");
  EXPECT_TRUE(vost_test::math_unit_hooks_empty());
}

TEST_F(fixedpoint_eval_hook, nesting_limit_counts_the_calls_a_hook_makes) {
  fixedpoint::eval_fallback = [](const char*& s) -> std::intmax_t {  // "[e]" is e, read by eval again
    if (*s++ != '[') throw "unknown name";
    // Depth 2 makes the inner call stop at "]" and leave it for the check below; depth 0 would
    // reject it as leftover text.
    std::intmax_t value = fixedpoint::eval(s, 2);
    if (*s++ != ']') throw "unclosed bracket";
    return value;
  };
  const unsigned limit = vost::detail::eval_nesting_limit;
  auto brackets = [](unsigned count, const char* inside) {
    return std::string(count, '[') + inside + std::string(count, ']');
  };
  EXPECT_EQ(outcome_of(brackets(limit - 1, "7").c_str()), "value 7");
  // Two ways to fail inside nested hooks: "7" exceeds the count, while "x" sits well under the
  // limit and makes the hook throw. Either way the count must unwind to zero, or the deepest
  // permitted text would fail afterwards.
  for (const char* inside : {"7", "x"}) {
    std::string text = brackets(inside[0] == 'x' ? limit / 2 : limit, inside);
    std::intmax_t result = 99;
    EXPECT_FALSE(fixedpoint::eval(text.c_str(), result));
    EXPECT_EQ(result, 0);
    EXPECT_EQ(outcome_of(brackets(limit - 1, "7").c_str()), "value 7");  // the count is balanced again
  }
  EXPECT_EQ(outcome_of(brackets(1000000, "7").c_str()), "nesting too deep");
}

}  // namespace
