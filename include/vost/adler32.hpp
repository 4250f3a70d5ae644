// vost/adler32.hpp - Adler-32 of RFC 1950 (the ADLER32 field that ends a zlib stream)
// adler32(data, size, adler) returns the Adler-32 of size bytes at data continued from adler: the
// low 16 bits are 1 plus the sum of the bytes, the high 16 bits the sum of those running sums, both
// modulo 65521. adler is 1 to start (the value for no bytes) or an earlier result, so the checksum
// of a buffer fed in pieces is adler32(b, nb, adler32(a, na)). A size of 0 gives adler back
// unchanged (adler32(nullptr, 0) is 1); data may be null only when size is 0. An adler whose halves
// are not below 65521 is not a result this function gives, but is still taken as the sums it
// stands for. Nothing fails or allocates, and there is no state, so any thread may call it.
// How it runs: adler32_bytewise() is the careful path, both sums reduced after every byte, exactly
// as the checksum is defined. The others defer the reductions: 5552 bytes is the longest run after
// which the second sum, starting from values below 65536, still fits in 32 bits. The portable path
// sums a byte at a time; on x86 with g++ or clang++, two more sum 32 bytes at a time (AVX2) or 64
// (AVX-512 with VNNI) in vector lanes. The first call picks the widest path that the processor and
// the operating system support, and every path gives the same result as the careful one; after the
// first call, a call costs an indirect call, no check.
// vost::detail::adler32_with() runs a chosen path (for tests).
#ifndef VOST_ADLER32_HPP
#define VOST_ADLER32_HPP

#include "vost/detail/abi.hpp"
#include "vost/detail/bytes.hpp"
#include "vost/detail/cpu.hpp"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <initializer_list>

#if VOST_X86_DISPATCH
#include <immintrin.h>
#endif

VOST_NAMESPACE_BEGIN

namespace detail {

// The modulus (the largest prime below 2^16) and the longest run of bytes whose sums need no
// reduction: 255 n (n + 1) / 2 + (n + 1) (65536 - 1) < 2^32 holds for n = 5552, not for 5553.
static constexpr std::uint32_t adler32_base = 65521;
static constexpr std::size_t adler32_run = 5552;
static_assert(255ull * 5552 * 5553 / 2 + 5553ull * 65535 < (1ull << 32), "the run fits in 32 bits");
static_assert(255ull * 5553 * 5554 / 2 + 5554ull * 65535 >= (1ull << 32), "the run is the longest");

// The careful path: both sums reduced after every byte.
static inline std::uint32_t adler32_bytewise(const std::uint8_t* data, std::size_t size,
                                             std::uint32_t adler) {
  if (size == 0) return adler;
  std::uint32_t s1 = (adler & 0xffff) % adler32_base, s2 = (adler >> 16) % adler32_base;
  for (std::size_t n = 0; n < size; n++) {
    s1 = (s1 + data[n]) % adler32_base;
    s2 = (s2 + s1) % adler32_base;
  }
  return s2 << 16 | s1;
}

// The portable path: runs of up to adler32_run bytes summed without reduction, reduced once at
// the end of each run; eight bytes per step in one 64-bit word. The even and the odd bytes spread
// into four 16-bit lanes each, and a product with a constant of four lanes adds up lane i times
// lane 3 - i of the constant in its top lane (no lane below carries into it: every lane sum stays
// below 2^16), so one product gives the byte sum and two the bytes weighted 8, 7, ..., 1.
static inline std::uint32_t adler32_portable(const std::uint8_t* p, std::size_t size, std::uint32_t adler) {
  if (size == 0) return adler;
  constexpr std::uint64_t lanes = 0x00ff00ff00ff00ffull, ones = 0x0001000100010001ull;
  constexpr std::uint64_t even_weights = 0x0008000600040002ull, odd_weights = 0x0007000500030001ull;
  std::uint32_t s1 = adler & 0xffff, s2 = adler >> 16;
  while (size != 0) {
    std::size_t n = size < adler32_run ? size : adler32_run;
    size -= n;
    for (; n >= 8; p += 8, n -= 8) {
      const std::uint64_t word = load_le64(p), even = word & lanes, odd = word >> 8 & lanes;
      s2 += 8 * s1 + static_cast<std::uint32_t>((even * even_weights + odd * odd_weights) >> 48);
      s1 += static_cast<std::uint32_t>((even + odd) * ones >> 48);
    }
    for (; n != 0; p++, n--) {
      s1 += *p;
      s2 += s1;
    }
    s1 %= adler32_base;
    s2 %= adler32_base;
  }
  return s2 << 16 | s1;
}

// ---- Vector paths (x86) ------------------------------------------------------------------------
// A vector path sums chunks of W bytes (32 or 64) at once. Over a run of chunks, with S1 the first
// sum when a chunk starts, each chunk adds W * S1 to the second sum and, from its own bytes, the
// byte sums (vpsadbw or vpdpbusd) to the first and the bytes weighted W, W - 1, ..., 1 (vpmaddubsw or
// vpdpbusd) to the second. So the lanes keep the first sums, the first sums as each chunk began
// (added up, multiplied by W at the end) and the weighted sums, each lane a part of a total that
// fits in 32 bits. A run is at most adler32_vector_run bytes, a whole number of 64-byte chunks
// below adler32_run.
static constexpr std::size_t adler32_vector_run = adler32_run / 64 * 64;

struct adler32_weight_table {
  std::uint8_t weight[64];
};

constexpr adler32_weight_table adler32_build_weights() {
  adler32_weight_table t{};
  for (unsigned k = 0; k < 64; k++) t.weight[k] = static_cast<std::uint8_t>(64 - k);
  return t;
}

// 64, 63, ..., 1: the weights of a 64-byte chunk; from byte 32 on, those of a 32-byte chunk.
static constexpr adler32_weight_table adler32_weights = adler32_build_weights();

#if VOST_X86_DISPATCH
// The sum of the eight 32-bit lanes.
__attribute__((target("avx2"), always_inline)) static inline std::uint32_t adler32_sum256(__m256i v) {
  __m128i x = _mm_add_epi32(_mm256_castsi256_si128(v), _mm256_extracti128_si256(v, 1));
  x = _mm_add_epi32(x, _mm_shuffle_epi32(x, 0x4e));
  x = _mm_add_epi32(x, _mm_shuffle_epi32(x, 0xb1));
  return static_cast<std::uint32_t>(_mm_cvtsi128_si32(x));
}

// 32-byte chunks, two per step (the first weighted 64 to 33, the second 32 to 1, so a step adds
// 64 * S1); the last bytes (fewer than 32) one at a time.
__attribute__((target("avx2"), always_inline)) static inline std::uint32_t adler32_avx2_body(
    const std::uint8_t* p, std::size_t size, std::uint32_t adler) {
  if (size < 32) return adler32_portable(p, size, adler);
  std::uint32_t s1 = adler & 0xffff, s2 = adler >> 16;
  const __m256i high = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(adler32_weights.weight));
  const __m256i low = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(adler32_weights.weight + 32));
  const __m256i ones = _mm256_set1_epi16(1), zero = _mm256_setzero_si256();
  while (size >= 32) {
    std::size_t n = (size < adler32_vector_run ? size : adler32_vector_run) & ~std::size_t(31);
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
    s1 %= adler32_base;
    s2 %= adler32_base;
  }
  if (size == 0) return s2 << 16 | s1;
  return adler32_portable(p, size, s2 << 16 | s1);
}

