/*
 * Checks a SHA-1 implementation in two ways: through the public calls, against published digests,
 * and path by path (portable, ssse3, ni), against digests that OpenSSL computes for the same
 * bytes. Most path tests go through one helper, which starts a context, feeds it pieces, finishes
 * it and checks its counters on the way. The dispatch test changes process-wide state, the feature
 * mask and the chosen functions, so it has to reset both dispatchers after each change of the
 * mask.
 */
#include <vost/sha1.hpp>

#include "support/digest_reference.hpp"

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

using vost::detail::sha1_path;
using vost_test::digest_message;

std::string reference_hex(const std::uint8_t* data, std::size_t size) {
  return vost_test::openssl_hex(EVP_sha1(), data, size);
}

// Feeds data in the given pieces (they add up to size) through a path and returns the hex digest.
std::string hash_in_pieces(sha1_path path, const std::uint8_t* data, std::size_t size,
                           const std::vector<std::size_t>& pieces) {
  vost::sha1_ctx p;
  vost::sha1_start(&p);
  std::size_t at = 0;
  for (std::size_t piece : pieces) {
    vost::detail::sha1_feed_with(path, &p, data + at, piece);
    at += piece;
    EXPECT_EQ(p.len, at);
    // Full blocks are consumed at once, so only the remainder stays buffered: pieces of 55 and 10
    // bytes leave inlen at 55, then at 65 % 64 = 1.
    EXPECT_EQ(p.inlen, at % 64);
  }
  // Guards against a caller whose pieces do not cover the message, which would otherwise look like
  // a wrong digest.
  EXPECT_EQ(at, size);
  vost::detail::sha1_finish_with(path, &p);
  EXPECT_EQ(p.inlen, 0u);
  return vost::sha1_hex(&p).data;
}

