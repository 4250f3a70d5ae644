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
// The public functions have internal linkage (each unit that includes the header has its own
// copy); the tables and the kernels are inline. A context touches only itself and the read-only
// tables, so contexts on different threads are independent.
// How it runs: sha256_feed() folds whole blocks straight from the caller's buffer and collects
// only a partial block in in; it and sha256_finish() leave w alone (the schedule lives in
// registers), while sha256_block() still writes the whole schedule to w. The blocks are folded by
// the portable compression function, or on x86 with g++ or clang++, when the processor has the SHA
// extensions, by sha256rnds2/sha256msg1/sha256msg2 (detail/x86/sha256.hpp), chosen on the first
// call (after which a call costs an indirect call, no check; a build for a processor with the
// extensions calls them directly); both give the same state. With the extensions, sha256_finish()
// builds the padded last block(s) in registers rather than in in. vost::detail::sha256_blocks_with(),
// sha256_feed_with() and sha256_finish_with() run a chosen path (for tests).
#ifndef VOST_SHA256_HPP
#define VOST_SHA256_HPP

#include "vost/detail/abi.hpp"
#include "vost/detail/block_hash.hpp"
#include "vost/detail/bytes.hpp"
#include "vost/detail/cpu.hpp"
#include "vost/detail/dispatch.hpp"
#include "vost/detail/x86/sha256.hpp"
#include "vost/string/core.hpp"

#include <cstddef>
#include <cstdint>
#include <cstring>

VOST_NAMESPACE_BEGIN

struct sha256_ctx {
  std::uint8_t in[64];  // the message block being collected
  std::uint32_t inlen;  // bytes collected in in; below 64 between calls of sha256_feed
  std::uint32_t w[64];  // the message schedule, scratch space of sha256_block
  std::uint32_t h[8];   // the hash state H0 to H7
  std::uint64_t len;    // message bytes fed since sha256_start; sha256_block never touches it
};

// The initial hash value H(0), FIPS 180-4 section 5.3.3.
inline constexpr std::uint32_t T_H[8] = {
    0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a, 0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19,
};

// The constants K0 to K63, FIPS 180-4 section 4.2.2: the first 32 bits of the fractional parts of
// the cube roots of the first 64 primes.
inline constexpr std::uint32_t T_K[64] = {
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
constexpr std::uint32_t sha256_ror(std::uint32_t x, unsigned n) { return (x >> n) | (x << (32 - n)); }

constexpr std::uint32_t sha256_sigma0(std::uint32_t x) {
  return sha256_ror(x, 7) ^ sha256_ror(x, 18) ^ (x >> 3);
}
constexpr std::uint32_t sha256_sigma1(std::uint32_t x) {
  return sha256_ror(x, 17) ^ sha256_ror(x, 19) ^ (x >> 10);
}

// ---- The portable compression function ----------------------------------------------------------
// One step of FIPS 180-4 section 6.2.2, step 3, with the renaming of the working variables left
// to the caller: the next step passes them rotated by one place, so nothing moves.
inline void sha256_round(std::uint32_t a, std::uint32_t b, std::uint32_t c, std::uint32_t& d, std::uint32_t e,
                         std::uint32_t f, std::uint32_t g, std::uint32_t& h, std::uint32_t kw) {
  std::uint32_t t1 =
      h + (sha256_ror(e, 6) ^ sha256_ror(e, 11) ^ sha256_ror(e, 25)) + (g ^ (e & (f ^ g))) + kw;
  std::uint32_t t2 = (sha256_ror(a, 2) ^ sha256_ror(a, 13) ^ sha256_ror(a, 22)) + ((a & b) | (c & (a | b)));
  d += t1;
  h = t1 + t2;
}

// Eight steps from t on, the schedule words in w[t % 16 ...].
inline void sha256_eight(std::uint32_t* s, const std::uint32_t* w, unsigned t) {
  std::uint32_t &a = s[0], &b = s[1], &c = s[2], &d = s[3], &e = s[4], &f = s[5], &g = s[6], &h = s[7];
  const std::uint32_t* k = T_K + t;
  const std::uint32_t* x = w + (t & 15);
  sha256_round(a, b, c, d, e, f, g, h, k[0] + x[0]);
  sha256_round(h, a, b, c, d, e, f, g, k[1] + x[1]);
  sha256_round(g, h, a, b, c, d, e, f, k[2] + x[2]);
  sha256_round(f, g, h, a, b, c, d, e, k[3] + x[3]);
  sha256_round(e, f, g, h, a, b, c, d, k[4] + x[4]);
  sha256_round(d, e, f, g, h, a, b, c, k[5] + x[5]);
  sha256_round(c, d, e, f, g, h, a, b, k[6] + x[6]);
  sha256_round(b, c, d, e, f, g, h, a, k[7] + x[7]);
}

// The next sixteen schedule words over the rolling window w[0..15] (w[t % 16] holds word t).
inline void sha256_schedule16(std::uint32_t* w) {
  for (unsigned t = 0; t < 16; t++) {
    w[t] += sha256_sigma1(w[(t + 14) & 15]) + w[(t + 9) & 15] + sha256_sigma0(w[(t + 1) & 15]);
  }
}

inline void sha256_blocks_portable(std::uint32_t* state, const std::uint8_t* data, std::size_t blocks) {
  for (; blocks != 0; blocks--, data += 64) {
    std::uint32_t w[16];
    for (unsigned t = 0; t < 16; t++) w[t] = load_be32(data + 4 * t);
    std::uint32_t s[8];
    std::memcpy(s, state, sizeof s);
    sha256_eight(s, w, 0);
    sha256_eight(s, w, 8);
    for (unsigned t = 16; t < 64; t += 16) {
      sha256_schedule16(w);
      sha256_eight(s, w, t);
      sha256_eight(s, w, t + 8);
    }
    for (unsigned n = 0; n < 8; n++) state[n] += s[n];
  }
}

// ---- Choosing a path ----------------------------------------------------------------------------
// Pads and folds the last block(s) as sha256_finish() describes, the careful way, through in.
inline void sha256_finish_portable(sha256_ctx* p) { block_hash_pad(sha256_blocks_portable, p, true); }

#if VOST_X86_DISPATCH
inline void sha256_blocks_ni(std::uint32_t* state, const std::uint8_t* data, std::size_t blocks) {
  x86::sha256_blocks(state, data, blocks, T_K);
}

inline void sha256_finish_ni(sha256_ctx* p) {
  x86::sha256_finish(p->h, p->in, p->inlen, p->len, T_K);
  p->inlen = 0;
}
#endif

// The paths, best first (detail/dispatch.hpp): ni, the SHA extensions with SSE4.1; portable,
// plain C++. Both families choose by the same features, so a program folds and finishes alike.
enum class sha256_path { ni, portable };

struct sha256_blocks_family {
  using function = block_hash_function;
  static constexpr dispatch_row<function> rows[] = {
#if VOST_X86_DISPATCH
      {cpu_sha | cpu_sse41, sha256_blocks_ni},
#else
      {~std::uint32_t(0), sha256_blocks_portable},
#endif
      {0, sha256_blocks_portable}};
};

struct sha256_finish_family {
  using function = void (*)(sha256_ctx* p);
  static constexpr dispatch_row<function> rows[] = {
#if VOST_X86_DISPATCH
      {cpu_sha | cpu_sse41, sha256_finish_ni},
#else
      {~std::uint32_t(0), sha256_finish_portable},
#endif
      {0, sha256_finish_portable}};
};

using sha256_blocks_dispatch = dispatch<sha256_blocks_family>;
using sha256_finish_dispatch = dispatch<sha256_finish_family>;

// Whether this processor and build can run the path, and the path the entry points run.
inline bool sha256_available(sha256_path path) { return sha256_blocks_dispatch::available(path); }
inline sha256_path sha256_best() { return sha256_blocks_dispatch::best<sha256_path>(); }

// Folds blocks whole 64-byte blocks at data into state through the given path, which must be
// available.
inline void sha256_blocks_with(sha256_path path, std::uint32_t* state, const std::uint8_t* data,
                               std::size_t blocks) {
  sha256_blocks_dispatch::with(path, state, data, blocks);
}
}  // namespace detail

