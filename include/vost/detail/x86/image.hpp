// vost/detail/x86/image.hpp - image conversion kernels written with SSE2 and SSSE3 intrinsics
// Kernels over one block of image_block pixels (detail/image/conversion.hpp) or whole groups of
// sixteen, taking plain arguments: the plan's terms, input and output pointers, counts.
// - With SSE2 (target attribute; vost/image.hpp runs them only where the processor has SSE2, part
//   of every x86-64 and of most 32-bit x86 processors, chosen through detail/dispatch.hpp):
//   image_apply_lanes() runs the terms on 32-bit words in and out; image_half_terms and
//   image_halves run 64 into 32-bit and 32 into 16-bit conversions in lanes of half the word;
//   image_widen_terms and image_widen run 16-bit pixels into 32-bit words. Each *_terms struct's
//   split() re-expresses the word terms for its lanes or refuses them.
// - With SSSE3 (target attribute, chosen the same way where the processor has SSSE3):
//   image_load_block_3_ssse3() spreads 3-byte pixels into 32-bit words; image_shuffle(in, out) is
//   the byte-shuffle kernel for a plan that only moves whole bytes (image_bytes) between pixels of
//   3, 4 or 8 bytes.
// Internal to vost.
#ifndef VOST_DETAIL_X86_IMAGE_HPP
#define VOST_DETAIL_X86_IMAGE_HPP

#include "vost/detail/abi.hpp"
#include "vost/detail/cpu.hpp"
#include "vost/detail/image/conversion.hpp"

#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <utility>

#if VOST_X86_DISPATCH
#include <emmintrin.h>  // SSE2 and SSSE3 only: the whole intrinsics header costs every includer
#include <tmmintrin.h>

