// vost/md5.hpp - MD5 (RFC 1321), for identifying files
// MD5 is broken as a cryptographic hash (collisions are cheap to make): it is here because ROM
// databases and file lists name files by it. Use it to recognise a file, never to trust one.
//   md5_start(p)              sets h to the initial state and clears inlen and len;
//   md5_feed(p, data, size)   appends message bytes, any number of pieces of any length;
//   md5_finish(p)             pads the message as RFC 1321 section 3 prescribes and folds the
//                             last block(s), after which h holds the hash;
//   md5_digest(p, out)        writes h as the 16-byte digest (little-endian words);
//   md5_hex(p)                the same digest as 32 lower-case hexadecimal digits;
//   md5(data, size)           the hex digest of one buffer in one call.
// The caller owns the context and every buffer. len counts message bytes; the bit length written
// by the padding is 8 * len modulo 2^64, as the standard says. data may be null only when size is
// 0. Feeding after md5_finish() without a new md5_start() is the caller's error (the result is not
// a hash of anything). Nothing here fails or allocates, except that the hex text is a new string.
// The public functions have internal linkage; a context touches only itself, so contexts on
// different threads are independent. The compression function reads no table indexed by data.
// How it runs: md5_feed() folds whole blocks straight from the caller's buffer and collects only a
// partial block in in. There is one path, portable C++: the steps of MD5 depend on each other one
// after another, so vectors cannot speed up one message.
#ifndef VOST_MD5_HPP
#define VOST_MD5_HPP

#include "vost/detail/abi.hpp"
#include "vost/detail/block_hash.hpp"
#include "vost/detail/bytes.hpp"
#include "vost/string/core.hpp"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <utility>

VOST_NAMESPACE_BEGIN

struct md5_ctx {
  std::uint8_t in[64];  // the message block being collected
  std::uint32_t inlen;  // bytes collected in in; below 64 between calls of md5_feed
  std::uint32_t h[4];   // the state A, B, C, D
  std::uint64_t len;    // message bytes fed since md5_start
};

namespace detail {

// The initial state, RFC 1321 section 3.3 (words A to D).
inline constexpr std::uint32_t md5_initial[4] = {0x67452301, 0xefcdab89, 0x98badcfe, 0x10325476};

// T[1] to T[64], RFC 1321 section 3.4: the integer part of 2^32 * |sin(i)|, i in radians.
inline constexpr std::uint32_t md5_constants[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391,
};

// Step i (0 to 63) of the four rounds: the message word it adds and its rotation.
constexpr unsigned md5_word(unsigned i) {
  return i < 16 ? i : i < 32 ? (1 + 5 * i) % 16 : i < 48 ? (5 + 3 * i) % 16 : (7 * i) % 16;
}
constexpr unsigned md5_rotation(unsigned i) {
  constexpr unsigned shifts[4][4] = {{7, 12, 17, 22}, {5, 9, 14, 20}, {4, 11, 16, 23}, {6, 10, 15, 21}};
  return shifts[i / 16][i % 4];
}

// a = b + ((a + f(b, c, d) + X[k] + T[i]) <<< s). The terms that do not wait for b, the newest
// word, are added first: the message word and constant, and in round 2 the half of G that reads
// only c and d (G is (b & d) + (c & ~d), the two halves never both set a bit; H takes c ^ d first).
template <unsigned i> VOST_HASH_INLINE void md5_step(std::uint32_t& a, std::uint32_t b, std::uint32_t c,
                                                     std::uint32_t d, const std::uint32_t* x) {
  a += x[md5_word(i)] + md5_constants[i];
  if constexpr (i < 16) {
    a += d ^ (b & (c ^ d));
  } else if constexpr (i < 32) {
    a += c & ~d;
    a += b & d;
  } else if constexpr (i < 48) {
    a += b ^ (c ^ d);
  } else {
    a += c ^ (b | ~d);
  }
  constexpr unsigned s = md5_rotation(i);
  a = ((a << s) | (a >> (32 - s))) + b;
}

// Four steps from i on; the next four take the same words again.
template <unsigned i> VOST_HASH_INLINE void md5_four(std::uint32_t* s, const std::uint32_t* x) {
  md5_step<i>(s[0], s[1], s[2], s[3], x);
  md5_step<i + 1>(s[3], s[0], s[1], s[2], x);
  md5_step<i + 2>(s[2], s[3], s[0], s[1], x);
  md5_step<i + 3>(s[1], s[2], s[3], s[0], x);
}

template <std::size_t... group>
VOST_HASH_INLINE void md5_steps(std::uint32_t* s, const std::uint32_t* x, std::index_sequence<group...>) {
  (md5_four<4 * group>(s, x), ...);
}

// Folds blocks whole 64-byte blocks at data into state (RFC 1321 section 3.4).
inline void md5_blocks(std::uint32_t* state, const std::uint8_t* data, std::size_t blocks) {
  std::uint32_t s[4] = {state[0], state[1], state[2], state[3]};
  for (; blocks != 0; blocks--, data += 64) {
    std::uint32_t x[16];
    for (unsigned t = 0; t < 16; t++) x[t] = load_le32(data + 4 * t);
    const std::uint32_t before[4] = {s[0], s[1], s[2], s[3]};
    md5_steps(s, x, std::make_index_sequence<16>());
    for (unsigned n = 0; n < 4; n++) s[n] += before[n];
  }
  for (unsigned n = 0; n < 4; n++) state[n] = s[n];
}

}  // namespace detail

// Starts a new message: h = the initial state, inlen = len = 0. in needs no clearing.
static inline void md5_start(md5_ctx* p) {
  std::memcpy(p->h, detail::md5_initial, sizeof p->h);
  p->inlen = 0;
  p->len = 0;
}

// Appends size bytes at data to the message: completes a collected partial block first, folds
// the whole blocks that follow straight from data, and collects what is left. size 0 does nothing.
static inline void md5_feed(md5_ctx* p, const void* data, std::size_t size) {
  detail::block_hash_feed(detail::md5_blocks, p, data, size);
}

// Ends the message: a 1 bit, zeros up to 56 bytes into a block (spilling into one more block when
// fewer than 9 bytes are free), then the message length in bits as a little-endian 64-bit number.
// Afterwards h holds the hash and inlen is 0; in is spent.
static inline void md5_finish(md5_ctx* p) { detail::block_hash_pad(detail::md5_blocks, p, false); }

// Writes the 16 digest bytes (A first, each word little-endian) to out. Call after md5_finish.
static inline void md5_digest(const md5_ctx* p, std::uint8_t out[16]) {
  detail::block_hash_digest<false>(p->h, out);
}

// The digest as 32 lower-case hexadecimal digits. Call after md5_finish.
static inline string md5_hex(const md5_ctx* p) {
  char text[33];
  detail::block_hash_hex<false>(p->h, text);
  return string(text);
}

// The hex digest of size bytes at data (null only when size is 0).
static inline string md5(const void* data, std::size_t size) {
  md5_ctx context;
  md5_start(&context);
  md5_feed(&context, data, size);
  md5_finish(&context);
  return md5_hex(&context);
}

VOST_NAMESPACE_END

#endif
