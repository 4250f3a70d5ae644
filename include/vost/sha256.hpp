// vost/sha256.hpp - SHA-256 (FIPS 180-4)
// sha256_block() folds the 64-byte block held in a sha256_ctx into its hash state; around it:
//   sha256_start(p)              sets h to T_H and clears inlen and len;
//   sha256_feed(p, data, size)   appends message bytes, any number of pieces of any length;
//   sha256_finish(p)             pads the message as FIPS 180-4 section 5.1 prescribes and folds
//                                the last block(s), after which h holds the hash;
//   sha256_digest(p, out)        writes h as the 32-byte digest (big-endian words);
//   sha256_hex(p)                the same digest as 64 lower-case hexadecimal digits;
//   sha256(data, size)           the hex digest of one buffer in one call.
// The caller owns the context and every buffer. len counts message bytes (not bits); the bit
// length written by the padding is 8 * len, so a message must be shorter than 2^61 bytes, the
// standard's own limit. data may be null only when size is 0. Feeding after sha256_finish()
// without a new sha256_start() is the caller's error (the result is not a hash of anything).
// Nothing here fails or allocates, except that the hex text is a new string.
// Every function and table here has internal linkage: each unit that includes the header has its
// own copy. A context touches only itself and the read-only tables, so contexts on different
// threads are independent.
#ifndef VOST_SHA256_HPP
#define VOST_SHA256_HPP

#include "vost/string/utility.hpp"

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace vost {

struct sha256_ctx {
  std::uint8_t in[64];  // the message block being collected
  std::uint32_t inlen;  // bytes collected in in; below 64 between calls of sha256_feed
  std::uint32_t w[64];  // the message schedule, scratch space of sha256_block
  std::uint32_t h[8];   // the hash state H0 to H7
  std::uint64_t len;    // message bytes fed since sha256_start; sha256_block never touches it
};

// The initial hash value H(0), FIPS 180-4 section 5.3.3.
static constexpr std::uint32_t T_H[8] = {
    0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a, 0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19,
};

// The constants K0 to K63, FIPS 180-4 section 4.2.2: the first 32 bits of the fractional parts of
// the cube roots of the first 64 primes.
static constexpr std::uint32_t T_K[64] = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2,
};

namespace detail {
static constexpr std::uint32_t sha256_ror(std::uint32_t x, unsigned n) { return (x >> n) | (x << (32 - n)); }
}  // namespace detail

// Folds all 64 bytes of p->in into p->h (FIPS 180-4 section 6.2.2), whatever p->inlen says.
// Overwrites all of p->w with the block's schedule, sets p->inlen to 0, leaves p->in and p->len.
static inline void sha256_block(sha256_ctx* p) {
  using detail::sha256_ror;
  std::uint32_t* w = p->w;
  for (unsigned t = 0; t < 16; t++) {
    const std::uint8_t* b = p->in + 4 * t;
    w[t] = std::uint32_t(b[0]) << 24 | std::uint32_t(b[1]) << 16 | std::uint32_t(b[2]) << 8 | b[3];
  }
  for (unsigned t = 16; t < 64; t++) {
    std::uint32_t s0 = sha256_ror(w[t - 15], 7) ^ sha256_ror(w[t - 15], 18) ^ (w[t - 15] >> 3);
    std::uint32_t s1 = sha256_ror(w[t - 2], 17) ^ sha256_ror(w[t - 2], 19) ^ (w[t - 2] >> 10);
    w[t] = s1 + w[t - 7] + s0 + w[t - 16];
  }
  std::uint32_t a = p->h[0], b = p->h[1], c = p->h[2], d = p->h[3];
  std::uint32_t e = p->h[4], f = p->h[5], g = p->h[6], h = p->h[7];
  for (unsigned t = 0; t < 64; t++) {
    std::uint32_t S1 = sha256_ror(e, 6) ^ sha256_ror(e, 11) ^ sha256_ror(e, 25);
    std::uint32_t ch = (e & f) ^ (~e & g);
    std::uint32_t t1 = h + S1 + ch + T_K[t] + w[t];
    std::uint32_t S0 = sha256_ror(a, 2) ^ sha256_ror(a, 13) ^ sha256_ror(a, 22);
    std::uint32_t maj = (a & b) ^ (a & c) ^ (b & c);
    std::uint32_t t2 = S0 + maj;
    h = g;
    g = f;
    f = e;
    e = d + t1;
    d = c;
    c = b;
    b = a;
    a = t1 + t2;
  }
  p->h[0] += a;
  p->h[1] += b;
  p->h[2] += c;
  p->h[3] += d;
  p->h[4] += e;
  p->h[5] += f;
  p->h[6] += g;
  p->h[7] += h;
  p->inlen = 0;
}

// Starts a new message: h = T_H, inlen = len = 0. in and w need no clearing.
static inline void sha256_start(sha256_ctx* p) {
  std::memcpy(p->h, T_H, sizeof p->h);
  p->inlen = 0;
  p->len = 0;
}

// Appends size bytes at data to the message, folding each block as it fills. size 0 does nothing.
static inline void sha256_feed(sha256_ctx* p, const void* data, std::size_t size) {
  const std::uint8_t* bytes = static_cast<const std::uint8_t*>(data);
  p->len += size;
  while (size != 0) {
    std::size_t take = 64 - p->inlen < size ? 64 - p->inlen : size;
    std::memcpy(p->in + p->inlen, bytes, take);
    p->inlen += static_cast<std::uint32_t>(take);
    bytes += take;
    size -= take;
    if (p->inlen == 64) sha256_block(p);
  }
}

// Ends the message: a 1 bit, zeros up to 56 bytes into a block (spilling into one more block when
// fewer than 9 bytes are free), then the message length in bits as a big-endian 64-bit number.
// Afterwards h holds the hash; in, w and inlen are spent.
static inline void sha256_finish(sha256_ctx* p) {
  std::uint64_t bits = p->len * 8;
  p->in[p->inlen++] = 0x80;
  if (p->inlen > 56) {
    std::memset(p->in + p->inlen, 0, 64 - p->inlen);
    sha256_block(p);
  }
  std::memset(p->in + p->inlen, 0, 56 - p->inlen);
  for (unsigned n = 0; n < 8; n++) p->in[56 + n] = static_cast<std::uint8_t>(bits >> (56 - 8 * n));
  sha256_block(p);
}

// Writes the 32 digest bytes (h[0] first, each word big-endian) to out. Call after sha256_finish.
static inline void sha256_digest(const sha256_ctx* p, std::uint8_t out[32]) {
  for (unsigned n = 0; n < 32; n++) out[n] = static_cast<std::uint8_t>(p->h[n / 4] >> (24 - 8 * (n % 4)));
}

// The digest as 64 lower-case hexadecimal digits. Call after sha256_finish.
static inline string sha256_hex(const sha256_ctx* p) {
  string text;
  for (std::uint32_t word : p->h) text.append(hex<8, '0'>(word));
  return text;
}

// The hex digest of size bytes at data (null only when size is 0).
static inline string sha256(const void* data, std::size_t size) {
  sha256_ctx context;
  sha256_start(&context);
  sha256_feed(&context, data, size);
  sha256_finish(&context);
  return sha256_hex(&context);
}

}  // namespace vost

#endif