__attribute__((target("avx2"))) static inline std::uint32_t adler32_avx2(const std::uint8_t* p,
                                                                         std::size_t size,
                                                                         std::uint32_t adler) {
  return adler32_avx2_body(p, size, adler);
}

// The sum of the sixteen 32-bit lanes. (Only intrinsics that do not start from an undefined
// register: g++ 12 warns about those.)
__attribute__((target("avx512f,avx512vl,avx512bw,avx512vnni,avx2"),
               always_inline)) static inline std::uint32_t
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
__attribute__((target("avx512f,avx512vl,avx512bw,avx512vnni,avx2"))) static inline std::uint32_t
adler32_vnni512(const std::uint8_t* p, std::size_t size, std::uint32_t adler) {
  if (size == 0) return adler;
  std::uint32_t s1 = adler & 0xffff, s2 = adler >> 16;
  const __m512i weights = _mm512_loadu_si512(adler32_weights.weight);
  const __m512i zero = _mm512_setzero_si512(), ones = _mm512_set1_epi8(1);
  while (size != 0) {
    std::size_t n = size < adler32_vector_run ? size : adler32_vector_run;
    size -= n;
    const std::uint32_t pad = static_cast<std::uint32_t>(-n & 63);
    s2 += s1 * static_cast<std::uint32_t>(n + pad);
    __m512i first = zero, starts = zero, w0 = zero, w1 = zero, w2 = zero, w3 = zero;
    for (; n >= 256; p += 256, n -= 256) {
      const __m512i b0 = _mm512_loadu_si512(p), b1 = _mm512_loadu_si512(p + 64);
      const __m512i b2 = _mm512_loadu_si512(p + 128), b3 = _mm512_loadu_si512(p + 192);
      starts = _mm512_add_epi32(starts, first);
      first = _mm512_add_epi32(first, _mm512_dpbusd_epi32(zero, b0, ones));
      w0 = _mm512_dpbusd_epi32(w0, b0, weights);
      starts = _mm512_add_epi32(starts, first);
      first = _mm512_add_epi32(first, _mm512_dpbusd_epi32(zero, b1, ones));
      w1 = _mm512_dpbusd_epi32(w1, b1, weights);
      starts = _mm512_add_epi32(starts, first);
      first = _mm512_add_epi32(first, _mm512_dpbusd_epi32(zero, b2, ones));
      w2 = _mm512_dpbusd_epi32(w2, b2, weights);
      starts = _mm512_add_epi32(starts, first);
      first = _mm512_add_epi32(first, _mm512_dpbusd_epi32(zero, b3, ones));
      w3 = _mm512_dpbusd_epi32(w3, b3, weights);
    }
    for (; n >= 64; p += 64, n -= 64) {
      const __m512i b = _mm512_loadu_si512(p);
      starts = _mm512_add_epi32(starts, first);
      first = _mm512_add_epi32(first, _mm512_dpbusd_epi32(zero, b, ones));
      w0 = _mm512_dpbusd_epi32(w0, b, weights);
    }
    if (n != 0) {
      const __m512i b = _mm512_maskz_loadu_epi8(~0ull >> (64 - n), p);
      starts = _mm512_add_epi32(starts, first);
      first = _mm512_add_epi32(first, _mm512_dpbusd_epi32(zero, b, ones));
      w1 = _mm512_dpbusd_epi32(w1, b, weights);
      p += n;
    }
    s1 += adler32_sum512(first);
    const __m512i second =
        _mm512_add_epi32(_mm512_maskz_slli_epi32(0xffff, starts, 6),
                         _mm512_add_epi32(_mm512_add_epi32(w0, w1), _mm512_add_epi32(w2, w3)));
    s2 += adler32_sum512(second) - pad * s1;
    s1 %= adler32_base;
    s2 %= adler32_base;
  }
  return s2 << 16 | s1;
}
#endif

