// vost/detail/block_hash.hpp - the message buffering and padding shared by the 64-byte block hashes
// MD5 and SHA-1 cut a message into 64-byte blocks and fold each into a state of 32-bit words; they
// differ only in the folding and in the byte order of the length that ends the padding. A context
// type for these helpers has the fields
//   std::uint8_t in[64];   the message block being collected
//   std::uint32_t inlen;   bytes collected in in; below 64 between calls of feed
//   std::uint32_t h[...];  the hash state
//   std::uint64_t len;     message bytes fed since the start
// and a blocks function folds whole blocks: blocks(h, data, count).
// block_hash_feed() appends message bytes in pieces of any size; block_hash_pad() writes the
// padding (a 1 bit, zeros, the bit length as a 64-bit number in the given byte order) and folds the
// last block(s) through in. VOST_HASH_INLINE forces the inlining of compression steps. hex_digits() spells
// bytes as lower-case hexadecimal digits. Internal to vost.
#ifndef VOST_DETAIL_BLOCK_HASH_HPP
#define VOST_DETAIL_BLOCK_HASH_HPP

#include "vost/detail/abi.hpp"

#include <cstddef>
#include <cstdint>
#include <cstring>

// Forces the inlining of the small steps of a compression function: without it a compiler at -O2
// may keep a step a call, and the words of the state then go through memory.
#if defined(__GNUC__)
#define VOST_HASH_INLINE __attribute__((always_inline)) inline
#else
#define VOST_HASH_INLINE inline
#endif

VOST_NAMESPACE_BEGIN
namespace detail {

using block_hash_function = void (*)(std::uint32_t* state, const std::uint8_t* data, std::size_t blocks);

// Completes a collected partial block first, folds the whole blocks that follow straight from
// data, and collects what is left. size 0 does nothing (data may then be null).
template <typename Context>
inline void block_hash_feed(block_hash_function blocks, Context* p, const void* data, std::size_t size) {
  if (size == 0) return;
  const std::uint8_t* bytes = static_cast<const std::uint8_t*>(data);
  p->len += size;
  if (p->inlen != 0) {
    std::size_t take = 64 - p->inlen < size ? 64 - p->inlen : size;
    std::memcpy(p->in + p->inlen, bytes, take);
    p->inlen += static_cast<std::uint32_t>(take);
    bytes += take;
    size -= take;
    if (p->inlen < 64) return;
    blocks(p->h, p->in, 1);
    p->inlen = 0;
  }
  // The bytes after the last whole block are collected before the whole blocks are folded, so the
  // stores reach the cache while the folding runs.
  std::size_t whole = size / 64, rest = size & 63;
  std::memcpy(p->in, bytes + (size - rest), rest);
  p->inlen = static_cast<std::uint32_t>(rest);
  if (whole != 0) blocks(p->h, bytes, whole);
}

// Ends the message: 0x80, zeros up to 56 bytes into a block (spilling into one more block when
// fewer than 9 bytes are free), then 8 * len as a 64-bit number, big-endian or little-endian.
// Afterwards inlen is 0; in is spent.
template <typename Context>
inline void block_hash_pad(block_hash_function blocks, Context* p, bool big_endian) {
  std::uint64_t bits = p->len * 8;
  p->in[p->inlen++] = 0x80;
  if (p->inlen > 56) {
    std::memset(p->in + p->inlen, 0, 64 - p->inlen);
    blocks(p->h, p->in, 1);
    p->inlen = 0;
  }
  std::memset(p->in + p->inlen, 0, 56 - p->inlen);
  for (unsigned n = 0; n < 8; n++) {
    p->in[56 + n] = static_cast<std::uint8_t>(bits >> (big_endian ? 56 - 8 * n : 8 * n));
  }
  blocks(p->h, p->in, 1);
  p->inlen = 0;
}

// Writes 2 * size lower-case hexadecimal digits for the size bytes at bytes, and a terminating 0.
// Digits are computed, not looked up, so no table is indexed by the digest.
inline char hex_digit(unsigned nibble) {
  return static_cast<char>(nibble < 10 ? '0' + nibble : 'a' - 10 + nibble);
}

inline void hex_digits(const std::uint8_t* bytes, std::size_t size, char* text) {
  for (std::size_t n = 0; n < size; n++) {
    text[2 * n] = hex_digit(bytes[n] >> 4u);
    text[2 * n + 1] = hex_digit(bytes[n] & 15u);
  }
  text[2 * size] = '\0';
}

}  // namespace detail
VOST_NAMESPACE_END

#endif
