// vost/detail/x86/crc32.hpp - CRC-32 folded by x86 carry-less multiplication
// crc32_clmul<s>(p, n, crc), crc32_vpclmul256<s>(...) and crc32_vpclmul512<s>(...) run the CRC
// register crc (the complement of a CRC-32 result) over n bytes at p and return it; s is the
// slicing table of vost/crc32.hpp (s[k][b]: the register after byte b followed by k zero bytes),
// which finishes the reduction and the tails under 16 bytes. The table is a template argument so
// that each kernel is a dispatch row itself: a wrapper without the kernel's target attribute
// could not inline it, and the extra call cost short messages a tenth of their speed. clmul folds four
// 128-bit lanes 64 bytes at a time (PCLMULQDQ and SSE4.1: cpu_pclmul | cpu_sse41); vpclmul256 four 256-bit
// lanes (VPCLMULQDQ and AVX2 as well); vpclmul512 up to eight 512-bit lanes (AVX-512 F, VL and BW as well).
// vost/crc32.hpp chooses among them through detail/dispatch.hpp. Loops over buffers of 8 MiB or
// more ask for the memory 16 KiB ahead.
// Internal to vost.
#ifndef VOST_DETAIL_X86_CRC32_HPP
#define VOST_DETAIL_X86_CRC32_HPP

#include "vost/detail/abi.hpp"
#include "vost/detail/bytes.hpp"
#include "vost/detail/cpu.hpp"

#include <array>
#include <cstddef>
#include <cstdint>

#if VOST_X86_DISPATCH
#include <immintrin.h>