VOST_NAMESPACE_BEGIN
namespace detail {
namespace x86 {

// Lanes of 32 bits (for 16 bits, see image_half_lanes), and shift counts. Plain functions rather
// than lambdas, which would not share the kernels' target attribute.
__attribute__((target("sse2"), always_inline)) inline __m128i image_lane(std::uint32_t v) {
  return _mm_set1_epi32(int(v));
}
__attribute__((target("sse2"), always_inline)) inline __m128i image_lane(std::uint16_t v) {
  return _mm_set1_epi16(short(v));
}
__attribute__((target("sse2"), always_inline)) inline __m128i image_count(unsigned v) {
  return _mm_cvtsi32_si128(int(v));
}

// The sum of the terms over four 32-bit words.
template <std::size_t... L, std::size_t... R>
__attribute__((target("sse2"), always_inline)) inline __m128i image_lanes_sum(
    [[maybe_unused]] __m128i x, __m128i constant, [[maybe_unused]] const __m128i* left_mask,
    [[maybe_unused]] const __m128i* left_shift, [[maybe_unused]] const __m128i* right_mask,
    [[maybe_unused]] const __m128i* right_shift, std::index_sequence<L...>, std::index_sequence<R...>) {
  __m128i sum = constant;
  ((sum = _mm_add_epi32(sum, _mm_sll_epi32(_mm_and_si128(x, left_mask[L]), left_shift[L]))), ...);
  ((sum = _mm_add_epi32(sum, _mm_srl_epi32(_mm_and_si128(x, right_mask[R]), right_shift[R]))), ...);
  return sum;
}

// image_apply for 32-bit words in and out, with SSE2, eight pixels at a time.
template <std::size_t... L, std::size_t... R> __attribute__((target("sse2"))) void image_apply_lanes(
    const image_terms<std::uint32_t>& terms, const std::uint8_t* __restrict in, std::uint8_t* __restrict out,
    std::index_sequence<L...> l, std::index_sequence<R...> r) {
  constexpr std::size_t left = sizeof...(L);
  const __m128i left_mask[left + 1] = {image_lane(terms.mask[L])..., image_lane(0u)};
  const __m128i left_shift[left + 1] = {image_count(terms.shift[L])..., image_count(0)};
  const __m128i right_mask[sizeof...(R) + 1] = {image_lane(terms.mask[left + R])..., image_lane(0u)};
  const __m128i right_shift[sizeof...(R) + 1] = {image_count(terms.shift[left + R])..., image_count(0)};
  const __m128i constant = image_lane(terms.constant);
  static_assert(image_block % 8 == 0, "whole groups of eight pixels");
  for (std::size_t n = 0; n < image_block; n += 8) {
    const __m128i* from = reinterpret_cast<const __m128i*>(in + 4 * n);
    __m128i* to = reinterpret_cast<__m128i*>(out + 4 * n);
    _mm_storeu_si128(to, image_lanes_sum(_mm_loadu_si128(from), constant, left_mask, left_shift, right_mask,
                                         right_shift, l, r));
    _mm_storeu_si128(to + 1, image_lanes_sum(_mm_loadu_si128(from + 1), constant, left_mask, left_shift,
                                             right_mask, right_shift, l, r));
  }
}

// image_apply_lanes for Left and Right terms, as image_kernels<std::uint32_t> tables it.
template <std::size_t Left, std::size_t Right>
void image_apply_lanes_fixed(const image_terms<std::uint32_t>& terms, const std::uint8_t* __restrict in,
                             std::uint8_t* __restrict out) {
  image_apply_lanes(terms, in, out, std::make_index_sequence<Left>(), std::make_index_sequence<Right>());
}

// Words into output of half their width (64 into 32 bits, 32 into 16), in lanes of that half
// width, with SSE2: only the low half of each sum is kept, so every term is re-expressed on the
// word's low half (terms [0, low)) or high half ([low, low + high)): that half AND mask, shifted
// left by left[k], then right by right[k] (one of the two is 0). A term whose bits come from both
// halves becomes two, as the halves' bits are disjoint; one whose bits all leave the low half
// vanishes. Two loads give twice as many pixels in the lanes as in words, and no term needs a
// word-wide lane.
template <class Word> struct image_half_terms {
  using half = typename std::conditional<sizeof(Word) == 8, std::uint32_t, std::uint16_t>::type;
  static constexpr unsigned bits = 4 * sizeof(Word);
  static constexpr unsigned max = 5;  // in all; more take the word kernels
  half constant;
  unsigned low, high;
  half mask[max];
  unsigned left[max], right[max];

  // From the word terms; false when there are too many for the kernels.
  bool split(const image_terms<Word>& terms) {
    constant = static_cast<half>(terms.constant);
    low = high = 0;
    half high_mask[max];
    unsigned high_left[max], high_right[max];
    for (unsigned k = 0; k < terms.left + terms.right; k++) {
      const Word m = terms.mask[k];
      const unsigned shift = terms.shift[k];
      const bool to_left = k < terms.left;
      // The low half moves by the term's own shift, the high half `bits` further left.
      if (static_cast<half>(m) != 0 && shift < bits) {
        if (low + high == max) return false;
        mask[low] = static_cast<half>(m);
        left[low] = to_left ? shift : 0;
        right[low++] = to_left ? 0 : shift;
      }
      if (m >> bits != 0 && !to_left) {
        if (low + high == max) return false;
        high_mask[high] = static_cast<half>(m >> bits);
        high_left[high] = shift <= bits ? bits - shift : 0;
        high_right[high++] = shift > bits ? shift - bits : 0;
      }
    }
    for (unsigned k = 0; k < high; k++) {
      mask[low + k] = high_mask[k];
      left[low + k] = high_left[k];
      right[low + k] = high_right[k];
    }
    return true;
  }
};

// The SSE2 operations on lanes of half a Word.
template <class Word> struct image_half_lanes;
#define VOST_IMAGE_SSE2 __attribute__((target("sse2"), always_inline))
template <> struct image_half_lanes<std::uint64_t> {
  VOST_IMAGE_SSE2 static __m128i add(__m128i a, __m128i b) { return _mm_add_epi32(a, b); }
  VOST_IMAGE_SSE2 static __m128i sll(__m128i a, __m128i n) { return _mm_sll_epi32(a, n); }
  VOST_IMAGE_SSE2 static __m128i srl(__m128i a, __m128i n) { return _mm_srl_epi32(a, n); }
  // The low and high halves of the words in a, then b.
  VOST_IMAGE_SSE2 static __m128i lows(__m128i a, __m128i b) {
    return _mm_castps_si128(
        _mm_shuffle_ps(_mm_castsi128_ps(a), _mm_castsi128_ps(b), _MM_SHUFFLE(2, 0, 2, 0)));
  }
  VOST_IMAGE_SSE2 static __m128i highs(__m128i a, __m128i b) {
    return _mm_castps_si128(
        _mm_shuffle_ps(_mm_castsi128_ps(a), _mm_castsi128_ps(b), _MM_SHUFFLE(3, 1, 3, 1)));
  }
};
template <> struct image_half_lanes<std::uint32_t> {
  VOST_IMAGE_SSE2 static __m128i add(__m128i a, __m128i b) { return _mm_add_epi16(a, b); }
  VOST_IMAGE_SSE2 static __m128i sll(__m128i a, __m128i n) { return _mm_sll_epi16(a, n); }
  VOST_IMAGE_SSE2 static __m128i srl(__m128i a, __m128i n) { return _mm_srl_epi16(a, n); }
  // Sign-extended halves, which the saturating pack keeps as they are.
  VOST_IMAGE_SSE2 static __m128i lows(__m128i a, __m128i b) {
    return _mm_packs_epi32(_mm_srai_epi32(_mm_slli_epi32(a, 16), 16),
                           _mm_srai_epi32(_mm_slli_epi32(b, 16), 16));
  }
  VOST_IMAGE_SSE2 static __m128i highs(__m128i a, __m128i b) {
    return _mm_packs_epi32(_mm_srai_epi32(a, 16), _mm_srai_epi32(b, 16));
  }
};
#undef VOST_IMAGE_SSE2

template <class Word, std::size_t... Low, std::size_t... High>
__attribute__((target("sse2"))) void image_apply_halves(const image_half_terms<Word>& terms,
                                                        const std::uint8_t* __restrict in,
                                                        std::uint8_t* __restrict out,
                                                        std::index_sequence<Low...>,
                                                        std::index_sequence<High...>) {
  using lanes = image_half_lanes<Word>;
  using half = typename image_half_terms<Word>::half;
  constexpr std::size_t low = sizeof...(Low), all = low + sizeof...(High);
  [[maybe_unused]] const __m128i mask[all + 1] = {image_lane(terms.mask[Low])...,
                                                  image_lane(terms.mask[low + High])..., image_lane(half(0))};
  [[maybe_unused]] const __m128i left[all + 1] = {image_count(terms.left[Low])...,
                                                  image_count(terms.left[low + High])..., image_count(0)};
  [[maybe_unused]] const __m128i right[all + 1] = {image_count(terms.right[Low])...,
                                                   image_count(terms.right[low + High])..., image_count(0)};
  const __m128i constant = image_lane(terms.constant);
  constexpr std::size_t group = 32 / sizeof(Word);  // pixels per two loads
  static_assert(image_block % group == 0, "whole groups of pixels");
  for (std::size_t n = 0; n < image_block; n += group) {
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + sizeof(Word) * n));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + sizeof(Word) * n + 16));
    [[maybe_unused]] const __m128i lows = lanes::lows(a, b), highs = lanes::highs(a, b);
    __m128i sum = constant;
    ((sum = lanes::add(sum, lanes::srl(lanes::sll(_mm_and_si128(lows, mask[Low]), left[Low]), right[Low]))),
     ...);
    ((sum = lanes::add(sum, lanes::srl(lanes::sll(_mm_and_si128(highs, mask[low + High]), left[low + High]),
                                       right[low + High]))),
     ...);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + sizeof(Word) / 2 * n), sum);
  }
}

