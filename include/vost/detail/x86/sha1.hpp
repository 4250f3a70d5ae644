// vost/detail/x86/sha1.hpp - SHA-1 blocks folded by the x86 SHA extensions
// sha1_blocks(state, data, blocks) folds whole 64-byte blocks at data into state (H0 to H4) with
// sha1rnds4/sha1nexte/sha1msg1/sha1msg2; sha1_finish(h, message, inlen, len) pads the inlen bytes
// at message (a 64-byte buffer, read only below inlen) for a message of len bytes and folds the
// last block(s) into h. Both need the SHA extensions and SSE4.1 (cpu_sha | cpu_sse41), like the
// SHA-256 kernels; vost/sha1.hpp chooses them through detail/dispatch.hpp. Internal to vost.
#ifndef VOST_DETAIL_X86_SHA1_HPP
#define VOST_DETAIL_X86_SHA1_HPP

#include "vost/detail/abi.hpp"
#include "vost/detail/cpu.hpp"
#include "vost/detail/x86/sha256.hpp"

#include <cstddef>
#include <cstdint>
#include <utility>

#if VOST_X86_DISPATCH
#include <immintrin.h>

VOST_NAMESPACE_BEGIN
namespace detail {
namespace x86 {
// Four rounds from 4 * group on. The message words of the group are in m[group % 4] (W[4 group]
// in the high word); e[group % 2] holds E of the state before the group's rounds (in its high
// word), and the group leaves the state it started from in the other, for the group after to take
// E from. The schedule of later groups advances meanwhile: sha1msg1 starts the group three ahead,
// an XOR adds W[t - 8] to the group two ahead, sha1msg2 completes the next one.
template <unsigned group>
__attribute__((target("sha,sse4.1"), always_inline)) inline void sha1_rounds(__m128i& abcd, __m128i* e,
                                                                             __m128i* m) {
  __m128i& now = m[group % 4];
  __m128i& with_e = e[group % 2];
  if constexpr (group == 0) {
    with_e = _mm_add_epi32(with_e, now);
  } else {
    with_e = _mm_sha1nexte_epu32(with_e, now);
  }
  e[(group + 1) % 2] = abcd;
  if constexpr (group >= 3 && group <= 18) m[(group + 1) % 4] = _mm_sha1msg2_epu32(m[(group + 1) % 4], now);
  abcd = _mm_sha1rnds4_epu32(abcd, with_e, group / 5);
  if constexpr (group >= 1 && group <= 16) m[(group + 3) % 4] = _mm_sha1msg1_epu32(m[(group + 3) % 4], now);
  if constexpr (group >= 2 && group <= 17) m[(group + 2) % 4] = _mm_xor_si128(m[(group + 2) % 4], now);
}

template <std::size_t... group>
__attribute__((target("sha,sse4.1"), always_inline)) inline void sha1_all_rounds(
    __m128i& abcd, __m128i* e, __m128i* m, std::index_sequence<group...>) {
  (sha1_rounds<group>(abcd, e, m), ...);
}

// Folds one block, its 64 bytes in message order in bytes[0..3], into the state: abcd with A in
// the high word, E in the high word of e.
__attribute__((target("sha,sse4.1"), always_inline)) inline void sha1_block(__m128i& abcd, __m128i& e,
                                                                            const __m128i* bytes) {
  const __m128i reversed = _mm_set_epi64x(0x0001020304050607ll, 0x08090a0b0c0d0e0fll);
  const __m128i abcd_before = abcd, e_before = e;
  __m128i m[4] = {_mm_shuffle_epi8(bytes[0], reversed), _mm_shuffle_epi8(bytes[1], reversed),
                  _mm_shuffle_epi8(bytes[2], reversed), _mm_shuffle_epi8(bytes[3], reversed)};
  __m128i es[2] = {e, _mm_setzero_si128()};
  sha1_all_rounds(abcd, es, m, std::make_index_sequence<20>());
  // The last group left the state before it in es[0]: its E, rotated, is the E of the result.
  e = _mm_sha1nexte_epu32(es[0], e_before);
  abcd = _mm_add_epi32(abcd, abcd_before);
}

__attribute__((target("sha,sse4.1"), always_inline)) inline void sha1_load(const std::uint32_t* state,
                                                                           __m128i& abcd, __m128i& e) {
  abcd = _mm_shuffle_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(state)), 0x1b);
  e = _mm_set_epi32(static_cast<int>(state[4]), 0, 0, 0);
}

__attribute__((target("sha,sse4.1"), always_inline)) inline void sha1_store(std::uint32_t* state,
                                                                            __m128i abcd, __m128i e) {
  _mm_storeu_si128(reinterpret_cast<__m128i*>(state), _mm_shuffle_epi32(abcd, 0x1b));
  state[4] = static_cast<std::uint32_t>(_mm_extract_epi32(e, 3));
}

__attribute__((target("sha,sse4.1"))) inline void sha1_blocks(std::uint32_t* state, const std::uint8_t* data,
                                                              std::size_t blocks) {
  __m128i abcd, e;
  sha1_load(state, abcd, e);
  for (; blocks != 0; blocks--, data += 64) {
    const __m128i* block = reinterpret_cast<const __m128i*>(data);
    const __m128i bytes[4] = {_mm_loadu_si128(block), _mm_loadu_si128(block + 1), _mm_loadu_si128(block + 2),
                              _mm_loadu_si128(block + 3)};
    sha1_block(abcd, e, bytes);
  }
  sha1_store(state, abcd, e);
}

// sha1_finish() with the padded block(s) built in registers, as sha256_finish() builds its own
// (the same padding: SHA-1 and SHA-256 end a message alike).
__attribute__((target("sha,sse4.1"))) inline void sha1_finish(std::uint32_t* h, const std::uint8_t* message,
                                                              unsigned inlen, std::uint64_t len) {
  const __m128i length = _mm_set1_epi8(static_cast<char>(inlen));
  const __m128i marker = _mm_set1_epi8(static_cast<char>(0x80));
  const __m128i* in = reinterpret_cast<const __m128i*>(message);
  __m128i bytes[4] = {sha256_tail<0>(in, inlen, length, marker), sha256_tail<1>(in, inlen, length, marker),
                      sha256_tail<2>(in, inlen, length, marker), sha256_tail<3>(in, inlen, length, marker)};
  __m128i abcd, e;
  sha1_load(h, abcd, e);
  if (inlen >= 56) {  // no room for the length: it goes into a block of its own
    sha1_block(abcd, e, bytes);
    bytes[0] = bytes[1] = bytes[2] = _mm_setzero_si128();
    bytes[3] = _mm_setzero_si128();
  }
  const std::uint64_t bits = __builtin_bswap64(len * 8);  // big-endian in bytes 56 to 63
  bytes[3] = _mm_or_si128(bytes[3], _mm_set_epi64x(static_cast<long long>(bits), 0));
  sha1_block(abcd, e, bytes);
  sha1_store(h, abcd, e);
}

}  // namespace x86
}  // namespace detail
VOST_NAMESPACE_END

#endif
#endif
