// tests/unit/support/inflate_paths.hpp - the DEFLATE decoder's loops run side by side
// run_path() decodes through one choice of symbol loops (puff_with()) into a buffer of canaries;
// expect_paths_agree() checks that the careful loops, the fast ones this processor runs and the
// portable fast ones give the same result, counts and buffer. zlib_settings are the zlib levels
// and strategies the decoder's tests compress their samples with.
#ifndef VOST_TESTS_SUPPORT_INFLATE_PATHS_HPP
#define VOST_TESTS_SUPPORT_INFLATE_PATHS_HPP

#include <vost/inflate.hpp>

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

namespace vost_test {

constexpr std::uint8_t inflate_canary = 0xa5;

struct outcome {
  int rc;
  unsigned long destlen, sourcelen;
  std::vector<std::uint8_t> out;  // the whole buffer: capacity bytes, then canaries
};

// puff_with() on an exact-size heap copy of in (so sanitizers see any read past it), into
// capacity bytes of canaries followed by 16 more.
inline outcome run_path(vost::puff::path how, const std::vector<std::uint8_t>& in, unsigned long capacity) {
  std::unique_ptr<unsigned char[]> source(new unsigned char[in.size()]);
  std::copy(in.begin(), in.end(), source.get());
  outcome o{0, capacity, in.size(), std::vector<std::uint8_t>(capacity + 16, inflate_canary)};
  o.rc = vost::puff::puff_with(o.out.data(), &o.destlen, source.get(), &o.sourcelen, how);
  return o;
}

// Same result, counts and every byte of the buffer through the careful loops and the fast ones,
// both those this processor runs (with BMI2 where it has it) and the portable ones.
inline void expect_paths_agree(const std::vector<std::uint8_t>& in, unsigned long capacity) {
  outcome careful = run_path(vost::puff::path::careful, in, capacity);
  for (auto how : {vost::puff::path::fast, vost::puff::path::portable}) {
    outcome fast = run_path(how, in, capacity);
    const char* which = how == vost::puff::path::fast ? "fast" : "portable";
    EXPECT_EQ(fast.rc, careful.rc) << which << ", capacity " << capacity << ", input " << in.size();
    EXPECT_EQ(fast.destlen, careful.destlen) << which << ", capacity " << capacity << ", input " << in.size();
    EXPECT_EQ(fast.sourcelen, careful.sourcelen)
        << which << ", capacity " << capacity << ", input " << in.size();
    EXPECT_TRUE(fast.out == careful.out) << which << ", capacity " << capacity << ", input " << in.size();
  }
}

struct zlib_setting {
  const char* name;
  int level, strategy;
};
inline const zlib_setting zlib_settings[] = {
    {"stored", 0, Z_DEFAULT_STRATEGY},
    {"fast", 1, Z_DEFAULT_STRATEGY},
    {"default", 6, Z_DEFAULT_STRATEGY},
    {"best", 9, Z_DEFAULT_STRATEGY},
    {"filtered", 6, Z_FILTERED},
    {"huffman_only", 6, Z_HUFFMAN_ONLY},
    {"rle", 6, Z_RLE},
    {"fixed", 6, Z_FIXED},
    {"fixed_best", 9, Z_FIXED},
};

}  // namespace vost_test

#endif