// The lane kernel for a plan's term counts: Apply::run(terms, in, out, index_sequence<low>,
// index_sequence<high>), instantiated for every pair of counts Terms allows (max in all) and
// looked up in a table built at compile time. Terms has max, low and high.
template <class Terms, class Apply> struct image_lane_kernels {
  using fn = void (*)(const Terms&, const std::uint8_t* __restrict, std::uint8_t* __restrict);
  static constexpr unsigned side = Terms::max + 1;

  template <std::size_t Low, std::size_t High>
  static void fixed(const Terms& terms, const std::uint8_t* __restrict in, std::uint8_t* __restrict out) {
    Apply::run(terms, in, out, std::make_index_sequence<Low>(), std::make_index_sequence<High>());
  }
  template <std::size_t Low, std::size_t High> static constexpr fn at() {
    if constexpr (Low + High <= Terms::max) {
      return &fixed<Low, High>;
    } else {
      return nullptr;  // split() refuses so many terms
    }
  }
  template <std::size_t... I> static fn pick(const Terms& terms, std::index_sequence<I...>) {
    static constexpr fn table[] = {at<I / side, I % side>()...};
    return table[terms.low * side + terms.high];
  }
  static fn pick(const Terms& terms) { return pick(terms, std::make_index_sequence<side * side>()); }
};

