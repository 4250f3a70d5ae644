/*
 * Checks SHA-256 against digests written out here, against OpenSSL's EVP_Digest, and against the
 * rule that a message fed in pieces hashes like the whole. The piecewise helper takes a context
 * through start, feed and finish on a chosen path before its hex is read, while the block tests
 * skip that sequence and fold a hand-padded context directly. The dispatch test changes a choice
 * shared by the whole process, so it has to undo it before it ends. The parameterised suite
 * repeats the comparison for each path the processor has.
 */
#include <vost/sha256.hpp>

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace {

// A linear congruential generator steps seed modulo 2^32 and each byte is bits 16 to 23 of the new
// state, so equal arguments give equal bytes and a failure can be repeated. With seed 1 the first
// state is 1103527590 and the first byte 0xC6.
std::vector<std::uint8_t> message(std::size_t size, std::uint32_t seed = 1) {
  std::vector<std::uint8_t> bytes(size);
  for (auto& b : bytes) b = static_cast<std::uint8_t>((seed = seed * 1103515245u + 12345u) >> 16);
  return bytes;
}

std::string reference_hex(const std::uint8_t* data, std::size_t size) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  EXPECT_EQ(EVP_Digest(data, size, digest, &length, EVP_sha256(), nullptr), 1);
  std::string text;
  for (unsigned n = 0; n < length; n++) {
    text += "0123456789abcdef"[digest[n] >> 4];
    text += "0123456789abcdef"[digest[n] & 15];
  }
  return text;
}

using vost::detail::sha256_path;

// Feeds data in pieces of the given sizes (the last piece takes whatever is left) through a path.
std::string hash_in_pieces(const std::uint8_t* data, std::size_t size, const std::vector<std::size_t>& pieces,
                           sha256_path path = vost::detail::sha256_best()) {
  vost::sha256_ctx p;
  vost::sha256_start(&p);
  std::size_t at = 0;
  for (std::size_t piece : pieces) {
    // Clamping to what is left lets the pieces add up to more than size: 300 bytes in pieces of
    // 127 are taken as 127, 127 and 46, and the feed after the loop then gets 0 bytes.
    std::size_t take = piece < size - at ? piece : size - at;
    vost::detail::sha256_feed_with(path, &p, data + at, take);
    at += take;
  }
  vost::detail::sha256_feed_with(path, &p, data + at, size - at);
  EXPECT_EQ(p.len, size);  // len counts bytes
  vost::detail::sha256_finish_with(path, &p);
  return vost::sha256_hex(&p).data;
}

std::string hash_in_pieces(const std::vector<std::uint8_t>& data, const std::vector<std::size_t>& pieces) {
  return hash_in_pieces(data.data(), data.size(), pieces);
}

// The one-block message "abc" completed by its padding: 0x80, zeros, bit length 24.
vost::sha256_ctx padded_abc() {
  vost::sha256_ctx p;
  // Zeroing the context supplies the padding's zeros, so only the text, the 0x80 and the length
  // are written; 24 fits in byte 63, the lowest byte of the big-endian length.
  std::memset(&p, 0, sizeof p);
  std::memcpy(p.in, "abc\x80", 4);
  p.in[63] = 24;
  std::memcpy(p.h, vost::T_H, sizeof p.h);
  return p;
}

const std::uint32_t abc_digest[8] = {0xba7816bf, 0x8f01cfea, 0x414140de, 0x5dae2223,
                                     0xb00361a3, 0x96177a9c, 0xb410ff61, 0xf20015ad};

