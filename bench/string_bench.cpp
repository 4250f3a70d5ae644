// Number formatting and string building, ns per call. Peers: snprintf, std::to_chars,
// std::string and {fmt} through each call its users write for speed: fmt::format (a new
// std::string), fmt::format_to into a char buffer, the same with a compiled format (FMT_COMPILE),
// and fmt::format_int for decimals. Every subject of a group gets the same values (the same
// width: 32-bit values for eight hex digits, 64-bit values for sixteen and for decimals) and
// must write the same text as snprintf does for the first values of the sequence, or the run stops.
#include <vost/string.hpp>

#include "bench_support.hpp"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#if VOST_BENCH_HAVE_FMT
#include <fmt/compile.h>
#include <fmt/format.h>
#endif

namespace {

// Values that vary so no call is folded away; the same sequence for every subject.
std::uint64_t next_value(std::uint64_t& state) {
  // A linear congruential step, wrapping modulo 2^64. The low five bits of such a state run
  // through all 32 values in every 32 steps, so each right shift from 0 to 31 comes up equally
  // often.
  state = state * 6364136223846793005ull + 1442695040888963407ull;
  // The shift is taken from the state itself, so sizes vary without a second generator. From seed
  // 1 the first state is 7806831264735756412, its low five bits are 28, and the value returned is
  // about 2.9e10.
  return state >> (state & 31);
}

// Must stay at or below 4096, because fp_run indexes its value table directly with the check
// counter.
constexpr int checked_values = 256;

// The text_of overloads turn whatever a subject returns into an owned copy, so the check can
// compare texts after the shared buffer is reused. They run only in the check, not in the timed
// loops.
std::string text_of(const std::string& s) { return s; }
std::string text_of(std::string_view s) { return std::string(s); }
std::string text_of(const vost::string& s) { return s.data; }
// A const char* converts to both std::string and std::string_view, so without this overload the
// call would be ambiguous. The text is read up to its NUL, which subjects returning a bare pointer
// must therefore write.
std::string text_of(const char* s) { return s; }
#if VOST_BENCH_HAVE_FMT
// The digits live inside the format_int object, so they are copied out by pointer and length while
// that object is still alive.
std::string text_of(const fmt::format_int& f) { return std::string(f.data(), f.size()); }
#endif

// Times `f(buffer, value)` over the value sequence, after checking its text against `expected`
// for the first values. Value is the width every subject of the group receives.
template <typename Value, typename Expected, typename F>
void run(benchmark::State& state, const char* group, Expected expected, F f) {
  // One buffer serves every call, so a returned view or pointer is valid only until the next call
  // to f. Subjects that pass a size to snprintf or to_chars must keep it within these 128 bytes.
  char buffer[128];
  std::uint64_t seed = 1;
  for (int n = 0; n < checked_values; n++) {
    // For 32-bit groups the cast keeps the low 32 bits of the sequence value. The timed loop casts
    // the same way, so both loops see identical inputs.
    Value v = static_cast<Value>(next_value(seed));
    bench::check_equal(text_of(f(buffer, v)), expected(v), group);
  }
  // Restarting the seed makes the timed loop begin with the values just checked, and gives every
  // subject the same input order.
  seed = 1;
  for (auto _ : state) {
    // The cost of next_value is inside the measured time, equally for each subject of a group. A
    // result that owns memory is also destroyed within the iteration, so its release is counted
    // too.
    auto result = f(buffer, static_cast<Value>(next_value(seed)));
    // Without this the compiler could see that the result is unused and drop the formatting.
    benchmark::DoNotOptimize(result);
  }
}

// to_chars writes no padding: move the digits right and fill with zeros.
std::string_view padded_hex(char* buffer, std::uint64_t v, std::size_t width) {
  // Requires v to fit in width hex digits, as to_chars gets exactly that much room. Zero still
  // yields one digit, so n is at least 1.
  std::size_t n = static_cast<std::size_t>(std::to_chars(buffer, buffer + width, v, 16).ptr - buffer);
  // With v = 0x2a and width 8, n is 2: "2a" moves to offset 6 and six zeros go in front, giving
  // "0000002a". Source and target overlap when n is more than half the width, hence memmove rather
  // than memcpy. The move must come before the fill, which would otherwise overwrite the digits.
  std::memmove(buffer + width - n, buffer, n);
  std::memset(buffer, '0', width - n);
  return std::string_view(buffer, width);
}

// ---- hex8: 32-bit values as eight digits; hex16: 64-bit values as sixteen ----

std::string hex8_expected(std::uint32_t v) {
  char b[32];
  // The conversion to unsigned matches what %x reads from the argument list.
  std::snprintf(b, sizeof b, "%08x", unsigned(v));
  return b;
}
std::string hex16_expected(std::uint64_t v) {
  char b[32];
  // std::uint64_t may be unsigned long on some platforms, while %llx needs unsigned long long,
  // hence the cast.
  std::snprintf(b, sizeof b, "%016llx", static_cast<unsigned long long>(v));
  return b;
}

// Maps a digit count to the integer type and reference text of its group. The primary template has
// no definition, so any count other than 8 or 16 fails to compile.
template <unsigned digits> struct hex_width;
template <> struct hex_width<8> {
  using type = std::uint32_t;
  static std::string expected(type v) { return hex8_expected(v); }
};
template <> struct hex_width<16> {
  using type = std::uint64_t;
  static std::string expected(type v) { return hex16_expected(v); }
};

template <unsigned digits> const char* hex_group() { return digits == 8 ? "hex8" : "hex16"; }

// Ties the value type, group name and expected text to the digit count, so a subject supplies only
// its formatting call and cannot be run against the wrong width.
template <unsigned digits, typename F> void hex_run(benchmark::State& state, F f) {
  using W = hex_width<digits>;
  run<typename W::type>(state, hex_group<digits>(), W::expected, f);
}

template <unsigned digits> void hex_vost(benchmark::State& state) {
  // The result is returned by value, so the shared buffer stays unused.
  hex_run<digits>(state, [](char*, typename hex_width<digits>::type v) { return vost::hex<digits, '0'>(v); });
}
template <unsigned digits> void hex_to_chars(benchmark::State& state) {
  hex_run<digits>(state,
                  [](char* b, typename hex_width<digits>::type v) { return padded_hex(b, v, digits); });
}
template <unsigned digits> void hex_snprintf(benchmark::State& state) {
  hex_run<digits>(state, [](char* b, typename hex_width<digits>::type v) {
    // digits is a compile-time constant, so the choice of format string adds no branch to the
    // timed call.
    if constexpr (digits == 8)
      std::snprintf(b, 32, "%08x", unsigned(v));
    else
      std::snprintf(b, 32, "%016llx", static_cast<unsigned long long>(v));
    // Only the pointer is returned: the length is not measured in the timed loop, and text_of
    // finds the end by the NUL that snprintf writes.
    return static_cast<const char*>(b);
  });
}
#if VOST_BENCH_HAVE_FMT
template <unsigned digits> void hex_fmt_format(benchmark::State& state) {
  hex_run<digits>(state, [](char*, typename hex_width<digits>::type v) {
    return digits == 8 ? fmt::format("{:08x}", v) : fmt::format("{:016x}", v);
  });
}
template <unsigned digits> void hex_fmt_format_to(benchmark::State& state) {
  hex_run<digits>(state, [](char* b, typename hex_width<digits>::type v) {
    // format_to returns the end of its output and writes no NUL, so the length has to come from
    // that pointer.
    char* end = digits == 8 ? fmt::format_to(b, "{:08x}", v) : fmt::format_to(b, "{:016x}", v);
    return std::string_view(b, static_cast<std::size_t>(end - b));
  });
}
template <unsigned digits> void hex_fmt_compile(benchmark::State& state) {
  hex_run<digits>(state, [](char* b, typename hex_width<digits>::type v) {
    // FMT_COMPILE needs a literal, so each width has its own call instead of a format string
    // chosen at run time.
    char* end = digits == 8 ? fmt::format_to(b, FMT_COMPILE("{:08x}"), v)
                            : fmt::format_to(b, FMT_COMPILE("{:016x}"), v);
    return std::string_view(b, static_cast<std::size_t>(end - b));
  });
}
#else
template <unsigned digits> void hex_fmt_format(benchmark::State& state) { bench::skip_missing(state, "fmt"); }
template <unsigned digits> void hex_fmt_format_to(benchmark::State& state) {
  bench::skip_missing(state, "fmt");
}
template <unsigned digits> void hex_fmt_compile(benchmark::State& state) {
  bench::skip_missing(state, "fmt");
}
#endif

// ---- decimal: 64-bit values of every length, no padding ----

std::string decimal_expected(std::uint64_t v) {
  char b[32];
  // The largest 64-bit value, 18446744073709551615, has 20 digits, so 32 bytes leave room for the
  // NUL.
  std::snprintf(b, sizeof b, "%llu", static_cast<unsigned long long>(v));
  return b;
}
template <typename F> void decimal_run(benchmark::State& state, F f) {
  run<std::uint64_t>(state, "decimal", decimal_expected, f);
}

void decimal_vost_string(benchmark::State& state) {
  // This form takes no buffer and returns its text as a value; the writer form below is handed the
  // buffer.
  decimal_run(state, [](char*, std::uint64_t v) { return vost::decimal<0, ' '>(v); });
}
void decimal_vost_writer(benchmark::State& state) {
  // The text is read from the returned pointer, not from b, so that pointer must address the first
  // digit.
  decimal_run(state, [](char* b, std::uint64_t v) { return static_cast<const char*>(vost::decimal(b, v)); });
}
void decimal_to_chars(benchmark::State& state) {
  decimal_run(state, [](char* b, std::uint64_t v) {
    // Twenty digits at most fit in the 32 bytes offered, so to_chars cannot run out of room and
    // its error code is not looked at.
    return std::string_view(b, static_cast<std::size_t>(std::to_chars(b, b + 32, v).ptr - b));
  });
}
void decimal_snprintf(benchmark::State& state) {
  decimal_run(state, [](char* b, std::uint64_t v) {
    std::snprintf(b, 32, "%llu", static_cast<unsigned long long>(v));
    return static_cast<const char*>(b);
  });
}
#if VOST_BENCH_HAVE_FMT
void decimal_fmt_format(benchmark::State& state) {
  decimal_run(state, [](char*, std::uint64_t v) { return fmt::format("{}", v); });
}
void decimal_fmt_format_to(benchmark::State& state) {
  decimal_run(state, [](char* b, std::uint64_t v) {
    return std::string_view(b, static_cast<std::size_t>(fmt::format_to(b, "{}", v) - b));
  });
}
void decimal_fmt_compile(benchmark::State& state) {
  decimal_run(state, [](char* b, std::uint64_t v) {
    return std::string_view(b, static_cast<std::size_t>(fmt::format_to(b, FMT_COMPILE("{}"), v) - b));
  });
}
void decimal_fmt_format_int(benchmark::State& state) {
  // Returns the object that holds the digits instead of a pointer into it, which would dangle once
  // the lambda ends.
  decimal_run(state, [](char*, std::uint64_t v) { return fmt::format_int(v); });
}
#else
void decimal_fmt_format(benchmark::State& state) { bench::skip_missing(state, "fmt"); }
void decimal_fmt_format_to(benchmark::State& state) { bench::skip_missing(state, "fmt"); }
void decimal_fmt_compile(benchmark::State& state) { bench::skip_missing(state, "fmt"); }
void decimal_fmt_format_int(benchmark::State& state) { bench::skip_missing(state, "fmt"); }
#endif

// ---- integer_lengths, decimal_lengths: 64-bit values with every digit count alike ----
// A random value shifted right by 0 to 63 bits: each bit length, so each digit count from 1 to
// 20, comes up about equally often. integer's peers write the '+' it always writes.

std::uint64_t any_length(std::uint64_t& state) {
  // A single sequence value can have up to 31 leading zero bits. Mixing in a second one moved up
  // by 32 fills the upper half, so that the shift below decides the length.
  std::uint64_t bits = next_value(state) ^ (next_value(state) << 32);
  // A shift of 63 leaves 0 or 1 and a shift of 0 keeps all 64 bits. Each value uses up three steps
  // of the sequence.
  return bits >> (next_value(state) % 64);
}
std::int64_t signed_any_length(std::uint64_t& state) {
  std::uint64_t v = any_length(state);
  // The lowest bit gives the sign and the rest the magnitude: 10 becomes 5, 11 becomes -5, and 1
  // becomes 0. The magnitude is at most 2^63 - 1, so neither the cast nor the negation can
  // overflow; the smallest std::int64_t is never produced.
  return (v & 1) ? -static_cast<std::int64_t>(v >> 1) : static_cast<std::int64_t>(v >> 1);
}

// Same check-then-time scheme as run, but values come from the any_length generators, chosen by
// the signedness of Value. Their cost is part of each timed iteration, so figures compare within a
// group rather than with the decimal group.
template <typename Value, typename Expected, typename F>
void lengths_run(benchmark::State& state, const char* group, Expected expected, F f) {
  char buffer[64];
  std::uint64_t seed = 1;
  for (int n = 0; n < checked_values; n++) {
    Value v;
    if constexpr (std::is_signed_v<Value>)
      v = signed_any_length(seed);
    else
      v = any_length(seed);
    bench::check_equal(text_of(f(buffer, v)), expected(v), group);
  }
  seed = 1;
  for (auto _ : state) {
    Value v;
    if constexpr (std::is_signed_v<Value>)
      v = signed_any_length(seed);
    else
      v = any_length(seed);
    auto result = f(buffer, v);
    benchmark::DoNotOptimize(result);
  }
}

std::string integer_expected(std::int64_t v) {
  char b[32];
  // The + flag also puts a sign on zero, giving "+0".
  std::snprintf(b, sizeof b, "%+lld", static_cast<long long>(v));
  return b;
}

void integer_lengths_vost(benchmark::State& state) {
  lengths_run<std::int64_t>(state, "integer_lengths", integer_expected, [](char* b, std::int64_t v) {
    return static_cast<const char*>(vost::integer(b, v));
  });
}
void integer_lengths_to_chars(benchmark::State& state) {
  lengths_run<std::int64_t>(state, "integer_lengths", integer_expected, [](char* b, std::int64_t v) {
    char* p = b;
    // to_chars writes a minus but never a plus. Zero counts as positive here, to match the "+0" of
    // the expected text.
    if (v >= 0) *p++ = '+';
    // The length is counted from b, not p, so the plus is included: 42 gives "+42" with length 3.
    return std::string_view(b, static_cast<std::size_t>(std::to_chars(p, b + 32, v).ptr - b));
  });
}
void decimal_lengths_vost(benchmark::State& state) {
  lengths_run<std::uint64_t>(state, "decimal_lengths", decimal_expected, [](char* b, std::uint64_t v) {
    return static_cast<const char*>(vost::decimal(b, v));
  });
}
void decimal_lengths_to_chars(benchmark::State& state) {
  lengths_run<std::uint64_t>(state, "decimal_lengths", decimal_expected, [](char* b, std::uint64_t v) {
    return std::string_view(b, static_cast<std::size_t>(std::to_chars(b, b + 32, v).ptr - b));
  });
}
#if VOST_BENCH_HAVE_FMT
void decimal_lengths_fmt_format_int(benchmark::State& state) {
  lengths_run<std::uint64_t>(state, "decimal_lengths", decimal_expected,
                             [](char*, std::uint64_t v) { return fmt::format_int(v); });
}
#else
void decimal_lengths_fmt_format_int(benchmark::State& state) { bench::skip_missing(state, "fmt"); }
#endif

// ---- fp, string_double: doubles in fixed notation with six decimals ----
// 4096 values, a third each: small integers (0 to 999), money (two decimals, below 100000) and
// random doubles spread evenly in magnitude from 1e-10 to 1e15, signs mixed. vost trims the
// trailing zeros that the peers write ("2.5" for "2.500000"); each is checked against snprintf
// in its own form.

const std::vector<double>& fp_values() {
  // Built once, on the first call, and shared by all floating-point subjects. fp_run fetches it
  // before its timed loop, so the pow calls are not measured.
  static const std::vector<double> values = [] {
    std::vector<double> v;
    std::uint64_t seed = 7;
    // The count must stay 4096 to agree with the index mask in fp_run. The three kinds alternate,
    // so the checked prefix contains all of them.
    for (int n = 0; n < 4096; n++) {
      std::uint64_t r = next_value(seed);
      double x;
      if (n % 3 == 0)
        x = static_cast<double>(r % 1000);
      else if (n % 3 == 1)
        x = static_cast<double>(r % 10000000) / 100;
      else
        x = std::pow(10.0, -10 + 25 * (static_cast<double>(r % 1000000007) / 1000000007.0));
      // Bit 40 gives the sign. When next_value has shifted by 24 or more that bit is always clear,
      // so negative values are the minority.
      v.push_back((r >> 40) & 1 ? -x : x);
    }
    return v;
  }();
  return values;
}

std::string fixed6_expected(double d) {
  char b[64];
  std::snprintf(b, sizeof b, "%f", d);
  return b;
}
// Derives the trimmed form from the snprintf text, so the rounding to six decimals is the same in
// both. One digit always stays after the point: "2.500000" becomes "2.5" and "3.000000" becomes
// "3.0".
std::string trimmed_expected(double d) {
  std::string s = fixed6_expected(d);
  while (s.back() == '0' && s[s.size() - 2] != '.') s.pop_back();
  return s;
}

template <typename Expected, typename F>
void fp_run(benchmark::State& state, const char* group, Expected expected, F f) {
  char buffer[128];
  const std::vector<double>& values = fp_values();
  for (int n = 0; n < checked_values; n++)
    bench::check_equal(text_of(f(buffer, values[n])), expected(values[n]), group);
  std::size_t n = 0;
  for (auto _ : state) {
    // Masking with 4095 wraps the index from the last value back to the first, which works because
    // the table size is a power of two.
    auto result = f(buffer, values[n++ & 4095]);
    benchmark::DoNotOptimize(result);
  }
}

void fp_vost(benchmark::State& state) {
  fp_run(state, "fp", trimmed_expected, [](char* b, double d) {
    // Widening to long double is exact, so the value formatted is the same double the peers get.
    // The text is then read from b itself, so it must start there.
    vost::fp(b, static_cast<long double>(d));
    return static_cast<const char*>(b);
  });
}
void fp_to_chars(benchmark::State& state) {
  fp_run(state, "fp", fixed6_expected, [](char* b, double d) {
    // The explicit precision of 6 matters: without it to_chars would write the shortest digits
    // that read back as d and differ from "%f".
    return std::string_view(
        b, static_cast<std::size_t>(std::to_chars(b, b + 64, d, std::chars_format::fixed, 6).ptr - b));
  });
}
void fp_snprintf(benchmark::State& state) {
  fp_run(state, "fp", fixed6_expected, [](char* b, double d) {
    std::snprintf(b, 64, "%f", d);
    return static_cast<const char*>(b);
  });
}
void string_double_vost(benchmark::State& state) {
  fp_run(
      state, "string_double", [](double d) { return "v=" + trimmed_expected(d); },
      [](char*, double d) { return vost::string("v=", d); });
}
#if VOST_BENCH_HAVE_FMT
void fp_fmt_compile(benchmark::State& state) {
  fp_run(state, "fp", fixed6_expected, [](char* b, double d) {
    return std::string_view(b, static_cast<std::size_t>(fmt::format_to(b, FMT_COMPILE("{:f}"), d) - b));
  });
}
void string_double_fmt_format(benchmark::State& state) {
  fp_run(
      state, "string_double", [](double d) { return "v=" + fixed6_expected(d); },
      [](char*, double d) { return fmt::format("v={:f}", d); });
}
#else
void fp_fmt_compile(benchmark::State& state) { bench::skip_missing(state, "fmt"); }
void string_double_fmt_format(benchmark::State& state) { bench::skip_missing(state, "fmt"); }
#endif

// ---- string_build: "x=+5 y=5 b=true d=2.5 name=value" from five values ----
// The integer and the flag vary (the integer's sign too); the double stays 2.5, a value every
// subject writes the same way, read through an opaque copy so no subject can fold it.

struct build_values {
  int i;
  bool b;
  double d;
};
// volatile forces a real load on each read, and build_from reads it once per value.
volatile double opaque_d = 2.5;
build_values build_from(std::uint64_t v) {
  // The integer lies between -1000 and 1000. For v = 1005 it is 5, and bit 6 is set, so the flag
  // is true, which gives the sample line above.
  return {static_cast<int>(v % 2001) - 1000, (v & 64) != 0, opaque_d};
}
std::string build_expected(std::uint64_t v) {
  build_values x = build_from(v);
  char out[128];
  // A negative integer wraps in the y field: with a 32-bit int, -1 prints as x=-1 y=4294967295. %g
  // keeps six significant digits while other subjects use the shortest exact form, so a constant
  // with more digits than 2.5 could make the texts differ.
  std::snprintf(out, sizeof out, "x=%+d y=%u b=%s d=%g name=%s", x.i, unsigned(x.i), x.b ? "true" : "false",
                x.d, "value");
  return out;
}
template <typename F> void build_run(benchmark::State& state, F f) {
  // The five fields are derived from v inside the timed call, which adds the same work to every
  // string_build subject.
  run<std::uint64_t>(state, "string_build", build_expected,
                     [f](char* b, std::uint64_t v) { return f(b, build_from(v)); });
}

void build_vost(benchmark::State& state) {
  build_run(state, [](char*, const build_values& x) {
    // To match the expected text, x.i must come out with its sign, plus included, and the unsigned
    // copy without one.
    return vost::string("x=", x.i, " y=", unsigned(x.i), " b=", x.b, " d=", x.d, " name=", "value");
  });
}
void build_std_string(benchmark::State& state) {
  build_run(state, [](char*, const build_values& x) {
    // std::to_string writes a minus but no plus, so the plus for zero and above is part of the
    // prefix.
    std::string s = x.i < 0 ? "x=" : "x=+";
    s += std::to_string(x.i);
    s += " y=";
    s += std::to_string(unsigned(x.i));
    // Choosing between two whole literals covers the flag and the label after it in a single
    // append.
    s += x.b ? " b=true d=" : " b=false d=";
    char d[32];
    // With no format given, to_chars writes the shortest text that reads back as the same double,
    // "2.5" here. It adds no NUL, so the append is bounded by the returned end pointer.
    s.append(d, std::to_chars(d, d + sizeof d, x.d).ptr);
    s += " name=value";
    return s;
  });
}
void build_snprintf(benchmark::State& state) {
  build_run(state, [](char* b, const build_values& x) {
    std::snprintf(b, 128, "x=%+d y=%u b=%s d=%g name=%s", x.i, unsigned(x.i), x.b ? "true" : "false", x.d,
                  "value");
    return static_cast<const char*>(b);
  });
}
#if VOST_BENCH_HAVE_FMT
void build_fmt_format(benchmark::State& state) {
  build_run(state, [](char*, const build_values& x) {
    // {:+} asks for the plus sign, and a plain {} writes a bool as true or false, so no text has
    // to be chosen by hand.
    return fmt::format("x={:+} y={} b={} d={} name={}", x.i, unsigned(x.i), x.b, x.d, "value");
  });
}
void build_fmt_format_to(benchmark::State& state) {
  build_run(state, [](char* b, const build_values& x) {
    char* end = fmt::format_to(b, "x={:+} y={} b={} d={} name={}", x.i, unsigned(x.i), x.b, x.d, "value");
    return std::string_view(b, static_cast<std::size_t>(end - b));
  });
}
void build_fmt_compile(benchmark::State& state) {
  build_run(state, [](char* b, const build_values& x) {
    char* end = fmt::format_to(b, FMT_COMPILE("x={:+} y={} b={} d={} name={}"), x.i, unsigned(x.i), x.b, x.d,
                               "value");
    return std::string_view(b, static_cast<std::size_t>(end - b));
  });
}
#else
void build_fmt_format(benchmark::State& state) { bench::skip_missing(state, "fmt"); }
void build_fmt_format_to(benchmark::State& state) { bench::skip_missing(state, "fmt"); }
void build_fmt_compile(benchmark::State& state) { bench::skip_missing(state, "fmt"); }
#endif

}  // namespace

