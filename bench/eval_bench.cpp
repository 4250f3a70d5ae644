// One-shot evaluation of a short and a long expression in each evaluator, ns per evaluation.
// Reference: muparser, which parses and then evaluates (what a one-shot caller of it pays).
#include <vost/string/math-floating-point.hpp>

#include "bench_support.hpp"

#if VOST_BENCH_HAVE_MUPARSER
#include <muParser.h>
#endif

namespace {

// Operators every evaluator and the peer share.
const char* const short_text = "1 + 2 * 3";
const char* const long_text =
    "(1 + 2) * 3 - 4 / 2 + (5 * (6 - 7)) + 8 * 9 - 10 + 11 * (12 - 13) + (14 + 15) * (16 - 17) / 18"
    " + (19 < 20) * 21 - (22 == 22) + 23 * 24 - 25 * (26 + 27 * (28 - 29 * (30 + 31))) - 32 / 33";

template <typename F> void one_shot(benchmark::State& state, const char* text, F f) {
  for (auto _ : state) benchmark::DoNotOptimize(f(text));
}

int eval32(const char* text) {
  const char* s = text;
  return vost::eval(s, 0);
}
std::intmax_t eval64(const char* text) {
  std::intmax_t value = 0;
  fixedpoint::eval(text, value);
  return value;
}
double evalfp(const char* text) {
  double value = 0;
  floatingpoint::eval(text, value);
  return value;
}

void peer(benchmark::State& state, const char* text) {
#if VOST_BENCH_HAVE_MUPARSER
  for (auto _ : state) {
    mu::Parser parser;
    parser.SetExpr(text);
    benchmark::DoNotOptimize(parser.Eval());
  }
#else
  (void)text;
  bench::skip_missing(state, "muparser");
#endif
}

const int registered = [] {
  for (auto [name, text] : {std::pair<const char*, const char*>{"short", short_text}, {"long", long_text}}) {
    std::string group = std::string("eval_") + name + "/";
    const char* t = text;
    benchmark::RegisterBenchmark((group + "vost_32").c_str(),
                                 [t](benchmark::State& s) { one_shot(s, t, eval32); });
    benchmark::RegisterBenchmark((group + "vost_fixedpoint").c_str(),
                                 [t](benchmark::State& s) { one_shot(s, t, eval64); });
    benchmark::RegisterBenchmark((group + "vost_floatingpoint").c_str(),
                                 [t](benchmark::State& s) { one_shot(s, t, evalfp); });
    benchmark::RegisterBenchmark((group + "ref_muparser").c_str(), [t](benchmark::State& s) { peer(s, t); });
  }
  return 0;
}();

}  // namespace
