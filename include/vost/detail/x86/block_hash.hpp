// vost/detail/x86/block_hash.hpp - the padding of SHA-1 and SHA-256 built in x86 vector registers
// block_hash_pad_be(fold, message, inlen, len) pads the inlen bytes at message (a 64-byte buffer,
// read only below inlen) for a message of len bytes as detail/block_hash.hpp's block_hash_pad()
// does with a big-endian length, and hands the padded last block(s) to fold, one call per block:
// fold(bytes) with the block's 64 bytes in message order in bytes[0..3]. fold is an object whose
// call operator is compiled for the SHA extensions and SSE4.1 (target "sha,sse4.1", always
// inline), the processors the SHA-1 and SHA-256 kernels need; the helpers here are compiled so too.
// Internal to vost.
#ifndef VOST_DETAIL_X86_BLOCK_HASH_HPP
#define VOST_DETAIL_X86_BLOCK_HASH_HPP

#include "vost/detail/abi.hpp"
#include "vost/detail/cpu.hpp"

#include <cstdint>

#if VOST_X86_DISPATCH
#include <immintrin.h>

VOST_NAMESPACE_BEGIN
namespace detail {
namespace x86 {
// Bytes 16 * j to 16 * j + 15 of the padded message block: in[] before inlen, the marker at inlen,
// zeros after (in[] is not read where no byte of it counts).
template <unsigned j>
__attribute__((target("sha,sse4.1"), always_inline)) inline __m128i block_hash_padded_part(const __m128i* in,
                                                                                           unsigned inlen,
                                                                                           __m128i length,
                                                                                           __m128i marker) {
  const __m128i at = _mm_setr_epi8(16 * j, 16 * j + 1, 16 * j + 2, 16 * j + 3, 16 * j + 4, 16 * j + 5,
                                   16 * j + 6, 16 * j + 7, 16 * j + 8, 16 * j + 9, 16 * j + 10, 16 * j + 11,
                                   16 * j + 12, 16 * j + 13, 16 * j + 14, 16 * j + 15);
  __m128i data = inlen > 16 * j ? _mm_loadu_si128(in + j) : _mm_setzero_si128();
  return _mm_or_si128(_mm_and_si128(data, _mm_cmpgt_epi8(length, at)),
                      _mm_and_si128(marker, _mm_cmpeq_epi8(length, at)));
}

// Bytes stored to message just before (by the feeding) could not be forwarded to wider loads,
// which would then wait until the folding before them has retired; here only the message bytes
// below inlen are loaded, and the marker, the zeros and the length are merged in by comparing
// byte positions with inlen.
template <typename Fold> __attribute__((target("sha,sse4.1"), always_inline)) inline void block_hash_pad_be(
    Fold& fold, const std::uint8_t* message, unsigned inlen, std::uint64_t len) {
  const __m128i length = _mm_set1_epi8(static_cast<char>(inlen));
  const __m128i marker = _mm_set1_epi8(static_cast<char>(0x80));
  const __m128i* in = reinterpret_cast<const __m128i*>(message);
  __m128i bytes[4] = {block_hash_padded_part<0>(in, inlen, length, marker),
                      block_hash_padded_part<1>(in, inlen, length, marker),
                      block_hash_padded_part<2>(in, inlen, length, marker),
                      block_hash_padded_part<3>(in, inlen, length, marker)};
  if (inlen >= 56) {  // no room for the length: it goes into a block of its own
    fold(bytes);
    bytes[0] = bytes[1] = bytes[2] = _mm_setzero_si128();
    bytes[3] = _mm_setzero_si128();
  }
  const std::uint64_t bits = __builtin_bswap64(len * 8);  // big-endian in bytes 56 to 63
  bytes[3] = _mm_or_si128(bytes[3], _mm_set_epi64x(static_cast<long long>(bits), 0));
  fold(bytes);
}

}  // namespace x86
}  // namespace detail
VOST_NAMESPACE_END

#endif
#endif
