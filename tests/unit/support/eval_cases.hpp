// Cases shared by the tests of the three expression evaluators (vost, fixedpoint, floatingpoint).
// shared_eval_cases hold in all three, integer_eval_cases in both integer evaluators; each test
// file adds the rows that depend on its width or operator set. Failure messages are written in
// the underscored wording of the 32-bit evaluator; spaced() turns them into the other wording.
#ifndef VOST_TEST_EVAL_CASES_HPP
#define VOST_TEST_EVAL_CASES_HPP

#include "support/allocation_count.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <iomanip>
#include <ostream>
#include <sstream>
#include <string>
#include <string_view>
#include <type_traits>

namespace vost_test {

struct eval_case {
  const char* name;
  const char* text;
  std::int64_t value;
};

struct eval_failure {
  const char* name;
  const char* text;
  const char* message;  // underscored wording
};

// Rows print as their text in test output.
inline void PrintTo(const eval_case& c, std::ostream* os) { *os << '"' << c.text << '"'; }
inline void PrintTo(const eval_failure& c, std::ostream* os) { *os << '"' << c.text << '"'; }

inline std::string spaced(const char* message) {
  std::string text(message);
  std::replace(text.begin(), text.end(), '_', ' ');
  return text;
}

inline constexpr eval_case shared_eval_cases[] = {
    {"product_before_sum", "1 + 2 * 3", 7},
    {"group_first", "(1 + 2) * 3", 9},
    {"nested_groups", "((2))", 2},
    {"blanks_anywhere", " \t1 +\t2 ", 3},
    {"subtraction_left_to_right", "10 - 4 - 3", 3},
    {"division_left_to_right", "8 / 2 * 3", 12},
    {"unary_minus_before_product", "-2 * 3", -6},
    {"not_before_sum", "!0 + 1", 2},
    {"negative_right_operand", "2 * -3", -6},
    {"double_negation", "- -5", 5},
    {"unary_plus", "+4", 4},
    {"not_of_nonzero", "!7", 0},
    {"not_of_group", "!(1 - 1)", 1},
    {"ternary_right_associative_true", "1 ? 2 : 0 ? 4 : 5", 2},
    {"ternary_right_associative_false", "0 ? 2 : 0 ? 4 : 5", 5},
    {"ternary_in_first_branch", "1 ? 0 ? 3 : 4 : 5", 4},
    {"ternary_condition_takes_or", "1 || 0 ? 7 : 8", 7},
    {"ternary_branch_takes_sum", "0 ? 1 : 2 + 3", 5},
    {"ternary_in_group", "(0 ? 1 : 2) * 3", 6},
    {"comparisons_left_to_right", "1 < 2 < 3", 1},
    {"comparisons_left_to_right_false", "3 > 2 > 1", 0},
    {"relational_before_equality", "5 > 3 == 1", 1},
    {"equality_after_relational", "3 == 3 < 4", 0},
    {"sum_before_equality", "1 + 1 == 2", 1},
    {"less_or_equal", "3 <= 3", 1},
    {"greater_or_equal", "2 >= 3", 0},
    {"not_equal", "1 != 2", 1},
    {"and_of_nonzero", "2 && 3", 1},
    {"or_of_zero", "0 || 0", 0},
    {"xor_of_both", "1 ^^ 1", 0},
    {"xor_of_one", "2 ^^ 0", 1},
    {"and_before_xor", "1 ^^ 1 && 0", 1},
    {"and_before_xor_left", "0 && 0 ^^ 1", 1},
    {"xor_before_or", "1 || 1 ^^ 1", 1},
    {"and_before_or", "1 || 0 && 0", 1},
    {"comparison_before_and", "1 < 2 && 3", 1},
    {"literal_forms", "0x10 + 0b11 + 017 + 'A'", 99},
    {"hex_mixed_case", "0XfF + 0xaBc", 255 + 2748},
    {"hex_without_digits", "0x", 0},
    {"binary_without_digits", "0b", 0},
    {"binary_upper_prefix", "0B101", 5},
    {"zero", "0", 0},
    {"decimal", "42", 42},
    {"character_pair", "'ab'", 24930},
    {"character_quote_inside_other", "'a\"'", 0x6122},
    {"character_high_byte_signed", "'\xff'", -1},
    {"character_high_byte_second", "'\x01\x80'", 256 - 128},
};

inline constexpr eval_case integer_eval_cases[] = {
    {"quotient_truncated", "7 / 2", 3},
    {"quotient_toward_zero", "-7 / 2", -3},
    {"remainder_sign_of_left", "-7 % 2", -1},
    {"remainder_positive_left", "7 % -2", 1},
    {"product_remainder_left_to_right", "2 * 3 % 4", 2},
    {"shift_right_copies_sign", "-8 >> 1", -4},
    {"shift_after_sum", "1 << 4 + 1", 32},
    {"shift_before_comparison", "4 >> 1 < 3", 1},
    {"and_before_or", "6 & 3 | 8", 10},
    {"xor_before_or", "1 | 2 ^ 3", 1},
    {"and_before_xor", "6 ^ 3 & 5", 7},
    {"equality_before_and", "3 & 5 == 5", 1},
    {"bitwise_before_logical", "1 & 1 && 2", 1},
    {"complement_of_zero", "~0", -1},
    {"complement", "~5", -6},
    {"not_of_complement", "!~-1", 1},
    {"character_plus_zero", "'a' + 0", 97},
    {"octal", "0777", 511},
    {"shift_left_of_negative", "-1 << 1", -2},
    {"shift_right_of_negative_by_all", "-1 >> 40", -1},
};

inline constexpr eval_failure shared_eval_failures[] = {
    {"empty_text", "", "unrecognized_token"},
    {"blanks_only", "  \t ", "unrecognized_token"},
    {"missing_right_operand", "1 +", "unrecognized_token"},
    {"missing_else_branch", "1 ? 2 :", "unrecognized_token"},
    {"open_group", "(1", "mismatched_group"},
    {"open_nested_group", "((1)", "mismatched_group"},
    {"two_operands_in_group", "(1 2)", "unrecognized_token"},
    {"stray_close", "1)", "unrecognized_token"},
    {"extra_close", "(1))", "unrecognized_token"},
    {"empty_group", "()", "unrecognized_token"},
    {"ternary_without_colon", "1 ? 2", "mismatched_ternary"},
    {"colon_without_ternary", "1 : 2", "unrecognized_token"},
    {"two_operands", "1 2", "unrecognized_token"},
    {"line_feed_between_tokens", "1 +\n2", "unrecognized_token"},
    {"line_feed_at_end", "1\n", "unrecognized_token"},
    {"digits_then_letters", "12abc", "unrecognized_token"},
    {"octal_then_nine", "09", "unrecognized_token"},
    {"doubled_star", "2 ** 3", "unrecognized_token"},
    {"high_byte_operand", "1 + \x80", "unrecognized_token"},
    {"high_byte_operator", "1 \xbc 2", "unrecognized_token"},
    {"name_without_hook", "a + 1", "unrecognized_token"},
    {"empty_character", "''", "unrecognized_integer"},
    {"open_character", "'ab", "mismatched_char"},
    {"lone_quote", "'", "mismatched_char"},
    {"division_by_zero", "1 / 0", "division_by_zero"},
    {"and_does_not_short_circuit", "0 && 1 / 0", "division_by_zero"},
    {"or_does_not_short_circuit", "1 || 1 / 0", "division_by_zero"},
    {"ternary_evaluates_both_branches", "1 ? 1 : 1 / 0", "division_by_zero"},
};

inline constexpr eval_failure integer_eval_failures[] = {
    {"remainder_by_zero", "5 % (2 - 2)", "division_by_zero"},
    {"division_by_zero_group", "5 / (1 - 1)", "division_by_zero"},
};

// What evaluating the whole text gives: "value V" on success, otherwise the thrown message.
template <typename Eval> std::string outcome(Eval eval, const char* text) {
  const char* s = text;
  try {
    std::ostringstream out;
    out << std::setprecision(17) << "value " << eval(s);
    return out.str();
  } catch (const char* message) {
    return message;
  }
}

// Names parameterised rows after their `name` field.
struct row_name {
  template <typename Info> std::string operator()(const Info& info) const { return info.param.name; }
};

// Expects eval(text) to give each row's value without allocating (the evaluators' promise of
// one pass with no heap use).
template <typename Eval, typename Table>
void expect_values_without_allocation(Eval eval, const Table& table) {
  for (const eval_case& c : table) {
    SCOPED_TRACE(c.name);
    unsigned long before = allocation_count();
    auto value = eval(c.text);
    unsigned long after = allocation_count();
    EXPECT_EQ(after, before);
    EXPECT_EQ(value, static_cast<decltype(value)>(c.value));
  }
}

// A hook that reads a run of letters as a name: "a" is 1, "b" is 2, "big" is 2^40, "nan" a NaN
// (zero for integer results). name_calls counts the calls; any other name, the empty one
// included, throws the message "unknown name".
inline int name_calls = 0;

template <typename R> R read_name(const char*& s) {
  name_calls++;
  const char* start = s;
  while (std::isalpha(static_cast<unsigned char>(*s))) s++;
  std::string_view name(start, static_cast<std::size_t>(s - start));
  if (name == "a") return 1;
  if (name == "b") return 2;
  if (name == "big") return static_cast<R>(std::int64_t(1) << 40);
  if (name == "nan") {
    if constexpr (std::is_floating_point_v<R>) return std::nan("");
    return 0;
  }
  throw "unknown name";
}

// Whether the hooks of the unit that holds math_test.cpp are empty: installing a hook in one
// unit must not reach another.
bool math_unit_hooks_empty();

// The fixture of every test that installs a hook. SetUp installs read_name in `hook` (with the
// hook's own result type) and zeroes name_calls; TearDown empties `hook` and each of `others`, so
// a test may install any target in any of them and leaves every hook of its unit empty.
template <auto& hook, auto&... others> class eval_hook_test : public ::testing::Test {
 protected:
  using hook_result = std::invoke_result_t<decltype(hook)&, const char*&>;
  void SetUp() override {
    hook = read_name<hook_result>;
    name_calls = 0;
  }
  void TearDown() override {
    hook.reset();
    (others.reset(), ...);
  }
};

}  // namespace vost_test

#endif
