// vost/detail/x86/adler32.hpp - Adler-32 sums in x86 vector lanes
// adler32_avx2<base, run, tail>(p, size, adler) continues the Adler-32 adler over the size bytes
// at p, the whole 32-byte chunks in AVX2 lanes (cpu_avx2) and the last size % 32 bytes through
// tail; adler32_vnni512<base, run>(p, size, adler) over all size bytes, 64 at a time (AVX-512 F,
// VL, BW and VNNI: cpu_avx512 | cpu_avx512vnni), the last chunk loaded under a mask. base is the
// modulus, run the longest run of bytes (a multiple of 64) summed between two reductions. The
// parameters are template arguments so that each kernel is a dispatch row itself: a wrapper
// without the kernel's target attribute could not inline it and would cost short buffers a call. A chunk of W
// bytes adds W * S1 to the second sum, S1 the first sum as it starts, and from its own bytes the byte sums
// (vpsadbw or vpdpbusd) to the first and the bytes weighted W, W - 1, ..., 1 (vpmaddubsw or vpdpbusd) to the
// second: so the lanes keep the first sums, the first sums as each chunk began (added up, multiplied by W at
// the end) and the weighted sums, each lane a part of a total that fits in 32 bits. vost/adler32.hpp chooses
// them through detail/dispatch.hpp. Internal to vost.
#ifndef VOST_DETAIL_X86_ADLER32_HPP
#define VOST_DETAIL_X86_ADLER32_HPP

#include "vost/detail/abi.hpp"
#include "vost/detail/cpu.hpp"

#include <array>
#include <cstddef>
#include <cstdint>

#if VOST_X86_DISPATCH
#include <immintrin.h>

VOST_NAMESPACE_BEGIN
namespace detail {
namespace x86 {

constexpr std::array<std::uint8_t, 64> adler32_build_weights() {
  std::array<std::uint8_t, 64> weights{};
  for (unsigned k = 0; k < 64; k++) weights[k] = static_cast<std::uint8_t>(64 - k);
  return weights;
}

// 64, 63, ..., 1: the weights of a 64-byte chunk; from byte 32 on, those of a 32-byte chunk.
alignas(64) inline constexpr std::array<std::uint8_t, 64> adler32_weights = adler32_build_weights();
// The sum of the eight 32-bit lanes.
__attribute__((target("avx2"), always_inline)) inline std::uint32_t adler32_sum256(__m256i v) {
  __m128i x = _mm_add_epi32(_mm256_castsi256_si128(v), _mm256_extracti128_si256(v, 1));
  x = _mm_add_epi32(x, _mm_shuffle_epi32(x, 0x4e));
  x = _mm_add_epi32(x, _mm_shuffle_epi32(x, 0xb1));
  return static_cast<std::uint32_t>(_mm_cvtsi128_si32(x));
}

// The whole 32-byte chunks of size, two per step (the first weighted 64 to 33, the second 32 to 1,
// so a step adds 64 * S1), one more when their number is odd. The caller sums the last bytes
// (size % 32).
template <std::uint32_t base, std::size_t run,
          std::uint32_t (*tail)(const std::uint8_t*, std::size_t, std::uint32_t)>
__attribute__((target("avx2"))) inline std::uint32_t adler32_avx2(const std::uint8_t* p, std::size_t size,
                                                                  std::uint32_t adler) {
  const std::uint8_t* weights = adler32_weights.data();
  std::uint32_t s1 = adler & 0xffff, s2 = adler >> 16;
  const __m256i high = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(weights));
  const __m256i low = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(weights + 32));
  const __m256i ones = _mm256_set1_epi16(1), zero = _mm256_setzero_si256();
  while (size >= 32) {
    std::size_t n = (size < run ? size : run) & ~std::size_t(31);
    size -= n;
    s2 += s1 * static_cast<std::uint32_t>(n);
    __m256i first = zero, starts = zero, weighted_high = zero, weighted_low = zero;
    for (; n >= 64; p += 64, n -= 64) {
      const __m256i b0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
      const __m256i b1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 32));
      starts = _mm256_add_epi32(starts, first);
      first = _mm256_add_epi32(first, _mm256_add_epi32(_mm256_sad_epu8(b0, zero), _mm256_sad_epu8(b1, zero)));
      weighted_high =
          _mm256_add_epi32(weighted_high, _mm256_madd_epi16(_mm256_maddubs_epi16(b0, high), ones));
      weighted_low = _mm256_add_epi32(weighted_low, _mm256_madd_epi16(_mm256_maddubs_epi16(b1, low), ones));
    }
    starts = _mm256_slli_epi32(starts, 6);
    if (n != 0) {  // one 32-byte chunk
      const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
      starts = _mm256_add_epi32(starts, _mm256_slli_epi32(first, 5));
      first = _mm256_add_epi32(first, _mm256_sad_epu8(b, zero));
      weighted_low = _mm256_add_epi32(weighted_low, _mm256_madd_epi16(_mm256_maddubs_epi16(b, low), ones));
      p += 32;
    }
    s1 += adler32_sum256(first);
    s2 += adler32_sum256(_mm256_add_epi32(starts, _mm256_add_epi32(weighted_high, weighted_low)));
    s1 %= base;
    s2 %= base;
  }
  return tail(p, size, s2 << 16 | s1);
}

