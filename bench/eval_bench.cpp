// Evaluation of a short and a long expression, ns per evaluation of the text. vost's evaluators
// read the text and compute in one pass (a one-shot evaluation is all they do), so the peers do
// the same work: muparser with one parser kept and given the text each time (SetExpr, Eval), and
// with a parser built per expression. Evaluating an expression muparser has already parsed
// (SetExpr once, Eval in the loop) skips the reading altogether: it is quoted as a limit,
// the cost of the arithmetic alone.
// Integer evaluators are compared with muparser's integer parser (ParserInt: integer operands and
// truncating division), the double evaluator with its double parser. Every subject must give the
// known value of each expression, or the run stops.
#include <vost/string/math-floating-point.hpp>

#include "bench_support.hpp"

#include <cmath>
#include <string>

#if VOST_BENCH_HAVE_MUPARSER
#include <muParser.h>
#include <muParserInt.h>
#endif

namespace {

// Operators every evaluator and the peer share.
const char* const short_text = "1 + 2 * 3";
const char* const long_text =
    "(1 + 2) * 3 - 4 / 2 + (5 * (6 - 7)) + 8 * 9 - 10 + 11 * (12 - 13) + (14 + 15) * (16 - 17) / 18"
    " + (19 < 20) * 21 - (22 == 22) + 23 * 24 - 25 * (26 + 27 * (28 - 29 * (30 + 31))) - 32 / 33";

struct expression {
  const char* name;
  const char* text;
  long long integer;  // with truncating division
  double floating;
};
const expression expressions[] = {
    {"short", short_text, 7, 7.0},
    {"long", long_text, 1175149, 1175147.4191919193},
};

void check_value(const std::string& subject, const expression& e, double got, bool integer) {
  double expected = integer ? static_cast<double>(e.integer) : e.floating;
  bench::check(std::fabs(got - expected) <= 1e-9 * std::fabs(expected),
               "eval_" + std::string(e.name) + "/" + subject + " gives " + std::to_string(got) +
                   ", expected " + std::to_string(expected));
}

// Times f(text), after checking its value once.
template <typename F>
void one_shot(benchmark::State& state, const std::string& subject, const expression& e, bool integer, F f) {
  check_value(subject, e, static_cast<double>(f(e.text)), integer);
  for (auto _ : state) benchmark::DoNotOptimize(f(e.text));
}

int eval32(const char* text) {
  const char* s = text;
  return vost::eval(s, 0);
}
std::intmax_t eval64(const char* text) {
  std::intmax_t value = 0;
  bench::check(fixedpoint::eval(text, value), "fixedpoint::eval failed");
  return value;
}
double evalfp(const char* text) {
  double value = 0;
  bench::check(floatingpoint::eval(text, value), "floatingpoint::eval failed");
  return value;
}

#if VOST_BENCH_HAVE_MUPARSER
// One parser, given the text before every evaluation: muparser parses it again each time.
template <typename Parser>
void muparser_reused(benchmark::State& state, const std::string& subject, const expression& e, bool integer) {
  Parser parser;
  one_shot(state, subject, e, integer, [&parser](const char* text) {
    parser.SetExpr(text);
    return parser.Eval();
  });
}
// A parser built, given the text and evaluated per expression.
template <typename Parser>
void muparser_new(benchmark::State& state, const std::string& subject, const expression& e, bool integer) {
  one_shot(state, subject, e, integer, [](const char* text) {
    Parser parser;
    parser.SetExpr(text);
    return parser.Eval();
  });
}
// The text parsed once; only the evaluation of muparser's compiled form is timed. Its optimiser
// is off: on, it folds these constant expressions to one number and the loop times a load.
template <typename Parser> void muparser_eval_only(benchmark::State& state, const std::string& subject,
                                                   const expression& e, bool integer) {
  Parser parser;
  parser.EnableOptimizer(false);
  parser.SetExpr(e.text);
  check_value(subject, e, parser.Eval(), integer);
  for (auto _ : state) benchmark::DoNotOptimize(parser.Eval());
}
#endif

void add_muparser(const std::string& group, const expression& e, bool integer) {
  std::string base = integer ? "muparser_int" : "muparser";
#if VOST_BENCH_HAVE_MUPARSER
  auto add = [&](const std::string& subject, auto runner) {
    benchmark::RegisterBenchmark(
        (group + subject).c_str(),
        [subject, &e, integer, runner](benchmark::State& s) { runner(s, subject, e, integer); });
  };
  if (integer) {
    add(base, muparser_reused<mu::ParserInt>);
    add(base + "_new", muparser_new<mu::ParserInt>);
    add("limit_" + base + "_eval_only", muparser_eval_only<mu::ParserInt>);
  } else {
    add(base, muparser_reused<mu::Parser>);
    add(base + "_new", muparser_new<mu::Parser>);
    add("limit_" + base + "_eval_only", muparser_eval_only<mu::Parser>);
  }
#else
  for (std::string subject : {base, base + "_new", "limit_" + base + "_eval_only"})
    benchmark::RegisterBenchmark((group + subject).c_str(),
                                 [](benchmark::State& s) { bench::skip_missing(s, "muparser"); });
#endif
}

const int registered = [] {
  for (const expression& e : expressions) {
    const expression* p = &e;
    std::string integer = std::string("eval_") + e.name + "_int/";
    benchmark::RegisterBenchmark((integer + "vost_32").c_str(),
                                 [p](benchmark::State& s) { one_shot(s, "vost_32", *p, true, eval32); });
    benchmark::RegisterBenchmark((integer + "vost_fixedpoint").c_str(), [p](benchmark::State& s) {
      one_shot(s, "vost_fixedpoint", *p, true, eval64);
    });
    add_muparser(integer, e, true);
    std::string floating = std::string("eval_") + e.name + "_fp/";
    benchmark::RegisterBenchmark((floating + "vost_floatingpoint").c_str(), [p](benchmark::State& s) {
      one_shot(s, "vost_floatingpoint", *p, false, evalfp);
    });
    add_muparser(floating, e, false);
  }
  return 0;
}();

}  // namespace
