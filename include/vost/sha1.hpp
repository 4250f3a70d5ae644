// vost/sha1.hpp - SHA-1 (FIPS 180-4), for identifying files
// SHA-1 is broken as a cryptographic hash (collisions have been made): it is here because ROM
// databases and file lists name files by it. Use it to recognise a file, never to trust one.
//   sha1_start(p)              sets h to the initial hash value and clears inlen and len;
//   sha1_feed(p, data, size)   appends message bytes, any number of pieces of any length;
//   sha1_finish(p)             pads the message as FIPS 180-4 section 5.1.1 prescribes and folds
//                              the last block(s), after which h holds the hash;
//   sha1_digest(p, out)        writes h as the 20-byte digest (big-endian words);
//   sha1_hex(p)                the same digest as 40 lower-case hexadecimal digits;
//   sha1(data, size)           the hex digest of one buffer in one call.
// The caller owns the context and every buffer. len counts message bytes (not bits); the bit
// length written by the padding is 8 * len, so a message must be shorter than 2^61 bytes, the
// standard's own limit. data may be null only when size is 0. Feeding after sha1_finish() without
// a new sha1_start() is the caller's error (the result is not a hash of anything). Nothing here
// fails or allocates, except that the hex text is a new string. The public functions have internal
// linkage; a context touches only itself, so contexts on different threads are independent. No
// path reads a table indexed by data.
// How it runs: sha1_feed() folds whole blocks straight from the caller's buffer and collects only
// a partial block in in. The blocks are folded by the portable compression function or, on x86
// with g++ or clang++, by one of two kernels (detail/x86/sha1.hpp): where the processor has the SHA
// extensions (with SSE4.1, as for SHA-256), by sha1rnds4/sha1nexte/sha1msg1/sha1msg2; elsewhere,
// where it has SSSE3, by the portable steps with the message schedule computed in vectors beside
// them. The kernel is chosen on the first call (after which a call costs an indirect call, no
// check; a build for a processor with the extensions calls them directly); all give the same state.
// With the extensions, sha1_finish() builds the padded last block(s) in registers rather than in
// in. vost::detail::sha1_blocks_with(), sha1_feed_with() and sha1_finish_with() run a chosen path
// (for tests).
#ifndef VOST_SHA1_HPP
#define VOST_SHA1_HPP

#include "vost/detail/abi.hpp"
#include "vost/detail/block_hash.hpp"
#include "vost/detail/bytes.hpp"
#include "vost/detail/cpu.hpp"
#include "vost/detail/dispatch.hpp"
#include "vost/detail/sha1_round.hpp"
#include "vost/detail/x86/sha1.hpp"
#include "vost/string/core.hpp"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <utility>

VOST_NAMESPACE_BEGIN

struct sha1_ctx {
  std::uint8_t in[64];  // the message block being collected
  std::uint32_t inlen;  // bytes collected in in; below 64 between calls of sha1_feed
  std::uint32_t h[5];   // the hash state H0 to H4
  std::uint64_t len;    // message bytes fed since sha1_start
};

