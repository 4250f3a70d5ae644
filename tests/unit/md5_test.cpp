/*
 * Checks the MD5 functions against fixed digests and against OpenSSL. reference_hex() supplies the
 * expected digest from OpenSSL, while hash_in_pieces() drives the streaming calls in the order
 * they need (start, feed, finish, then read the digest) and checks the context's counters on the
 * way. The fixed cases pin known values and the byte order of the digest; the others compare
 * generated messages at block boundaries, at shifted addresses and cut into pieces.
 */
#include <vost/md5.hpp>

#include "support/digest_reference.hpp"

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

using vost_test::digest_message;

std::string reference_hex(const std::uint8_t* data, std::size_t size) {
  return vost_test::openssl_hex(EVP_md5(), data, size);
}

// Feeds data in the given pieces (they add up to size) and returns the hex digest.
std::string hash_in_pieces(const std::uint8_t* data, std::size_t size,
                           const std::vector<std::size_t>& pieces) {
  vost::md5_ctx p;
  vost::md5_start(&p);
  std::size_t at = 0;
  for (std::size_t piece : pieces) {
    vost::md5_feed(&p, data + at, piece);
    at += piece;
    // len counts the bytes fed so far, inlen those waiting in an unfinished 64-byte block: after
    // 130 bytes they are 130 and 2.
    EXPECT_EQ(p.len, at);
    EXPECT_EQ(p.inlen, at % 64);
  }
  // EXPECT rather than ASSERT in this helper, since a fatal assertion returns void and cannot
  // stand in a function that returns a string.
  EXPECT_EQ(at, size);
  vost::md5_finish(&p);
  EXPECT_EQ(p.inlen, 0u);
  return vost::md5_hex(&p).data;
}

struct known_case {
  const char* name;
  std::string text;
  const char* hex;
};
// The test suite of RFC 1321, appendix A.5.
const known_case rfc1321_cases[] = {
    {"empty", "", "d41d8cd98f00b204e9800998ecf8427e"},
    {"a", "a", "0cc175b9c0f1b6a831c399e269772661"},
    {"abc", "abc", "900150983cd24fb0d6963f7d28e17f72"},
    {"message_digest", "message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
    {"alphabet", "abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
    {"alphanumeric", "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
     "d174ab98d277d9f5a5611c2c9f419d9f"},
    {"eight_times_digits", "12345678901234567890123456789012345678901234567890123456789012345678901234567890",
     "57edf4a22be3c955ac49da2e2107b67a"},
};

TEST(md5, matches_the_rfc_1321_test_suite) {
  for (const auto& c : rfc1321_cases) {
    SCOPED_TRACE(c.name);
    EXPECT_STREQ(vost::md5(c.text.data(), c.text.size()).data, c.hex);
  }
  // The empty message may also come as a null pointer; size 0 means there is nothing to read from
  // it.
  EXPECT_STREQ(vost::md5(nullptr, 0).data, rfc1321_cases[0].hex);
}

TEST(md5, digest_bytes_are_the_state_words_little_endian) {
  vost::md5_ctx p;
  vost::md5_start(&p);
  vost::md5_feed(&p, "abc", 3);
  vost::md5_finish(&p);
  std::uint8_t digest[16];
  vost::md5_digest(&p, digest);
  const std::uint8_t expected[16] = {0x90, 0x01, 0x50, 0x98, 0x3c, 0xd2, 0x4f, 0xb0,
                                     0xd6, 0x96, 0x3f, 0x7d, 0x28, 0xe1, 0x7f, 0x72};
  EXPECT_EQ(std::memcmp(digest, expected, 16), 0);
  // 0x98500190 stored low byte first is 90 01 50 98, the first four bytes expected above.
  EXPECT_EQ(p.h[0], 0x98500190u);
}

// Every length to 200 (the padding spills into a second block from 56 bytes on) from every
// alignment within a 64-byte line, and larger messages.
TEST(md5, agrees_with_openssl_at_every_length_and_alignment) {
  // 300 bytes cover the furthest read: offset 63 plus size 200 ends at 263.
  auto data = digest_message(300, 9);
  for (std::size_t offset = 0; offset < 64; offset++) {
    for (std::size_t size = 0; size <= 200; size++) {
      const std::uint8_t* at = data.data() + offset;
      ASSERT_STREQ(vost::md5(at, size).data, reference_hex(at, size).c_str()) << offset << " " << size;
    }
  }
  for (std::size_t size : {4095u, 4096u, 65537u, 1u << 20}) {
    auto large = digest_message(size, static_cast<std::uint32_t>(size));
    EXPECT_STREQ(vost::md5(large.data(), size).data, reference_hex(large.data(), size).c_str()) << size;
  }
}

// One piece against many: every split in two of short messages, then random lengths cut at random.
TEST(md5, pieces_give_the_hash_of_the_whole) {
  // 55 bytes plus the 0x80 marker and the 8-byte length fill one block exactly (55 + 1 + 8 = 64).
  for (std::size_t size : {55u, 56u, 63u, 64u, 65u, 130u}) {
    auto data = digest_message(size, static_cast<std::uint32_t>(size));
    std::string whole = reference_hex(data.data(), size);
    // At first = 0 and first = size one of the two pieces is empty, which must change nothing.
    for (std::size_t first = 0; first <= size; first++) {
      ASSERT_EQ(hash_in_pieces(data.data(), size, {first, size - first}), whole) << size << " " << first;
    }
  }
  std::mt19937 random(5);
  for (int round = 0; round < 200; round++) {
    std::size_t size = std::uniform_int_distribution<std::size_t>(0, 3000)(random);
    auto data = digest_message(size, static_cast<std::uint32_t>(round));
    auto pieces = vost_test::random_pieces(size, round % 2 == 0 ? 70 : 700, random);
    ASSERT_EQ(hash_in_pieces(data.data(), size, pieces), reference_hex(data.data(), size)) << size;
  }
}

}  // namespace
