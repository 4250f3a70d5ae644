// vost/detail/x86/png.hpp - PNG row filters with SSE2 (and SSSE3 and SSE4.1 for Paeth)
// The writer's side: png_filter_blocks(type, row, prev, out, blocks, step) filters the first
// 16 * blocks bytes of a row (out[i] = row[i] - predictor, row and prev readable step bytes before
// their start, as the writer pads them); png_filter_cost_blocks(out, blocks) sums the first
// 16 * blocks bytes of a filtered row as signed magnitudes. The reader's side:
// png_unfilter_up_blocks(row, prev, blocks) undoes Up on the first 16 * blocks bytes in place;
// png_unfilter_sub(row, length, step), png_unfilter_average(row, prev, length, step) and
// png_unfilter_paeth(row, prev, length, step) (png_unfilter_paeth_sse41 with SSSE3 and SSE4.1)
// undo their filter on the start of a row in place and return the offset where they stopped (0
// for a step they do not take; the rest is the caller's). Each gives exactly the bytes of the
// plain loops in vost/detail/png/filters.hpp, which finishes every row, holds the careful
// reference and chooses these kernels through detail/dispatch.hpp (cpu_sse2, cpu_ssse3, cpu_sse41).
// Internal to vost.
#ifndef VOST_DETAIL_X86_PNG_HPP
#define VOST_DETAIL_X86_PNG_HPP

#include "vost/detail/abi.hpp"
#include "vost/detail/cpu.hpp"

#include <cstddef>
#include <cstdint>
#include <cstring>

#if VOST_X86_DISPATCH
#include <emmintrin.h>
#include <smmintrin.h>
#include <tmmintrin.h>