TEST(sha256_block, folds_the_abc_block_into_its_published_digest) {
  vost::sha256_ctx p = padded_abc();
  vost::sha256_ctx before = p;
  // The fill marks schedule words that no call writes; the last loop of the test looks for it.
  std::memset(p.w, 0xAA, sizeof p.w);
  p.len = 0x123456789abcdefull;
  for (std::uint32_t inlen : {0u, 17u, 64u}) {  // the block is folded whatever inlen says
    SCOPED_TRACE(inlen);
    // The block is folded into h, so h goes back to the initial values, or the second pass would
    // chain onto the first digest.
    std::memcpy(p.h, vost::T_H, sizeof p.h);
    p.inlen = inlen;
    vost::sha256_block(&p);
    for (unsigned n = 0; n < 8; n++) EXPECT_EQ(p.h[n], abc_digest[n]) << n;
    EXPECT_EQ(p.inlen, 0u);
    EXPECT_EQ(p.len, 0x123456789abcdefull);
    EXPECT_EQ(std::memcmp(p.in, before.in, 64), 0);
  }
  // The schedule: the block's big-endian words, then the recurrence (w16 = sigma0(0) + w0).
  EXPECT_EQ(p.w[0], 0x61626380u);
  EXPECT_EQ(p.w[15], 24u);
  EXPECT_EQ(p.w[16], 0x61626380u);
  // For 24, rotating right by 17 gives 0xC0000, by 19 gives 0x30000, and the shift by 10 gives 0;
  // their exclusive or is 0xF0000.
  EXPECT_EQ(p.w[17], 0x000f0000u);  // sigma1(24)
  for (unsigned t = 0; t < 64; t++) EXPECT_NE(p.w[t], 0xAAAAAAAAu) << t;
}

TEST(sha256_block, a_second_call_folds_the_same_block_again) {
  vost::sha256_ctx twice = padded_abc();
  vost::sha256_block(&twice);
  vost::sha256_block(&twice);

  // The second call must equal one that starts from the abc digest with the same block, which
  // holds only if the first call left both in and h ready for it.
  vost::sha256_ctx from_digest = padded_abc();
  std::memcpy(from_digest.h, abc_digest, sizeof abc_digest);
  vost::sha256_block(&from_digest);
  EXPECT_EQ(std::memcmp(twice.h, from_digest.h, sizeof twice.h), 0);
  EXPECT_NE(twice.h[0], abc_digest[0]);
}