// Folds all 64 bytes of p->in into p->h (FIPS 180-4 section 6.2.2), whatever p->inlen says.
// Overwrites all of p->w with the block's schedule, sets p->inlen to 0, leaves p->in and p->len.
static inline void sha256_block(sha256_ctx* p) {
  std::uint32_t* w = p->w;
  for (unsigned t = 0; t < 16; t++) w[t] = detail::load_be32(p->in + 4 * t);
  for (unsigned t = 16; t < 64; t++) {
    w[t] = detail::sha256_sigma1(w[t - 2]) + w[t - 7] + detail::sha256_sigma0(w[t - 15]) + w[t - 16];
  }
  detail::sha256_blocks_dispatch::call(p->h, p->in, 1);
  p->inlen = 0;
}

// Starts a new message: h = T_H, inlen = len = 0. in and w need no clearing.
static inline void sha256_start(sha256_ctx* p) {
  std::memcpy(p->h, T_H, sizeof p->h);
  p->inlen = 0;
  p->len = 0;
}

namespace detail {
// sha256_feed() and sha256_finish() through the given path, which must be available.
inline void sha256_feed_with(sha256_path path, sha256_ctx* p, const void* data, std::size_t size) {
  block_hash_feed(sha256_blocks_dispatch::of(path), p, data, size);
}

inline void sha256_finish_with(sha256_path path, sha256_ctx* p) { sha256_finish_dispatch::with(path, p); }
}  // namespace detail

// Appends size bytes at data to the message: completes a collected partial block first, folds
// the whole blocks that follow straight from data, and collects what is left. size 0 does nothing.
static inline void sha256_feed(sha256_ctx* p, const void* data, std::size_t size) {
  detail::block_hash_feed(detail::sha256_blocks_dispatch::chosen(), p, data, size);
}

// Ends the message: a 1 bit, zeros up to 56 bytes into a block (spilling into one more block when
// fewer than 9 bytes are free), then the message length in bits as a big-endian 64-bit number.
// Afterwards h holds the hash and inlen is 0; in is spent.
static inline void sha256_finish(sha256_ctx* p) { detail::sha256_finish_dispatch::call(p); }

// Writes the 32 digest bytes (h[0] first, each word big-endian) to out. Call after sha256_finish.
static inline void sha256_digest(const sha256_ctx* p, std::uint8_t out[32]) {
  detail::block_hash_digest<true>(p->h, out);
}

// The digest as 64 lower-case hexadecimal digits. Call after sha256_finish.
static inline string sha256_hex(const sha256_ctx* p) {
  char text[65];
  detail::block_hash_hex<true>(p->h, text);
  return string(text);
}

// The hex digest of size bytes at data (null only when size is 0).
static inline string sha256(const void* data, std::size_t size) {
  sha256_ctx context;
  sha256_start(&context);
  sha256_feed(&context, data, size);
  sha256_finish(&context);
  return sha256_hex(&context);
}

VOST_NAMESPACE_END

#endif