struct image_halves_apply {
  template <class Word, class Low, class High>
  static void run(const image_half_terms<Word>& terms, const std::uint8_t* __restrict in,
                  std::uint8_t* __restrict out, Low low, High high) {
    image_apply_halves(terms, in, out, low, high);
  }
};
template <class Word> using image_halves = image_lane_kernels<image_half_terms<Word>, image_halves_apply>;

// 16-bit pixels into 32-bit words (5:6:5 to 8:8:8:8 and the like), in 16-bit lanes with SSE2:
// the low and the high half of every output word are sums of their own terms (the pixel AND
// mask, shifted left by left[k], then right by right[k]) and are interleaved into words at the
// end. Exact only when no term's bits overlap another's or the constant's, so that the word sum
// has no carry from one half into the other: split() refuses other plans.
struct image_widen_terms {
  static constexpr unsigned max = 6;  // in all; more take the word kernels
  std::uint16_t constant_low, constant_high;
  unsigned low, high;
  std::uint16_t mask[max];
  unsigned left[max], right[max];

  bool add(unsigned& count, unsigned others, std::uint32_t mask_, unsigned left_, unsigned right_,
           std::uint16_t (&masks)[max], unsigned (&lefts)[max], unsigned (&rights)[max]) {
    if (mask_ == 0) return true;
    if (count + others == max) return false;
    masks[count] = static_cast<std::uint16_t>(mask_);
    lefts[count] = left_;
    rights[count++] = right_;
    return true;
  }

  // From the word terms of a 16-bit source (every mask inside 16 bits); false when terms overlap
  // or there are too many.
  bool split(const image_terms<std::uint32_t>& terms) {
    std::uint32_t covered = terms.constant;
    constant_low = static_cast<std::uint16_t>(terms.constant);
    constant_high = static_cast<std::uint16_t>(terms.constant >> 16);
    low = high = 0;
    std::uint16_t high_mask[max];
    unsigned high_left[max], high_right[max];
    for (unsigned k = 0; k < terms.left + terms.right; k++) {
      const std::uint32_t m = terms.mask[k];
      const unsigned shift = terms.shift[k];
      const bool to_left = k < terms.left;
      const std::uint32_t bits = to_left ? m << shift : m >> shift;
      if (m >> 16 != 0 || (bits & covered) != 0) return false;
      covered |= bits;
      if (!to_left) {  // stays in the low half
        if (!add(low, high, m, 0, shift, mask, left, right)) return false;
        continue;
      }
      // Bits of m below 16 - shift stay in the low half; the others move into the high one.
      const std::uint32_t stays = shift < 16 ? m & ((1u << (16 - shift)) - 1) : 0;
      if (!add(low, high, stays, shift, 0, mask, left, right)) return false;
      if (!add(high, low, m & ~stays, shift > 16 ? shift - 16 : 0, shift < 16 ? 16 - shift : 0, high_mask,
               high_left, high_right))
        return false;
    }
    for (unsigned k = 0; k < high; k++) {
      mask[low + k] = high_mask[k];
      left[low + k] = high_left[k];
      right[low + k] = high_right[k];
    }
    return true;
  }
};