// The sum of the sixteen 32-bit lanes. (Only intrinsics that do not start from an undefined
// register: g++ 12 warns about those.)
__attribute__((target("avx512f,avx512vl,avx512bw,avx512vnni,avx2"), always_inline)) inline std::uint32_t
adler32_sum512(__m512i v) {
  return adler32_sum256(_mm256_add_epi32(_mm512_maskz_extracti64x4_epi64(0xff, v, 0),
                                         _mm512_maskz_extracti64x4_epi64(0xff, v, 1)));
}

// 64-byte chunks, four per step into four weighted sums (vpdpbusd adds into its target, so one
// sum would make each chunk wait for the one before). The byte sums are vpdpbusd products with
// ones as well rather than vpsadbw, which competes with vpdpbusd for the same units on some
// processors (measured: about 15% faster over 4 and 64 KiB). The last chunk of the buffer is loaded with a
// mask, the bytes past the end read as zeros: the run then sums pad zeros more, which add pad * S1
// to the second sum, taken off again.
template <std::uint32_t base, std::size_t run>
__attribute__((target("avx512f,avx512vl,avx512bw,avx512vnni,avx2"))) inline std::uint32_t adler32_vnni512(
    const std::uint8_t* p, std::size_t size, std::uint32_t adler) {
  const std::uint8_t* weights = adler32_weights.data();
  if (size == 0) return adler;
  std::uint32_t s1 = adler & 0xffff, s2 = adler >> 16;
  const __m512i weighted = _mm512_loadu_si512(weights);
  const __m512i zero = _mm512_setzero_si512(), ones = _mm512_set1_epi8(1);
  while (size != 0) {
    std::size_t n = size < run ? size : run;
    size -= n;
    const std::uint32_t pad = static_cast<std::uint32_t>(-n & 63);
    s2 += s1 * static_cast<std::uint32_t>(n + pad);
    __m512i first = zero, starts = zero, w0 = zero, w1 = zero, w2 = zero, w3 = zero;
    for (; n >= 256; p += 256, n -= 256) {
      const __m512i b0 = _mm512_loadu_si512(p), b1 = _mm512_loadu_si512(p + 64);
      const __m512i b2 = _mm512_loadu_si512(p + 128), b3 = _mm512_loadu_si512(p + 192);
      starts = _mm512_add_epi32(starts, first);
      first = _mm512_add_epi32(first, _mm512_dpbusd_epi32(zero, b0, ones));
      w0 = _mm512_dpbusd_epi32(w0, b0, weighted);
      starts = _mm512_add_epi32(starts, first);
      first = _mm512_add_epi32(first, _mm512_dpbusd_epi32(zero, b1, ones));
      w1 = _mm512_dpbusd_epi32(w1, b1, weighted);
      starts = _mm512_add_epi32(starts, first);
      first = _mm512_add_epi32(first, _mm512_dpbusd_epi32(zero, b2, ones));
      w2 = _mm512_dpbusd_epi32(w2, b2, weighted);
      starts = _mm512_add_epi32(starts, first);
      first = _mm512_add_epi32(first, _mm512_dpbusd_epi32(zero, b3, ones));
      w3 = _mm512_dpbusd_epi32(w3, b3, weighted);
    }
    for (; n >= 64; p += 64, n -= 64) {
      const __m512i b = _mm512_loadu_si512(p);
      starts = _mm512_add_epi32(starts, first);
      first = _mm512_add_epi32(first, _mm512_dpbusd_epi32(zero, b, ones));
      w0 = _mm512_dpbusd_epi32(w0, b, weighted);
    }
    if (n != 0) {
      const __m512i b = _mm512_maskz_loadu_epi8(~0ull >> (64 - n), p);
      starts = _mm512_add_epi32(starts, first);
      first = _mm512_add_epi32(first, _mm512_dpbusd_epi32(zero, b, ones));
      w1 = _mm512_dpbusd_epi32(w1, b, weighted);
      p += n;
    }
    s1 += adler32_sum512(first);
    const __m512i second =
        _mm512_add_epi32(_mm512_maskz_slli_epi32(0xffff, starts, 6),
                         _mm512_add_epi32(_mm512_add_epi32(w0, w1), _mm512_add_epi32(w2, w3)));
    s2 += adler32_sum512(second) - pad * s1;
    s1 %= base;
    s2 %= base;
  }
  return s2 << 16 | s1;
}
}  // namespace x86
}  // namespace detail
VOST_NAMESPACE_END
#endif

#endif