struct known_case {
  const char* name;
  std::string text;
  const char* hex;
};
// The 448-bit text is 56 bytes: with the 0x80 and the 8-byte length it needs 65, one more than a
// block holds, so the padding spills into a second.
const known_case known_cases[] = {
    {"empty", "", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
    {"abc", "abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
    {"two_block_448_bits", "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
     "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
    {"million_a", std::string(1000000, 'a'),
     "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
};

TEST(sha256, matches_published_examples) {
  for (const auto& c : known_cases) {
    SCOPED_TRACE(c.name);
    EXPECT_STREQ(vost::sha256(c.text.data(), c.text.size()).data, c.hex);
  }
  EXPECT_STREQ(vost::sha256(nullptr, 0).data, known_cases[0].hex);
}

TEST(sha256, digest_bytes_are_the_state_words_big_endian) {
  vost::sha256_ctx p;
  vost::sha256_start(&p);
  vost::sha256_feed(&p, "abc", 3);
  vost::sha256_finish(&p);
  std::uint8_t digest[32];
  vost::sha256_digest(&p, digest);
  // The first state word is 0xba7816bf, so 0xba comes first and 0xbf fourth; a plain copy on a
  // little-endian machine would put 0xbf first.
  EXPECT_EQ(digest[0], 0xba);
  EXPECT_EQ(digest[3], 0xbf);
  EXPECT_EQ(digest[31], 0xad);
}

TEST(sha256, agrees_with_openssl_on_every_length_to_300_and_large_messages) {
  std::vector<std::size_t> sizes;
  for (std::size_t n = 0; n <= 300; n++) sizes.push_back(n);
  for (std::size_t n : {1000u, 4095u, 4096u, 65537u, 1u << 20}) sizes.push_back(n);
  for (std::size_t size : sizes) {
    SCOPED_TRACE(size);
    auto data = message(size, static_cast<std::uint32_t>(size));
    EXPECT_STREQ(vost::sha256(data.data(), data.size()).data,
                 reference_hex(data.data(), data.size()).c_str());
  }
}

// The entry points as a processor without the extensions runs them: with the features masked,
// both families choose again and take the portable path.
TEST(sha256, entry_points_choose_the_portable_path_without_the_extensions) {
  if ((vost::detail::cpu_built & vost::detail::cpu_sha) != 0)
    GTEST_SKIP() << "this build assumes the extensions";
  auto data = message(1000, 3);
  {
    vost::detail::cpu_mask_scope hidden(vost::detail::cpu_sha);
    vost::detail::sha256_blocks_dispatch::reset();
    vost::detail::sha256_finish_dispatch::reset();
    EXPECT_EQ(vost::detail::sha256_best(), sha256_path::portable);
    EXPECT_STREQ(vost::sha256(data.data(), data.size()).data,
                 reference_hex(data.data(), data.size()).c_str());
  }
  // The mask ended with the scope above, so these resets drop the choice made under it; without
  // them later tests in the same process could stay on the portable path.
  vost::detail::sha256_blocks_dispatch::reset();
  vost::detail::sha256_finish_dispatch::reset();
  EXPECT_STREQ(vost::sha256(data.data(), data.size()).data, reference_hex(data.data(), data.size()).c_str());
}

TEST(sha256, pieces_give_the_hash_of_the_whole) {
  auto data = message(300);
  std::string whole = reference_hex(data.data(), data.size());
  for (std::size_t piece : {1u, 55u, 56u, 63u, 64u, 65u, 127u, 128u, 129u}) {
    SCOPED_TRACE(piece);
    EXPECT_EQ(hash_in_pieces(data, std::vector<std::size_t>(300 / piece + 1, piece)), whole);
  }
  // The running totals are 55, 56, 56, 64, 127, 128, 192, 257 and 257, on or beside block and
  // padding limits, and the last feed takes the other 43 bytes.
  EXPECT_EQ(hash_in_pieces(data, {55, 1, 0, 8, 63, 1, 64, 65, 0}), whole);

  auto short_data = message(130, 7);
  std::string short_whole = reference_hex(short_data.data(), short_data.size());
  for (std::size_t split = 0; split <= 130; split++) {
    SCOPED_TRACE(split);
    EXPECT_EQ(hash_in_pieces(short_data, {split}), short_whole);
  }
}

// Each path against OpenSSL: every length to 300 from every alignment within a 64-byte line,
// larger messages, and every split of a message fed in two and in three pieces.
class sha256_paths : public ::testing::TestWithParam<sha256_path> {
 protected:
  // A skip in SetUp keeps the test body from running, so a path the processor lacks is never fed.
  void SetUp() override {
    if (!vost::detail::sha256_available(GetParam())) GTEST_SKIP() << "this processor lacks the path";
  }
};

TEST_P(sha256_paths, agree_with_openssl_at_every_length_and_alignment) {
  auto data = message(400, 9);
  for (std::size_t offset = 0; offset < 64; offset++) {
    for (std::size_t size = 0; size <= 300; size++) {
      const std::uint8_t* at = data.data() + offset;
      ASSERT_EQ(hash_in_pieces(at, size, {}, GetParam()), reference_hex(at, size)) << offset << " " << size;
    }
  }
  auto large = message((1 << 20) + 3, 4);
  EXPECT_EQ(hash_in_pieces(large.data() + 3, 1 << 20, {}, GetParam()),
            reference_hex(large.data() + 3, 1 << 20));
}

TEST_P(sha256_paths, every_split_gives_the_hash_of_the_whole) {
  for (std::size_t size : {63u, 64u, 65u, 130u, 200u}) {
    auto data = message(size, static_cast<std::uint32_t>(size));
    std::string whole = reference_hex(data.data(), data.size());
    for (std::size_t first = 0; first <= size; first++) {
      ASSERT_EQ(hash_in_pieces(data.data(), size, {first}, GetParam()), whole) << size << " " << first;
      // Three-piece splits grow with the square of size, so they stop at 130 bytes, where there
      // are already 8646; the 200-byte message is split in two only.
      for (std::size_t second = 0; first + second <= size && size <= 130; second++) {
        ASSERT_EQ(hash_in_pieces(data.data(), size, {first, second}, GetParam()), whole)
            << size << " " << first << " " << second;
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(, sha256_paths, ::testing::Values(sha256_path::portable, sha256_path::ni),
                         [](const auto& info) {
                           return std::string(info.param == sha256_path::ni ? "ni" : "portable");
                         });

}  // namespace