VOST_NAMESPACE_BEGIN
namespace detail {
namespace x86 {

using crc32_slices = std::array<std::array<std::uint32_t, 256>, 16>;

// ---- The tables at the ends ----------------------------------------------------------------------
// The last bytes (fewer than 16, the tails of the paths) through the slicing table: eight at
// once, then one at a time.
inline std::uint32_t crc32_bytes_register(const std::uint8_t* p, std::size_t n, std::uint32_t crc,
                                          const crc32_slices& s) {
  for (; n != 0; p++, n--) crc = (crc >> 8) ^ s[0][(crc ^ *p) & 0xff];
  return crc;
}

inline std::uint32_t crc32_short_register(const std::uint8_t* p, std::size_t n, std::uint32_t crc,
                                          const crc32_slices& s) {
  if (n >= 8) {
    std::uint32_t a = crc ^ load_le32(p), b = load_le32(p + 4);
    crc = s[7][a & 0xff] ^ s[6][(a >> 8) & 0xff] ^ s[5][(a >> 16) & 0xff] ^ s[4][a >> 24] ^ s[3][b & 0xff] ^
          s[2][(b >> 8) & 0xff] ^ s[1][(b >> 16) & 0xff] ^ s[0][b >> 24];
    p += 8;
    n -= 8;
  }
  return crc32_bytes_register(p, n, crc, s);
}

// ---- Folding constants --------------------------------------------------------------------------
// In the reflected bit order of this CRC, bit 0 of a 128-bit lane is the highest power of x. A lane
// L followed by D more bits of message contributes L * x^D to the remainder, and because a
// carry-less product of two reflected numbers comes out shifted by one bit, folding a lane forward
// by D bits multiplies its low 64 bits by crc32_xpow(D + 32) and its high 64 bits by
// crc32_xpow(D - 32): each is x^n mod P, reflected, shifted left once (33 bits).
constexpr std::uint64_t crc32_xpow(unsigned n) {
  std::uint32_t r = 0x80000000u;  // x^0, reflected
  for (unsigned k = 0; k < n; k++) r = (r & 1) != 0 ? (r >> 1) ^ 0xEDB88320u : r >> 1;
  return std::uint64_t(r) << 1;
}

static_assert(crc32_xpow(64) == 0x163cd6124u && crc32_xpow(96) == 0x0ccaa009eu);
static_assert(crc32_xpow(160) == 0x1751997d0u && crc32_xpow(544) == 0x154442bd4u);

// The pair of multipliers that folds a 128-bit lane forward by bits: low half, high half.
// The multipliers are template arguments so that they are computed while compiling.
template <unsigned bits> __attribute__((target("pclmul,sse4.1"))) inline __m128i crc32_fold_by() {
  constexpr std::uint64_t low = crc32_xpow(bits + 32), high = crc32_xpow(bits - 32);
  return _mm_set_epi64x(static_cast<long long>(high), static_cast<long long>(low));
}

__attribute__((target("pclmul,sse4.1"))) inline __m128i crc32_fold(__m128i x, __m128i k) {
  return _mm_xor_si128(_mm_clmulepi64_si128(x, k, 0x00), _mm_clmulepi64_si128(x, k, 0x11));
}

// Buffers of 8 MiB or more, likely to come from memory, stream faster when each loop asks for the
// lines 16 KiB ahead of it: the hardware prefetchers alone fall behind the folding. For smaller
// ones, likely in a cache already, the requests cost time instead (measured on 4 MiB), so only
// large buffers make them, and only for lines inside the buffer. p is where the loop reads next,
// n what is left, stream whether the whole buffer was large. Forced inline: g++ -O2 otherwise
// keeps it a call to a function without effects and drops it.
inline constexpr std::size_t crc32_prefetch_distance = 16384;
inline constexpr std::size_t crc32_stream_size = std::size_t(8) << 20;

template <unsigned bytes>
__attribute__((always_inline)) inline void crc32_prefetch(const std::uint8_t* p, std::size_t n, bool stream) {
  if (!stream || n < crc32_prefetch_distance + bytes) return;
  for (unsigned line = 0; line < bytes; line += 64) __builtin_prefetch(p + crc32_prefetch_distance + line);
}

// The register from the 64 bits that end every reduction: the low 32 bits are the last four
// message bytes, still to go through the tables from a zero register, the high 32 bits what
// everything before them leaves in the register after them.
__attribute__((target("pclmul,sse4.1"), always_inline)) inline std::uint32_t crc32_last_register(
    __m128i r, const crc32_slices& s) {
  const std::uint32_t last = static_cast<std::uint32_t>(_mm_cvtsi128_si32(r));
  return static_cast<std::uint32_t>(_mm_extract_epi32(r, 1)) ^ s[3][last & 0xff] ^ s[2][(last >> 8) & 0xff] ^
         s[1][(last >> 16) & 0xff] ^ s[0][last >> 24];
}

// The register after a 128-bit lane x of the message, with nothing to follow it. One layer of
// products moves the first three 32-bit pieces of the lane forward by 96, 64 and 32 bits onto the
// fourth (each is congruent to its piece times x^D, so they may be added up in any order), leaving
// the 64 bits that crc32_last_register() finishes with four table reads. (Two steps of
// 32 bits cost one product more on the way; a Barrett reduction two products where the table
// reads cost about as much.)
__attribute__((target("pclmul,sse4.1"), always_inline)) inline __m128i crc32_lane_fold(__m128i x) {
  constexpr std::uint64_t k0 = crc32_xpow(96 + 32), k2 = crc32_xpow(32 + 32), k1 = crc32_xpow(64 + 32);
  const __m128i even = _mm_and_si128(x, _mm_set_epi32(0, -1, 0, -1));  // pieces 0 and 2
  const __m128i odd = _mm_srli_epi64(x, 32);                           // pieces 1 and 3
  const __m128i k02 = _mm_set_epi64x(static_cast<long long>(k2), static_cast<long long>(k0));
  __m128i r = _mm_xor_si128(_mm_clmulepi64_si128(even, k02, 0x00), _mm_clmulepi64_si128(even, k02, 0x11));
  r = _mm_xor_si128(r, _mm_clmulepi64_si128(odd, _mm_set_epi64x(0, static_cast<long long>(k1)), 0x00));
  return _mm_xor_si128(r, _mm_srli_si128(odd, 8));
}

__attribute__((target("pclmul,sse4.1"), always_inline)) inline std::uint32_t crc32_lane_register(
    __m128i x, const crc32_slices& s) {
  return crc32_last_register(crc32_lane_fold(x), s);
}

// Folds the remaining 16-byte pieces into x, reduces x to the 32-bit register and runs the last
// bytes (fewer than 16) through the tables.
__attribute__((target("pclmul,sse4.1"), always_inline)) inline std::uint32_t crc32_clmul_finish(
    __m128i x, const std::uint8_t* p, std::size_t n, const crc32_slices& s) {
  const __m128i k128 = crc32_fold_by<128>();
  for (; n >= 16; p += 16, n -= 16) {
    x = _mm_xor_si128(crc32_fold(x, k128), _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
  }
  return crc32_short_register(p, n, crc32_lane_register(x, s), s);
}

// 128-bit lanes: four of them folded 64 bytes at a time, then one 16 bytes at a time. The bodies
// of the paths are inlined into each wider path, so that they are compiled with its instruction
// set there (VEX encoded, without transitions between SSE and AVX states).
__attribute__((target("pclmul,sse4.1"), always_inline)) inline std::uint32_t crc32_clmul_body(
    const std::uint8_t* p, std::size_t n, std::uint32_t crc, const crc32_slices& s) {
  if (n < 16) return crc32_short_register(p, n, crc, s);
  const __m128i* v = reinterpret_cast<const __m128i*>(p);
  __m128i x0 = _mm_xor_si128(_mm_loadu_si128(v), _mm_cvtsi32_si128(static_cast<int>(crc)));
  if (n < 64) return crc32_clmul_finish(x0, p + 16, n - 16, s);
  const bool stream = n >= crc32_stream_size;
  __m128i x1 = _mm_loadu_si128(v + 1), x2 = _mm_loadu_si128(v + 2), x3 = _mm_loadu_si128(v + 3);
  p += 64;
  n -= 64;
  const __m128i k512 = crc32_fold_by<512>();
  for (; n >= 64; p += 64, n -= 64) {
    crc32_prefetch<64>(p, n, stream);
    v = reinterpret_cast<const __m128i*>(p);
    x0 = _mm_xor_si128(crc32_fold(x0, k512), _mm_loadu_si128(v));
    x1 = _mm_xor_si128(crc32_fold(x1, k512), _mm_loadu_si128(v + 1));
    x2 = _mm_xor_si128(crc32_fold(x2, k512), _mm_loadu_si128(v + 2));
    x3 = _mm_xor_si128(crc32_fold(x3, k512), _mm_loadu_si128(v + 3));
  }
  x0 = _mm_xor_si128(crc32_fold(x0, crc32_fold_by<384>()), crc32_fold(x1, crc32_fold_by<256>()));
  x0 = _mm_xor_si128(x0, _mm_xor_si128(crc32_fold(x2, crc32_fold_by<128>()), x3));
  return crc32_clmul_finish(x0, p, n, s);
}

template <const crc32_slices& s>
__attribute__((target("pclmul,sse4.1"))) inline std::uint32_t crc32_clmul(const std::uint8_t* p,
                                                                          std::size_t n, std::uint32_t crc) {
  return crc32_clmul_body(p, n, crc, s);
}

// 256-bit lanes: four of them folded 128 bytes at a time, then one 32 bytes at a time.
__attribute__((target("avx2,vpclmulqdq,pclmul,sse4.1"))) inline __m256i crc32_fold256(__m256i x, __m256i k) {
  return _mm256_xor_si256(_mm256_clmulepi64_epi128(x, k, 0x00), _mm256_clmulepi64_epi128(x, k, 0x11));
}

__attribute__((target("avx2,vpclmulqdq,pclmul,sse4.1"), always_inline)) inline std::uint32_t
crc32_vpclmul256_body(const std::uint8_t* p, std::size_t n, std::uint32_t crc, const crc32_slices& s) {
  if (n < 256) return crc32_clmul_body(p, n, crc, s);
  const __m256i* v = reinterpret_cast<const __m256i*>(p);
  __m256i y0 = _mm256_xor_si256(_mm256_loadu_si256(v),
                                _mm256_zextsi128_si256(_mm_cvtsi32_si128(static_cast<int>(crc))));
  const bool stream = n >= crc32_stream_size;
  __m256i y1 = _mm256_loadu_si256(v + 1), y2 = _mm256_loadu_si256(v + 2), y3 = _mm256_loadu_si256(v + 3);
  p += 128;
  n -= 128;
  const __m256i k1024 = _mm256_broadcastsi128_si256(crc32_fold_by<1024>());
  for (; n >= 128; p += 128, n -= 128) {
    crc32_prefetch<128>(p, n, stream);
    v = reinterpret_cast<const __m256i*>(p);
    y0 = _mm256_xor_si256(crc32_fold256(y0, k1024), _mm256_loadu_si256(v));
    y1 = _mm256_xor_si256(crc32_fold256(y1, k1024), _mm256_loadu_si256(v + 1));
    y2 = _mm256_xor_si256(crc32_fold256(y2, k1024), _mm256_loadu_si256(v + 2));
    y3 = _mm256_xor_si256(crc32_fold256(y3, k1024), _mm256_loadu_si256(v + 3));
  }
  y0 = _mm256_xor_si256(crc32_fold256(y0, _mm256_broadcastsi128_si256(crc32_fold_by<768>())),
                        crc32_fold256(y1, _mm256_broadcastsi128_si256(crc32_fold_by<512>())));
  y0 = _mm256_xor_si256(
      y0, _mm256_xor_si256(crc32_fold256(y2, _mm256_broadcastsi128_si256(crc32_fold_by<256>())), y3));
  const __m256i k256 = _mm256_broadcastsi128_si256(crc32_fold_by<256>());
  for (; n >= 32; p += 32, n -= 32) {
    y0 = _mm256_xor_si256(crc32_fold256(y0, k256), _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)));
  }
  __m128i x = _mm_xor_si128(crc32_fold(_mm256_castsi256_si128(y0), crc32_fold_by<128>()),
                            _mm256_extracti128_si256(y0, 1));
  return crc32_clmul_finish(x, p, n, s);
}

template <const crc32_slices& s>
__attribute__((target("avx2,vpclmulqdq,pclmul,sse4.1"))) inline std::uint32_t crc32_vpclmul256(
    const std::uint8_t* p, std::size_t n, std::uint32_t crc) {
  return crc32_vpclmul256_body(p, n, crc, s);
}

// 512-bit lanes: eight of them folded 512 bytes at a time from 512 bytes on, four folded 256 bytes
// at a time from 256 bytes on, then one 64 bytes at a time.
__attribute__((target("avx512f,avx512vl,avx512bw,vpclmulqdq,avx2,pclmul,sse4.1"))) inline __m512i
crc32_fold512(__m512i x, __m512i k, __m512i next) {
  return _mm512_ternarylogic_epi64(_mm512_clmulepi64_epi128(x, k, 0x00), _mm512_clmulepi64_epi128(x, k, 0x11),
                                   next, 0x96);  // three-way exclusive or
}

template <unsigned bits>
__attribute__((target("avx512f,avx512vl,avx512bw,vpclmulqdq,avx2,pclmul,sse4.1"))) inline __m512i
crc32_broadcast512() {
  constexpr long long low = static_cast<long long>(crc32_xpow(bits + 32));
  constexpr long long high = static_cast<long long>(crc32_xpow(bits - 32));
  return _mm512_set_epi64(high, low, high, low, high, low, high, low);
}

// crc32_length_multiplier[n] moves a register forward over n bytes of message (n to 67).
constexpr std::array<std::uint64_t, 68> crc32_build_length_multipliers() {
  std::array<std::uint64_t, 68> k{};
  for (unsigned n = 0; n < 68; n++) k[n] = crc32_xpow(8 * n);
  return k;
}

inline constexpr std::array<std::uint64_t, 68> crc32_length_multiplier = crc32_build_length_multipliers();

// The register after a 64-byte block z of the message (four 128-bit lanes), with nothing to follow
// it, and with extra (64 bits at the end of the block, as crc32_last_register() takes them) added.
// One layer of products moves each of the block's sixteen 32-bit pieces forward onto the last (the
// last by 0 bits: a product congruent to itself), as crc32_lane_register() does for one lane.
template <unsigned piece> constexpr long long crc32_piece_multiplier() {
  return static_cast<long long>(crc32_xpow(512 - 32 * piece));
}

__attribute__((target("avx512f,avx512vl,avx512bw,vpclmulqdq,avx2,pclmul,sse4.1"),
               always_inline)) inline __m128i
crc32_block_fold(__m512i z, __m128i extra) {
  const __m512i even = _mm512_and_si512(z, _mm512_set1_epi64(0xffffffff));  // pieces 4k and 4k + 2
  const __m512i odd = _mm512_maskz_srli_epi64(0xff, z, 32);                 // pieces 4k + 1 and 4k + 3
  const __m512i k_even =
      _mm512_set_epi64(crc32_piece_multiplier<14>(), crc32_piece_multiplier<12>(),
                       crc32_piece_multiplier<10>(), crc32_piece_multiplier<8>(), crc32_piece_multiplier<6>(),
                       crc32_piece_multiplier<4>(), crc32_piece_multiplier<2>(), crc32_piece_multiplier<0>());
  const __m512i k_odd =
      _mm512_set_epi64(crc32_piece_multiplier<15>(), crc32_piece_multiplier<13>(),
                       crc32_piece_multiplier<11>(), crc32_piece_multiplier<9>(), crc32_piece_multiplier<7>(),
                       crc32_piece_multiplier<5>(), crc32_piece_multiplier<3>(), crc32_piece_multiplier<1>());
  __m512i r = _mm512_ternarylogic_epi64(_mm512_clmulepi64_epi128(even, k_even, 0x00),
                                        _mm512_clmulepi64_epi128(even, k_even, 0x11),
                                        _mm512_clmulepi64_epi128(odd, k_odd, 0x00), 0x96);
  r = _mm512_xor_si512(r, _mm512_clmulepi64_epi128(odd, k_odd, 0x11));
  const __m256i y = _mm256_xor_si256(_mm512_maskz_extracti64x4_epi64(0xff, r, 0),
                                     _mm512_maskz_extracti64x4_epi64(0xff, r, 1));
  return _mm_ternarylogic_epi64(_mm256_castsi256_si128(y), _mm256_extracti128_si256(y, 1), extra, 0x96);
}

// The same 64 bits moved forward over n more bytes of message (n below 64): the last message piece
// by 8 n bits, the register piece after it as a register.
__attribute__((target("avx512f,avx512vl,avx512bw,vpclmulqdq,avx2,pclmul,sse4.1"),
               always_inline)) inline __m128i
crc32_last_forward(__m128i r, std::size_t n) {
  const __m128i k = _mm_set_epi64x(static_cast<long long>(crc32_length_multiplier[n]),
                                   static_cast<long long>(crc32_length_multiplier[n + 4]));
  return _mm_xor_si128(_mm_clmulepi64_si128(_mm_and_si128(r, _mm_set_epi32(0, 0, 0, -1)), k, 0x00),
                       _mm_clmulepi64_si128(_mm_srli_si128(r, 4), k, 0x10));
}

// n bytes (1 to 64) at p, loaded to the end of a block under a mask, with zeros before them.
__attribute__((target("avx512f,avx512vl,avx512bw,vpclmulqdq,avx2,pclmul,sse4.1"),
               always_inline)) inline __m512i
crc32_load_end(const std::uint8_t* p, std::size_t n) {
  const void* block = reinterpret_cast<const void*>(reinterpret_cast<std::uintptr_t>(p) + n - 64);
  return _mm512_maskz_loadu_epi8(~0ull << (64 - n), block);
}

// Up to 16 bytes in one lane, the same way.
__attribute__((target("avx512f,avx512vl,avx512bw,vpclmulqdq,avx2,pclmul,sse4.1"),
               always_inline)) inline std::uint32_t
crc32_short128_register(const std::uint8_t* p, std::size_t n, std::uint32_t crc, const crc32_slices& s) {
  const void* lane = reinterpret_cast<const void*>(reinterpret_cast<std::uintptr_t>(p) + n - 16);
  const __m128i x = _mm_maskz_loadu_epi8(static_cast<__mmask16>(0xffff << (16 - n)), lane);
  const __m128i k = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(&crc32_length_multiplier[n]));
  const __m128i share = _mm_clmulepi64_si128(_mm_cvtsi32_si128(static_cast<int>(crc)), k, 0x00);
  return crc32_last_register(_mm_xor_si128(crc32_lane_fold(x), share), s);
}

