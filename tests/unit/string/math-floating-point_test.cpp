/*
 * Evaluates expression texts with floatingpoint::eval and compares the doubles exactly, so a
 * result one rounding step away fails. eval(s, 0) throws a message, and the catching entry
 * eval(text, result) prints that message with a newline, sets result to 0 and returns false, which
 * is why many tests capture stdout. Further tests cover very long literals, the sign of zero, NaN,
 * allocation and nesting depth. The hook tests replace floatingpoint::eval_fallback and count its
 * calls in vost_test::name_calls.
 */
#include <vost/string/math-floating-point.hpp>

#include "support/eval_cases.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>
#include <string>

namespace {

using vost_test::eval_case;
using vost_test::eval_failure;

// Gives "value 2.5" or the text of the thrown message, letting one string comparison check either
// outcome. Other exception types are tested by calling eval directly.
std::string outcome_of(const char* text) {
  return vost_test::outcome([](const char*& s) { return floatingpoint::eval(s, 0); }, text);
}

// A row whose expected value is a double, so it can state fractions and magnitudes beyond 64-bit
// integers.
struct float_case {
  const char* name;
  const char* text;
  double value;
};

// GoogleTest finds this by argument-dependent lookup and shows the expression in parameter
// listings; without it the struct would appear as raw bytes.
void PrintTo(const float_case& c, std::ostream* os) { *os << '"' << c.text << '"'; }

// Decimal literals round once, from all their digits. 9007199254740993 is 2^53 + 1, halfway
// between two doubles, and goes to the even one, ...992; a single nonzero digit far behind the
// point lifts it above the tie, to ...994. Hex literals instead pass through a signed 64-bit
// integer, so sixteen F digits give -1, while the same number in decimal gives 2^64 after
// rounding.
const float_case float_cases[] = {
    {"half", "0.5", 0.5},
    {"fraction", "1.05", 1.05},
    {"point_without_digits", "12.", 12.0},
    {"zero_point", "0.", 0.0},
    {"leading_fraction_zeros", "0.001", 0.001},
    {"fraction_digits_as_written", "1.0625", 1.0625},
    {"each_literal_rounded_alone", "0.1 + 0.2", 0.1 + 0.2},
    {"long_fraction", "0.333333333333333333333333333333333333", 1.0 / 3.0},
    {"quarter", "1 / 4", 0.25},
    {"quotient_not_truncated", "7 / 2", 3.5},
    {"third", "1 / 3", 1.0 / 3.0},
    {"octal", "017", 15.0},
    {"hex", "0x10", 16.0},
    {"character", "'A'", 65.0},
    {"sum_then_comparison", "2 * 3 + 1 >= 7", 1.0},
    {"comparison_then_equality", "1 < 2 == 1", 1.0},
    {"ternary_selects_fraction", "1 ? 2.5 : 3", 2.5},
    {"xor_of_one", "0 ^^ 2", 1.0},
    {"product_of_fraction", "2.5 * 2", 5.0},
    {"negative_fraction", "-0.5 * 2", -1.0},
    {"fractions_left_to_right", "10 - 2.5 - 2.5", 5.0},
    {"fraction_is_true", "0.5 && 1", 1.0},
    {"negative_zero_is_false", "-0 ? 1 : 2", 2.0},
    {"not_of_negative_zero", "!-0", 1.0},
    {"not_binds_tighter_than_product", "!0 * 3", 3.0},
    {"integer_below_2_to_63", "9223372036854775807", 9223372036854775807.0},
    {"integer_of_2_to_63", "9223372036854775808", 9223372036854775808.0},
    {"integer_below_2_to_64", "18446744073709551615", 18446744073709551615.0},
    {"integer_of_2_to_64_and_a_half", "18446744073709551616.5", 18446744073709551616.5},
    {"integer_past_2_to_64_with_fraction", "18446744073709551617.5", 18446744073709551617.5},
    {"sum_with_integer_past_2_to_63", "10000000000000000000 + 0.5", 10000000000000000000.0},
    {"integer_of_thirty_digits", "123456789012345678901234567890", 123456789012345678901234567890.0},
    {"tie_to_even_below", "9007199254740993", 9007199254740992.0},
    {"fraction_breaks_the_tie", "9007199254740993.000000000000000000000001", 9007199254740994.0},
    {"largest_double_digits",
     "179769313486231570000000000000000000000000000000000000000000000000000000000000000"
     "000000000000000000000000000000000000000000000000000000000000000000000000000000000"
     "000000000000000000000000000000000000000000000000000000000000000000000000000000000"
     "000000000000000000000000000000000000000000000000000000000000000000",
     1.7976931348623157e308},
    {"wide_hex", "0x7FFFFFFFFFFFFFFF", 9223372036854775807.0},
    {"hex_past_2_to_63_is_signed", "0xFFFFFFFFFFFFFFFF", -1.0},
};

class floatingpoint_eval_values : public ::testing::TestWithParam<float_case> {};

TEST_P(floatingpoint_eval_values, matches_row) {
  const float_case& c = GetParam();
  const char* s = c.text;
  // Exact equality is intended: the expected constants are themselves rounded to the nearest
  // double, so no tolerance is needed.
  EXPECT_EQ(floatingpoint::eval(s, 0), c.value);
  EXPECT_EQ(*s, 0);

  double result = 99;
  // A successful evaluation must print nothing; only a failure writes to stdout.
  testing::internal::CaptureStdout();
  EXPECT_TRUE(floatingpoint::eval(c.text, result));
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(result, c.value);
}

INSTANTIATE_TEST_SUITE_P(float, floatingpoint_eval_values, ::testing::ValuesIn(float_cases),
                         vost_test::row_name());

class floatingpoint_shared_values : public ::testing::TestWithParam<eval_case> {};

TEST_P(floatingpoint_shared_values, matches_row) {
  const char* s = GetParam().text;
  EXPECT_EQ(floatingpoint::eval(s, 0), static_cast<double>(GetParam().value));
}

// Only the shared table is reused. The integer table is left to the other two evaluators, since
// operators such as "%", "&" and "<<" are errors here.
INSTANTIATE_TEST_SUITE_P(shared, floatingpoint_shared_values,
                         ::testing::ValuesIn(vost_test::shared_eval_cases), vost_test::row_name());

// A leading 0 followed by another digit starts an octal literal, so "00.5" stops at its point
// although "0.5" is a fraction. "1e5" ends after the 1, because exponents are not read. Negative
// zero equals zero, so dividing by it is reported as an error and does not yield minus infinity.
const eval_failure float_failures[] = {
    {"second_point", "1.5.2", "unrecognized_token"},
    {"leading_point", ".5", "unrecognized_token"},
    {"octal_then_point", "00.5", "unrecognized_token"},
    {"exponent", "1e5", "unrecognized_token"},
    {"division_by_negative_zero", "1 / -0", "division_by_zero"},
    {"division_by_zero_fraction", "1 / 0.0", "division_by_zero"},
    {"no_remainder", "5 % 2", "unrecognized_token"},
    {"no_bitwise_and", "1 & 1", "unrecognized_token"},
    {"no_bitwise_or", "1 | 1", "unrecognized_token"},
    {"no_bitwise_xor", "2 ^ 3", "unrecognized_token"},
    {"no_complement", "~1", "unrecognized_token"},
    {"no_shift", "1 << 2", "unrecognized_token"},
};

class floatingpoint_eval_failures : public ::testing::TestWithParam<eval_failure> {};

TEST_P(floatingpoint_eval_failures, throws_and_prints_spaced_message) {
  const eval_failure& c = GetParam();
  // The tables keep underscored names; this evaluator throws and prints them with spaces.
  std::string message = vost_test::spaced(c.message);
  EXPECT_EQ(outcome_of(c.text), message);

  double result = 99;
  testing::internal::CaptureStdout();
  EXPECT_FALSE(floatingpoint::eval(c.text, result));
  // The printed line is the thrown message plus one newline, so both entries must agree on the
  // wording.
  EXPECT_EQ(testing::internal::GetCapturedStdout(), message + "\n");
  EXPECT_EQ(result, 0.0);
}

INSTANTIATE_TEST_SUITE_P(shared, floatingpoint_eval_failures,
                         ::testing::ValuesIn(vost_test::shared_eval_failures), vost_test::row_name());
INSTANTIATE_TEST_SUITE_P(float, floatingpoint_eval_failures, ::testing::ValuesIn(float_failures),
                         vost_test::row_name());

// Literals out of range are no failure: 1 with 400 zeros exceeds the largest double, about
// 1.8e308, and becomes infinity, while 400 zeros behind the point round down to 0. The digit 5
// after 323 zeros is 5e-324, whose nearest double is the smallest one above zero. The
// million-digit rows rule out a fixed digit buffer that cuts or rejects long input.
TEST(floatingpoint_eval, literals_of_any_length_give_the_nearest_double) {
  const struct {
    const char* name;
    std::string text;
    double value;
  } cases[] = {
      {"overflow", "1" + std::string(400, '0'), HUGE_VAL},
      {"overflow_with_fraction", std::string(309, '9') + ".5", HUGE_VAL},
      {"below_the_least_double", "0." + std::string(400, '0') + "1", 0.0},
      {"least_double", "0." + std::string(323, '0') + "5", 4.9406564584124654e-324},
      {"million_digits", "1" + std::string(1000000, '0'), HUGE_VAL},
      {"million_fraction_digits", "1." + std::string(1000000, '0') + "1", 1.0},
      {"long_fraction_of_a_third", "0." + std::string(100000, '3'), 1.0 / 3.0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const char* s = c.text.c_str();
    EXPECT_EQ(floatingpoint::eval(s, 0), c.value);
    // Even when the value is already infinite or settled, the remaining digits must be consumed,
    // or they would be left over as unknown text.
    EXPECT_EQ(*s, 0);
  }
}

TEST(floatingpoint_eval, one_text_gives_one_double) {
  // Results whose exact value needs more bits than a double holds: compared with a copy that
  // went through memory, a second evaluation must give the same double even where the compiler
  // keeps doubles in wider registers.
  for (const char* text : {"1 / 3", "0.1 + 0.2", "2 / 3 * 3 - 2", "1 / 3 == 1 / 3", "0x7FFFFFFFFFFFFFFF",
                           "9007199254740993 + 0", "1.7976931348623157 * 3"}) {
    SCOPED_TRACE(text);
    const char* s = text;
    // volatile forces a real store and reload, so the comparison below uses a value rounded to the
    // width of a double.
    volatile double stored = floatingpoint::eval(s, 0);
    s = text;
    EXPECT_EQ(floatingpoint::eval(s, 0), stored);
  }
  // Here the comparison happens inside the evaluator: both quotients must have been rounded alike
  // before "==" sees them.
  const char* s = "1 / 3 == 1 / 3";
  EXPECT_EQ(floatingpoint::eval(s, 0), 1.0);
}

// Computing the minus as 0 - x would turn 0 into +0. Since -0 == 0 holds, only signbit can tell
// the two apart.
TEST(floatingpoint_eval, minus_flips_the_sign_of_zero) {
  const char* s = "-0";
  EXPECT_TRUE(std::signbit(floatingpoint::eval(s, 0)));
  s = "- -0";
  EXPECT_FALSE(std::signbit(floatingpoint::eval(s, 0)));
}

TEST(floatingpoint_eval_integer, reads_one_literal_and_stops_before_the_rest) {
  const char* s = "2.50z";
  EXPECT_EQ(floatingpoint::eval_integer(s), 2.5);
  EXPECT_EQ(*s, 'z');
  // The first point belongs to the literal and the second ends it, so the caller finds it at s.
  s = "0.5.";
  EXPECT_EQ(floatingpoint::eval_integer(s), 0.5);
  EXPECT_EQ(*s, '.');
  // The leading 0 selects octal, which has no fraction, so reading ends at the point with 7.
  s = "07.5";
  EXPECT_EQ(floatingpoint::eval_integer(s), 7.0);
  EXPECT_EQ(*s, '.');
}

TEST(floatingpoint_eval, allocates_nothing) {
  for (const float_case& c : float_cases) {  // fractions and literals past 64 bits included
    SCOPED_TRACE(c.name);
    const char* s = c.text;
    // The count is taken right around the call, because SCOPED_TRACE and the assertion macros may
    // allocate themselves.
    unsigned long before = vost_test::allocation_count();
    double value = floatingpoint::eval(s, 0);
    EXPECT_EQ(vost_test::allocation_count(), before);
    EXPECT_EQ(value, c.value);
  }
  auto eval = [](const char* text) { return floatingpoint::eval(text, 0); };
  vost_test::expect_values_without_allocation(eval, vost_test::shared_eval_cases);
}

TEST(floatingpoint_eval, nesting_beyond_the_limit_fails_by_name) {
  const unsigned limit = vost::detail::eval_nesting_limit;
  // Unary plus leaves 2.5 unchanged, so the expected value does not depend on whether the limit is
  // odd or even. With the outermost call, limit - 1 signs use the limit up exactly.
  EXPECT_EQ(outcome_of((std::string(limit - 1, '+') + "2.5").c_str()), "value 2.5");
  for (const std::string& text :
       {std::string(limit, '+') + "2.5", std::string(1000000, '('), std::string(1000000, '-')}) {
    double result = 99;
    testing::internal::CaptureStdout();
    EXPECT_FALSE(floatingpoint::eval(text.c_str(), result));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "nesting too deep\n");
    EXPECT_EQ(result, 0.0);
  }
}

// The hook under test comes first. The tests expect it to read names such as a (1), big (2^40) and
// nan, and name_calls to start at 0.
class floatingpoint_eval_hook
    : public vost_test::eval_hook_test<floatingpoint::eval_fallback, vost::eval_fallback,
                                       fixedpoint::eval_fallback> {};

TEST_F(floatingpoint_eval_hook, asked_for_unknown_operands_only) {
  EXPECT_EQ(outcome_of("a + 1"), "value 2");
  EXPECT_EQ(outcome_of("big"), "value 1099511627776");
  // The literal takes "1.5", and "b" then stands where an operator belongs, so the hook is not
  // called and the total stays at 2.
  EXPECT_EQ(outcome_of("1.5b"), "unrecognized token");
  EXPECT_EQ(vost_test::name_calls, 2);
  EXPECT_EQ(outcome_of("~1"), "unknown name");  // "~" is no operator here, so the hook is asked
  EXPECT_EQ(outcome_of(".5"), "unknown name");
  EXPECT_EQ(outcome_of("1 << 2"), "unknown name");  // "<" then an operand starting with "<"
}

TEST_F(floatingpoint_eval_hook, nan_is_true_and_unequal_to_itself) {
  // Truth means unequal to zero, and NaN is unequal to zero, so its negation is 0.
  EXPECT_EQ(outcome_of("!nan"), "value 0");
  EXPECT_EQ(outcome_of("nan ? 1 : 2"), "value 1");
  EXPECT_EQ(outcome_of("nan && 1"), "value 1");
  EXPECT_EQ(outcome_of("nan == nan"), "value 0");
  EXPECT_EQ(outcome_of("nan != nan"), "value 1");
  // Both comparisons are false for NaN, which rules out computing ">=" as the negation of "<".
  EXPECT_EQ(outcome_of("nan < 1 || nan >= 1"), "value 0");
  const char* s = "1 / nan";
  EXPECT_TRUE(std::isnan(floatingpoint::eval(s, 0)));  // a NaN divisor is no division by zero
}

TEST_F(floatingpoint_eval_hook, other_exceptions_pass_the_catching_entry_silently) {
  // This exception is not a message, so the catching entry neither prints it nor touches result.
  floatingpoint::eval_fallback = [](const char*&) -> double { throw std::runtime_error("from the hook"); };
  double result = 99;
  testing::internal::CaptureStdout();
  EXPECT_THROW(floatingpoint::eval("x", result), std::runtime_error);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(result, 99);

  // The name reader throws its message as a string, which the catching entry treats like one of
  // its own: printed, with result set to 0.
  floatingpoint::eval_fallback = vost_test::read_name<double>;
  testing::internal::CaptureStdout();
  EXPECT_FALSE(floatingpoint::eval("1 + nobody", result));
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "unknown name\n");
  EXPECT_EQ(result, 0.0);
}

