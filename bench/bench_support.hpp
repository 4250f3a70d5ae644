// Shared pieces of the benchmarks: the deterministic corpus, the output check and the naming rule.
// Every benchmark is named "<group>/<subject>"; a group is one row of work that every subject in
// it does alike (same input, same output). bench/report.py reads the subject's name:
//   "vost..."   vost's own (vost, vost_32, vost_writer); a group may hold several;
//   "limit_..." a bound rather than a choice a user has (memcpy of the output, one fread of the
//               whole file, evaluating a pre-parsed expression); quoted in its own column;
//   anything else is a peer, the call a speed-minded user of that library writes. The fastest
//               peer of each group is the reference vost is divided by.
// The older "ref_" prefix is read as a peer with the prefix dropped, except "ref_memcpy" and
// "ref_fread", which are read as limits. A subject whose peer library was not found at build
// time is registered anyway and reports itself as skipped.
// A subject checks its output against the expected one (bench::check) before or after timing;
// a wrong output stops the whole run with a message, so no figure is ever quoted for wrong work.
#ifndef VOST_BENCH_SUPPORT_HPP
#define VOST_BENCH_SUPPORT_HPP

#include <benchmark/benchmark.h>
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace bench {

// Stops the run: a subject produced the wrong output, so none of its figures may be quoted.
[[noreturn]] inline void fail(const std::string& what) {
  std::fflush(stdout);
  std::fprintf(stderr, "vost_bench: wrong output: %s\n", what.c_str());
  std::exit(3);
}

// Stops the run with `what` unless `ok`.
inline void check(bool ok, const std::string& what) {
  if (!ok) fail(what);
}

// Stops the run unless `got` equals `expected`, naming both.
inline void check_equal(const std::string& got, const std::string& expected, const std::string& what) {
  if (got != expected) fail(what + ": got \"" + got + "\", expected \"" + expected + "\"");
}

inline void skip_missing(benchmark::State& state, const char* peer) {
  std::string message = std::string("skipped: ") + peer + " was not found at build time";
  state.SkipWithError(message.c_str());
  for (auto _ : state) {
  }
}

// Text: the C headers of the machine, in sorted path order, up to `bytes`; repeated if short.
inline std::vector<std::uint8_t> text_corpus(std::size_t bytes) {
  std::vector<std::filesystem::path> paths;
  for (const char* root : {"/usr/include"}) {
    std::error_code error;
    for (auto it = std::filesystem::recursive_directory_iterator(root, error);
         it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
      if (error) break;
      if (it->is_regular_file() && it->path().extension() == ".h") paths.push_back(it->path());
    }
  }
  std::sort(paths.begin(), paths.end());
  std::vector<std::uint8_t> out;
  for (const auto& path : paths) {
    std::ifstream in(path, std::ios::binary);
    out.insert(out.end(), std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    if (out.size() >= bytes) break;
  }
  if (out.empty()) out.assign(64, 'x');
  while (out.size() < bytes)
    out.insert(out.end(), out.begin(), out.begin() + std::min(out.size(), bytes - out.size()));
  out.resize(bytes);
  return out;
}

// Binary: machine-code-like bytes from a fixed generator, some runs and repeats.
inline std::vector<std::uint8_t> binary_corpus(std::size_t bytes) {
  std::vector<std::uint8_t> out(bytes);
  std::uint64_t state = 0x9e3779b97f4a7c15ull;
  for (std::size_t n = 0; n < bytes; n++) {
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    std::uint8_t byte = static_cast<std::uint8_t>(state >> 56);
    out[n] = (byte & 0xc0) ? byte & 0x3f : byte;  // skewed distribution
    if (n >= 64 && (byte & 0x0f) == 0) out[n] = out[n - 1 - (byte >> 4)];
  }
  return out;
}

// Image-like: 32-bit pixels of smooth gradients with a little noise.
inline std::vector<std::uint8_t> image_corpus(std::size_t bytes) {
  std::vector<std::uint8_t> out(bytes);
  std::uint32_t noise = 12345;
  for (std::size_t n = 0; n < bytes; n++) {
    noise = noise * 1103515245u + 12345u;
    std::size_t pixel = n / 4, x = pixel % 1024, y = pixel / 1024;
    unsigned channel = n % 4;
    unsigned value = channel == 3 ? 255 : static_cast<unsigned>((x * (channel + 1) + y * (3 - channel)) / 5);
    out[n] = static_cast<std::uint8_t>(value + ((noise >> 28) & 3));
  }
  return out;
}

// zlib's deflate of in at level; window_bits as deflateInit2 takes them (-15 raw DEFLATE, 15 zlib,
// 16 + 15 gzip). Makes the compressed inputs that the decoding benchmarks read.
inline std::vector<std::uint8_t> zlib_deflate(const std::vector<std::uint8_t>& in, int level,
                                              int window_bits) {
  z_stream z;
  std::memset(&z, 0, sizeof z);
  deflateInit2(&z, level, Z_DEFLATED, window_bits, 8, Z_DEFAULT_STRATEGY);
  std::vector<std::uint8_t> out(deflateBound(&z, static_cast<uLong>(in.size())));
  z.next_in = const_cast<std::uint8_t*>(in.data());
  z.avail_in = static_cast<uInt>(in.size());
  z.next_out = out.data();
  z.avail_out = static_cast<uInt>(out.size());
  deflate(&z, Z_FINISH);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

}  // namespace bench

#endif
