#include <vost/adler32.hpp>

#include <gtest/gtest.h>
#include <zlib.h>

#include "support/fenced_page.hpp"

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace {

using vost::detail::adler32_path;

std::vector<std::uint8_t> bytes(std::size_t size, std::uint32_t seed = 3) {
  std::vector<std::uint8_t> data(size);
  for (auto& b : data) b = static_cast<std::uint8_t>((seed = seed * 1664525u + 1013904223u) >> 24);
  return data;
}

std::uint32_t zlib_adler(std::uint32_t adler, const std::uint8_t* data, std::size_t size) {
  return static_cast<std::uint32_t>(adler32_z(adler, data, size));
}

TEST(adler32, matches_known_values_and_zlib) {
  const auto* text = reinterpret_cast<const std::uint8_t*>("Wikipedia");
  EXPECT_EQ(vost::adler32(text, 9), 0x11E60398u);
  EXPECT_EQ(vost::adler32(nullptr, 0), 1u);
  EXPECT_EQ(vost::adler32(nullptr, 0, 0xdeadbeef), 0xdeadbeefu);
  auto data = bytes(1 << 20);
  EXPECT_EQ(vost::adler32(data.data(), data.size()), zlib_adler(1, data.data(), data.size()));
}

// Every path against zlib and the careful path.
class adler32_paths : public ::testing::TestWithParam<adler32_path> {
 protected:
  void SetUp() override {
    if (!vost::detail::adler32_available(GetParam())) GTEST_SKIP() << "this processor lacks the path";
  }
  std::uint32_t with(const std::uint8_t* data, std::size_t size, std::uint32_t adler) const {
    return vost::detail::adler32_with(GetParam(), data, size, adler);
  }
};

// Every length to 300 from every alignment within a 64-byte line, then lengths on both sides of
// each vector block and of the run between reductions, all continuing from an arbitrary result.
TEST_P(adler32_paths, agree_with_zlib_at_every_length_and_alignment) {
  auto data = bytes(3 * 5552 + 200);
  std::vector<std::size_t> sizes;
  for (std::size_t size = 0; size <= 300; size++) sizes.push_back(size);
  for (std::size_t block : {512u, 1024u, 4096u, 5552u, 2 * 5552u, 3 * 5552u}) {
    for (std::size_t size = block - 70; size <= block + 70; size++) sizes.push_back(size);
  }
  for (std::size_t offset = 0; offset < 64; offset++) {
    for (std::size_t size : sizes) {
      if (offset + size > data.size()) continue;
      const std::uint8_t* at = data.data() + offset;
      std::uint32_t previous = static_cast<std::uint32_t>(size * 0x9E3779B9u) % 65521u * 0x10001u;
      std::uint32_t expected = zlib_adler(previous, at, size);
      ASSERT_EQ(with(at, size, previous), expected) << offset << " " << size;
      ASSERT_EQ(vost::detail::adler32_bytewise(at, size, previous), expected) << offset << " " << size;
    }
  }
}

// The largest sums: bytes of 0xff from sums of 65520, over lengths around whole runs, where a sum
// kept one byte too long without reduction would overflow 32 bits.
TEST_P(adler32_paths, largest_sums_do_not_overflow) {
  std::vector<std::uint8_t> ones(4 * 5552 + 64, 0xff);
  const std::uint32_t largest = 65520u << 16 | 65520u;
  for (std::size_t run : {5552u, 2 * 5552u, 4 * 5552u}) {
    for (std::size_t size = run - 33; size <= run + 33; size++) {
      ASSERT_EQ(with(ones.data(), size, largest), zlib_adler(largest, ones.data(), size)) << size;
    }
  }
  // Halves of 65535 (above the modulus) stand for their values.
  EXPECT_EQ(with(ones.data(), 5552, 0xffffffffu),
            vost::detail::adler32_bytewise(ones.data(), 5552, 0xffffffffu));
}

TEST_P(adler32_paths, continue_from_an_earlier_result_at_every_split) {
  auto data = bytes(1100, 11);
  std::uint32_t whole = zlib_adler(1, data.data(), data.size());
  for (std::size_t split = 0; split <= data.size(); split++) {
    std::uint32_t first = with(data.data(), split, 1);
    ASSERT_EQ(with(data.data() + split, data.size() - split, first), whole) << split;
  }
}

TEST_P(adler32_paths, random_lengths_in_continued_calls_match_zlib) {
  auto data = bytes(3 << 20, 7);
  std::uint32_t seed = 99, ours = 1, theirs = 1;
  for (std::size_t at = 0; at < data.size();) {
    seed = seed * 1664525u + 1013904223u;
    std::size_t size = std::min<std::size_t>((seed >> 8) % (seed & 1 ? 300 : 70000), data.size() - at);
    ours = with(data.data() + at, size, ours);
    theirs = zlib_adler(theirs, data.data() + at, size);
    ASSERT_EQ(ours, theirs) << at << " " << size;
    at += size;
  }
}

// Messages that start at the first byte of a page or end at its last, with pages that fault on
// either side: no path reads a byte outside the message.
TEST_P(adler32_paths, read_nothing_outside_the_message) {
  vost_test::fenced_page page;
  auto data = bytes(page.size(), 13);
  std::copy(data.begin(), data.end(), page.begin());
  for (std::size_t size = 0; size <= 300; size++) {
    const std::uint8_t* first = page.begin();
    const std::uint8_t* last = page.end() - size;
    ASSERT_EQ(with(first, size, 7), zlib_adler(7, first, size)) << size;
    ASSERT_EQ(with(last, size, 7), zlib_adler(7, last, size)) << size;
  }
}

std::string path_name(const ::testing::TestParamInfo<adler32_path>& info) {
  static const char* const names[] = {"vnni512", "avx2", "portable", "bytewise"};
  return names[static_cast<int>(info.param)];
}

INSTANTIATE_TEST_SUITE_P(, adler32_paths,
                         ::testing::Values(adler32_path::bytewise, adler32_path::portable, adler32_path::avx2,
                                           adler32_path::vnni512),
                         path_name);

}  // namespace
