// Shared pieces of the benchmarks: the deterministic corpus and the naming rule.
// Every benchmark is named "<group>/<subject>"; within a group, the subject whose name starts with
// "ref_" is the reference that bench/report.py divides by. A subject whose peer library was not
// found at build time is registered anyway and reports itself as skipped.
#ifndef VOST_BENCH_SUPPORT_HPP
#define VOST_BENCH_SUPPORT_HPP

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace bench {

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

}  // namespace bench

#endif
