// tests/unit/support/deflate_samples.hpp - inputs for compressor tests
// deflate_samples(): the kinds a compressor meets, each small enough for every level in a debug
// build: text (this repository's own headers), machine-code-like binary and image-like pixels
// (the benchmark's generators), the fuzz corpus files, and sample_buffers() from zlib_reference.
#ifndef VOST_TESTS_SUPPORT_DEFLATE_SAMPLES_HPP
#define VOST_TESTS_SUPPORT_DEFLATE_SAMPLES_HPP

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "support/zlib_reference.hpp"

namespace vost_test {

// The repository's headers in sorted order, cut to n bytes (repeated if short).
inline bytes text_sample(std::size_t n) {
  const std::filesystem::path root = std::filesystem::path(VOST_TEST_DATA) / "../../include/vost";
  std::vector<std::filesystem::path> paths;
  for (const auto& e : std::filesystem::recursive_directory_iterator(root))
    if (e.is_regular_file()) paths.push_back(e.path());
  std::sort(paths.begin(), paths.end());
  bytes out;
  for (const auto& p : paths) {
    std::ifstream in(p, std::ios::binary);
    out.insert(out.end(), std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    if (out.size() >= n) break;
  }
  while (out.size() < n)
    out.insert(out.end(), out.begin(), out.begin() + long(std::min(out.size(), n - out.size())));
  out.resize(n);
  return out;
}

// Machine-code-like bytes: a skewed distribution with short repeats.
inline bytes binary_sample(std::size_t n) {
  bytes out(n);
  std::uint64_t state = 0x9e3779b97f4a7c15ull;
  for (std::size_t i = 0; i < n; i++) {
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    const std::uint8_t byte = static_cast<std::uint8_t>(state >> 56);
    out[i] = (byte & 0xc0) ? byte & 0x3f : byte;
    if (i >= 64 && (byte & 0x0f) == 0) out[i] = out[i - 1 - (byte >> 4)];
  }
  return out;
}

// 32-bit pixels of smooth gradients with a little noise.
inline bytes image_sample(std::size_t n) {
  bytes out(n);
  std::uint32_t noise = 12345;
  for (std::size_t i = 0; i < n; i++) {
    noise = noise * 1103515245u + 12345u;
    const std::size_t pixel = i / 4, x = pixel % 1024, y = pixel / 1024;
    const unsigned channel = i % 4;
    const unsigned value =
        channel == 3 ? 255 : static_cast<unsigned>((x * (channel + 1) + y * (3 - channel)) / 5);
    out[i] = static_cast<std::uint8_t>(value + ((noise >> 28) & 3));
  }
  return out;
}

inline std::vector<sample> deflate_samples() {
  std::vector<sample> s = sample_buffers();
  s.push_back({"text_150000", text_sample(150000)});
  s.push_back({"binary_100000", binary_sample(100000)});
  s.push_back({"image_100000", image_sample(100000)});
  const std::filesystem::path corpus = std::filesystem::path(VOST_TEST_DATA) / "../../fuzz/corpus";
  for (const char* dir : {"inflate", "gzip"}) {
    std::vector<std::filesystem::path> paths;
    for (const auto& e : std::filesystem::directory_iterator(corpus / dir)) paths.push_back(e.path());
    std::sort(paths.begin(), paths.end());
    for (const auto& p : paths) {
      std::ifstream in(p, std::ios::binary);
      s.push_back({std::string(dir) + "_" + p.filename().string(),
                   bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>())});
    }
  }
  return s;
}

}  // namespace vost_test

#endif
