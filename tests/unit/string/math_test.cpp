/*
 * Evaluates expression texts with vost::eval in 32-bit arithmetic and checks values, thrown
 * messages, the depth argument, nesting limits and the fallback hook. eval advances the caller's
 * pointer as it reads: depth 0 demands the whole text, and a greater depth stops where the caller
 * has to continue. Evaluations started from inside a hook add to the nesting count of the running
 * thread, so failures must restore it. One function here also reports this unit's hook variables
 * to the tests in other units.
 */
#include <vost/string/math.hpp>

#include "support/eval_cases.hpp"

#include <vost/string/math-floating-point.hpp>

#include <gtest/gtest.h>

#include <climits>
#include <stdexcept>
#include <string>
#include <thread>

// Defined outside the unnamed namespace so that other test units can link to it. They call it
// after setting their own hooks and expect true, as the variables seen here must stay unaffected.
bool vost_test::math_unit_hooks_empty() {
  return !vost::eval_fallback && !fixedpoint::eval_fallback && !floatingpoint::eval_fallback;
}

namespace {

using vost_test::eval_case;
using vost_test::eval_failure;

// Gives "value 7" or the thrown message, here in its underscored form. An exception that is not a
// message needs a direct call to eval.
std::string outcome_of(const char* text) {
  return vost_test::outcome([](const char*& s) { return vost::eval(s, 0); }, text);
}

// Results keep their low 32 bits, so 4294967296, which is 2^32, becomes 0. Shift counts keep five
// bits: 33 acts as 1 and -1 as 31. 2147483648 wraps to INT_MIN, and negating it or dividing it by
// -1 gives INT_MIN again. A fifth character shifts the first one out at the top.
const eval_case width_cases[] = {
    {"all_ones_hex", "0xFFFFFFFF", -1},
    {"hex_wraps_past_eight_digits", "0x1FFFFFFFF", -1},
    {"decimal_wraps", "4294967296", 0},
    {"sum_wraps", "2147483647 + 1", INT_MIN},
    {"difference_wraps", "-2147483647 - 2", INT_MAX},
    {"product_wraps", "65536 * 65536", 0},
    {"product_wraps_negative", "2147483647 * 2", -2},
    {"negation_of_most_negative", "-(-2147483647 - 1)", INT_MIN},
    {"most_negative_by_minus_one", "(-2147483647 - 1) / -1", INT_MIN},
    {"most_negative_modulo_minus_one", "(-2147483647 - 1) % -1", 0},
    {"most_negative_literal_by_minus_one", "-2147483648 / -1", INT_MIN},
    {"shift_count_low_five_bits", "1 << 33", 2},
    {"shift_count_minus_one", "1 << -1", INT_MIN},
    {"shift_into_sign", "1 << 31", INT_MIN},
    {"shift_right_count_wraps", "-8 >> 33", -4},
    {"four_character_bytes", "'abcd'", 0x61626364},
    {"fifth_character_byte_pushes_out_first", "'abcde'", 0x62636465},
};

class vost_eval_values : public ::testing::TestWithParam<eval_case> {};

TEST_P(vost_eval_values, matches_row) {
  const eval_case& c = GetParam();
  const char* s = c.text;
  // Table values are wide enough for the 64-bit evaluator too, so the expected one is narrowed to
  // int.
  EXPECT_EQ(vost::eval(s, 0), static_cast<int>(c.value));
  EXPECT_EQ(*s, 0);  // the whole text consumed
}

INSTANTIATE_TEST_SUITE_P(shared, vost_eval_values, ::testing::ValuesIn(vost_test::shared_eval_cases),
                         vost_test::row_name());
INSTANTIATE_TEST_SUITE_P(integer, vost_eval_values, ::testing::ValuesIn(vost_test::integer_eval_cases),
                         vost_test::row_name());
INSTANTIATE_TEST_SUITE_P(width, vost_eval_values, ::testing::ValuesIn(width_cases), vost_test::row_name());

class vost_eval_failures : public ::testing::TestWithParam<eval_failure> {};

// Messages are compared as stored, with underscores; the other two evaluators throw them with
// spaces.
TEST_P(vost_eval_failures, throws_message) { EXPECT_EQ(outcome_of(GetParam().text), GetParam().message); }

INSTANTIATE_TEST_SUITE_P(shared, vost_eval_failures, ::testing::ValuesIn(vost_test::shared_eval_failures),
                         vost_test::row_name());
INSTANTIATE_TEST_SUITE_P(integer, vost_eval_failures, ::testing::ValuesIn(vost_test::integer_eval_failures),
                         vost_test::row_name());

// An operator is taken only while its level is above depth. "*" has level 13, so depth 12 takes it
// and depth 13 leaves it; "||" has level 3 and is left at depth 3. Callers use this to read a
// right operand without swallowing operators of the same level, which keeps them left to right.
TEST(vost_eval, depth_leaves_looser_operators_to_the_caller) {
  const char* s = "2 * 3 + 4";
  EXPECT_EQ(vost::eval(s, 12), 6);  // stops before "+", a level-12 operator
  EXPECT_EQ(*s, '+');
  s = "2 * 3";
  EXPECT_EQ(vost::eval(s, 13), 2);
  EXPECT_EQ(*s, '*');
  s = "2 * 3";
  EXPECT_EQ(vost::eval(s, 99), 2);  // above 13 acts as 13
  s = "1 + 2) * 3";
  EXPECT_EQ(vost::eval(s, 1), 3);  // a group's inside stops at ")"
  EXPECT_EQ(*s, ')');
  s = "1 ? 2 : 3 )";
  EXPECT_EQ(vost::eval(s, 2), 2);  // a branch takes a conditional, then leaves what it cannot use
  EXPECT_EQ(*s, ')');
  s = "0 || 1 ? 2 : 3";
  EXPECT_EQ(vost::eval(s, 3), 0);  // the right operand of "||" leaves "||" to its caller
  EXPECT_EQ(*s, '|');
  // The same ")" that ends a group at depth 1 is an error at depth 0, since no caller is left to
  // consume it.
  s = "1)";
  EXPECT_THROW(vost::eval(s, -5), const char*);  // below 0 acts as 0
}

TEST(vost_eval_integer, reads_one_literal_and_stops_before_the_rest) {
  const char* s = "0x1fz";
  EXPECT_EQ(vost::eval_integer(s), 31);
  EXPECT_EQ(*s, 'z');
  // The digits are taken only while they fit the base: binary 101 is 5 and ends at "2", just as
  // octal 07 ends at "8".
  s = "0b1012";
  EXPECT_EQ(vost::eval_integer(s), 5);
  EXPECT_EQ(*s, '2');
  s = "0789";
  EXPECT_EQ(vost::eval_integer(s), 7);
  EXPECT_EQ(*s, '8');
  s = "'x'y";
  EXPECT_EQ(vost::eval_integer(s), 'x');
  EXPECT_EQ(*s, 'y');
  // A sign is an operator handled by eval, so "-1" is no literal here; neither is a name, an empty
  // text or an empty pair of quotes.
  for (const char* text : {"", "-1", "''", "a"}) {
    SCOPED_TRACE(text);
    s = text;
    try {
      vost::eval_integer(s);
      ADD_FAILURE() << "no failure";
    } catch (const char* message) {
      EXPECT_STREQ(message, "unrecognized_integer");
    }
  }
}

TEST(vost_eval, nesting_beyond_the_limit_fails_by_name) {
  const unsigned limit = vost::detail::eval_nesting_limit;
  std::string deepest(limit - 1, '-');  // the outermost call and one per minus
  // An odd limit gives an even number of minuses and so 1, an even limit gives -1. The extra minus
  // in the next text needs one call too many.
  EXPECT_EQ(outcome_of((deepest + "1").c_str()), "value " + std::to_string(limit % 2 ? 1 : -1));
  EXPECT_EQ(outcome_of((deepest + "-1").c_str()), "nesting_too_deep");

  std::string groups = std::string(limit / 2, '(') + "7" + std::string(limit / 2, ')');
  EXPECT_EQ(outcome_of(groups.c_str()), "value 7");

  std::string conditionals;
  // Builds "1?1?1?...", where the branch of one conditional holds the next, so the depth runs out
  // long before the missing ":" could be noticed.
  for (int n = 0; n < 1000000 / 2; n++) conditionals += "1?";
  for (const std::string& text :
       {std::string(1000000, '('), std::string(1000000, '-'), std::string(1000000, '!'), conditionals}) {
    EXPECT_EQ(outcome_of(text.c_str()), "nesting_too_deep");
  }
}

TEST(vost_eval, allocates_nothing) {
  auto eval = [](const char* text) { return vost::eval(text, 0); };
  vost_test::expect_values_without_allocation(eval, vost_test::shared_eval_cases);
  vost_test::expect_values_without_allocation(eval, vost_test::integer_eval_cases);
  vost_test::expect_values_without_allocation(eval, width_cases);
}

// The hook under test is the first argument. The tests expect it to read a as 1, b as 2 and big as
// 2^40, and to throw "unknown name" otherwise.
class vost_eval_hook : public vost_test::eval_hook_test<vost::eval_fallback, fixedpoint::eval_fallback,
                                                        floatingpoint::eval_fallback> {};

TEST_F(vost_eval_hook, asked_once_per_unknown_operand) {
  EXPECT_EQ(outcome_of("a + 1"), "value 2");
  EXPECT_EQ(vost_test::name_calls, 1);
  // 1 * 2 + -1 is 1, and three operands raise the total from 1 to 4.
  EXPECT_EQ(outcome_of("a * b + -a"), "value 1");
  EXPECT_EQ(vost_test::name_calls, 4);
}

TEST_F(vost_eval_hook, not_asked_at_operator_position) {
  EXPECT_EQ(outcome_of("12abc"), "unrecognized_token");
  EXPECT_EQ(outcome_of("a b"), "unrecognized_token");
  // Only the "a" of the second text reached the hook; "abc" and "b" stand where an operator is
  // expected.
  EXPECT_EQ(vost_test::name_calls, 1);
}

TEST_F(vost_eval_hook, asked_for_both_sides_of_logical_operators_and_both_branches) {
  EXPECT_EQ(outcome_of("0 && a"), "value 0");
  EXPECT_EQ(outcome_of("1 || a"), "value 1");
  EXPECT_EQ(outcome_of("1 ? a : b"), "value 1");
  // One call for each of the first two texts and two for the third. An operand that cannot affect
  // the result is still read, because the pointer has to move past it.
  EXPECT_EQ(vost_test::name_calls, 4);
}

TEST_F(vost_eval_hook, keeps_the_low_32_bits) {
  // 2^40 has only zero bits in its low half, so it reads as 0 in 32 bits.
  EXPECT_EQ(outcome_of("big"), "value 0");
  EXPECT_EQ(outcome_of("big + 1"), "value 1");
}

TEST_F(vost_eval_hook, its_exceptions_pass_through) {
  EXPECT_EQ(outcome_of("1 + nobody"), "unknown name");
  EXPECT_EQ(outcome_of("()"), "unknown name");  // asked at the ")" of an empty group
  vost::eval_fallback = [](const char*&) -> long int { throw std::runtime_error("from the hook"); };
  const char* s = "1 + x";
  EXPECT_THROW(vost::eval(s, 0), std::runtime_error);
}

// A hook that reads "[e]" as e by calling the evaluator again, as a hook for functions or
// indexing would; the inner call at depth 2 stops at the "]".
long int read_bracket(const char*& s) {
  if (*s != '[') return vost_test::read_name<long int>(s);
  s++;
  long int value = vost::eval(s, 2);
  if (*s != ']') throw "unclosed bracket";
  s++;
  return value;
}

// For a count of 3 and "7" this builds "[[[7]]]", which costs one evaluator call per bracket plus
// the outermost one.
std::string brackets(unsigned count, const char* inside) {
  return std::string(count, '[') + inside + std::string(count, ']');
}

TEST_F(vost_eval_hook, nesting_limit_counts_the_calls_a_hook_makes) {
  vost::eval_fallback = read_bracket;
  const unsigned limit = vost::detail::eval_nesting_limit;
  EXPECT_EQ(outcome_of(brackets(limit - 1, "7").c_str()), "value 7");  // the outer call and one per "["
  EXPECT_EQ(outcome_of(brackets(limit, "7").c_str()), "nesting_too_deep");
  EXPECT_EQ(outcome_of(brackets(1000000, "7").c_str()), "nesting_too_deep");
  // Brackets and minuses draw on the same count: with an even limit, two halves and the outermost
  // call make limit + 1.
  EXPECT_EQ(outcome_of((std::string(limit / 2, '[') + std::string(limit / 2, '-') + "7").c_str()),
            "nesting_too_deep");
}

TEST_F(vost_eval_hook, nesting_count_is_balanced_after_every_failure) {
  vost::eval_fallback = read_bracket;
  const unsigned limit = vost::detail::eval_nesting_limit;
  const std::string deepest = brackets(limit - 1, "7");
  for (const char* inside : {"nobody", "(1", "1 / 0", "1 ? 2"}) {  // the hook's and the evaluator's
    SCOPED_TRACE(inside);
    // With start position 0, rfind can match only at the beginning, so this asserts that the
    // outcome is a failure, whichever message it is.
    EXPECT_NE(outcome_of(brackets(limit / 2, inside).c_str()).rfind("value", 0), 0u);
    EXPECT_EQ(outcome_of(deepest.c_str()), "value 7");
  }
  EXPECT_EQ(outcome_of(brackets(limit, "7").c_str()), "nesting_too_deep");
  EXPECT_EQ(outcome_of(deepest.c_str()), "value 7");

  vost::eval_fallback = [](const char*& s) -> long int {
    // The nested evaluations come back to this same hook, so the exception at "x" unwinds through
    // limit / 2 hook calls and must release the count at each level.
    if (*s == '[') return read_bracket(s);
    throw std::runtime_error("from the hook");
  };
  const std::string throwing = brackets(limit / 2, "x");
  const char* s = throwing.c_str();
  EXPECT_THROW(vost::eval(s, 0), std::runtime_error);
  EXPECT_EQ(outcome_of(deepest.c_str()), "value 7");
}

TEST_F(vost_eval_hook, each_thread_has_its_own_nesting_count) {
  // At "x", one call short of the limit, the hook has another thread evaluate a text that needs
  // every call the limit allows: it succeeds, and the hook returns 1 if it did.
  vost::eval_fallback = [](const char*& s) -> long int {
    s++;
    std::string other;
    // The join must come before the return, because the thread writes to the local string by
    // reference. Its text has no names, so it never enters this hook again.
    std::thread([&other] {
      other = outcome_of((std::string(vost::detail::eval_nesting_limit - 1, '-') + "1").c_str());
    }).join();
    return other == (vost::detail::eval_nesting_limit % 2 ? "value 1" : "value -1");
  };
  // These minuses and the outermost call leave one call unused when the hook runs. A count shared
  // between threads would therefore make the other evaluation fail and the hook return 0.
  std::string minuses(vost::detail::eval_nesting_limit - 2, '-');  // an even number: "x" unchanged
  EXPECT_EQ(outcome_of((minuses + "x").c_str()), "value 1");
}

}  // namespace
