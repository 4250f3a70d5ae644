// vost/detail/x86/png.hpp - PNG row filters sixteen bytes at a time with SSE2
// The writer's side: png_filter_blocks(type, row, prev, out, blocks, step) filters the first
// 16 * blocks bytes of a row (out[i] = row[i] - predictor, row and prev readable step bytes before
// their start, as the writer pads them); png_filter_cost_blocks(out, blocks) sums the first
// 16 * blocks bytes of a filtered row as signed magnitudes. The reader's side:
// png_unfilter_up_blocks(row, prev, blocks) undoes Up on the first 16 * blocks bytes in place;
// png_unfilter_pixels(type, row, prev, length, step) undoes Average or Paeth (type 3 or 4) on a row
// with a row above, pixel by pixel for step 3 or 4, and returns the offset where it stopped (the
// rest is the caller's). Each gives exactly the bytes of the plain loops in
// vost/detail/png/filters.hpp, which finishes every row, holds the careful reference and chooses
// these kernels through detail/dispatch.hpp when the processor has SSE2 (cpu_sse2).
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

// Four bytes at p widened to 16-bit lanes.
__attribute__((target("sse2"), always_inline)) inline __m128i png_load4(const std::uint8_t* p) {
  std::uint32_t v;
  std::memcpy(&v, p, 4);
  return _mm_unpacklo_epi8(_mm_cvtsi32_si128(static_cast<int>(v)), _mm_setzero_si128());
}

// Average and Paeth for pixels of Step = 3 or 4 bytes with a row above, one pixel at a time in
// 16-bit lanes: these filters' dependence on the pixel to the left keeps them from going sixteen
// bytes at once. Each pixel loads 4 bytes of row and prev and stores Step, so pixels are taken
// while 4 bytes remain.
template <unsigned Step>
__attribute__((target("sse2"))) inline std::size_t png_unfilter_pixels_of(unsigned type, std::uint8_t* row,
                                                                          const std::uint8_t* prev,
                                                                          std::size_t length) {
  const __m128i zero = _mm_setzero_si128(), low = _mm_set1_epi16(0xff);
  __m128i a = zero, c = zero;  // the unfiltered pixel to the left, and the one above it
  std::size_t i = 0;
  for (; length - i >= 4; i += Step) {
    const __m128i b = png_load4(prev + i), x = png_load4(row + i);
    const __m128i predictor = type == 3 ? _mm_srli_epi16(_mm_add_epi16(a, b), 1) : png_paeth16(a, b, c);
    const __m128i value = _mm_and_si128(_mm_add_epi16(x, predictor), low);
    const std::uint32_t bytes = static_cast<std::uint32_t>(_mm_cvtsi128_si32(_mm_packus_epi16(value, zero)));
    std::memcpy(row + i, &bytes, Step);
    // For 3-byte pixels the fourth lane holds the next pixel's byte: cleared, so it adds nothing.
    a = Step == 3 ? _mm_and_si128(value, _mm_set_epi16(0, 0, 0, 0, 0, -1, -1, -1)) : value;
    c = Step == 3 ? _mm_and_si128(b, _mm_set_epi16(0, 0, 0, 0, 0, -1, -1, -1)) : b;
  }
  return i;
}

// Returns 0, doing nothing, for a step other than 3 or 4, a type other than 3 or 4, or a row
// shorter than 4 bytes.
__attribute__((target("sse2"))) inline std::size_t png_unfilter_pixels(unsigned type, std::uint8_t* row,
                                                                       const std::uint8_t* prev,
                                                                       std::size_t length, unsigned step) {
  if (type != 3 && type != 4) return 0;
  if (step == 3) return png_unfilter_pixels_of<3>(type, row, prev, length);
  if (step == 4) return png_unfilter_pixels_of<4>(type, row, prev, length);
  return 0;
}

}  // namespace x86
}  // namespace detail
VOST_NAMESPACE_END

#endif
#endif