VOST_NAMESPACE_BEGIN
namespace detail {
namespace x86 {

__attribute__((target("sse2"), always_inline)) inline __m128i png_load16(const std::uint8_t* p) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

// |v| of each 16-bit lane (the lanes hold differences of bytes, so no overflow).
__attribute__((target("sse2"), always_inline)) inline __m128i png_magnitude(__m128i v) {
  return _mm_max_epi16(v, _mm_sub_epi16(_mm_setzero_si128(), v));
}

// The Paeth predictor of each 16-bit lane of a, b, c (bytes widened to 16 bits): the one of a, b, c
// nearest to a + b - c, ties to a then b.
__attribute__((target("sse2"), always_inline)) inline __m128i png_paeth16(__m128i a, __m128i b, __m128i c) {
  const __m128i bc = _mm_sub_epi16(b, c), ac = _mm_sub_epi16(a, c);
  const __m128i pa = png_magnitude(bc), pb = png_magnitude(ac), pc = png_magnitude(_mm_add_epi16(bc, ac));
  const __m128i least = _mm_min_epi16(pc, _mm_min_epi16(pa, pb));
  const __m128i take_a = _mm_cmpeq_epi16(least, pa);
  const __m128i take_b = _mm_andnot_si128(take_a, _mm_cmpeq_epi16(least, pb));
  const __m128i take_c = _mm_andnot_si128(_mm_or_si128(take_a, take_b), _mm_set1_epi16(-1));
  return _mm_or_si128(_mm_or_si128(_mm_and_si128(take_a, a), _mm_and_si128(take_b, b)),
                      _mm_and_si128(take_c, c));
}

// Filtering, unlike unfiltering, reads only raw bytes, so sixteen bytes go at once whatever type.
__attribute__((target("sse2"))) inline void png_filter_blocks(unsigned type, const std::uint8_t* row,
                                                              const std::uint8_t* prev, std::uint8_t* out,
                                                              std::size_t blocks, unsigned step) {
  const __m128i zero = _mm_setzero_si128();
  for (std::size_t i = 0; blocks; blocks--, i += 16) {
    const __m128i x = png_load16(row + i), a = png_load16(row + i - step);
    __m128i predictor = zero;
    if (type == 1) {
      predictor = a;
    } else if (type == 2) {
      predictor = png_load16(prev + i);
    } else if (type == 3) {
      const __m128i b = png_load16(prev + i);
      predictor = _mm_sub_epi8(_mm_avg_epu8(a, b), _mm_and_si128(_mm_xor_si128(a, b), _mm_set1_epi8(1)));
    } else if (type == 4) {
      const __m128i b = png_load16(prev + i), c = png_load16(prev + i - step);
      const __m128i low =
          png_paeth16(_mm_unpacklo_epi8(a, zero), _mm_unpacklo_epi8(b, zero), _mm_unpacklo_epi8(c, zero));
      const __m128i high =
          png_paeth16(_mm_unpackhi_epi8(a, zero), _mm_unpackhi_epi8(b, zero), _mm_unpackhi_epi8(c, zero));
      predictor = _mm_packus_epi16(low, high);
    }
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_sub_epi8(x, predictor));
  }
}

__attribute__((target("sse2"))) inline std::uint64_t png_filter_cost_blocks(const std::uint8_t* out,
                                                                            std::size_t blocks) {
  const __m128i zero = _mm_setzero_si128();
  __m128i sums = zero;  // two 64-bit sums
  for (std::size_t i = 0; blocks; blocks--, i += 16) {
    const __m128i x = png_load16(out + i);
    sums = _mm_add_epi64(sums, _mm_sad_epu8(_mm_min_epu8(x, _mm_sub_epi8(zero, x)), zero));
  }
  std::uint64_t lanes[2];
  std::memcpy(lanes, &sums, 16);
  return lanes[0] + lanes[1];
}

__attribute__((target("sse2"))) inline void png_unfilter_up_blocks(std::uint8_t* row,
                                                                   const std::uint8_t* prev,
                                                                   std::size_t blocks) {
  for (std::size_t i = 0; blocks; blocks--, i += 16) {
    __m128i* to = reinterpret_cast<__m128i*>(row + i);
    _mm_storeu_si128(to, _mm_add_epi8(_mm_loadu_si128(to), png_load16(prev + i)));
  }
}

// ---- Unfiltering pixels of 3, 4, 6 or 8 bytes ----
// Sub goes a register at a time (sixteen bytes, twelve for 3 and 6-byte pixels: whole pixels),
// its running sum made in log steps of whole pixels; Average and Paeth, whose every pixel needs
// the unfiltered one to its left, go a pixel at a time. Each kernel loads Width bytes per pixel
// (4 for pixels up to 4 bytes, else 8) or a register per block, stores only the bytes it
// finishes, and returns the offset where it stopped (0 for a step it does not take): the rest of
// the row is the caller's.

// Width (4 or 8) bytes at p in the low lanes, zeros above.
template <unsigned Width>
__attribute__((target("sse2"), always_inline)) inline __m128i png_load_pixel(const std::uint8_t* p) {
  if constexpr (Width == 4) {
    std::uint32_t v;
    std::memcpy(&v, p, 4);
    return _mm_cvtsi32_si128(static_cast<int>(v));
  } else {
    return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p));
  }
}

// The low Step bytes of v stored at p.
template <unsigned Step>
__attribute__((target("sse2"), always_inline)) inline void png_store_pixel(std::uint8_t* p, __m128i v) {
  if constexpr (Step == 8) {
    _mm_storel_epi64(reinterpret_cast<__m128i*>(p), v);
  } else if constexpr (Step == 4) {
    const std::uint32_t bytes = static_cast<std::uint32_t>(_mm_cvtsi128_si32(v));
    std::memcpy(p, &bytes, 4);
  } else if constexpr (Step == 6) {
    png_store_pixel<4>(p, v);
    const std::uint16_t high = static_cast<std::uint16_t>(_mm_extract_epi16(v, 2));
    std::memcpy(p + 4, &high, 2);
  } else {
    static_assert(Step == 3, "pixels of 3, 4, 6 or 8 bytes");
    const std::uint32_t bytes = static_cast<std::uint32_t>(_mm_cvtsi128_si32(v));
    const std::uint16_t low = static_cast<std::uint16_t>(bytes);
    std::memcpy(p, &low, 2);
    p[2] = static_cast<std::uint8_t>(bytes >> 16);
  }
}

