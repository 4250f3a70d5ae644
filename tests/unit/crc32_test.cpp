#include <vost/crc32.hpp>

#include <gtest/gtest.h>
#include <zlib.h>

#include "support/fenced_page.hpp"

#include <algorithm>
#include <cstdint>
#include <string>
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

// Every path against zlib and the byte-at-a-time path: every length to 300 from every alignment
// within a 64-byte line, then lengths on both sides of each path's lane width and loop block, all
// continuing from an arbitrary earlier result, and every split of a continued CRC.
class crc32_paths : public ::testing::TestWithParam<vost::detail::crc32_path> {
 protected:
  void SetUp() override {
    if (!vost::detail::crc32_available(GetParam())) GTEST_SKIP() << "this processor lacks the path";
  }
  std::uint32_t with(const std::uint8_t* data, std::size_t size, std::uint32_t previous) const {
    return vost::detail::crc32_with(GetParam(), data, size, previous);
  }
};

TEST_P(crc32_paths, agree_with_zlib_at_every_length_and_alignment) {
  auto data = bytes(4200);
  std::vector<std::size_t> sizes;
  for (std::size_t size = 0; size <= 300; size++) sizes.push_back(size);
  for (std::size_t block : {256u, 512u, 1024u, 2048u, 4096u}) {
    for (std::size_t size = block - 17; size <= block + 65; size++) sizes.push_back(size);
  }
  for (std::size_t offset = 0; offset < 64; offset++) {
    for (std::size_t size : sizes) {
      if (offset + size > data.size()) continue;
      const std::uint8_t* at = data.data() + offset;
      std::uint32_t previous = static_cast<std::uint32_t>(size * 0x9E3779B9u);
      std::uint32_t careful = vost::detail::crc32_bytewise(at, size, previous);
      ASSERT_EQ(with(at, size, previous), careful) << offset << " " << size;
      ASSERT_EQ(careful, zlib_crc(previous, at, size)) << offset << " " << size;
    }
  }
}

TEST_P(crc32_paths, continue_from_an_earlier_result_at_every_split) {
  auto data = bytes(1100, 11);
  std::uint32_t whole = zlib_crc(0, data.data(), data.size());
  EXPECT_EQ(with(data.data(), data.size(), 0), whole);
  for (std::size_t split = 0; split <= data.size(); split++) {
    std::uint32_t first = with(data.data(), split, 0);
    ASSERT_EQ(with(data.data() + split, data.size() - split, first), whole) << split;
  }
}

// Messages that start at the first byte of a page or end at its last, with pages that fault on
// either side: no path reads a byte outside the message, whole or masked registers alike.
TEST_P(crc32_paths, read_nothing_outside_the_message) {
  vost_test::fenced_page page;
  auto data = bytes(page.size(), 13);
  std::copy(data.begin(), data.end(), page.begin());
  for (std::size_t size = 0; size <= 300; size++) {
    const std::uint8_t* first = page.begin();
    const std::uint8_t* last = page.end() - size;
    ASSERT_EQ(with(first, size, 7), zlib_crc(7, first, size)) << size;
    ASSERT_EQ(with(last, size, 7), zlib_crc(7, last, size)) << size;
  }
}

TEST_P(crc32_paths, large_buffers_match_zlib) {
  auto data = bytes(9 << 20, 5);
  // The last size is past the one from which the loops ask for memory ahead.
  for (std::size_t size : {std::size_t(1) << 20, (std::size_t(3) << 20) - 7, (std::size_t(9) << 20) - 7}) {
    EXPECT_EQ(with(data.data() + 1, size, 0x12345678u), zlib_crc(0x12345678u, data.data() + 1, size)) << size;
  }
}

std::string path_name(const ::testing::TestParamInfo<vost::detail::crc32_path>& info) {
  static const char* const names[] = {"vpclmul512", "vpclmul256", "clmul", "sliced"};
  return names[static_cast<int>(info.param)];
}

INSTANTIATE_TEST_SUITE_P(, crc32_paths,
                         ::testing::Values(vost::detail::crc32_path::sliced, vost::detail::crc32_path::clmul,
                                           vost::detail::crc32_path::vpclmul256,
                                           vost::detail::crc32_path::vpclmul512),
                         path_name);

}  // namespace