// Up to 64 bytes in one block: the message is loaded to the end of the block, with zeros before it
// (which leave a zero register as it is), and the incoming register's share is one product of its
// own, beside the block's.
__attribute__((target("avx512f,avx512vl,avx512bw,vpclmulqdq,avx2,pclmul,sse4.1"),
               always_inline)) inline std::uint32_t
crc32_short512_register(const std::uint8_t* p, std::size_t n, std::uint32_t crc, const crc32_slices& s) {
  const __m128i k = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(&crc32_length_multiplier[n]));
  const __m128i share = _mm_clmulepi64_si128(_mm_cvtsi32_si128(static_cast<int>(crc)), k, 0x00);
  return crc32_last_register(crc32_block_fold(crc32_load_end(p, n), share), s);
}

template <const crc32_slices& s>
__attribute__((target("avx512f,avx512vl,avx512bw,vpclmulqdq,avx2,pclmul,sse4.1"))) inline std::uint32_t
crc32_vpclmul512(const std::uint8_t* p, std::size_t n, std::uint32_t crc) {
  // Up to 64 bytes: one lane or one block, loaded under a mask; exactly 16 bytes (a common size)
  // without one, the register added to the lane, which costs a product less.
  if (n < 4) return crc32_bytes_register(p, n, crc, s);
  if (n == 16) {
    return crc32_lane_register(_mm_xor_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)),
                                             _mm_cvtsi32_si128(static_cast<int>(crc))),
                               s);
  }
  if (n < 16) return crc32_short128_register(p, n, crc, s);
  if (n <= 64) return crc32_short512_register(p, n, crc, s);
  const __m512i* v = reinterpret_cast<const __m512i*>(p);
  __m512i z0 = _mm512_xor_si512(_mm512_loadu_si512(v),
                                _mm512_zextsi128_si512(_mm_cvtsi32_si128(static_cast<int>(crc))));
  const bool stream = n >= crc32_stream_size;
  if (n >= 256) {
    __m512i z1 = _mm512_loadu_si512(v + 1), z2 = _mm512_loadu_si512(v + 2), z3 = _mm512_loadu_si512(v + 3);
    p += 256;
    n -= 256;
    const __m512i k2048 = crc32_broadcast512<2048>();
    bool four_lanes = true;
    if (n >= 256) {
      v = reinterpret_cast<const __m512i*>(p);
      __m512i z4 = _mm512_loadu_si512(v), z5 = _mm512_loadu_si512(v + 1), z6 = _mm512_loadu_si512(v + 2),
              z7 = _mm512_loadu_si512(v + 3);
      p += 256;
      n -= 256;
      const __m512i k4096 = crc32_broadcast512<4096>();
      for (; n >= 512; p += 512, n -= 512) {
        crc32_prefetch<512>(p, n, stream);
        v = reinterpret_cast<const __m512i*>(p);
        z0 = crc32_fold512(z0, k4096, _mm512_loadu_si512(v));
        z1 = crc32_fold512(z1, k4096, _mm512_loadu_si512(v + 1));
        z2 = crc32_fold512(z2, k4096, _mm512_loadu_si512(v + 2));
        z3 = crc32_fold512(z3, k4096, _mm512_loadu_si512(v + 3));
        z4 = crc32_fold512(z4, k4096, _mm512_loadu_si512(v + 4));
        z5 = crc32_fold512(z5, k4096, _mm512_loadu_si512(v + 5));
        z6 = crc32_fold512(z6, k4096, _mm512_loadu_si512(v + 6));
        z7 = crc32_fold512(z7, k4096, _mm512_loadu_si512(v + 7));
      }
      if (n < 256) {  // all eight lanes into one at once, each forward by its distance to the end
        __m512i s1 =
            crc32_fold512(z0, crc32_broadcast512<3584>(), crc32_fold512(z1, crc32_broadcast512<3072>(), z7));
        __m512i s2 =
            crc32_fold512(z2, crc32_broadcast512<2560>(), crc32_fold512(z3, k2048, _mm512_setzero_si512()));
        __m512i s3 =
            crc32_fold512(z4, crc32_broadcast512<1536>(), crc32_fold512(z5, crc32_broadcast512<1024>(), s1));
        z0 = crc32_fold512(z6, crc32_broadcast512<512>(), _mm512_xor_si512(s2, s3));
        four_lanes = false;
      } else {  // into four lanes, 256 bytes or more to go
        z0 = crc32_fold512(z0, k2048, z4);
        z1 = crc32_fold512(z1, k2048, z5);
        z2 = crc32_fold512(z2, k2048, z6);
        z3 = crc32_fold512(z3, k2048, z7);
      }
    }
    if (four_lanes) {
      for (; n >= 256; p += 256, n -= 256) {
        v = reinterpret_cast<const __m512i*>(p);
        z0 = crc32_fold512(z0, k2048, _mm512_loadu_si512(v));
        z1 = crc32_fold512(z1, k2048, _mm512_loadu_si512(v + 1));
        z2 = crc32_fold512(z2, k2048, _mm512_loadu_si512(v + 2));
        z3 = crc32_fold512(z3, k2048, _mm512_loadu_si512(v + 3));
      }
      z0 = crc32_fold512(z0, crc32_broadcast512<1536>(), crc32_fold512(z1, crc32_broadcast512<1024>(), z3));
      z0 = crc32_fold512(z2, crc32_broadcast512<512>(), z0);
    }
  } else {
    p += 64;
    n -= 64;
  }
  const __m512i k512 = crc32_broadcast512<512>();
  for (; n >= 64; p += 64, n -= 64) z0 = crc32_fold512(z0, k512, _mm512_loadu_si512(p));
  // The last block, then the bytes after it (fewer than 64) as a block of their own.
  __m128i r = crc32_block_fold(z0, _mm_setzero_si128());
  if (n != 0) r = crc32_block_fold(crc32_load_end(p, n), crc32_last_forward(r, n));
  return crc32_last_register(r, s);
}
}  // namespace x86
}  // namespace detail
VOST_NAMESPACE_END
#endif

#endif