template <unsigned Step>
__attribute__((target("sse2"))) inline std::size_t png_unfilter_sub_of(std::uint8_t* row,
                                                                       std::size_t length) {
  constexpr unsigned block = Step % 3 ? 16 : 12;
  __m128i carry = _mm_setzero_si128();  // the pixel left of the block in its low Step bytes
  std::size_t i = 0;
  for (; length - i >= 16; i += block) {
    __m128i x = _mm_add_epi8(png_load16(row + i), carry);
    x = _mm_add_epi8(x, _mm_slli_si128(x, Step));
    if constexpr (2 * Step < block) x = _mm_add_epi8(x, _mm_slli_si128(x, 2 * Step));
    if constexpr (4 * Step < block) x = _mm_add_epi8(x, _mm_slli_si128(x, 4 * Step));
    if constexpr (8 * Step < block) x = _mm_add_epi8(x, _mm_slli_si128(x, 8 * Step));
    if constexpr (block == 16) {
      _mm_storeu_si128(reinterpret_cast<__m128i*>(row + i), x);
    } else {
      _mm_storel_epi64(reinterpret_cast<__m128i*>(row + i), x);
      png_store_pixel<4>(row + i + 8, _mm_srli_si128(x, 8));
    }
    carry = _mm_srli_si128(_mm_slli_si128(x, 16 - block), 16 - Step);
  }
  return i;
}

// Sub, with or without a row above (it reads none); steps 1, 2, 3, 4, 6 and 8.
__attribute__((target("sse2"))) inline std::size_t png_unfilter_sub(std::uint8_t* row, std::size_t length,
                                                                    unsigned step) {
  switch (step) {
    case 1: return png_unfilter_sub_of<1>(row, length);
    case 2: return png_unfilter_sub_of<2>(row, length);
    case 3: return png_unfilter_sub_of<3>(row, length);
    case 4: return png_unfilter_sub_of<4>(row, length);
    case 6: return png_unfilter_sub_of<6>(row, length);
    case 8: return png_unfilter_sub_of<8>(row, length);
  }
  return 0;
}

// Average in bytes: the rounded-up mean less the bit it rounded by. Above: whether prev is a row
// (else the row above reads as zeros).
template <unsigned Step, bool Above>
__attribute__((target("sse2"))) inline std::size_t png_unfilter_average_of(std::uint8_t* row,
                                                                           const std::uint8_t* prev,
                                                                           std::size_t length) {
  constexpr unsigned width = Step <= 4 ? 4 : 8;
  const __m128i one = _mm_set1_epi8(1);
  __m128i a = _mm_setzero_si128(), b = a;  // the unfiltered pixel to the left; the one above
  std::size_t i = 0;
  for (; length - i >= width; i += Step) {
    if constexpr (Above) b = png_load_pixel<width>(prev + i);
    const __m128i mean = _mm_sub_epi8(_mm_avg_epu8(a, b), _mm_and_si128(_mm_xor_si128(a, b), one));
    a = _mm_add_epi8(png_load_pixel<width>(row + i), mean);
    png_store_pixel<Step>(row + i, a);
  }
  return i;
}

// Average, prev null for the first row (the row above then reads as zeros); steps 3, 4, 6 and 8.
__attribute__((target("sse2"))) inline std::size_t png_unfilter_average(std::uint8_t* row,
                                                                        const std::uint8_t* prev,
                                                                        std::size_t length, unsigned step) {
  if (!prev) {
    switch (step) {
      case 3: return png_unfilter_average_of<3, false>(row, prev, length);
      case 4: return png_unfilter_average_of<4, false>(row, prev, length);
      case 6: return png_unfilter_average_of<6, false>(row, prev, length);
      case 8: return png_unfilter_average_of<8, false>(row, prev, length);
    }
    return 0;
  }
  switch (step) {
    case 3: return png_unfilter_average_of<3, true>(row, prev, length);
    case 4: return png_unfilter_average_of<4, true>(row, prev, length);
    case 6: return png_unfilter_average_of<6, true>(row, prev, length);
    case 8: return png_unfilter_average_of<8, true>(row, prev, length);
  }
  return 0;
}

