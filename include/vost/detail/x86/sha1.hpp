// vost/detail/x86/sha1.hpp - SHA-1 blocks folded with x86 vector instructions
// sha1_blocks(state, data, blocks) folds whole 64-byte blocks at data into state (H0 to H4) with
// sha1rnds4/sha1nexte/sha1msg1/sha1msg2; sha1_finish(h, message, inlen, len) pads the inlen bytes
// at message (a 64-byte buffer, read only below inlen) for a message of len bytes and folds the
// last block(s) into h. Both need the SHA extensions and SSE4.1 (cpu_sha | cpu_sse41), like the
// SHA-256 kernels. sha1_blocks_ssse3(state, data, blocks) folds the same blocks on processors
// without them: the steps run in scalar registers as on the portable path, while the message
// schedule is computed four words at a time in SSSE3 vectors, on other execution units.
// vost/sha1.hpp chooses among them through detail/dispatch.hpp. Internal to vost.
#ifndef VOST_DETAIL_X86_SHA1_HPP
#define VOST_DETAIL_X86_SHA1_HPP

#include "vost/detail/abi.hpp"
#include "vost/detail/cpu.hpp"
#include "vost/detail/sha1_round.hpp"
#include "vost/detail/x86/block_hash.hpp"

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

// The state of sha1_finish() and its fold of one block, for block_hash_pad_be().
struct sha1_fold {
  __m128i abcd, e;
  __attribute__((target("sha,sse4.1"), always_inline)) void operator()(const __m128i* bytes) {
    sha1_block(abcd, e, bytes);
  }
};

// sha1_finish() with the padded block(s) built in registers (detail/x86/block_hash.hpp), as
// sha256_finish() builds its own: SHA-1 and SHA-256 end a message alike.
__attribute__((target("sha,sse4.1"))) inline void sha1_finish(std::uint32_t* h, const std::uint8_t* message,
                                                              unsigned inlen, std::uint64_t len) {
  sha1_fold fold;
  sha1_load(h, fold.abcd, fold.e);
  block_hash_pad_be(fold, message, inlen, len);
  sha1_store(h, fold.abcd, fold.e);
}

// ---- The schedule in vectors, the steps in scalar registers (SSSE3) -----------------------------
// Words 4j to 4j + 3 of the schedule (word 4j in the low lane) from the groups before them in w,
// w[j % 8] holding group j - 8 on entry (unused below j = 8) and group j on return; W + K goes to
// wk[4 (j % 4)...]. From j = 8 on, the recurrence unrolled twice,
//   W[t] = (W[t-6] ^ W[t-16] ^ W[t-28] ^ W[t-32]) <<< 2   (t >= 32),
// reads only words at least six back, so all four lanes are computed at once. Before, the
// recurrence itself, W[t] = (W[t-3] ^ W[t-8] ^ W[t-14] ^ W[t-16]) <<< 1, needs in the lane of word
// 4j + 3 the word 4j of the same group: that lane is computed without it and corrected, as
// (x ^ W[4j]) <<< 1 is (x <<< 1) ^ (W[4j] <<< 1) and W[4j] is itself x0 <<< 1.
template <unsigned j>
__attribute__((target("ssse3"), always_inline)) inline void sha1_schedule_group(__m128i* w,
                                                                                std::uint32_t* wk) {
  const __m128i before1 = w[(j + 7) % 8], before2 = w[(j + 6) % 8], before4 = w[(j + 4) % 8];
  __m128i next;
  if constexpr (j >= 8) {
    const __m128i x = _mm_xor_si128(_mm_xor_si128(_mm_alignr_epi8(before1, before2, 8), before4),
                                    _mm_xor_si128(w[(j + 1) % 8], w[j % 8]));
    next = _mm_or_si128(_mm_slli_epi32(x, 2), _mm_srli_epi32(x, 30));
  } else {
    const __m128i x = _mm_xor_si128(_mm_xor_si128(before4, _mm_alignr_epi8(w[(j + 5) % 8], before4, 8)),
                                    _mm_xor_si128(before2, _mm_srli_si128(before1, 4)));
    const __m128i x0 = _mm_slli_si128(x, 12);  // x0 alone, in the lane of word 4j + 3
    next = _mm_or_si128(_mm_slli_epi32(x, 1), _mm_srli_epi32(x, 31));
    next = _mm_xor_si128(next, _mm_or_si128(_mm_slli_epi32(x0, 2), _mm_srli_epi32(x0, 30)));
  }
  w[j % 8] = next;
  const __m128i k = _mm_set1_epi32(static_cast<int>(sha1_constant(4 * j)));
  _mm_store_si128(reinterpret_cast<__m128i*>(wk + 4 * (j % 4)), _mm_add_epi32(next, k));
}

// Steps 4g to 4g + 3 from wk, then the group that will take their place in wk, four groups on:
// interleaved, so the vector work fills the gaps the steps leave.
template <unsigned g>
__attribute__((target("ssse3"), always_inline)) inline void sha1_group_ssse3(std::uint32_t* s, __m128i* w,
                                                                             std::uint32_t* wk) {
  sha1_step<4 * g>(s, wk[(4 * g) % 16]);
  sha1_step<4 * g + 1>(s, wk[(4 * g + 1) % 16]);
  sha1_step<4 * g + 2>(s, wk[(4 * g + 2) % 16]);
  sha1_step<4 * g + 3>(s, wk[(4 * g + 3) % 16]);
  if constexpr (g + 4 < 20) sha1_schedule_group<g + 4>(w, wk);
}

template <std::size_t... g>
__attribute__((target("ssse3"), always_inline)) inline void sha1_groups_ssse3(std::uint32_t* s, __m128i* w,
                                                                              std::uint32_t* wk,
                                                                              std::index_sequence<g...>) {
  (sha1_group_ssse3<g>(s, w, wk), ...);
}

__attribute__((target("ssse3"))) inline void sha1_blocks_ssse3(std::uint32_t* state, const std::uint8_t* data,
                                                               std::size_t blocks) {
  const __m128i big_endian = _mm_set_epi64x(0x0c0d0e0f08090a0bll, 0x0405060700010203ll);
  const __m128i k = _mm_set1_epi32(static_cast<int>(sha1_constant(0)));
  std::uint32_t s[5] = {state[0], state[1], state[2], state[3], state[4]};
  alignas(16) std::uint32_t wk[16];  // W + K of the next sixteen steps, wk[t % 16] for step t
  for (; blocks != 0; blocks--, data += 64) {
    __m128i w[8];
    for (unsigned j = 0; j < 4; j++) {
      w[j] = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(data + 16 * j)), big_endian);
      _mm_store_si128(reinterpret_cast<__m128i*>(wk + 4 * j), _mm_add_epi32(w[j], k));
    }
    const std::uint32_t a = s[0], b = s[1], c = s[2], d = s[3], e = s[4];
    sha1_groups_ssse3(s, w, wk, std::make_index_sequence<20>());
    s[0] += a;
    s[1] += b;
    s[2] += c;
    s[3] += d;
    s[4] += e;
  }
  for (unsigned n = 0; n < 5; n++) state[n] = s[n];
}

}  // namespace x86
}  // namespace detail
VOST_NAMESPACE_END

#endif
#endif
