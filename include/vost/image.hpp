// vost/image.hpp - raw raster image with an arbitrary pixel format
// An image owns one pixel buffer (new[]/delete[]) and describes its format: bits per pixel
// (`depth`, 1 to 64; `stride` = bytes per pixel, depth / 8 rounded up), byte order (`endian`:
// false = least significant byte first) and four channel masks (alpha, red, green, blue), each a
// contiguous run of bits anywhere inside the pixel word. Rows follow each other without gaps:
// pixel (x, y) starts at byte y * pitch + x * stride, pitch = width * stride.
//
// transform() converts the whole image in place into any other format: every pixel is read,
// each channel extracted by mask and shift, re-expressed in the target channel's width by
// normalize() (narrowing keeps the top bits, widening repeats the bit pattern), and written in
// the target byte order. A channel the target lacks is dropped; a channel only the target has
// receives full value for alpha (opaque) and 0 for red, green and blue. Bits outside the target
// masks are 0 (for target masks that do not overlap; overlapping channels are added). The
// conversion always builds a new buffer, also to the same format; an image whose buffer was freed
// converts as if every pixel were 0. Loading files and scaling are not offered.
//
// Two paths give identical bytes. The careful one does exactly the above for every pixel and
// defines the result; transform_(..., false) forces it. The fast one, taken for strides 1 to 8
// when every source mask is contiguous, works the conversion out once as a few terms (pixel AND
// mask, shifted; detail::image_terms) and runs them over blocks of pixels in kernels fixed at
// compile time for the number of terms and the stride and byte order of each side, which the
// compiler vectorises; the same format with every bit in a channel is a copy. Where SSE2 is part
// of the target (every x86-64 build) 32-bit words and conversions into half the word width run in
// kernels written with its intrinsics, and 3-byte pixels are loaded with SSSE3 when the processor
// has it (asked once per conversion through detail::cpu_has, not at all in a build for SSSE3 or
// later). With SSSE3, a conversion between pixels of 3, 4 or 8 bytes that
// only moves whole bytes and sets constant ones (channel orders, byte orders, an added opaque
// alpha, 8-bit channels to 16 bits and back) is byte shuffles of 16 bytes instead. It allocates
// nothing beyond the new buffer and behaves alike on hosts of either byte order.
//
// Pixels by position: read(x, y) and write(x, y, value) check the position and throw
// std::out_of_range outside the image; read(pointer) and write(pointer, value) are the unchecked
// forms for loops that know their bounds. Named constructors give the common formats
// (image::argb8888(), rgb565(), ...), and transform(image::argb8888()) converts into one.
//
// Failure: an image whose buffer (width * height * stride bytes) or row length does not fit in
// 32 bits is refused by allocate() and transform() with std::length_error before anything is
// freed, allocated or written. Allocation failure throws std::bad_alloc; allocate() has then
// already released the old buffer, while transform() leaves the image exactly as it was.
// Masks and depths are otherwise not validated: a mask with gaps has the `depth` of its lowest
// run while extraction still uses the whole mask.
#ifndef VOST_IMAGE_HPP
#define VOST_IMAGE_HPP

#include <vost/detail/abi.hpp>
#include <vost/detail/cpu.hpp>
#include <vost/detail/dispatch.hpp>
#include <vost/detail/length_check.hpp>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <type_traits>
#include <utility>

#if defined(__SSE2__) || VOST_X86_DISPATCH
#include <emmintrin.h>  // SSE2 and SSSE3 only: the whole intrinsics header costs every includer
#include <tmmintrin.h>
#endif

VOST_NAMESPACE_BEGIN