// Paeth in 16-bit lanes (the distances need nine bits), with a row above. The predictor: a where
// pa is least, else b where pb <= pc, else c; pa = |b - c| and b - c come from the row above only.
template <unsigned Step>
__attribute__((target("sse2"))) inline std::size_t png_unfilter_paeth_of(std::uint8_t* row,
                                                                         const std::uint8_t* prev,
                                                                         std::size_t length) {
  constexpr unsigned width = Step <= 4 ? 4 : 8;
  const __m128i zero = _mm_setzero_si128();
  __m128i a = zero, c = zero;  // the unfiltered pixel to the left, and the one above it
  std::size_t i = 0;
  for (; length - i >= width; i += Step) {
    const __m128i b = _mm_unpacklo_epi8(png_load_pixel<width>(prev + i), zero);
    const __m128i x = _mm_unpacklo_epi8(png_load_pixel<width>(row + i), zero);
    const __m128i predictor = png_paeth16(a, b, c);
    a = _mm_and_si128(_mm_add_epi16(x, predictor), _mm_set1_epi16(0xff));
    png_store_pixel<Step>(row + i, _mm_packus_epi16(a, zero));
    c = b;
  }
  return i;
}

// The same with SSSE3's absolute values and SSE4.1's blends: fewer steps between one pixel and
// the next.
template <unsigned Step>
__attribute__((target("ssse3,sse4.1"))) inline std::size_t png_unfilter_paeth_sse41_of(
    std::uint8_t* row, const std::uint8_t* prev, std::size_t length) {
  constexpr unsigned width = Step <= 4 ? 4 : 8;
  __m128i a = _mm_setzero_si128(), c = a;
  std::size_t i = 0;
  for (; length - i >= width; i += Step) {
    const __m128i b = _mm_cvtepu8_epi16(png_load_pixel<width>(prev + i));
    const __m128i x = _mm_cvtepu8_epi16(png_load_pixel<width>(row + i));
    const __m128i bc = _mm_sub_epi16(b, c), ac = _mm_sub_epi16(a, c);
    const __m128i pa = _mm_abs_epi16(bc), pb = _mm_abs_epi16(ac), pc = _mm_abs_epi16(_mm_add_epi16(bc, ac));
    const __m128i b_or_c = _mm_blendv_epi8(b, c, _mm_cmpgt_epi16(pb, pc));
    const __m128i predictor = _mm_blendv_epi8(a, b_or_c, _mm_cmpgt_epi16(pa, _mm_min_epi16(pb, pc)));
    a = _mm_and_si128(_mm_add_epi16(x, predictor), _mm_set1_epi16(0xff));
    png_store_pixel<Step>(row + i, _mm_packus_epi16(a, a));
    c = b;
  }
  return i;
}

// Paeth with a row above; steps 3, 4, 6 and 8.
__attribute__((target("sse2"))) inline std::size_t png_unfilter_paeth(std::uint8_t* row,
                                                                      const std::uint8_t* prev,
                                                                      std::size_t length, unsigned step) {
  switch (step) {
    case 3: return png_unfilter_paeth_of<3>(row, prev, length);
    case 4: return png_unfilter_paeth_of<4>(row, prev, length);
    case 6: return png_unfilter_paeth_of<6>(row, prev, length);
    case 8: return png_unfilter_paeth_of<8>(row, prev, length);
  }
  return 0;
}

__attribute__((target("ssse3,sse4.1"))) inline std::size_t png_unfilter_paeth_sse41(std::uint8_t* row,
                                                                                    const std::uint8_t* prev,
                                                                                    std::size_t length,
                                                                                    unsigned step) {
  switch (step) {
    case 3: return png_unfilter_paeth_sse41_of<3>(row, prev, length);
    case 4: return png_unfilter_paeth_sse41_of<4>(row, prev, length);
    case 6: return png_unfilter_paeth_sse41_of<6>(row, prev, length);
    case 8: return png_unfilter_paeth_sse41_of<8>(row, prev, length);
  }
  return 0;
}

}  // namespace x86
}  // namespace detail
VOST_NAMESPACE_END

#endif
#endif