template <std::size_t... Low, std::size_t... High> __attribute__((target("sse2"))) void image_apply_widen(
    const image_widen_terms& terms, const std::uint8_t* __restrict in, std::uint8_t* __restrict out,
    std::index_sequence<Low...>, std::index_sequence<High...>) {
  constexpr std::size_t low = sizeof...(Low), all = low + sizeof...(High);
  [[maybe_unused]] const __m128i mask[all + 1] = {
      image_lane(terms.mask[Low])..., image_lane(terms.mask[low + High])..., image_lane(std::uint16_t(0))};
  [[maybe_unused]] const __m128i left[all + 1] = {image_count(terms.left[Low])...,
                                                  image_count(terms.left[low + High])..., image_count(0)};
  [[maybe_unused]] const __m128i right[all + 1] = {image_count(terms.right[Low])...,
                                                   image_count(terms.right[low + High])..., image_count(0)};
  const __m128i constant_low = image_lane(terms.constant_low),
                constant_high = image_lane(terms.constant_high);
  static_assert(image_block % 8 == 0, "whole groups of eight pixels");
  for (std::size_t n = 0; n < image_block; n += 8) {
    [[maybe_unused]] const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 2 * n));
    __m128i sum_low = constant_low, sum_high = constant_high;
    ((sum_low = _mm_or_si128(
          sum_low, _mm_srl_epi16(_mm_sll_epi16(_mm_and_si128(x, mask[Low]), left[Low]), right[Low]))),
     ...);
    ((sum_high = _mm_or_si128(
          sum_high, _mm_srl_epi16(_mm_sll_epi16(_mm_and_si128(x, mask[low + High]), left[low + High]),
                                  right[low + High]))),
     ...);
    __m128i* to = reinterpret_cast<__m128i*>(out + 4 * n);
    _mm_storeu_si128(to, _mm_unpacklo_epi16(sum_low, sum_high));
    _mm_storeu_si128(to + 1, _mm_unpackhi_epi16(sum_low, sum_high));
  }
}

struct image_widen_apply {
  template <class Low, class High> static void run(const image_widen_terms& terms,
                                                   const std::uint8_t* __restrict in,
                                                   std::uint8_t* __restrict out, Low low, High high) {
    image_apply_widen(terms, in, out, low, high);
  }
};
using image_widen = image_lane_kernels<image_widen_terms, image_widen_apply>;

// image_load_block<std::uint32_t, 3, Big> with SSSE3, for little-endian x86: sixteen pixels (48
// bytes, three loads) at a time, each group of four spread into 32-bit words by one byte shuffle.
// The spare byte of each word is 0 where the portable load keeps the next pixel's byte; the plan
// masks it away either way. Reads exactly the block's 3 * image_block bytes.
template <bool Big>
__attribute__((target("ssse3"))) inline void image_load_block_3_ssse3(const std::uint8_t* __restrict in,
                                                                      std::uint8_t* __restrict out) {
  const __m128i order = Big ? _mm_setr_epi8(2, 1, 0, -1, 5, 4, 3, -1, 8, 7, 6, -1, 11, 10, 9, -1)
                            : _mm_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1);
  static_assert(image_block % 16 == 0, "whole groups of sixteen pixels");
  for (std::size_t n = 0; n < image_block; n += 16) {
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 3 * n));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 3 * n + 16));
    const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 3 * n + 32));
    __m128i* to = reinterpret_cast<__m128i*>(out + 4 * n);
    _mm_storeu_si128(to, _mm_shuffle_epi8(a, order));
    _mm_storeu_si128(to + 1, _mm_shuffle_epi8(_mm_alignr_epi8(b, a, 12), order));
    _mm_storeu_si128(to + 2, _mm_shuffle_epi8(_mm_alignr_epi8(c, b, 8), order));
    _mm_storeu_si128(to + 3, _mm_shuffle_epi8(_mm_srli_si128(c, 4), order));
  }
}

// The four vectors of four pixels each in a group of sixteen 3- or 4-byte pixels: 4-byte pixels
// are one load each, 3-byte pixels a 12-byte window cut from three loads (48 bytes, not a byte
// more). Plain functions, not lambdas, so that they share the kernels' target attribute.
template <unsigned In>
__attribute__((target("ssse3"))) inline void image_quads_load(const std::uint8_t* in, __m128i& v0,
                                                              __m128i& v1, __m128i& v2, __m128i& v3) {
  const __m128i* from = reinterpret_cast<const __m128i*>(in);
  if constexpr (In == 4) {
    v0 = _mm_loadu_si128(from);
    v1 = _mm_loadu_si128(from + 1);
    v2 = _mm_loadu_si128(from + 2);
    v3 = _mm_loadu_si128(from + 3);
  } else {
    const __m128i a = _mm_loadu_si128(from), b = _mm_loadu_si128(from + 1), c = _mm_loadu_si128(from + 2);
    v0 = a;
    v1 = _mm_alignr_epi8(b, a, 12);
    v2 = _mm_alignr_epi8(c, b, 8);
    v3 = _mm_srli_si128(c, 4);
  }
}