namespace detail {

// The initial hash value H(0), FIPS 180-4 section 5.3.1.
inline constexpr std::uint32_t sha1_initial[5] = {0x67452301, 0xefcdab89, 0x98badcfe, 0x10325476, 0xc3d2e1f0};

// ---- The portable compression function ----------------------------------------------------------
// The schedule runs beside the steps in the rolling window w[0..15] (w[t % 16] holds word t).
template <unsigned t> VOST_HASH_INLINE void sha1_scheduled_step(std::uint32_t* s, std::uint32_t* w) {
  std::uint32_t x = w[t % 16];
  if constexpr (t >= 16) {
    x ^= w[(t + 13) % 16] ^ w[(t + 8) % 16] ^ w[(t + 2) % 16];
    x = (x << 1) | (x >> 31);
    w[t % 16] = x;
  }
  sha1_step<t>(s, x + sha1_constant(t));
}

template <std::size_t... t>
VOST_HASH_INLINE void sha1_steps(std::uint32_t* s, std::uint32_t* w, std::index_sequence<t...>) {
  (sha1_scheduled_step<t>(s, w), ...);
}

inline void sha1_blocks_portable(std::uint32_t* state, const std::uint8_t* data, std::size_t blocks) {
  std::uint32_t s[5] = {state[0], state[1], state[2], state[3], state[4]};
  for (; blocks != 0; blocks--, data += 64) {
    std::uint32_t w[16];
    for (unsigned t = 0; t < 16; t++) w[t] = load_be32(data + 4 * t);
    const std::uint32_t before[5] = {s[0], s[1], s[2], s[3], s[4]};
    sha1_steps(s, w, std::make_index_sequence<80>());
    for (unsigned n = 0; n < 5; n++) s[n] += before[n];
  }
  for (unsigned n = 0; n < 5; n++) state[n] = s[n];
}

// ---- Choosing a path ----------------------------------------------------------------------------
// Pads and folds the last block(s) as sha1_finish() describes, the careful way, through in.
inline void sha1_finish_portable(sha1_ctx* p) { block_hash_pad(sha1_blocks_portable, p, true); }

#if VOST_X86_DISPATCH
inline void sha1_finish_ssse3(sha1_ctx* p) { block_hash_pad(x86::sha1_blocks_ssse3, p, true); }

inline void sha1_finish_ni(sha1_ctx* p) {
  x86::sha1_finish(p->h, p->in, p->inlen, p->len);
  p->inlen = 0;
}
#endif

// The paths, best first (detail/dispatch.hpp): ni, the SHA extensions with SSE4.1; ssse3, the
// schedule in SSSE3 vectors beside scalar steps; portable, plain C++. Both families choose by the
// same features, so a program folds and finishes alike (the ssse3 path finishes as the portable one
// does, through in).
enum class sha1_path { ni, ssse3, portable };

struct sha1_blocks_family {
  using function = block_hash_function;
  static constexpr dispatch_row<function> rows[] = {
#if VOST_X86_DISPATCH
      {cpu_sha | cpu_sse41, x86::sha1_blocks},
      {cpu_ssse3, x86::sha1_blocks_ssse3},
#else
      {~std::uint32_t(0), sha1_blocks_portable},
      {~std::uint32_t(0), sha1_blocks_portable},
#endif
      {0, sha1_blocks_portable}};
};

struct sha1_finish_family {
  using function = void (*)(sha1_ctx* p);
  static constexpr dispatch_row<function> rows[] = {
#if VOST_X86_DISPATCH
      {cpu_sha | cpu_sse41, sha1_finish_ni},
      {cpu_ssse3, sha1_finish_ssse3},
#else
      {~std::uint32_t(0), sha1_finish_portable},
      {~std::uint32_t(0), sha1_finish_portable},
#endif
      {0, sha1_finish_portable}};
};

using sha1_blocks_dispatch = dispatch<sha1_blocks_family>;
using sha1_finish_dispatch = dispatch<sha1_finish_family>;

// Whether this processor and build can run the path, and the path the entry points run.
inline bool sha1_available(sha1_path path) { return sha1_blocks_dispatch::available(path); }
inline sha1_path sha1_best() { return sha1_blocks_dispatch::best<sha1_path>(); }

// Folds blocks whole 64-byte blocks at data into state through the given path, which must be
// available.
inline void sha1_blocks_with(sha1_path path, std::uint32_t* state, const std::uint8_t* data,
                             std::size_t blocks) {
  sha1_blocks_dispatch::with(path, state, data, blocks);
}

// sha1_feed() and sha1_finish() through the given path, which must be available.
inline void sha1_feed_with(sha1_path path, sha1_ctx* p, const void* data, std::size_t size) {
  block_hash_feed(sha1_blocks_dispatch::of(path), p, data, size);
}

inline void sha1_finish_with(sha1_path path, sha1_ctx* p) { sha1_finish_dispatch::with(path, p); }
}  // namespace detail

// Starts a new message: h = the initial hash value, inlen = len = 0. in needs no clearing.
static inline void sha1_start(sha1_ctx* p) {
  std::memcpy(p->h, detail::sha1_initial, sizeof p->h);
  p->inlen = 0;
  p->len = 0;
}

// Appends size bytes at data to the message: completes a collected partial block first, folds
// the whole blocks that follow straight from data, and collects what is left. size 0 does nothing.
static inline void sha1_feed(sha1_ctx* p, const void* data, std::size_t size) {
  detail::block_hash_feed(detail::sha1_blocks_dispatch::chosen(), p, data, size);
}

// Ends the message: a 1 bit, zeros up to 56 bytes into a block (spilling into one more block when
// fewer than 9 bytes are free), then the message length in bits as a big-endian 64-bit number.
// Afterwards h holds the hash and inlen is 0; in is spent.
static inline void sha1_finish(sha1_ctx* p) { detail::sha1_finish_dispatch::call(p); }

// Writes the 20 digest bytes (h[0] first, each word big-endian) to out. Call after sha1_finish.
static inline void sha1_digest(const sha1_ctx* p, std::uint8_t out[20]) {
  detail::block_hash_digest<true>(p->h, out);
}

// The digest as 40 lower-case hexadecimal digits. Call after sha1_finish.
static inline string sha1_hex(const sha1_ctx* p) {
  char text[41];
  detail::block_hash_hex<true>(p->h, text);
  return string(text);
}

// The hex digest of size bytes at data (null only when size is 0).
static inline string sha1(const void* data, std::size_t size) {
  sha1_ctx context;
  sha1_start(&context);
  sha1_feed(&context, data, size);
  sha1_finish(&context);
  return sha1_hex(&context);
}

VOST_NAMESPACE_END

#endif