TEST_F(floatingpoint_eval_hook, nesting_limit_counts_the_calls_a_hook_makes) {
  floatingpoint::eval_fallback = [](const char*& s) -> double {  // "[e]" is e, read by eval again
    if (*s++ != '[') throw "unknown name";
    // At depth 2 the inner call returns at "]" without consuming it, so the hook can check for it.
    double value = floatingpoint::eval(s, 2);
    if (*s++ != ']') throw "unclosed bracket";
    return value;
  };
  const unsigned limit = vost::detail::eval_nesting_limit;
  auto brackets = [](unsigned count, const char* inside) {
    return std::string(count, '[') + inside + std::string(count, ']');
  };
  EXPECT_EQ(outcome_of(brackets(limit - 1, "2.5").c_str()), "value 2.5");
  EXPECT_EQ(outcome_of(brackets(limit, "2.5").c_str()), "nesting too deep");
  // Half the limit is deep enough to nest many calls but not to exceed the count, so the failure
  // comes from the hook. The next line then needs the full depth again and would fail if the throw
  // had left calls counted.
  EXPECT_EQ(outcome_of(brackets(limit / 2, "x").c_str()), "unknown name");
  EXPECT_EQ(outcome_of(brackets(limit - 1, "2.5").c_str()), "value 2.5");  // the count is balanced again
  EXPECT_EQ(outcome_of(brackets(1000000, "2.5").c_str()), "nesting too deep");
}

}  // namespace