// Stores four vectors of four 3- or 4-byte pixels each (the bytes above a vector's pixels are 0).
template <unsigned Out>
__attribute__((target("ssse3"))) inline void image_quads_store(std::uint8_t* out, __m128i v0, __m128i v1,
                                                               __m128i v2, __m128i v3) {
  __m128i* to = reinterpret_cast<__m128i*>(out);
  if constexpr (Out == 4) {
    _mm_storeu_si128(to, v0);
    _mm_storeu_si128(to + 1, v1);
    _mm_storeu_si128(to + 2, v2);
    _mm_storeu_si128(to + 3, v3);
  } else {
    _mm_storeu_si128(to, _mm_or_si128(v0, _mm_slli_si128(v1, 12)));
    _mm_storeu_si128(to + 1, _mm_or_si128(_mm_srli_si128(v1, 4), _mm_slli_si128(v2, 8)));
    _mm_storeu_si128(to + 2, _mm_or_si128(_mm_srli_si128(v2, 8), _mm_slli_si128(v3, 4)));
  }
}

// Sixteen pixels at a time, of In and Out bytes (3, 4 or 8), with SSSE3; groups * 16 pixels are
// read and written, not a byte more. Pixels go four at a time: one vector of 3- or 4-byte pixels,
// or two of two 8-byte pixels each. Output vector d of four pixels is the OR of one shuffle of
// each input vector s that holds some of its pixels (order[s][d]) and the constant bytes fill[d].
template <unsigned In, unsigned Out>
__attribute__((target("ssse3"))) inline void image_shuffle_ssse3(const image_bytes& bytes,
                                                                 const std::uint8_t* __restrict in,
                                                                 std::uint8_t* __restrict out,
                                                                 std::size_t groups) {
  constexpr unsigned ins = In == 8 ? 2 : 1, outs = Out == 8 ? 2 : 1;
  alignas(16) std::int8_t order_bytes[ins][outs][16], fill_bytes[outs][16];
  for (unsigned d = 0; d < outs; d++) {
    for (unsigned k = 0; k < 16; k++) {
      const unsigned p = Out == 8 ? 2 * d + k / 8 : k / Out, j = k % Out;  // output pixel and byte
      const bool used = p < 4 && bytes.from[j] >= 0;
      fill_bytes[d][k] = static_cast<std::int8_t>(p < 4 && !used ? bytes.fill[j] : 0);
      for (unsigned s = 0; s < ins; s++) {
        const bool here = used && (In != 8 || p / 2 == s);
        const int at = In == 8 ? int(8 * (p % 2)) : int(In * p);
        order_bytes[s][d][k] = static_cast<std::int8_t>(here ? at + bytes.from[j] : -1);
      }
    }
  }
  // order0 is order[0][0]; order1 the other one in use: order[1][1] for 8 bytes on both sides
  // (input vector s holds output vector s's pixels), else order[1][0] or order[0][1].
  const __m128i order0 = _mm_load_si128(reinterpret_cast<const __m128i*>(order_bytes[0][0]));
  const __m128i order1 = _mm_load_si128(reinterpret_cast<const __m128i*>(order_bytes[ins - 1][outs - 1]));
  const __m128i fill0 = _mm_load_si128(reinterpret_cast<const __m128i*>(fill_bytes[0]));
  const __m128i fill1 = _mm_load_si128(reinterpret_cast<const __m128i*>(fill_bytes[outs - 1]));
  // Written out in full, without lambdas (they would not share the target attribute) or arrays of
  // vectors (g++ -O2 keeps those in memory).
  for (std::size_t g = 0; g < groups; g++, in += 16 * In, out += 16 * Out) {
    const __m128i* from = reinterpret_cast<const __m128i*>(in);
    __m128i* to = reinterpret_cast<__m128i*>(out);
    if constexpr (In != 8 && Out != 8) {
      __m128i v0, v1, v2, v3;
      image_quads_load<In>(in, v0, v1, v2, v3);
      image_quads_store<Out>(out, _mm_or_si128(_mm_shuffle_epi8(v0, order0), fill0),
                             _mm_or_si128(_mm_shuffle_epi8(v1, order0), fill0),
                             _mm_or_si128(_mm_shuffle_epi8(v2, order0), fill0),
                             _mm_or_si128(_mm_shuffle_epi8(v3, order0), fill0));
    } else if constexpr (In == 8 && Out == 8) {  // two pixels a vector on both sides
      for (unsigned v = 0; v < 8; v += 2) {
        _mm_storeu_si128(to + v, _mm_or_si128(_mm_shuffle_epi8(_mm_loadu_si128(from + v), order0), fill0));
        _mm_storeu_si128(to + v + 1,
                         _mm_or_si128(_mm_shuffle_epi8(_mm_loadu_si128(from + v + 1), order1), fill1));
      }
    } else if constexpr (In == 8) {  // two input vectors into one output vector of four pixels
      const __m128i v0 = _mm_or_si128(_mm_shuffle_epi8(_mm_loadu_si128(from), order0),
                                      _mm_shuffle_epi8(_mm_loadu_si128(from + 1), order1));
      const __m128i v1 = _mm_or_si128(_mm_shuffle_epi8(_mm_loadu_si128(from + 2), order0),
                                      _mm_shuffle_epi8(_mm_loadu_si128(from + 3), order1));
      const __m128i v2 = _mm_or_si128(_mm_shuffle_epi8(_mm_loadu_si128(from + 4), order0),
                                      _mm_shuffle_epi8(_mm_loadu_si128(from + 5), order1));
      const __m128i v3 = _mm_or_si128(_mm_shuffle_epi8(_mm_loadu_si128(from + 6), order0),
                                      _mm_shuffle_epi8(_mm_loadu_si128(from + 7), order1));
      image_quads_store<Out>(out, _mm_or_si128(v0, fill0), _mm_or_si128(v1, fill0), _mm_or_si128(v2, fill0),
                             _mm_or_si128(v3, fill0));
    } else {  // one input vector into two output vectors of two pixels each
      __m128i v0, v1, v2, v3;
      image_quads_load<In>(in, v0, v1, v2, v3);
      _mm_storeu_si128(to, _mm_or_si128(_mm_shuffle_epi8(v0, order0), fill0));
      _mm_storeu_si128(to + 1, _mm_or_si128(_mm_shuffle_epi8(v0, order1), fill1));
      _mm_storeu_si128(to + 2, _mm_or_si128(_mm_shuffle_epi8(v1, order0), fill0));
      _mm_storeu_si128(to + 3, _mm_or_si128(_mm_shuffle_epi8(v1, order1), fill1));
      _mm_storeu_si128(to + 4, _mm_or_si128(_mm_shuffle_epi8(v2, order0), fill0));
      _mm_storeu_si128(to + 5, _mm_or_si128(_mm_shuffle_epi8(v2, order1), fill1));
      _mm_storeu_si128(to + 6, _mm_or_si128(_mm_shuffle_epi8(v3, order0), fill0));
      _mm_storeu_si128(to + 7, _mm_or_si128(_mm_shuffle_epi8(v3, order1), fill1));
    }
  }
}

using image_shuffle_fn = void (*)(const image_bytes&, const std::uint8_t* __restrict,
                                  std::uint8_t* __restrict, std::size_t);

template <unsigned In> image_shuffle_fn image_shuffle_into(unsigned out) {
  return out == 3   ? &image_shuffle_ssse3<In, 3>
         : out == 4 ? &image_shuffle_ssse3<In, 4>
         : out == 8 ? &image_shuffle_ssse3<In, 8>
                    : nullptr;
}

// The kernel for pixels of in and out bytes; null where there is none.
inline image_shuffle_fn image_shuffle(unsigned in, unsigned out) {
  return in == 3   ? image_shuffle_into<3>(out)
         : in == 4 ? image_shuffle_into<4>(out)
         : in == 8 ? image_shuffle_into<8>(out)
                   : nullptr;
}
}  // namespace x86
}  // namespace detail
VOST_NAMESPACE_END

#endif
#endif
