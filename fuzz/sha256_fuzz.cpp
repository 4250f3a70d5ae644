// Fuzzes SHA-256 fed in pieces: the first byte seeds the piece sizes, the rest is the message.
// Properties: no access outside the message (an exact-size heap copy); on every path the processor
// has, the message fed in pseudo-random pieces (empty ones included) hashes to OpenSSL's digest of
// the whole, len counts every byte, and sha256() agrees; sha256_block folds the first 64 bytes
// into the same state as the portable path.
#include <vost/sha256.hpp>

#include <openssl/evp.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

void check(bool condition) {
  if (!condition) std::abort();
}

const vost::detail::sha256_path paths[] = {vost::detail::sha256_path::portable,
                                           vost::detail::sha256_path::ni};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  std::uint32_t seed = data[0];
  std::size_t length = size - 1;
  std::unique_ptr<std::uint8_t[]> message(new std::uint8_t[length]);
  if (length != 0) std::memcpy(message.get(), data + 1, length);
  const std::uint8_t* m = message.get();

  unsigned char expected[EVP_MAX_MD_SIZE];
  unsigned int expected_length = 0;
  check(EVP_Digest(m, length, expected, &expected_length, EVP_sha256(), nullptr) == 1);
  check(expected_length == 32);

  for (vost::detail::sha256_path path : paths) {
    if (!vost::detail::sha256_available(path)) continue;
    vost::sha256_ctx p;
    vost::sha256_start(&p);
    std::uint32_t state = seed;
    for (std::size_t at = 0; at < length;) {
      state = state * 1103515245u + 12345u;
      std::size_t piece = (state >> 16) % 200;  // 0 to 199: below, at and past whole blocks
      if (piece > length - at) piece = length - at;
      vost::detail::sha256_feed_with(path, &p, m + at, piece);
      at += piece;
      check(p.len == at && p.inlen == at % 64);
    }
    vost::detail::sha256_finish_with(path, &p);
    std::uint8_t digest[32];
    vost::sha256_digest(&p, digest);
    check(std::memcmp(digest, expected, 32) == 0);
  }

  vost::string hex = vost::sha256(m, length);
  for (unsigned n = 0; n < 32; n++) {
    check(hex.data[2 * n] == "0123456789abcdef"[expected[n] >> 4]);
    check(hex.data[2 * n + 1] == "0123456789abcdef"[expected[n] & 15]);
  }
  check(hex.data[64] == '\0');

  if (length >= 64) {
    vost::sha256_ctx block;
    std::memcpy(block.in, m, 64);
    std::memcpy(block.h, vost::T_H, sizeof block.h);
    block.inlen = 64;
    vost::sha256_block(&block);
    std::uint32_t portable[8];
    std::memcpy(portable, vost::T_H, sizeof portable);
    vost::detail::sha256_blocks_with(vost::detail::sha256_path::portable, portable, m, 1);
    check(std::memcmp(block.h, portable, sizeof portable) == 0 && block.inlen == 0);
  }
  return 0;
}
