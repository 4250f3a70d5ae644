// vost/detail/block_hash.hpp - the message buffering, padding and digest writing shared by the
// 64-byte block hashes
// MD5, SHA-1 and SHA-256 cut a message into 64-byte blocks and fold each into a state of 32-bit
// words; they differ only in the folding and in the byte order of the length that ends the padding
// and of the digest's words. A context type for these helpers has the fields
//   std::uint8_t in[64];   the message block being collected
//   std::uint32_t inlen;   bytes collected in in; below 64 between calls of feed
//   std::uint32_t h[...];  the hash state
//   std::uint64_t len;     message bytes fed since the start
// (others are left alone) and a blocks function folds whole blocks: blocks(h, data, count).
// block_hash_feed() appends message bytes in pieces of any size; block_hash_pad() writes the
// padding (a 1 bit, zeros, the bit length as a 64-bit number in the given byte order) and folds the
// last block(s) through in. block_hash_digest() writes the state as the digest's bytes and
// block_hash_hex() as its hexadecimal text; hex_digits() spells any bytes so. VOST_HASH_INLINE
// forces the inlining of compression steps. The x86 side, the padded last block(s) built in vector
// registers, is detail/x86/block_hash.hpp. Internal to vost.
#ifndef VOST_DETAIL_BLOCK_HASH_HPP
#define VOST_DETAIL_BLOCK_HASH_HPP

#include "vost/detail/abi.hpp"
#include "vost/detail/bytes.hpp"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <utility>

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
  // The bytes after the last whole block are collected before the whole blocks are folded: so the
  // stores come before the folding's long chain of dependent steps, reach the cache while it runs,
  // and the finishing does not wait for them.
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
  const std::uint32_t high = static_cast<std::uint32_t>(bits >> 32), low = static_cast<std::uint32_t>(bits);
  if (big_endian) {
    store_be32(p->in + 56, high);
    store_be32(p->in + 60, low);
  } else {
    store_le32(p->in + 56, low);
    store_le32(p->in + 60, high);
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

#if defined(__GNUC__) && defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
// The words in the digest's byte order, written out one by one into a copy stored at once: g++
// -O2 would vectorize the byte stores of a loop clumsily, or keep the loop.
template <bool big_endian, std::size_t words, std::size_t... n>
VOST_HASH_INLINE void block_hash_digest_words(const std::uint32_t (&h)[words], std::uint8_t* out,
                                              std::index_sequence<n...>) {
  const std::uint32_t stored[words] = {(big_endian ? __builtin_bswap32(h[n]) : h[n])...};
  std::memcpy(out, stored, sizeof stored);
}
#endif

// Writes the words of a state to out as 4 * words digest bytes, h[0] first, each word big-endian or
// little-endian.
template <bool big_endian, std::size_t words>
inline void block_hash_digest(const std::uint32_t (&h)[words], std::uint8_t* out) {
#if defined(__GNUC__) && defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
  block_hash_digest_words<big_endian>(h, out, std::make_index_sequence<words>());
#else
  for (std::size_t n = 0; n < words; n++) {
    if (big_endian) {
      store_be32(out + 4 * n, h[n]);
    } else {
      store_le32(out + 4 * n, h[n]);
    }
  }
#endif
}

// The digest of the state as 8 * words lower-case hexadecimal digits and a terminating 0 in text.
template <bool big_endian, std::size_t words>
inline void block_hash_hex(const std::uint32_t (&h)[words], char (&text)[8 * words + 1]) {
  std::uint8_t digest[4 * words];
  block_hash_digest<big_endian>(h, digest);
  hex_digits(digest, sizeof digest, text);
}

}  // namespace detail
VOST_NAMESPACE_END

#endif
