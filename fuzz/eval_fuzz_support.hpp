// Shared by the evaluator fuzz targets: the input as a NUL-terminated heap copy, the names a
// hook reads, the check that a failure is one of the evaluator's own messages, and the value
// oracle.
//
// The value oracle reads the same fuzz bytes a second way, as the choices of a small grammar
// (expression_builder): it writes an expression that is valid for the evaluator (every operator,
// groups, the conditional, every literal form, unary operators, names for the hook, blanks) and
// computes, independently of the evaluator, what evaluating it must give: the value, or the first
// failure in evaluation order (an operator after both its operands, operands left to right, every
// operand of && || ?: evaluated), and how many times the hook is asked before that failure. The
// integer arithmetic is done by hand on the low bits of a std::uint64_t: two's complement wrapping
// modulo 2^32 or 2^64, division by magnitudes truncating toward zero (so the most negative value
// divided by -1 is itself, remainder 0), shift counts masked to 5 or 6 bits, right shifts filling
// with the sign bit, literals summed by place value rather than by multiply-and-add. Doubles
// follow IEEE arithmetic, each result stored as a double, and decimal literals are read by strtod.
#ifndef VOST_FUZZ_EVAL_SUPPORT_HPP
#define VOST_FUZZ_EVAL_SUPPORT_HPP

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace fuzz {

inline void check(bool condition) {
  if (!condition) std::abort();
}

inline std::vector<char> text_of(const std::uint8_t* data, std::size_t size) {
  std::vector<char> text(data, data + size);
  text.push_back(0);
  return text;
}

// True when message is one of the seven failures, in underscored or spaced wording. The hook's
// own "unknown name" is not among them; callers accept it only while the hook is installed.
inline bool known_message(const char* message, bool underscores) {
  static const char* const words[] = {"unrecognized integer", "mismatched char",  "unrecognized token",
                                      "mismatched group",     "division by zero", "mismatched ternary",
                                      "nesting too deep"};
  for (const char* word : words) {
    bool same = std::strlen(word) == std::strlen(message);
    for (std::size_t n = 0; same && word[n]; n++) {
      char expected = word[n] == ' ' && underscores ? '_' : word[n];
      same = message[n] == expected;
    }
    if (same) return true;
  }
  return false;
}

// The names the hooks know and their values; a name the hook does not know fails by name.
constexpr std::int64_t big_value = std::int64_t(1) << 40;
constexpr std::int64_t neg_value = -big_value - 1;  // all ones in the low 40 bits but bit 40

// A hook that reads a run of letters as a name: "x" is 3, "big" 2^40, "neg" -2^40 - 1; any other
// name throws "unknown name". hook_calls counts the calls, for the value oracle.
inline unsigned hook_calls = 0;

inline std::int64_t read_name(const char*& s) {
  hook_calls++;
  const char* start = s;
  while ((*s >= 'a' && *s <= 'z') || (*s >= 'A' && *s <= 'Z')) s++;
  std::size_t length = static_cast<std::size_t>(s - start);
  if (length == 1 && *start == 'x') return 3;
  if (length == 3 && std::strncmp(start, "big", 3) == 0) return big_value;
  if (length == 3 && std::strncmp(start, "neg", 3) == 0) return neg_value;
  throw "unknown name";
}

// ---- the value oracle -----------------------------------------------------------------------

// The fuzz bytes as a stream of choices.
class choices {
 public:
  choices(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

  // A number below n (n > 0) from the next byte; 0 once the bytes are used up, which every
  // caller takes as the choice that ends its recursion or loop.
  unsigned below(unsigned n) { return at_ < size_ ? data_[at_++] % n : 0; }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t at_ = 0;
};

struct binary_operator {
  int level;
  const char* text;
};

// The sum of digit × radix^place over the digits (most significant first), modulo 2^64.
inline std::uint64_t place_value(const std::string& digits, unsigned radix) {
  std::uint64_t sum = 0, weight = 1;
  for (std::size_t n = digits.size(); n-- > 0; weight *= radix) {
    char c = digits[n];
    unsigned digit = c <= '9'   ? unsigned(c - '0')
                     : c <= 'F' ? unsigned(c - 'A' + 10)
                                : unsigned(c - 'a' + 10);
    sum += digit * weight;
  }
  return sum;
}

// Digits of radix, in runs so that few bytes can make long literals: each run is one digit
// repeated 1, 8, 32 or 128 times. `first` is the lowest digit the first run may use.
inline std::string digit_runs(choices& in, unsigned radix, unsigned first, unsigned runs) {
  static const char hex[] = "0123456789abcdefABCDEF";
  std::string digits;
  for (unsigned n = 0; n < runs; n++) {
    unsigned low = n == 0 ? first : 0;
    unsigned choice = in.below(radix == 16 ? 22 : radix - low);
    char digit = radix == 16 ? hex[choice] : char('0' + low + choice);
    static const unsigned char lengths[] = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 8, 32, 128};
    digits.append(lengths[in.below(16)], digit);
  }
  return digits;
}

// A literal of a form the integer evaluators read (also the double evaluator's non-decimal
// forms), written to text; returns its value modulo 2^64. decimal_too: whether the decimal form
// may be chosen (the double evaluator reads decimals its own way).
inline std::uint64_t integer_literal(choices& in, std::string& text, bool decimal_too) {
  switch (in.below(decimal_too ? 6 : 4)) {
    case 1: {
      text += in.below(2) ? "0x" : "0X";
      std::string digits = digit_runs(in, 16, 0, in.below(6));  // none at all reads as 0
      text += digits;
      return place_value(digits, 16);
    }
    case 2: {
      text += in.below(2) ? "0b" : "0B";
      std::string digits = digit_runs(in, 2, 0, in.below(12));
      text += digits;
      return place_value(digits, 2);
    }
    case 3: {
      std::string digits = digit_runs(in, 8, 0, in.below(8));
      text += "0" + digits;
      return place_value(digits, 8);
    }
    case 4: {  // 1 to 10 bytes, each a signed 8-bit value, no quote or NUL inside
      text += '\'';
      std::uint64_t sum = 0;
      std::string bytes;
      for (unsigned n = 0, count = 1 + in.below(10); n < count; n++) {
        char c = static_cast<char>(in.below(256));
        bytes += c == 0 || c == '\'' ? 'q' : c;
      }
      std::uint64_t weight = 1;
      for (std::size_t n = bytes.size(); n-- > 0; weight <<= 8) {  // 256^8 and beyond are 0
        sum += static_cast<std::uint64_t>(static_cast<std::int64_t>(static_cast<signed char>(bytes[n]))) *
               weight;
      }
      text += bytes + '\'';
      return sum;
    }
    case 5: {
      std::string digits = digit_runs(in, 10, 1, 1 + in.below(6));
      text += digits;
      return place_value(digits, 10);
    }
    default: {  // one digit, the most common literal
      unsigned digit = in.below(10);
      text += char('0' + digit);
      return digit;
    }
  }
}

// The integer evaluator of `bits` bits (32 or 64). A value is kept in the low bits of a
// std::uint64_t, the rest zero.
template <unsigned bits> struct integer_model {
  using value = std::uint64_t;
  static constexpr std::uint64_t mask = bits == 64 ? ~std::uint64_t(0) : (std::uint64_t(1) << bits) - 1;
  static constexpr std::uint64_t sign = std::uint64_t(1) << (bits - 1);
  static constexpr int top = 13;
  static constexpr const char* unary = "!~+-";
  static constexpr const char* division_by_zero = bits == 32 ? "division_by_zero" : "division by zero";
  static constexpr const char* names[] = {"x", "big", "neg", "nobody"};
  static constexpr binary_operator operators[] = {{13, "*"},  {13, "/"},  {13, "%"},  {12, "+"},  {12, "-"},
                                                  {11, "<<"}, {11, ">>"}, {10, "<="}, {10, ">="}, {10, "<"},
                                                  {10, ">"},  {9, "=="},  {9, "!="},  {8, "&"},   {7, "^"},
                                                  {6, "|"},   {5, "&&"},  {4, "^^"},  {3, "||"}};

  static bool truth(value a) { return a != 0; }
  static value from_bool(bool b) { return b ? 1 : 0; }
  static value from_int64(std::int64_t v) { return static_cast<std::uint64_t>(v) & mask; }
  static value literal(choices& in, std::string& text) { return integer_literal(in, text, true) & mask; }
  static value name(const char* name) {
    return from_int64(name[0] == 'x' ? 3 : name[0] == 'b' ? big_value : neg_value);
  }

  static value negated(value a) { return (0 - a) & mask; }
  static bool negative(value a) { return (a & sign) != 0; }
  static value magnitude(value a) { return negative(a) ? negated(a) : a; }

  static value unary_op(char op, value a) {
    switch (op) {
      case '!': return from_bool(a == 0);
      case '~': return ~a & mask;
      case '-': return negated(a);
      default: return a;
    }
  }

  // Stores op applied to a and b in out; returns the failure, or null.
  static const char* apply(const char* op, value a, value b, value& out) {
    auto is = [op](const char* text) { return std::strcmp(op, text) == 0; };
    unsigned count = static_cast<unsigned>(b & (bits - 1));
    if (is("*"))
      out = (a * b) & mask;
    else if (is("/") || is("%")) {
      if (b == 0) return division_by_zero;
      value quotient = magnitude(a) / magnitude(b), remainder = magnitude(a) % magnitude(b);
      if (is("/"))
        out = negative(a) != negative(b) ? negated(quotient) : quotient;  // toward zero
      else
        out = negative(a) ? negated(remainder) : remainder;  // the sign of the left operand
    } else if (is("+"))
      out = (a + b) & mask;
    else if (is("-"))
      out = (a - b) & mask;
    else if (is("<<"))
      out = (a << count) & mask;
    else if (is(">>"))
      out = (a >> count) | (negative(a) ? mask & ~(mask >> count) : 0);
    else if (is("<="))
      out = from_bool((a ^ sign) <= (b ^ sign));  // signed order by the sign bit
    else if (is(">="))
      out = from_bool((a ^ sign) >= (b ^ sign));
    else if (is("<"))
      out = from_bool((a ^ sign) < (b ^ sign));
    else if (is(">"))
      out = from_bool((a ^ sign) > (b ^ sign));
    else if (is("=="))
      out = from_bool(a == b);
    else if (is("!="))
      out = from_bool(a != b);
    else if (is("&"))
      out = a & b;
    else if (is("^"))
      out = a ^ b;
    else if (is("|"))
      out = a | b;
    else if (is("&&"))
      out = from_bool(a != 0 && b != 0);
    else if (is("^^"))
      out = from_bool((a != 0) != (b != 0));
    else
      out = from_bool(a != 0 || b != 0);
    return nullptr;
  }

  template <typename T> static bool same(T result, value expected) {
    return (static_cast<std::uint64_t>(static_cast<std::int64_t>(result)) & mask) == expected;
  }
};

// A double as stored in memory, without the wider precision some registers hold.
inline double stored(double value) {
  volatile double memory = value;
  return memory;
}

// The double evaluator.
struct double_model {
  using value = double;
  static constexpr int top = 9;
  static constexpr const char* unary = "!+-";
  static constexpr const char* division_by_zero = "division by zero";
  static constexpr const char* names[] = {"x", "big", "neg", "nan", "nobody"};
  static constexpr binary_operator operators[] = {{9, "*"},  {9, "/"},  {8, "+"}, {8, "-"},  {7, "<="},
                                                  {7, ">="}, {7, "<"},  {7, ">"}, {6, "=="}, {6, "!="},
                                                  {5, "&&"}, {4, "^^"}, {3, "||"}};

  static bool truth(value a) { return a != 0.0; }
  static value from_bool(bool b) { return b ? 1.0 : 0.0; }
  static value name(const char* name) {
    if (name[0] == 'n' && name[1] == 'a') return std::nan("");
    return stored(static_cast<double>(name[0] == 'x' ? 3 : name[0] == 'b' ? big_value : neg_value));
  }

  // Decimal literals ("0." and a fraction, or "1"-"9" and more digits, with or without a
  // fraction) become what strtod reads; the other forms their 64-bit value taken as signed.
  static value literal(choices& in, std::string& text) {
    std::string digits;
    switch (in.below(4)) {
      case 1: digits = "0." + digit_runs(in, 10, 0, in.below(8)); break;
      case 2: digits = digit_runs(in, 10, 1, 1 + in.below(8)); break;
      case 3:
        digits = digit_runs(in, 10, 1, 1 + in.below(8)) + "." + digit_runs(in, 10, 0, in.below(8));
        break;
      default: {
        std::uint64_t bits = integer_literal(in, text, false);
        return stored(static_cast<double>(static_cast<std::int64_t>(bits)));
      }
    }
    text += digits;
    return std::strtod(digits.c_str(), nullptr);
  }

  static value unary_op(char op, value a) {
    switch (op) {
      case '!': return from_bool(a == 0.0);
      case '-': return -a;
      default: return a;
    }
  }

  static const char* apply(const char* op, value a, value b, value& out) {
    auto is = [op](const char* text) { return std::strcmp(op, text) == 0; };
    if (is("*"))
      out = stored(a * b);
    else if (is("/")) {
      if (b == 0.0) return division_by_zero;
      out = stored(a / b);
    } else if (is("+"))
      out = stored(a + b);
    else if (is("-"))
      out = stored(a - b);
    else if (is("<="))
      out = from_bool(a <= b);
    else if (is(">="))
      out = from_bool(a >= b);
    else if (is("<"))
      out = from_bool(a < b);
    else if (is(">"))
      out = from_bool(a > b);
    else if (is("=="))
      out = from_bool(a == b);
    else if (is("!="))
      out = from_bool(a != b);
    else if (is("&&"))
      out = from_bool(truth(a) && truth(b));
    else if (is("^^"))
      out = from_bool(truth(a) != truth(b));
    else
      out = from_bool(truth(a) || truth(b));
    return nullptr;
  }

  // The same double, bit for bit (so -0.0 is not 0.0), or both a NaN.
  static bool same(double result, value expected) {
    if (std::isnan(expected)) return std::isnan(result);
    return std::memcmp(&result, &expected, sizeof result) == 0;
  }
};

// Writes an expression for Model's evaluator from the choices and computes what evaluating it
// must give.
template <typename Model> class expression_builder {
 public:
  using value = typename Model::value;

  explicit expression_builder(choices& in) : in_(in) {
    static const char* const blanks[] = {"", " ", "\t", " \t"};
    blank_ = blanks[in_.below(4)];
    text_ = blank_;
    value_ = conditional();
  }

  const std::string& text() const { return text_; }
  // The failure the evaluator must report (its own message or the hook's), or null.
  const char* failure() const { return failure_; }
  // The value, when there is no failure.
  value result() const { return value_; }
  unsigned hook_calls() const { return calls_; }

 private:
  // Groups and conditionals open inside one another at most this deep, so the evaluator's
  // nesting (at most about twenty calls per group) stays far below its limit.
  static constexpr unsigned max_nesting = 8;
  static constexpr unsigned max_unary = 4;

  void token(const char* text) {
    text_ += text;
    text_ += blank_;
  }
  void fail(const char* message) {
    if (!failure_) failure_ = message;
  }

  // condition [ "?" first ":" second ], right-associative; both branches are evaluated.
  value conditional() {
    value condition = climb(3);
    if (nesting_ >= max_nesting || in_.below(4) != 1) return condition;
    nesting_++;
    token("?");
    value first = conditional();
    token(":");
    value second = conditional();
    nesting_--;
    return Model::truth(condition) ? first : second;
  }

  // An operand, then operators of level `lowest` or tighter, left-associative. After an
  // operator of level k only levels up to k may follow (a tighter one would have been part of
  // its right operand), and the right operand holds levels above k only.
  value climb(int lowest) {
    value left = unary_operand();
    int highest = Model::top;
    for (;;) {
      const binary_operator* allowed[sizeof(Model::operators) / sizeof(Model::operators[0])];
      unsigned count = 0;
      for (const binary_operator& op : Model::operators) {
        if (op.level >= lowest && op.level <= highest) allowed[count++] = &op;
      }
      if (count == 0) return left;
      unsigned pick = in_.below(count + 1);
      if (pick == 0) return left;
      const binary_operator& op = *allowed[pick - 1];
      token(op.text);
      value right = climb(op.level + 1);
      value combined{};
      if (const char* failed = Model::apply(op.text, left, right, combined)) fail(failed);
      left = combined;
      highest = op.level;
    }
  }

  value unary_operand() {
    unsigned pick = in_.below(8);
    if (pick >= std::strlen(Model::unary) || unary_ >= max_unary) return primary();
    char op[2] = {Model::unary[pick], 0};
    token(op);
    unary_++;
    value operand = unary_operand();
    unary_--;
    return Model::unary_op(op[0], operand);
  }

  value primary() {
    switch (in_.below(8)) {
      case 1: {
        const char* name = Model::names[in_.below(sizeof(Model::names) / sizeof(Model::names[0]))];
        token(name);
        if (!failure_) {
          calls_++;  // the hook is asked until the first failure, its own included
          if (std::strcmp(name, "nobody") == 0) fail("unknown name");
        }
        return std::strcmp(name, "nobody") == 0 ? value{} : Model::name(name);
      }
      case 2:
        if (nesting_ < max_nesting) {
          token("(");
          nesting_++;
          value inside = conditional();
          nesting_--;
          token(")");
          return inside;
        }
        [[fallthrough]];
      default: {
        std::string literal;
        value result = Model::literal(in_, literal);
        token(literal.c_str());
        return result;
      }
    }
  }

  choices& in_;
  const char* blank_ = "";
  std::string text_;
  const char* failure_ = nullptr;
  value value_{};
  unsigned calls_ = 0;
  unsigned nesting_ = 0;
  unsigned unary_ = 0;
};

// Evaluates the builder's text with eval (a callable taking const char*&, with the hook that
// counts hook_calls installed) and checks value or failure and the hook calls against it.
template <typename Model, typename Eval>
void check_oracle(const expression_builder<Model>& expected, Eval eval) {
  hook_calls = 0;
  const char* s = expected.text().c_str();
  try {
    auto result = eval(s);
    check(expected.failure() == nullptr);
    check(*s == 0);
    check(Model::same(result, expected.result()));
  } catch (const char* message) {
    check(expected.failure() != nullptr && std::strcmp(message, expected.failure()) == 0);
  }
  check(hook_calls == expected.hook_calls());
}

}  // namespace fuzz

#endif
