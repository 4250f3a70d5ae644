#include <vost/crc32.hpp>

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <vector>

namespace {

static_assert(vost::crc32_table.size() == 256);
static_assert(vost::crc32_table[0] == 0 && vost::crc32_table[1] == 0x77073096u);
static_assert(vost::crc32_table[128] == 0xEDB88320u && vost::crc32_table[255] == 0x2d02ef8du);

std::vector<std::uint8_t> bytes(std::size_t size, std::uint32_t seed = 3) {
  std::vector<std::uint8_t> data(size);
  for (auto& b : data) b = static_cast<std::uint8_t>((seed = seed * 1664525u + 1013904223u) >> 24);
  return data;
}

std::uint32_t zlib_crc(std::uint32_t previous, const std::uint8_t* data, std::size_t size) {
  return static_cast<std::uint32_t>(crc32_z(previous, data, size));
}

TEST(crc32_table, every_entry_follows_the_rule_and_matches_zlib) {
  const z_crc_t* zlib_table = get_crc_table();
  for (std::uint32_t n = 0; n < 256; n++) {
    std::uint32_t value = n;
    for (int k = 0; k < 8; k++) {
      bool out = value & 1;
      value >>= 1;
      if (out) value ^= 0xEDB88320u;
    }
    EXPECT_EQ(vost::crc32_table[n], value) << n;
    EXPECT_EQ(vost::crc32_table[n], zlib_table[n]) << n;
  }
}

TEST(crc32_calculate, matches_the_check_value_and_zlib) {
  EXPECT_EQ(vost::crc32_calculate("123456789", 9), 0xCBF43926u);
  EXPECT_EQ(vost::crc32_calculate(nullptr, 0), 0u);
  EXPECT_EQ(vost::crc32_calculate(nullptr, 0, 0xdeadbeef), 0xdeadbeefu);
  auto data = bytes(1 << 20);
  EXPECT_EQ(vost::crc32_calculate(data.data(), data.size()), zlib_crc(0, data.data(), data.size()));
}

// The sliced loop against the byte-at-a-time path and zlib, at every length up to 300 from every
// alignment within a word, continuing from an arbitrary earlier result.
TEST(crc32_calculate, fast_path_agrees_with_the_careful_path) {
  auto data = bytes(320);
  for (std::size_t offset = 0; offset < 8; offset++) {
    for (std::size_t size = 0; size <= 300; size++) {
      const std::uint8_t* at = data.data() + offset;
      std::uint32_t previous = static_cast<std::uint32_t>(size * 0x9E3779B9u);
      std::uint32_t careful = vost::detail::crc32_bytewise(at, size, previous);
      ASSERT_EQ(vost::crc32_calculate(at, size, previous), careful) << offset << " " << size;
      ASSERT_EQ(careful, zlib_crc(previous, at, size)) << offset << " " << size;
    }
  }
}

TEST(crc32_calculate, continues_from_an_earlier_result) {
  auto data = bytes(200);
  std::uint32_t whole = vost::crc32_calculate(data.data(), data.size());
  for (std::size_t split = 0; split <= data.size(); split++) {
    std::uint32_t first = vost::crc32_calculate(data.data(), split);
    EXPECT_EQ(vost::crc32_calculate(data.data() + split, data.size() - split, first), whole) << split;
  }
}

}  // namespace
