/*
 * Checks that vost::hash_set, fed a message in any split and on any thread count tried here, gives
 * the same results as hashing the message in one go. A set is built with a mask of kinds and a
 * thread count, takes the message through feed(), and has results once finish() has run.
 * expect_results compares a finished set with the one-shot functions and is shared by the table
 * test and the single tests, which cover early reads, late feeding and moves.
 */
#include <vost/hash_set.hpp>

#include "support/digest_reference.hpp"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace {

using vost_test::digest_message;

// What each chosen kind must give for data: the single hashes; 0 and "" for a kind not chosen.
void expect_results(const vost::hash_set& set, unsigned kinds, const std::vector<std::uint8_t>& data) {
  const std::uint8_t* p = data.data();
  std::size_t n = data.size();
  EXPECT_TRUE(set.finished());
  EXPECT_EQ(set.crc32(), (kinds & vost::hash_crc32) != 0 ? vost::crc32_calculate(p, n) : 0u);
  // zlib's CRC is a second reference, independent of the library's own one-shot function; crc32_z
  // takes a size_t length.
  EXPECT_EQ(set.crc32(), (kinds & vost::hash_crc32) != 0 ? crc32_z(0, p, n) : 0u);
  EXPECT_STREQ(set.md5().data, (kinds & vost::hash_md5) != 0 ? vost::md5(p, n).data : "");
  EXPECT_STREQ(set.sha1().data, (kinds & vost::hash_sha1) != 0 ? vost::sha1(p, n).data : "");
  EXPECT_STREQ(set.sha256().data, (kinds & vost::hash_sha256) != 0 ? vost::sha256(p, n).data : "");
}

const unsigned all_kinds = vost::hash_crc32 | vost::hash_md5 | vost::hash_sha1 | vost::hash_sha256;

// One row of the table. The name becomes the test's suffix, so it must be unique and made of
// letters, digits and underscores; threads may be zero or negative.
struct set_case {
  const char* name;
  unsigned kinds;
  int threads;
};
const set_case set_cases[] = {
    {"all_one_thread", all_kinds, 1},
    {"all_two_threads", all_kinds, 2},
    {"all_four_threads", all_kinds, 4},
    {"all_more_threads_than_hashes", all_kinds, 9},
    {"rom_set_kinds_three_threads", vost::hash_crc32 | vost::hash_md5 | vost::hash_sha1, 3},
    {"md5_alone_four_threads", vost::hash_md5, 4},
    {"crc32_and_sha256_two_threads", vost::hash_crc32 | vost::hash_sha256, 2},
    {"none_two_threads", 0, 2},
    {"zero_threads_counts_as_one", all_kinds, 0},
    {"negative_threads_counts_as_one", vost::hash_sha1, -3},
};

class hash_set_table : public ::testing::TestWithParam<set_case> {};

// Pieces of every kind of size: empty, a few bytes, around the 32 KiB slices, and past the size from
// which the other threads join in; the same message as one piece.
TEST_P(hash_set_table, pieces_give_the_single_hashes_of_the_whole) {
  const set_case& c = GetParam();
  // 1572941 bytes, which is 13 more than a multiple of 64, so the MD5 and SHA hashes end on a
  // partly filled block.
  auto data = digest_message((3 << 19) + 77, 5);
  // The seed depends on the row alone, so a failing split comes back on the next run. Adding 8
  // keeps the thread term positive: -3 gives 5.
  std::mt19937 random(static_cast<std::uint32_t>(c.kinds * 31u + static_cast<unsigned>(c.threads + 8)));
  for (std::size_t largest : {std::size_t(100), std::size_t(70000), std::size_t(1) << 20}) {
    SCOPED_TRACE(largest);
    vost::hash_set set(c.kinds, c.threads);
    std::size_t at = 0;
    for (std::size_t piece : vost_test::random_pieces(data.size(), largest, random)) {
      set.feed(data.data() + at, piece);
      at += piece;
    }
    // A null pointer with size zero must be accepted and change nothing.
    set.feed(nullptr, 0);
    set.finish();
    expect_results(set, c.kinds, data);
  }
  vost::hash_set whole(c.kinds, c.threads);
  whole.feed(data.data(), data.size());
  whole.finish();
  expect_results(whole, c.kinds, data);
  EXPECT_EQ(whole.kinds(), c.kinds);
}

INSTANTIATE_TEST_SUITE_P(rows, hash_set_table, ::testing::ValuesIn(set_cases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(hash_set, results_are_empty_until_finish_and_later_feeding_is_ignored) {
  auto data = digest_message(1000, 2);
  for (int threads : {1, 4}) {
    SCOPED_TRACE(threads);
    vost::hash_set set(all_kinds, threads);
    set.feed(data.data(), data.size());
    EXPECT_FALSE(set.finished());
    EXPECT_EQ(set.crc32(), 0u);
    EXPECT_STREQ(set.md5().data, "");
    EXPECT_STREQ(set.sha1().data, "");
    EXPECT_STREQ(set.sha256().data, "");
    set.finish();
    // Neither this feed nor the second finish may alter the results; otherwise the check below
    // would see the message hashed twice.
    set.feed(data.data(), data.size());
    set.finish();
    expect_results(set, all_kinds, data);
  }
  vost::hash_set empty(all_kinds | 0x30u);  // unknown bits are ignored
  empty.finish();
  EXPECT_EQ(empty.kinds(), all_kinds);
  expect_results(empty, all_kinds, {});
}

TEST(hash_set, a_move_carries_the_message_and_its_threads) {
  auto data = digest_message(600000, 8);
  vost::hash_set first(all_kinds, 4);
  first.feed(data.data(), 300000);
  vost::hash_set second(std::move(first));
  second.feed(data.data() + 300000, 300000);
  // Starts with MD5 alone, so the check against all_kinds proves that assignment replaces the
  // kinds along with the hash state. The message's two halves were fed on either side of the first
  // move.
  vost::hash_set third(vost::hash_md5);
  third = std::move(second);
  third.finish();
  expect_results(third, all_kinds, data);

  first.feed(data.data(), data.size());  // moved-from: takes nothing, gives nothing
  first.finish();
  EXPECT_FALSE(first.finished());
  EXPECT_EQ(first.kinds(), 0u);
  EXPECT_STREQ(first.sha1().data, "");
}

}  // namespace
