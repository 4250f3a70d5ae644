// vost/detail/x86/sha256.hpp - SHA-256 blocks folded by the x86 SHA extensions
// sha256_blocks(state, data, blocks, k) folds whole 64-byte blocks at data into state (H0 to H7)
// with sha256rnds2/sha256msg1/sha256msg2; sha256_finish(h, message, inlen, len, k) pads the inlen
// bytes at message (a 64-byte buffer, read only below inlen) for a message of len bytes and folds
// the last block(s) into h. k is the table of the 64 round constants. Both need the SHA extensions
// and SSE4.1 (cpu_sha | cpu_sse41); vost/sha256.hpp chooses them through detail/dispatch.hpp.
// Internal to vost.
#ifndef VOST_DETAIL_X86_SHA256_HPP
#define VOST_DETAIL_X86_SHA256_HPP

#include "vost/detail/abi.hpp"
#include "vost/detail/cpu.hpp"
#include "vost/detail/x86/block_hash.hpp"

#include <cstddef>
#include <cstdint>

#if VOST_X86_DISPATCH
#include <immintrin.h>

VOST_NAMESPACE_BEGIN
namespace detail {
namespace x86 {
// Four rounds from 4 * group on: the message words in m[group % 4] get their constants added, two
// sha256rnds2 steps fold them, and the schedule of later groups advances (sha256msg1 on the group
// before, sha256msg2 for the group after) while the rounds run.
template <unsigned group>
__attribute__((target("sha,sse4.1"), always_inline)) inline void sha256_rounds(__m128i& abef, __m128i& cdgh,
                                                                               __m128i* m,
                                                                               const std::uint32_t* k) {
  __m128i& now = m[group % 4];
  __m128i& next = m[(group + 1) % 4];
  __m128i& previous = m[(group + 3) % 4];
  __m128i kw = _mm_add_epi32(now, _mm_loadu_si128(reinterpret_cast<const __m128i*>(k + 4 * group)));
  cdgh = _mm_sha256rnds2_epu32(cdgh, abef, kw);
  if constexpr (group >= 3 && group <= 14) {
    next = _mm_sha256msg2_epu32(_mm_add_epi32(next, _mm_alignr_epi8(now, previous, 4)), now);
  }
  abef = _mm_sha256rnds2_epu32(abef, cdgh, _mm_shuffle_epi32(kw, 0x0e));
  if constexpr (group >= 1 && group <= 12) previous = _mm_sha256msg1_epu32(previous, now);
}

// The state as the instructions keep it, ABEF and CDGH (A and C in the high words), from and to
// H0 to H7 in order.
__attribute__((target("sha,sse4.1"), always_inline)) inline void sha256_load(const std::uint32_t* state,
                                                                             __m128i& abef, __m128i& cdgh) {
  __m128i dcba = _mm_loadu_si128(reinterpret_cast<const __m128i*>(state));
  __m128i hgfe = _mm_loadu_si128(reinterpret_cast<const __m128i*>(state + 4));
  __m128i badc = _mm_shuffle_epi32(dcba, 0xb1);
  __m128i efgh = _mm_shuffle_epi32(hgfe, 0x1b);
  abef = _mm_alignr_epi8(badc, efgh, 8);
  cdgh = _mm_blend_epi16(efgh, badc, 0xf0);
}

__attribute__((target("sha,sse4.1"), always_inline)) inline void sha256_store(std::uint32_t* state,
                                                                              __m128i abef, __m128i cdgh) {
  __m128i feba = _mm_shuffle_epi32(abef, 0x1b);
  __m128i dchg = _mm_shuffle_epi32(cdgh, 0xb1);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(state), _mm_blend_epi16(feba, dchg, 0xf0));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(state + 4), _mm_alignr_epi8(dchg, feba, 8));
}

// Folds one block, its 64 bytes in message order in m[0..3], into the state.
__attribute__((target("sha,sse4.1"), always_inline)) inline void sha256_block(
    __m128i& abef, __m128i& cdgh, const __m128i* bytes, const std::uint32_t* constants) {
  const __m128i big_endian = _mm_set_epi64x(0x0c0d0e0f08090a0bll, 0x0405060700010203ll);
  const __m128i abef_before = abef, cdgh_before = cdgh;
  __m128i m[4] = {_mm_shuffle_epi8(bytes[0], big_endian), _mm_shuffle_epi8(bytes[1], big_endian),
                  _mm_shuffle_epi8(bytes[2], big_endian), _mm_shuffle_epi8(bytes[3], big_endian)};
  // The constants are read where each group adds them. Hidden behind an empty asm, their address
  // looks new to the compiler in every block, so it does not hoist the sixteen loads out of a loop
  // or share them between two blocks (too many registers: they would be spilled to the stack).
  const std::uint32_t* k = constants;
  __asm__("" : "+r"(k));
  sha256_rounds<0>(abef, cdgh, m, k);
  sha256_rounds<1>(abef, cdgh, m, k);
  sha256_rounds<2>(abef, cdgh, m, k);
  sha256_rounds<3>(abef, cdgh, m, k);
  sha256_rounds<4>(abef, cdgh, m, k);
  sha256_rounds<5>(abef, cdgh, m, k);
  sha256_rounds<6>(abef, cdgh, m, k);
  sha256_rounds<7>(abef, cdgh, m, k);
  sha256_rounds<8>(abef, cdgh, m, k);
  sha256_rounds<9>(abef, cdgh, m, k);
  sha256_rounds<10>(abef, cdgh, m, k);
  sha256_rounds<11>(abef, cdgh, m, k);
  sha256_rounds<12>(abef, cdgh, m, k);
  sha256_rounds<13>(abef, cdgh, m, k);
  sha256_rounds<14>(abef, cdgh, m, k);
  sha256_rounds<15>(abef, cdgh, m, k);
  abef = _mm_add_epi32(abef, abef_before);
  cdgh = _mm_add_epi32(cdgh, cdgh_before);
}

__attribute__((target("sha,sse4.1"))) inline void sha256_blocks(std::uint32_t* state,
                                                                const std::uint8_t* data, std::size_t blocks,
                                                                const std::uint32_t* k) {
  __m128i abef, cdgh;
  sha256_load(state, abef, cdgh);
  for (; blocks != 0; blocks--, data += 64) {
    const __m128i* block = reinterpret_cast<const __m128i*>(data);
    const __m128i bytes[4] = {_mm_loadu_si128(block), _mm_loadu_si128(block + 1), _mm_loadu_si128(block + 2),
                              _mm_loadu_si128(block + 3)};
    sha256_block(abef, cdgh, bytes, k);
  }
  sha256_store(state, abef, cdgh);
}

// The state of sha256_finish() and its fold of one block, for block_hash_pad_be().
struct sha256_fold {
  __m128i abef, cdgh;
  const std::uint32_t* k;
  __attribute__((target("sha,sse4.1"), always_inline)) void operator()(const __m128i* bytes) {
    sha256_block(abef, cdgh, bytes, k);
  }
};

// sha256_finish() with the padded block(s) built in registers (detail/x86/block_hash.hpp).
__attribute__((target("sha,sse4.1"))) inline void sha256_finish(std::uint32_t* h, const std::uint8_t* message,
                                                                unsigned inlen, std::uint64_t len,
                                                                const std::uint32_t* k) {
  sha256_fold fold;
  sha256_load(h, fold.abef, fold.cdgh);
  fold.k = k;
  block_hash_pad_be(fold, message, inlen, len);
  sha256_store(h, fold.abef, fold.cdgh);
}

}  // namespace x86
}  // namespace detail
VOST_NAMESPACE_END

#endif
#endif