// ---- Choosing a path ----------------------------------------------------------------------------
// bytewise: the careful path; portable: the run-deferred one without vectors; avx2: 32-byte chunks
// (AVX2); vnni512: 64-byte chunks (AVX-512 F, VL, BW and VNNI).
enum class adler32_path { bytewise, portable, avx2, vnni512 };

// Whether this processor, system and build can run the path.
inline bool adler32_available(adler32_path path) {
  const cpu_features& f = cpu();
  switch (path) {
    case adler32_path::bytewise:
    case adler32_path::portable: return true;
    case adler32_path::avx2: return VOST_X86_DISPATCH && f.avx2;
    case adler32_path::vnni512: return VOST_X86_DISPATCH && f.avx512 && f.avx512vnni;
  }
  return false;
}

using adler32_function = std::uint32_t (*)(const std::uint8_t*, std::size_t, std::uint32_t);

// The function of a path (bytewise for one this build lacks).
static inline adler32_function adler32_function_of(adler32_path path) {
  switch (path) {
    case adler32_path::portable: return adler32_portable;
#if VOST_X86_DISPATCH
    case adler32_path::avx2: return adler32_avx2;
    case adler32_path::vnni512: return adler32_vnni512;
#endif
    default: return adler32_bytewise;
  }
}

// The widest path available.
inline adler32_path adler32_best() {
  for (adler32_path path : {adler32_path::vnni512, adler32_path::avx2}) {
    if (adler32_available(path)) return path;
  }
  return adler32_path::portable;
}

// adler32() through the given path, which must be available (adler32_available).
static inline std::uint32_t adler32_with(adler32_path path, const std::uint8_t* data, std::size_t size,
                                         std::uint32_t adler = 1) {
  return adler32_function_of(path)(data, size, adler);
}

// The function this program runs. It starts out as one that chooses the widest path, installs its
// function and runs it; afterwards a call costs one relaxed load and an indirect call. The slot is
// constant-initialized, so reading it needs no guard, and every thread that chooses stores the
// same value.
static std::uint32_t adler32_first(const std::uint8_t* p, std::size_t size, std::uint32_t adler);

static inline std::atomic<adler32_function>& adler32_slot() {
  static std::atomic<adler32_function> slot{adler32_first};
  return slot;
}

static std::uint32_t adler32_first(const std::uint8_t* p, std::size_t size, std::uint32_t adler) {
  adler32_function run = adler32_function_of(adler32_best());
  adler32_slot().store(run, std::memory_order_relaxed);
  return run(p, size, adler);
}

}  // namespace detail

static inline std::uint32_t adler32(const std::uint8_t* data, std::size_t size, std::uint32_t adler = 1) {
  return detail::adler32_slot().load(std::memory_order_relaxed)(data, size, adler);
}

VOST_NAMESPACE_END

#endif
