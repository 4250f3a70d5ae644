// Number formatting and string building, ns per call. Reference: snprintf; peers: {fmt},
// std::to_chars, std::string.
#include <vost/string.hpp>

#include "bench_support.hpp"

#include <charconv>
#include <cstdio>
#include <string>

#if VOST_BENCH_HAVE_FMT
#include <fmt/format.h>
#endif

namespace {

// Values that vary so no call is folded away; the same sequence for every subject.
std::uint64_t next_value(std::uint64_t& state) {
  state = state * 6364136223846793005ull + 1442695040888963407ull;
  return state >> (state & 31);
}

void hex_vost(benchmark::State& state) {
  std::uint64_t seed = 1;
  for (auto _ : state) benchmark::DoNotOptimize(vost::hex<8, '0'>(next_value(seed)).data[0]);
}
void hex_to_chars(benchmark::State& state) {
  std::uint64_t seed = 1;
  char buffer[32];
  for (auto _ : state) {
    std::uint32_t v = static_cast<std::uint32_t>(next_value(seed));
    auto end = std::to_chars(buffer, buffer + 8, v, 16).ptr;  // then pad to eight digits
    std::size_t n = end - buffer;
    std::memmove(buffer + 8 - n, buffer, n);
    std::memset(buffer, '0', 8 - n);
    buffer[8] = 0;
    benchmark::DoNotOptimize(buffer[0]);
  }
}
void hex_fmt(benchmark::State& state) {
#if VOST_BENCH_HAVE_FMT
  std::uint64_t seed = 1;
  for (auto _ : state) benchmark::DoNotOptimize(fmt::format("{:08x}", std::uint32_t(next_value(seed))));
#else
  bench::skip_missing(state, "fmt");
#endif
}
void hex_snprintf(benchmark::State& state) {
  std::uint64_t seed = 1;
  char buffer[32];
  for (auto _ : state) {
    std::snprintf(buffer, sizeof buffer, "%08x", unsigned(std::uint32_t(next_value(seed))));
    benchmark::DoNotOptimize(buffer[0]);
  }
}

void decimal_vost_string(benchmark::State& state) {
  std::uint64_t seed = 1;
  for (auto _ : state) benchmark::DoNotOptimize(vost::decimal<0, ' '>(next_value(seed)).data[0]);
}
void decimal_vost_writer(benchmark::State& state) {
  std::uint64_t seed = 1;
  char buffer[32];
  for (auto _ : state) benchmark::DoNotOptimize(vost::decimal(buffer, next_value(seed))[0]);
}
void decimal_to_chars(benchmark::State& state) {
  std::uint64_t seed = 1;
  char buffer[32];
  for (auto _ : state) {
    *std::to_chars(buffer, buffer + 31, next_value(seed)).ptr = 0;
    benchmark::DoNotOptimize(buffer[0]);
  }
}
void decimal_fmt(benchmark::State& state) {
#if VOST_BENCH_HAVE_FMT
  std::uint64_t seed = 1;
  for (auto _ : state) benchmark::DoNotOptimize(fmt::format("{}", next_value(seed)));
#else
  bench::skip_missing(state, "fmt");
#endif
}
void decimal_snprintf(benchmark::State& state) {
  std::uint64_t seed = 1;
  char buffer[32];
  for (auto _ : state) {
    std::snprintf(buffer, sizeof buffer, "%llu", static_cast<unsigned long long>(next_value(seed)));
    benchmark::DoNotOptimize(buffer[0]);
  }
}

// "x=+5 y=5 b=true d=2.5" from five values.
void build_vost(benchmark::State& state) {
  int i = 5;
  for (auto _ : state) {
    vost::string s("x=", i, " y=", unsigned(i), " b=", true, " d=", 2.5, " name=", "value");
    benchmark::DoNotOptimize(s.data[0]);
  }
}
void build_std_string(benchmark::State& state) {
  int i = 5;
  for (auto _ : state) {
    std::string s = "x=+" + std::to_string(i) + " y=" + std::to_string(unsigned(i)) + " b=" + "true" +
                    " d=" + std::to_string(2.5) + " name=" + "value";
    benchmark::DoNotOptimize(s.data());
  }
}
void build_fmt(benchmark::State& state) {
#if VOST_BENCH_HAVE_FMT
  int i = 5;
  for (auto _ : state) {
    auto s = fmt::format("x={:+} y={} b={} d={} name={}", i, unsigned(i), true, 2.5, "value");
    benchmark::DoNotOptimize(s.data());
  }
#else
  bench::skip_missing(state, "fmt");
#endif
}
void build_snprintf(benchmark::State& state) {
  int i = 5;
  char buffer[128];
  for (auto _ : state) {
    std::snprintf(buffer, sizeof buffer, "x=%+d y=%u b=%s d=%g name=%s", i, unsigned(i), "true", 2.5,
                  "value");
    benchmark::DoNotOptimize(buffer[0]);
  }
}

}  // namespace

BENCHMARK(hex_vost)->Name("hex8/vost");
BENCHMARK(hex_to_chars)->Name("hex8/to_chars");
BENCHMARK(hex_fmt)->Name("hex8/fmt");
BENCHMARK(hex_snprintf)->Name("hex8/ref_snprintf");
BENCHMARK(decimal_vost_string)->Name("decimal/vost_string");
BENCHMARK(decimal_vost_writer)->Name("decimal/vost_writer");
BENCHMARK(decimal_to_chars)->Name("decimal/to_chars");
BENCHMARK(decimal_fmt)->Name("decimal/fmt");
BENCHMARK(decimal_snprintf)->Name("decimal/ref_snprintf");
BENCHMARK(build_vost)->Name("string_build/vost");
BENCHMARK(build_std_string)->Name("string_build/std_string");
BENCHMARK(build_fmt)->Name("string_build/fmt");
BENCHMARK(build_snprintf)->Name("string_build/ref_snprintf");