struct known_case {
  const char* name;
  std::string text;
  const char* hex;
};
// The examples published with FIPS 180-4 (and the empty message).
const known_case known_cases[] = {
    {"empty", "", "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
    {"abc", "abc", "a9993e364706816aba3e25717850c26c9cd0d89d"},
    {"two_block_448_bits", "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
     "84983e441c3bd26ebaae4aa1f95129e5e54670f1"},
    {"million_a", std::string(1000000, 'a'), "34aa973cd4c4daa4f61eeb2bdbad27316534016f"},
};

TEST(sha1, matches_published_examples) {
  for (const auto& c : known_cases) {
    SCOPED_TRACE(c.name);
    EXPECT_STREQ(vost::sha1(c.text.data(), c.text.size()).data, c.hex);
  }
  // A null pointer is accepted when the length is 0. This relies on the empty message staying the
  // first row of the table.
  EXPECT_STREQ(vost::sha1(nullptr, 0).data, known_cases[0].hex);
}

TEST(sha1, digest_bytes_are_the_state_words_big_endian) {
  vost::sha1_ctx p;
  vost::sha1_start(&p);
  vost::sha1_feed(&p, "abc", 3);
  vost::sha1_finish(&p);
  std::uint8_t digest[20];
  vost::sha1_digest(&p, digest);
  EXPECT_EQ(p.h[0], 0xa9993e36u);
  EXPECT_EQ(digest[0], 0xa9);
  EXPECT_EQ(digest[3], 0x36);
  // The last byte comes from the low end of h[4], which is 0x9cd0d89d for this message.
  EXPECT_EQ(digest[19], 0x9d);
}

// The public entry points as lesser processors run them: with features masked, both families
// choose again and take the best path left; unmasked, the best one again.
TEST(sha1, entry_points_choose_again_when_features_are_hidden) {
  using vost::detail::sha1_blocks_dispatch;
  using vost::detail::sha1_finish_dispatch;
  auto data = digest_message(1000, 3);
  const std::string expected = reference_hex(data.data(), data.size());
  const std::uint32_t hidden_sets[] = {vost::detail::cpu_sha, vost::detail::cpu_sse41,
                                       vost::detail::cpu_sha | vost::detail::cpu_ssse3};
  for (std::uint32_t hidden : hidden_sets) {
    SCOPED_TRACE(hidden);
    // A feature in cpu_built cannot be hidden, so such a set is skipped.
    if ((vost::detail::cpu_built & hidden) != 0) continue;  // the build assumes them
    vost::detail::cpu_mask_scope scope(hidden);
    // Reset only after the mask is in place, or a choice made earlier with all features visible
    // could still be in use.
    sha1_blocks_dispatch::reset();
    sha1_finish_dispatch::reset();
    const sha1_path best = vost::detail::sha1_best();
    // Each set contains cpu_sha or cpu_sse41, and losing either one must rule out the ni path.
    EXPECT_NE(best, sha1_path::ni);
    if ((hidden & vost::detail::cpu_ssse3) != 0) {
      EXPECT_EQ(best, sha1_path::portable);
    }
    // Hashing comes before the chosen() checks, so they see what a real call has selected.
    EXPECT_STREQ(vost::sha1(data.data(), data.size()).data, expected.c_str());
    EXPECT_EQ(sha1_blocks_dispatch::chosen(), sha1_blocks_dispatch::of(best));
    EXPECT_EQ(sha1_finish_dispatch::chosen(), sha1_finish_dispatch::of(best));
  }
  // The last mask ended with its loop pass; without these resets, later tests would keep running
  // the lesser path.
  sha1_blocks_dispatch::reset();
  sha1_finish_dispatch::reset();
  EXPECT_STREQ(vost::sha1(data.data(), data.size()).data, expected.c_str());
  EXPECT_EQ(sha1_blocks_dispatch::chosen(), sha1_blocks_dispatch::of(vost::detail::sha1_best()));
}

// Each path against OpenSSL: every length to 200 from every alignment within a 64-byte line,
// larger messages, every split of short messages in two, random lengths cut at random, and whole
// blocks through the blocks hook.
class sha1_paths : public ::testing::TestWithParam<sha1_path> {
 protected:
  // Skipping here keeps the test body from running, so instructions the processor lacks are never
  // executed.
  void SetUp() override {
    if (!vost::detail::sha1_available(GetParam())) GTEST_SKIP() << "this processor lacks the path";
  }
};

TEST_P(sha1_paths, agree_with_openssl_at_every_length_and_alignment) {
  // The furthest read ends at 63 + 200 = 263, inside the 300 bytes.
  auto data = digest_message(300, 9);
  for (std::size_t offset = 0; offset < 64; offset++) {
    for (std::size_t size = 0; size <= 200; size++) {
      const std::uint8_t* at = data.data() + offset;
      ASSERT_EQ(hash_in_pieces(GetParam(), at, size, {size}), reference_hex(at, size))
          << offset << " " << size;
    }
  }
  // The 3 extra bytes let the 1 MiB message start at offset 3.
  auto large = digest_message((1 << 20) + 3, 4);
  EXPECT_EQ(hash_in_pieces(GetParam(), large.data() + 3, 1 << 20, {1 << 20}),
            reference_hex(large.data() + 3, 1 << 20));
}

TEST_P(sha1_paths, pieces_give_the_hash_of_the_whole) {
  // Sizes around the padding limit: 55 bytes plus the 0x80 byte and the 8-byte length fill exactly
  // one block, while 56 need a second.
  for (std::size_t size : {55u, 56u, 63u, 64u, 65u, 130u}) {
    auto data = digest_message(size, static_cast<std::uint32_t>(size));
    std::string whole = reference_hex(data.data(), size);
    // Both ends of the range feed an empty piece, first or last, which must change nothing.
    for (std::size_t first = 0; first <= size; first++) {
      ASSERT_EQ(hash_in_pieces(GetParam(), data.data(), size, {first, size - first}), whole)
          << size << " " << first;
    }
  }
  std::mt19937 random(7);
  for (int round = 0; round < 200; round++) {
    std::size_t size = std::uniform_int_distribution<std::size_t>(0, 3000)(random);
    auto data = digest_message(size, static_cast<std::uint32_t>(round));
    auto pieces = vost_test::random_pieces(size, round % 2 == 0 ? 70 : 700, random);
    ASSERT_EQ(hash_in_pieces(GetParam(), data.data(), size, pieces), reference_hex(data.data(), size))
        << size;
  }
}

TEST_P(sha1_paths, fold_blocks_as_the_portable_path_does) {
  auto data = digest_message(64 * 9, 11);
  for (std::size_t blocks = 0; blocks <= 9; blocks++) {
    // Rebuilt on each pass because the call updates it in place. The large words make 32-bit
    // additions wrap.
    std::uint32_t state[5] = {1, 0x80000000u, 0xffffffffu, 0x12345678u, 0x9abcdef0u};
    std::uint32_t portable[5];
    std::memcpy(portable, state, sizeof state);
    vost::detail::sha1_blocks_with(GetParam(), state, data.data(), blocks);
    vost::detail::sha1_blocks_with(sha1_path::portable, portable, data.data(), blocks);
    EXPECT_EQ(std::memcmp(state, portable, sizeof state), 0) << blocks;
  }
}

// Test names must be unique within the suite, so a new path needs its own case here; the default
// would name it "portable" a second time.
std::string path_name(const ::testing::TestParamInfo<sha1_path>& info) {
  switch (info.param) {
    case sha1_path::ni: return "ni";
    case sha1_path::ssse3: return "ssse3";
    default: return "portable";
  }
}

INSTANTIATE_TEST_SUITE_P(, sha1_paths,
                         ::testing::Values(sha1_path::portable, sha1_path::ssse3, sha1_path::ni), path_name);

}  // namespace
