// tests/unit/support/digest_reference.hpp - OpenSSL as the independent reference for the hashes
// openssl_hex(md, data, size) is OpenSSL's digest (EVP_md5(), EVP_sha1(), EVP_sha256()) as lower-case
// hexadecimal text; digest_message() makes repeatable pseudo-random bytes; random_pieces() cuts a
// length into pseudo-random pieces (empty ones included), for feeding a message in parts.
#ifndef VOST_TESTS_SUPPORT_DIGEST_REFERENCE_HPP
#define VOST_TESTS_SUPPORT_DIGEST_REFERENCE_HPP

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <cstddef>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace vost_test {

inline std::string openssl_hex(const EVP_MD* md, const void* data, std::size_t size) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  EXPECT_EQ(EVP_Digest(data, size, digest, &length, md, nullptr), 1);
  std::string text;
  for (unsigned n = 0; n < length; n++) {
    text += "0123456789abcdef"[digest[n] >> 4];
    text += "0123456789abcdef"[digest[n] & 15];
  }
  return text;
}

inline std::vector<std::uint8_t> digest_message(std::size_t size, std::uint32_t seed = 1) {
  std::vector<std::uint8_t> bytes(size);
  for (auto& b : bytes) b = static_cast<std::uint8_t>((seed = seed * 1103515245u + 12345u) >> 16);
  return bytes;
}

// Piece sizes adding up to size, each at most largest (0 included).
inline std::vector<std::size_t> random_pieces(std::size_t size, std::size_t largest, std::mt19937& random) {
  std::vector<std::size_t> pieces;
  std::uniform_int_distribution<std::size_t> pick(0, largest);
  for (std::size_t left = size; left != 0;) {
    std::size_t piece = pick(random);
    if (piece > left) piece = left;
    pieces.push_back(piece);
    left -= piece;
  }
  return pieces;
}

}  // namespace vost_test

#endif