// Each name is group/subject, with the same group text the check receives, so one group can be
// selected by its prefix. All entries are registered unconditionally; without fmt its entries lead
// to the skipping functions.
BENCHMARK(hex_vost<8>)->Name("hex8/vost");
BENCHMARK(hex_to_chars<8>)->Name("hex8/to_chars");
BENCHMARK(hex_fmt_format<8>)->Name("hex8/fmt_format");
BENCHMARK(hex_fmt_format_to<8>)->Name("hex8/fmt_format_to");
BENCHMARK(hex_fmt_compile<8>)->Name("hex8/fmt_compile");
BENCHMARK(hex_snprintf<8>)->Name("hex8/snprintf");
BENCHMARK(hex_vost<16>)->Name("hex16/vost");
BENCHMARK(hex_to_chars<16>)->Name("hex16/to_chars");
BENCHMARK(hex_fmt_format<16>)->Name("hex16/fmt_format");
BENCHMARK(hex_fmt_format_to<16>)->Name("hex16/fmt_format_to");
BENCHMARK(hex_fmt_compile<16>)->Name("hex16/fmt_compile");
BENCHMARK(hex_snprintf<16>)->Name("hex16/snprintf");
// vost_string returns a string value, while vost_writer fills the caller's buffer, so the two are
// separate subjects of one group.
BENCHMARK(decimal_vost_string)->Name("decimal/vost_string");
BENCHMARK(decimal_vost_writer)->Name("decimal/vost_writer");
BENCHMARK(decimal_to_chars)->Name("decimal/to_chars");
BENCHMARK(decimal_fmt_format)->Name("decimal/fmt_format");
BENCHMARK(decimal_fmt_format_to)->Name("decimal/fmt_format_to");
BENCHMARK(decimal_fmt_compile)->Name("decimal/fmt_compile");
BENCHMARK(decimal_fmt_format_int)->Name("decimal/fmt_format_int");
BENCHMARK(decimal_snprintf)->Name("decimal/snprintf");
BENCHMARK(integer_lengths_vost)->Name("integer_lengths/vost_writer");
BENCHMARK(integer_lengths_to_chars)->Name("integer_lengths/to_chars");
BENCHMARK(decimal_lengths_vost)->Name("decimal_lengths/vost_writer");
BENCHMARK(decimal_lengths_to_chars)->Name("decimal_lengths/to_chars");
BENCHMARK(decimal_lengths_fmt_format_int)->Name("decimal_lengths/fmt_format_int");
BENCHMARK(fp_vost)->Name("fp/vost");
BENCHMARK(fp_to_chars)->Name("fp/to_chars");
BENCHMARK(fp_fmt_compile)->Name("fp/fmt_compile");
BENCHMARK(fp_snprintf)->Name("fp/snprintf");
BENCHMARK(string_double_vost)->Name("string_double/vost");
BENCHMARK(string_double_fmt_format)->Name("string_double/fmt_format");
BENCHMARK(build_vost)->Name("string_build/vost");
BENCHMARK(build_std_string)->Name("string_build/std_string");
BENCHMARK(build_fmt_format)->Name("string_build/fmt_format");
BENCHMARK(build_fmt_format_to)->Name("string_build/fmt_format_to");
BENCHMARK(build_fmt_compile)->Name("string_build/fmt_compile");
BENCHMARK(build_snprintf)->Name("string_build/snprintf");