namespace detail {

// ---- Fixed-stride pixel access for the fast conversion ----
// A pixel of Stride bytes is loaded and stored as one word of the next width of 1, 2, 4 or 8
// bytes: a load of stride 3, 5, 6 or 7 reads bytes past the pixel and a store writes them, so the
// caller uses these only where the following pixels lie inside the buffer (a store's spare bytes
// are rewritten by the next pixel's own store). A loaded little-endian word keeps the spare bytes
// above the pixel; the plan masks them away.

inline bool image_host_big_endian() {
  const std::uint16_t probe = 1;
  std::uint8_t first;
  std::memcpy(&first, &probe, 1);
  return first == 0;
}

inline std::uint8_t image_byteswap(std::uint8_t v) { return v; }
inline std::uint16_t image_byteswap(std::uint16_t v) { return static_cast<std::uint16_t>(v << 8 | v >> 8); }
inline std::uint32_t image_byteswap(std::uint32_t v) {
  return (v & 0xffu) << 24 | (v & 0xff00u) << 8 | ((v >> 8) & 0xff00u) | v >> 24;
}
inline std::uint64_t image_byteswap(std::uint64_t v) {
  return std::uint64_t(image_byteswap(static_cast<std::uint32_t>(v))) << 32 |
         image_byteswap(static_cast<std::uint32_t>(v >> 32));
}

template <unsigned Stride> using image_access = typename std::conditional<
    Stride == 1, std::uint8_t,
    typename std::conditional<
        Stride == 2, std::uint16_t,
        typename std::conditional<Stride <= 4, std::uint32_t, std::uint64_t>::type>::type>::type;

// The pixel word at p (sizeof(image_access<Stride>) bytes are read).
template <class Word, unsigned Stride, bool Big> Word image_load(const std::uint8_t* p) {
  using access = image_access<Stride>;
  constexpr unsigned spare = 8 * (unsigned(sizeof(access)) - Stride);
  access v;
  std::memcpy(&v, p, sizeof v);
  if (image_host_big_endian() != Big) v = image_byteswap(v);
  if (Big && spare) v = static_cast<access>(v >> (spare % (8 * sizeof(access))));
  return static_cast<Word>(v);
}

// Stores the pixel word at p (sizeof(image_access<Stride>) bytes are written).
template <class Word, unsigned Stride, bool Big> void image_store(std::uint8_t* p, Word value) {
  using access = image_access<Stride>;
  constexpr unsigned spare = 8 * (unsigned(sizeof(access)) - Stride);
  auto v = static_cast<access>(value);
  if (Big && spare) v = static_cast<access>(v << (spare % (8 * sizeof(access))));
  if (image_host_big_endian() != Big) v = image_byteswap(v);
  std::memcpy(p, &v, sizeof v);
}

// ---- The conversion as a sum of shifted masks ----
// Every contiguous channel conversion is a sum of terms (pixel AND mask) shifted left or right:
// narrowing keeps the channel's top target-depth bits, one term; widening writes the channel
// again and again from the top of the target channel down, one term per copy, the last copy cut
// to the bits that remain. Terms are added, as the careful path adds its channels. Each term is
// trimmed to the bits that can reach the output (input bits below the stride, output bits below
// the stride), and terms with the same shift and disjoint masks are merged, so that ARGB to ABGR
// is three terms and 64 to 32 bits four.
constexpr unsigned image_max_terms = 256;  // four channels of at most 64 copies each
constexpr std::size_t image_block = 1024;  // pixels converted per pass through the kernels

template <class Word> struct image_terms {
  Word constant;         // the opaque alpha of a source without one
  unsigned left, right;  // terms [0, left) shift left, [left, left + right) shift right
  Word mask[image_max_terms];
  unsigned shift[image_max_terms];
};

// Words in and out of the kernels are host-order words at consecutive addresses: either a local
// block or, where a format is the host's own word (stride sizeof(Word), host byte order), the
// image buffer itself, which the kernel then reads or writes in place.
template <class Word> Word image_word(const std::uint8_t* p) {
  Word v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

#if defined(__SSE2__)
// image_apply for 32-bit words in and out, with SSE2 (part of every x86-64), eight pixels at a
// time.
template <std::size_t... L, std::size_t... R>
void image_apply_lanes(const image_terms<std::uint32_t>& terms, const std::uint8_t* __restrict in,
                       std::uint8_t* __restrict out, std::index_sequence<L...>, std::index_sequence<R...>) {
  constexpr std::size_t left = sizeof...(L);
  const auto lane = [](std::uint32_t v) { return _mm_set1_epi32(int(v)); };
  const auto count = [](unsigned v) { return _mm_cvtsi32_si128(int(v)); };
  [[maybe_unused]] const __m128i left_mask[left + 1] = {lane(terms.mask[L])..., lane(0)};
  [[maybe_unused]] const __m128i left_shift[left + 1] = {count(terms.shift[L])..., count(0)};
  [[maybe_unused]] const __m128i right_mask[sizeof...(R) + 1] = {lane(terms.mask[left + R])..., lane(0)};
  [[maybe_unused]] const __m128i right_shift[sizeof...(R) + 1] = {count(terms.shift[left + R])..., count(0)};
  const __m128i constant = lane(terms.constant);
  const auto sum_of = [&]([[maybe_unused]] __m128i x) {
    __m128i sum = constant;
    ((sum = _mm_add_epi32(sum, _mm_sll_epi32(_mm_and_si128(x, left_mask[L]), left_shift[L]))), ...);
    ((sum = _mm_add_epi32(sum, _mm_srl_epi32(_mm_and_si128(x, right_mask[R]), right_shift[R]))), ...);
    return sum;
  };
  static_assert(image_block % 8 == 0, "whole groups of eight pixels");
  for (std::size_t n = 0; n < image_block; n += 8) {
    const __m128i* from = reinterpret_cast<const __m128i*>(in + 4 * n);
    __m128i* to = reinterpret_cast<__m128i*>(out + 4 * n);
    _mm_storeu_si128(to, sum_of(_mm_loadu_si128(from)));
    _mm_storeu_si128(to + 1, sum_of(_mm_loadu_si128(from + 1)));
  }
}
#endif

// image_block words from in to out through the terms; L and R count the left and right terms.
// In and Out are Word, or a narrower word read or written in place in a format that is the
// host's own.
template <class Word, class In, class Out, std::size_t... L, std::size_t... R>
void image_apply(const image_terms<Word>& terms, const std::uint8_t* __restrict in,
                 std::uint8_t* __restrict out, std::index_sequence<L...> l, std::index_sequence<R...> r) {
#if defined(__SSE2__)
  if constexpr (sizeof(Word) == 4 && sizeof(In) == 4 && sizeof(Out) == 4) {
    image_apply_lanes(terms, in, out, l, r);
    return;
  }
#else
  (void)l;
  (void)r;
#endif
  constexpr std::size_t left = sizeof...(L);
  // Locals: the compiler keeps them in registers across the loop. With no terms of a kind, the
  // arrays and even the pixel are unused.
  [[maybe_unused]] const Word left_mask[left + 1] = {terms.mask[L]..., 0};
  [[maybe_unused]] const unsigned left_shift[left + 1] = {terms.shift[L]..., 0};
  [[maybe_unused]] const Word right_mask[sizeof...(R) + 1] = {terms.mask[left + R]..., 0};
  [[maybe_unused]] const unsigned right_shift[sizeof...(R) + 1] = {terms.shift[left + R]..., 0};
  const Word constant = terms.constant;
  for (std::size_t n = 0; n < image_block; n++) {
    [[maybe_unused]] const Word x = image_word<In>(in + n * sizeof(In));
    const auto sum =
        static_cast<Out>(constant + (Word(0) + ... + static_cast<Word>((x & left_mask[L]) << left_shift[L])) +
                         (Word(0) + ... + static_cast<Word>((x & right_mask[R]) >> right_shift[R])));
    std::memcpy(out + n * sizeof(Out), &sum, sizeof sum);
  }
}

template <class Word, class In, class Out, unsigned Left, unsigned Right>
void image_apply_fixed(const image_terms<Word>& terms, const std::uint8_t* __restrict in,
                       std::uint8_t* __restrict out) {
  image_apply<Word, In, Out>(terms, in, out, std::make_index_sequence<Left>(),
                             std::make_index_sequence<Right>());
}

// Any number of terms.
template <class Word, class In, class Out> void image_apply_any(const image_terms<Word>& terms,
                                                                const std::uint8_t* __restrict in,
                                                                std::uint8_t* __restrict out) {
  for (std::size_t n = 0; n < image_block; n++) {
    const Word x = image_word<In>(in + n * sizeof(In));
    Word sum = terms.constant;
    for (unsigned k = 0; k < terms.left; k++)
      sum = static_cast<Word>(sum + ((x & terms.mask[k]) << terms.shift[k]));
    for (unsigned k = terms.left; k < terms.left + terms.right; k++)
      sum = static_cast<Word>(sum + ((x & terms.mask[k]) >> terms.shift[k]));
    const auto v = static_cast<Out>(sum);
    std::memcpy(out + n * sizeof(Out), &v, sizeof v);
  }
}

// image_block pixels into host-order words, and back.
template <class Word, unsigned Stride, bool Big>
void image_load_block(const std::uint8_t* __restrict in, std::uint8_t* __restrict out) {
  for (std::size_t n = 0; n < image_block; n++) {
    const Word v = image_load<Word, Stride, Big>(in + n * Stride);
    std::memcpy(out + n * sizeof(Word), &v, sizeof v);
  }
}

template <class Word, unsigned Stride, bool Big>
void image_store_block(std::uint8_t* __restrict out, const std::uint8_t* __restrict in) {
  for (std::size_t n = 0; n < image_block; n++)
    image_store<Word, Stride, Big>(out + n * Stride, image_word<Word>(in + n * sizeof(Word)));
}

#if defined(__SSE2__)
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
template <> struct image_half_lanes<std::uint64_t> {
  static __m128i set(std::uint32_t v) { return _mm_set1_epi32(int(v)); }
  static __m128i add(__m128i a, __m128i b) { return _mm_add_epi32(a, b); }
  static __m128i sll(__m128i a, __m128i n) { return _mm_sll_epi32(a, n); }
  static __m128i srl(__m128i a, __m128i n) { return _mm_srl_epi32(a, n); }
  // The low and high halves of the words in a, then b.
  static __m128i lows(__m128i a, __m128i b) {
    return _mm_castps_si128(
        _mm_shuffle_ps(_mm_castsi128_ps(a), _mm_castsi128_ps(b), _MM_SHUFFLE(2, 0, 2, 0)));
  }
  static __m128i highs(__m128i a, __m128i b) {
    return _mm_castps_si128(
        _mm_shuffle_ps(_mm_castsi128_ps(a), _mm_castsi128_ps(b), _MM_SHUFFLE(3, 1, 3, 1)));
  }
};
template <> struct image_half_lanes<std::uint32_t> {
  static __m128i set(std::uint16_t v) { return _mm_set1_epi16(short(v)); }
  static __m128i add(__m128i a, __m128i b) { return _mm_add_epi16(a, b); }
  static __m128i sll(__m128i a, __m128i n) { return _mm_sll_epi16(a, n); }
  static __m128i srl(__m128i a, __m128i n) { return _mm_srl_epi16(a, n); }
  // Sign-extended halves, which the saturating pack keeps as they are.
  static __m128i lows(__m128i a, __m128i b) {
    return _mm_packs_epi32(_mm_srai_epi32(_mm_slli_epi32(a, 16), 16),
                           _mm_srai_epi32(_mm_slli_epi32(b, 16), 16));
  }
  static __m128i highs(__m128i a, __m128i b) {
    return _mm_packs_epi32(_mm_srai_epi32(a, 16), _mm_srai_epi32(b, 16));
  }
};

template <class Word, std::size_t... Low, std::size_t... High>
void image_apply_halves(const image_half_terms<Word>& terms, const std::uint8_t* __restrict in,
                        std::uint8_t* __restrict out, std::index_sequence<Low...>,
                        std::index_sequence<High...>) {
  using lanes = image_half_lanes<Word>;
  constexpr std::size_t low = sizeof...(Low), all = low + sizeof...(High);
  const auto count = [](unsigned v) { return _mm_cvtsi32_si128(int(v)); };
  [[maybe_unused]] const __m128i mask[all + 1] = {lanes::set(terms.mask[Low])...,
                                                  lanes::set(terms.mask[low + High])..., lanes::set(0)};
  [[maybe_unused]] const __m128i left[all + 1] = {count(terms.left[Low])..., count(terms.left[low + High])...,
                                                  count(0)};
  [[maybe_unused]] const __m128i right[all + 1] = {count(terms.right[Low])...,
                                                   count(terms.right[low + High])..., count(0)};
  const __m128i constant = lanes::set(terms.constant);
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

template <std::size_t... Low, std::size_t... High>
void image_apply_widen(const image_widen_terms& terms, const std::uint8_t* __restrict in,
                       std::uint8_t* __restrict out, std::index_sequence<Low...>,
                       std::index_sequence<High...>) {
  constexpr std::size_t low = sizeof...(Low), all = low + sizeof...(High);
  const auto lane = [](std::uint16_t v) { return _mm_set1_epi16(short(v)); };
  const auto count = [](unsigned v) { return _mm_cvtsi32_si128(int(v)); };
  [[maybe_unused]] const __m128i mask[all + 1] = {lane(terms.mask[Low])..., lane(terms.mask[low + High])...,
                                                  lane(0)};
  [[maybe_unused]] const __m128i left[all + 1] = {count(terms.left[Low])..., count(terms.left[low + High])...,
                                                  count(0)};
  [[maybe_unused]] const __m128i right[all + 1] = {count(terms.right[Low])...,
                                                   count(terms.right[low + High])..., count(0)};
  const __m128i constant_low = lane(terms.constant_low), constant_high = lane(terms.constant_high);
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
#endif

#if VOST_X86_DISPATCH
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
#endif

// ---- Conversions that only move whole bytes ----
// Where each byte of an output pixel comes from, in memory order, when every output byte is a
// whole source byte or a constant: from[j] is the source byte's index within its pixel, or -1 for
// the constant fill[j]. Such a plan (channel orders, byte orders, an added opaque alpha, 8-bit
// channels widened to 16 bits by repeating them or 16-bit ones narrowed to their high bytes) runs
// as byte shuffles, 16 bytes at a time.
struct image_bytes {
  int from[8];
  std::uint8_t fill[8];
};

#if VOST_X86_DISPATCH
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
#endif

// The kernels of one word width, chosen at run time by plan and format.
template <class Word> struct image_kernels {
  using apply_fn = void (*)(const image_terms<Word>&, const std::uint8_t* __restrict,
                            std::uint8_t* __restrict);
  using load_fn = void (*)(const std::uint8_t* __restrict, std::uint8_t* __restrict);
  using store_fn = void (*)(std::uint8_t* __restrict, const std::uint8_t* __restrict);
  using half = typename std::conditional<sizeof(Word) == 8, std::uint32_t, std::uint16_t>::type;
  static constexpr unsigned max_left = 5,
                            max_right = 4;           // and at most five in all; more take image_apply_any
  static constexpr unsigned strides = sizeof(Word);  // 1 to 4 bytes in 32-bit words, 1 to 8 in 64-bit
  enum kind { words, half_in, half_out };            // the kernel's input and output

  template <class In, class Out, unsigned Left, unsigned Right> static constexpr apply_fn fixed() {
    if constexpr (Left + Right <= max_left) {
      return &image_apply_fixed<Word, In, Out, Left, Right>;
    } else {
      return &image_apply_any<Word, In, Out>;
    }
  }
  template <class In, class Out, std::size_t... I>
  static apply_fn apply_at(unsigned left, unsigned right, std::index_sequence<I...>) {
    static constexpr apply_fn table[] = {fixed<In, Out, I / (max_right + 1), I % (max_right + 1)>()...};
    return left <= max_left && right <= max_right ? table[left * (max_right + 1) + right]
                                                  : &image_apply_any<Word, In, Out>;
  }
  // The kernel for left and right terms, reading and writing Word or the half-width word.
  static apply_fn apply(unsigned left, unsigned right, kind k) {
    using indices = std::make_index_sequence<(max_left + 1) * (max_right + 1)>;
    if (k == half_out) {  // 32-bit words narrow in image_apply_halves or in the 16-bit store loop
#if defined(__SSE2__)
      // With SSE2 the half-width lanes take every plan of at most five terms there; the rest,
      // which no common format has, need no kernel of their own.
      if constexpr (sizeof(Word) == 8) return &image_apply_any<Word, Word, half>;
#else
      if constexpr (sizeof(Word) == 8) return apply_at<Word, half>(left, right, indices());
#endif
      return nullptr;
    }
    if (k == half_in) return apply_at<half, Word>(left, right, indices());
    return apply_at<Word, Word>(left, right, indices());
  }

  template <std::size_t... I> static load_fn load_at(unsigned stride, bool big, std::index_sequence<I...>) {
    static constexpr load_fn table[] = {&image_load_block<Word, I / 2 + 1, I % 2 == 1>...};
    return table[(stride - 1) * 2 + big];
  }
  // ssse3: the processor has SSSE3 (always false off x86), for the 3-byte load of 32-bit words.
  static load_fn load(unsigned stride, bool big, bool ssse3) {
#if VOST_X86_DISPATCH
    if constexpr (sizeof(Word) == 4) {
      if (stride == 3 && ssse3 && !image_host_big_endian())
        return big ? &image_load_block_3_ssse3<true> : &image_load_block_3_ssse3<false>;
    }
#else
    (void)ssse3;
#endif
    return load_at(stride, big, std::make_index_sequence<2 * strides>());
  }

  template <std::size_t... I> static store_fn store_at(unsigned stride, bool big, std::index_sequence<I...>) {
    static constexpr store_fn table[] = {&image_store_block<Word, I / 2 + 1, I % 2 == 1>...};
    return table[(stride - 1) * 2 + big];
  }
  static store_fn store(unsigned stride, bool big) {
    return store_at(stride, big, std::make_index_sequence<2 * strides>());
  }
};

}  // namespace detail

struct image {
  struct Channel {
    std::uint64_t mask;  // the channel's bits within a pixel word
    unsigned depth;      // bitDepth(mask): width in bits, 0 when the format lacks the channel
    unsigned shift;      // bitShift(mask): position of the lowest bit
  };

  using interpolation = double (*)(double, double, double, double, double);

  std::uint8_t* data;  // owned pixel buffer, null when there is none
  unsigned width;
  unsigned height;
  unsigned pitch;   // bytes per row: width * stride
  bool endian;      // false: least significant byte first; true: most significant first
  unsigned depth;   // bits per pixel
  unsigned stride;  // bytes per pixel
  Channel alpha, red, green, blue;

  // A format without a buffer: data null, width, height and pitch 0.
  image(bool endian_, unsigned depth_, std::uint64_t alphaMask, std::uint64_t redMask,
        std::uint64_t greenMask, std::uint64_t blueMask)
      : data(nullptr),
        width(0),
        height(0),
        pitch(0),
        endian(endian_),
        depth(depth_),
        stride(depth_ / 8 + (depth_ % 8 != 0)),
        alpha(channel(alphaMask)),
        red(channel(redMask)),
        green(channel(greenMask)),
        blue(channel(blueMask)) {}

  // Common formats by name, without a buffer. A name lists the channels from the pixel word's
  // most significant bits down (argb8888 is 0xAARRGGBB); every one stores its pixels least
  // significant byte first, so an argb8888 pixel lies in memory as B, G, R, A and a bgr888 one as
  // R, G, B.
  static image argb8888() { return image(false, 32, 0xff000000, 0xff0000, 0xff00, 0xff); }
  static image abgr8888() { return image(false, 32, 0xff000000, 0xff, 0xff00, 0xff0000); }
  static image rgb888() { return image(false, 24, 0, 0xff0000, 0xff00, 0xff); }
  static image bgr888() { return image(false, 24, 0, 0xff, 0xff00, 0xff0000); }
  static image rgb565() { return image(false, 16, 0, 0xf800, 0x07e0, 0x001f); }
  static image argb1555() { return image(false, 16, 0x8000, 0x7c00, 0x03e0, 0x001f); }
  static image argb16161616() {
    return image(false, 64, 0xffff000000000000ull, 0xffff00000000ull, 0xffff0000ull, 0xffffull);
  }

  // A copy owns a copy of the buffer.
  image(const image& source)
      : image(source.endian, source.depth, source.alpha.mask, source.red.mask, source.green.mask,
              source.blue.mask) {
    if (source.data) {
      std::size_t bytes = std::size_t(source.pitch) * source.height;
      data = new std::uint8_t[bytes];
      if (bytes) std::memcpy(data, source.data, bytes);
    }
    width = source.width;
    height = source.height;
    pitch = source.pitch;
  }
  image(image&& source) noexcept : data(nullptr) { take(source); }
  image& operator=(const image& source) {
    if (this != &source) {
      image copy(source);
      *this = static_cast<image&&>(copy);
    }
    return *this;
  }
  // Releases this image's buffer, takes every field of source; source keeps no buffer.
  image& operator=(image&& source) noexcept {
    if (this != &source) {
      free();
      take(source);
    }
    return *this;
  }
  ~image() { free(); }

  // Length of the lowest run of set bits; 0 for 0.
  static unsigned bitDepth(std::uint64_t color) {
    if (color == 0) return 0;
    color >>= bitShift(color);
    unsigned count = 0;
    while (color & 1) {
      color >>= 1;
      count++;
    }
    return count;
  }

  // Number of clear bits below the lowest set bit; 0 for 0.
  static unsigned bitShift(std::uint64_t color) {
    if (color == 0) return 0;
    unsigned shift = 0;
    while (!(color & 1)) {
      color >>= 1;
      shift++;
    }
    return shift;
  }

  // A channel value of sourceDepth bits (at bit 0) re-expressed in targetDepth bits: equal
  // depths return it unchanged; narrowing keeps the top targetDepth bits; widening repeats the
  // pattern by doubling (10110 becomes 10110101) with a 128-bit intermediate, so no bit of the
  // repetition is lost (48 to 64 bits included). A sourceDepth of 0 has nothing to repeat: 0.
  static std::uint64_t normalize(std::uint64_t color, unsigned sourceDepth, unsigned targetDepth) {
    if (sourceDepth == targetDepth) return color;
    if (targetDepth == 0) return 0;
    if (sourceDepth > targetDepth) return color >> (sourceDepth - targetDepth);
    if (sourceDepth == 0) return 0;
    std::uint64_t high = 0, low = color;  // the pattern as a 128-bit number high:low
    while (sourceDepth < targetDepth) {
      // value = (value << sourceDepth) | value, sourceDepth < 64 here
      std::uint64_t shiftedHigh = (high << sourceDepth) | (low >> (64 - sourceDepth));
      std::uint64_t shiftedLow = low << sourceDepth;
      high = shiftedHigh | high;
      low = shiftedLow | low;
      sourceDepth *= 2;
    }
    unsigned surplus = sourceDepth - targetDepth;  // below 64, as targetDepth > sourceDepth / 2
    if (surplus == 0) return low;
    return (low >> surplus) | (high << (64 - surplus));
  }

  // The pixel word at data, assembled from `stride` bytes in this image's byte order.
  std::uint64_t read(const std::uint8_t* data_) const {
    std::uint64_t value = 0;
    if (endian) {
      for (unsigned n = 0; n < stride; n++) value = (value << 8) | data_[n];
    } else {
      for (unsigned n = stride; n-- > 0;) value = (value << 8) | data_[n];
    }
    return value;
  }

  // Stores the low `stride` bytes of value at data in this image's byte order.
  void write(std::uint8_t* data_, std::uint64_t value) const {
    if (endian) {
      for (unsigned n = stride; n-- > 0;) {
        data_[n] = static_cast<std::uint8_t>(value);
        value >>= 8;
      }
    } else {
      for (unsigned n = 0; n < stride; n++) {
        data_[n] = static_cast<std::uint8_t>(value);
        value >>= 8;
      }
    }
  }

  // The pixel word at column x of row y, and its store; both check the position: x at or past
  // width, y at or past height, or an image without a buffer throw std::out_of_range.
  std::uint64_t read(unsigned x, unsigned y) const { return read(data + pixel_offset(x, y)); }
  void write(unsigned x, unsigned y, std::uint64_t value) { write(data + pixel_offset(x, y), value); }

  // Releases the buffer; the dimension fields are left alone.
  void free() {
    delete[] data;
    data = nullptr;
  }

  // Replaces the buffer by a zero-filled one of width x height pixels.
  void allocate(unsigned width_, unsigned height_) { allocate_(width_, height_, true); }

  // allocate() that leaves the new bytes uninitialised unless zero is set, for callers that
  // write every byte themselves.
  void allocate_(unsigned width_, unsigned height_, bool zero) {
    unsigned bytes = buffer_bytes(width_, height_);
    free();
    data = zero ? new std::uint8_t[bytes]() : new std::uint8_t[bytes];
    pitch = width_ * stride;
    width = width_;
    height = height_;
  }

  // Converts the image in place to the given format; argument order as the constructor's.
  void transform(bool outputEndian, unsigned outputDepth, std::uint64_t outputAlphaMask,
                 std::uint64_t outputRedMask, std::uint64_t outputGreenMask, std::uint64_t outputBlueMask) {
    transform_(outputEndian, outputDepth, outputAlphaMask, outputRedMask, outputGreenMask, outputBlueMask,
               true);
  }

  // Converts the image in place to format's format (its buffer, if any, is not looked at):
  // x.transform(image::argb8888()).
  void transform(const image& format) {
    transform(format.endian, format.depth, format.alpha.mask, format.red.mask, format.green.mask,
              format.blue.mask);
  }

  // Whether the conversion into output's format only moves whole bytes and sets constant ones,
  // for pixels of 3, 4 or 8 bytes: then it runs as byte shuffles where the processor has them.
  bool moves_bytes_(const image& output) const {
    term terms[detail::image_max_terms];
    unsigned count;
    std::uint64_t constant;
    detail::image_bytes bytes;
    return plan(output, terms, count, constant) && byte_plan(output, terms, count, constant, bytes);
  }

  // The same conversion; with fast false every pixel takes the careful path (read, normalize per
  // channel, write) that defines the result. Tests compare both paths; callers use transform().
  void transform_(bool outputEndian, unsigned outputDepth, std::uint64_t outputAlphaMask,
                  std::uint64_t outputRedMask, std::uint64_t outputGreenMask, std::uint64_t outputBlueMask,
                  bool fast) {
    image output(outputEndian, outputDepth, outputAlphaMask, outputRedMask, outputGreenMask, outputBlueMask);
    // Every byte of the new buffer is written below, so it is zero-filled only when there is no
    // source buffer (an image whose buffer was freed converts as if every pixel were 0).
    output.allocate_(width, height, data == nullptr);
    if (data) {
      const std::size_t count = std::size_t(width) * height;
      term terms[detail::image_max_terms];
      unsigned terms_count;
      std::uint64_t constant;
      if (fast && stride - 1 < 8 && output.stride - 1 < 8 && plan(output, terms, terms_count, constant)) {
        if (stride == output.stride && (stride == 1 || endian == output.endian) && constant == 0 &&
            terms_count == 1 && terms[0].shift == 0 && terms[0].mask == ones(8 * stride)) {
          std::memcpy(output.data, data, count * stride);  // the same format with every bit in a channel
        } else if (convert_bytes(output, terms, terms_count, constant, count)) {
        } else if (stride <= 4 && output.stride <= 4) {
          detail::image_terms<std::uint32_t> words;
          split(terms, terms_count, constant, words);
          convert_fast(words, output, count);
        } else {
          detail::image_terms<std::uint64_t> words;
          split(terms, terms_count, constant, words);
          convert_fast(words, output, count);
        }
      } else {
        for (std::size_t n = 0; n < count; n++) {
          output.write(output.data + n * output.stride, convert_careful(output, read(data + n * stride)));
        }
      }
    }
    *this = static_cast<image&&>(output);
  }

 private:
  // Where pixel (x, y) starts in data, once the position is known to be inside the buffer.
  std::size_t pixel_offset(unsigned x, unsigned y) const {
    if (!data || x >= width || y >= height) throw std::out_of_range("vost::image: pixel outside the image");
    return std::size_t(y) * pitch + std::size_t(x) * stride;
  }

  // One source pixel word in the target format, channel by channel, exactly as defined: extract
  // by mask and shift, normalize, place at the target shift; a missing alpha becomes opaque.
  std::uint64_t convert_careful(const image& output, std::uint64_t color) const {
    const Channel* source[4] = {&alpha, &red, &green, &blue};
    const Channel* target[4] = {&output.alpha, &output.red, &output.green, &output.blue};
    std::uint64_t sum = 0;
    for (unsigned c = 0; c < 4; c++) {
      std::uint64_t value =
          normalize((color & source[c]->mask) >> source[c]->shift, source[c]->depth, target[c]->depth);
      if (c == 0 && source[c]->depth == 0) value = ones(target[c]->depth);
      sum += value << target[c]->shift;
    }
    return sum;
  }

  // One term of the conversion: (pixel AND mask) shifted left by shift, right when negative.
  struct term {
    std::uint64_t mask;
    int shift;
  };

  // The conversion into output's format as terms (see detail::image_terms) and a constant;
  // false when a source channel has gaps, which only the careful path converts.
  bool plan(const image& output, term (&terms)[detail::image_max_terms], unsigned& count,
            std::uint64_t& constant) const {
    const Channel* source[4] = {&alpha, &red, &green, &blue};
    const Channel* target[4] = {&output.alpha, &output.red, &output.green, &output.blue};
    const unsigned in_bits = 8 * stride, out_bits = 8 * output.stride;
    count = 0;
    constant = 0;
    for (unsigned c = 0; c < 4; c++) {
      const Channel& s = *source[c];
      const Channel& t = *target[c];
      if (t.depth == 0) continue;
      if (s.depth == 0) {  // contributes nothing, or only the opaque alpha
        if (c == 0) constant += ones(t.depth) << t.shift;
        continue;
      }
      if ((s.mask >> s.shift) != ones(s.depth)) return false;
      const unsigned top = s.shift + s.depth;  // one past the channel's highest bit
      // Copies of the channel from the top of the target channel down, each as many of the
      // channel's top bits as still fit: one copy when narrowing, ceil(t / s) when widening.
      for (unsigned end = t.shift + t.depth; end > t.shift;) {
        const unsigned bits = end - t.shift < s.depth ? end - t.shift : s.depth;
        add_term(terms, count, s.mask & ~ones(top - bits), int(end) - int(top), in_bits, out_bits);
        end -= bits;
      }
    }
    constant &= ones(out_bits);
    return true;
  }

  // Adds a term cut to the input bits that exist and the output bits that are stored, merged
  // into a term with the same shift whose mask it does not overlap.
  static void add_term(term (&terms)[detail::image_max_terms], unsigned& count, std::uint64_t mask, int shift,
                       unsigned in_bits, unsigned out_bits) {
    mask &= ones(in_bits);
    if (shift >= 0) {
      mask &= unsigned(shift) < out_bits ? ones(out_bits - unsigned(shift)) : 0;
    } else {
      mask &= ~ones(unsigned(-shift)) & ones(out_bits + unsigned(-shift));
    }
    if (mask == 0) return;
    for (unsigned k = 0; k < count; k++) {
      if (terms[k].shift == shift && (terms[k].mask & mask) == 0) {
        terms[k].mask |= mask;
        return;
      }
    }
    terms[count++] = term{mask, shift};
  }

  // The terms in Word arithmetic, left shifts first; every mask and shift fits Word after add_term.
  template <class Word> static void split(const term (&terms)[detail::image_max_terms], unsigned count,
                                          std::uint64_t constant, detail::image_terms<Word>& out) {
    out.constant = static_cast<Word>(constant);
    out.left = out.right = 0;
    for (unsigned k = 0; k < count; k++) {
      if (terms[k].shift < 0) continue;
      out.mask[out.left] = static_cast<Word>(terms[k].mask);
      out.shift[out.left++] = unsigned(terms[k].shift);
    }
    for (unsigned k = 0; k < count; k++) {
      if (terms[k].shift >= 0) continue;
      out.mask[out.left + out.right] = static_cast<Word>(terms[k].mask);
      out.shift[out.left + out.right++] = unsigned(-terms[k].shift);
    }
  }

  // The plan as whole bytes moved (see detail::image_bytes), for pixels of 3, 4 or 8 bytes; false
  // when a term moves bits by other than whole bytes or only part of a byte, or terms overlap
  // (they are added, so a carry could cross bytes).
  bool byte_plan(const image& output, const term* terms, unsigned count, std::uint64_t constant,
                 detail::image_bytes& bytes) const {
    const auto shuffled = [](unsigned bytes_) { return bytes_ == 3 || bytes_ == 4 || bytes_ == 8; };
    if (!shuffled(stride) || !shuffled(output.stride)) return false;
    int source[8] = {-1, -1, -1, -1, -1, -1, -1, -1};  // by value byte: the source value byte it comes from
    std::uint64_t covered = constant;
    for (unsigned k = 0; k < count; k++) {
      const int shift = terms[k].shift;
      if (shift % 8 != 0) return false;
      const std::uint64_t bits = shift >= 0 ? terms[k].mask << shift : terms[k].mask >> -shift;
      if (bits & covered) return false;
      covered |= bits;
      for (unsigned b = 0; b < output.stride; b++) {
        const unsigned byte = unsigned(bits >> 8 * b) & 0xffu;
        if (byte == 0) continue;
        if (byte != 0xffu) return false;
        source[b] = int(b) - shift / 8;
      }
    }
    for (unsigned j = 0; j < output.stride; j++) {
      const unsigned b = output.endian ? output.stride - 1 - j : j;
      const int i = source[b];
      bytes.from[j] = i < 0 ? -1 : endian ? int(stride) - 1 - i : i;
      bytes.fill[j] = static_cast<std::uint8_t>(constant >> 8 * b);
    }
    return true;
  }

  // Converts through byte shuffles when the plan moves whole bytes and the processor has them;
  // the pixels after the last whole group of sixteen take the careful path. False when not taken.
  bool convert_bytes(image& output, const term* terms, unsigned count, std::uint64_t constant,
                     std::size_t pixels) const {
#if VOST_X86_DISPATCH
    detail::image_bytes bytes;
    const detail::image_shuffle_fn shuffle = detail::image_shuffle(stride, output.stride);
    if (!shuffle || !detail::cpu_has(detail::cpu_ssse3) || !byte_plan(output, terms, count, constant, bytes))
      return false;
    const std::size_t groups = pixels / 16;
    shuffle(bytes, data, output.data, groups);
    for (std::size_t n = groups * 16; n < pixels; n++)
      output.write(output.data + n * output.stride, convert_careful(output, read(data + n * stride)));
    return true;
#else
    (void)output, (void)terms, (void)count, (void)constant, (void)pixels;
    return false;
#endif
  }

  // Pixels go through the kernels a block at a time: fixed-stride loads into a local block of
  // words, the terms, fixed-stride stores; a format that is the host's own word or half of it is
  // read or written in place instead. Whole blocks run while at least one pixel follows them, so
  // the wide loads and stores of odd strides stay inside both buffers; the last pixels (at most
  // one block) are read and written one by one with read() and write().
  template <class Word>
  void convert_fast(const detail::image_terms<Word>& terms, image& output, std::size_t count) const {
    using kernels = detail::image_kernels<Word>;
    const typename kernels::load_fn load = kernels::load(stride, endian, detail::cpu_has(detail::cpu_ssse3));
    const typename kernels::store_fn store = kernels::store(output.stride, output.endian);
    using half = typename kernels::half;
    const typename kernels::apply_fn apply = kernels::apply(terms.left, terms.right, kernels::words);
    const typename kernels::apply_fn apply_half_in =
        kernels::apply(terms.left, terms.right, kernels::half_in);
    const typename kernels::apply_fn apply_half_out =
        kernels::apply(terms.left, terms.right, kernels::half_out);
    const bool host_big = detail::image_host_big_endian();
    const bool direct_in = stride == sizeof(Word) && endian == host_big;
    const bool direct_half_in = stride == sizeof(half) && endian == host_big;
    const bool direct_out = output.stride == sizeof(Word) && output.endian == host_big;
    const bool direct_half_out = output.stride == sizeof(half) && output.endian == host_big;  // see apply()
#if defined(__SSE2__)
    detail::image_half_terms<Word> half_terms;
    typename detail::image_halves<Word>::fn halves = nullptr;
    if (direct_half_out && half_terms.split(terms)) halves = detail::image_halves<Word>::pick(half_terms);
    detail::image_widen_terms widen_terms;
    detail::image_widen::fn widen = nullptr;
    if constexpr (sizeof(Word) == 4) {
      if (direct_half_in && widen_terms.split(terms)) widen = detail::image_widen::pick(widen_terms);
    }
#endif
    alignas(64) std::uint8_t in[detail::image_block * sizeof(Word)] = {};
    alignas(64) std::uint8_t out[detail::image_block * sizeof(Word)];
    const std::uint8_t* source = data;
    std::uint8_t* target = output.data;
    std::size_t n = 0;
    for (; count - n > detail::image_block; n += detail::image_block) {
      const std::uint8_t* from = source + n * stride;
      std::uint8_t* to = target + n * output.stride;
      if (direct_half_in) {
#if defined(__SSE2__)
        if (widen)
          widen(widen_terms, from, direct_out ? to : out);
        else
#endif
          apply_half_in(terms, from, direct_out ? to : out);
      } else {
        if (!direct_in) {
          load(from, in);
          from = in;
        }
#if defined(__SSE2__)
        if (halves) {
          halves(half_terms, from, to);
          continue;
        }
#endif
        if (sizeof(Word) == 8 && direct_half_out) {
          apply_half_out(terms, from, to);
          continue;
        }
        apply(terms, from, direct_out ? to : out);
      }
      if (!direct_out) store(to, out);
    }
    const std::size_t rest = count - n;
    for (std::size_t k = 0; k < rest; k++) {
      const auto word = static_cast<Word>(read(source + (n + k) * stride));
      std::memcpy(in + k * sizeof(Word), &word, sizeof word);
    }
    apply(terms, in, out);
    for (std::size_t k = 0; k < rest; k++)
      output.write(target + (n + k) * output.stride, detail::image_word<Word>(out + k * sizeof(Word)));
  }

  static Channel channel(std::uint64_t mask) { return Channel{mask, bitDepth(mask), bitShift(mask)}; }
  static std::uint64_t ones(unsigned bits) {
    return bits >= 64 ? ~std::uint64_t(0) : (std::uint64_t(1) << bits) - 1;
  }

  // width * height * stride, refused when it (or the row length) does not fit in 32 bits.
  unsigned buffer_bytes(unsigned width_, unsigned height_) const {
    const char* message = "vost::image: buffer size does not fit in 32 bits";
    std::uint64_t row = detail::require_length(std::uint64_t(width_) * stride, 0xffffffffu, message);
    return detail::require_length(row * height_, 0xffffffffu, message);
  }

  // Every field of source; source is left without a buffer.
  void take(image& source) {
    data = source.data;
    width = source.width;
    height = source.height;
    pitch = source.pitch;
    endian = source.endian;
    depth = source.depth;
    stride = source.stride;
    alpha = source.alpha;
    red = source.red;
    green = source.green;
    blue = source.blue;
    source.data = nullptr;
  }
};

VOST_NAMESPACE_END

#endif
