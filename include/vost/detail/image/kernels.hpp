// vost/detail/image/kernels.hpp - the fast conversion of vost/image.hpp's transform(), portable part
// image_convert_fast<Sse2, Ssse3>(from, to, in, out, count) converts count pixels exactly as
// image_convert_careful() (detail/image/conversion.hpp) does, through the plan: a copy where the
// formats are the same with every bit in a channel; with Ssse3 (only where the processor has it),
// byte shuffles where the plan only moves whole bytes and 3-byte loads in one shuffle; otherwise
// blocks of image_block pixels through kernels fixed at compile time for the number of terms and
// the stride and byte order of each side, which the compiler vectorises, or, with Sse2 (only
// where the processor has it), the SSE2 kernels of detail/x86/image.hpp. Source channels with
// gaps take the careful path.
// Sections: fixed-stride pixel access, the term kernels, their tables (image_kernels), the
// drivers. Internal to vost.
#ifndef VOST_DETAIL_IMAGE_KERNELS_HPP
#define VOST_DETAIL_IMAGE_KERNELS_HPP

#include "vost/detail/abi.hpp"
#include "vost/detail/cpu.hpp"
#include "vost/detail/image/conversion.hpp"
#include "vost/detail/x86/image.hpp"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>
#include <utility>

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
// Words in and out of the kernels are host-order words at consecutive addresses: either a local
// block or, where a format is the host's own word (stride sizeof(Word), host byte order), the
// image buffer itself, which the kernel then reads or writes in place.
template <class Word> Word image_word(const std::uint8_t* p) {
  Word v;
  std::memcpy(&v, p, sizeof v);
  return v;
}
// image_block words from in to out through the terms; L and R count the left and right terms.
// In and Out are Word, or a narrower word read or written in place in a format that is the
// host's own.
template <class Word, class In, class Out, std::size_t... L, std::size_t... R>
void image_apply(const image_terms<Word>& terms, const std::uint8_t* __restrict in,
                 std::uint8_t* __restrict out, std::index_sequence<L...>, std::index_sequence<R...>) {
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
// The kernels of one word width, chosen at run time by plan, format and, with sse2 (the processor
// has SSE2; always false off x86), the SSE2 kernel of 32-bit words in and out.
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

  // Lanes: the SSE2 kernel of 32-bit words in and out.
  template <class In, class Out, unsigned Left, unsigned Right, bool Lanes>
  static constexpr apply_fn fixed() {
    if constexpr (Left + Right > max_left) {
      return &image_apply_any<Word, In, Out>;
#if VOST_X86_DISPATCH
    } else if constexpr (Lanes) {
      return &x86::image_apply_lanes_fixed<Left, Right>;
#endif
    } else {
      return &image_apply_fixed<Word, In, Out, Left, Right>;
    }
  }
  template <class In, class Out, bool Lanes, std::size_t... I>
  static apply_fn apply_at(unsigned left, unsigned right, std::index_sequence<I...>) {
    static constexpr apply_fn table[] = {
        fixed<In, Out, I / (max_right + 1), I % (max_right + 1), Lanes>()...};
    return left <= max_left && right <= max_right ? table[left * (max_right + 1) + right]
                                                  : &image_apply_any<Word, In, Out>;
  }
  // The kernel for left and right terms, reading and writing Word or the half-width word.
  static apply_fn apply(unsigned left, unsigned right, kind k, bool sse2) {
    using indices = std::make_index_sequence<(max_left + 1) * (max_right + 1)>;
    if (k == half_out) {  // 32-bit words narrow in image_apply_halves or in the 16-bit store loop
      // With SSE2 the half-width lanes take every plan of at most five terms there; the rest,
      // which no common format has, need no kernel of their own.
      if constexpr (sizeof(Word) == 8) {
        return sse2 ? &image_apply_any<Word, Word, half>
                    : apply_at<Word, half, false>(left, right, indices());
      }
      return nullptr;
    }
    if (k == half_in) return apply_at<half, Word, false>(left, right, indices());
#if VOST_X86_DISPATCH
    if constexpr (sizeof(Word) == 4) {
      if (sse2) return apply_at<Word, Word, true>(left, right, indices());
    }
#endif
    return apply_at<Word, Word, false>(left, right, indices());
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
        return big ? &x86::image_load_block_3_ssse3<true> : &x86::image_load_block_3_ssse3<false>;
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
// ---- The drivers ----

// Converts through byte shuffles when the plan moves whole bytes; the pixels after the last whole
// group of sixteen take the careful path. False when not taken. Only where the processor has SSSE3.
inline bool image_convert_bytes(const image_layout& from, const image_layout& to, const image_plan& plan,
                                const std::uint8_t* in, std::uint8_t* out, std::size_t count) {
#if VOST_X86_DISPATCH
  image_bytes bytes;
  const x86::image_shuffle_fn shuffle = x86::image_shuffle(from.stride, to.stride);
  if (!shuffle || !image_byte_plan(from, to, plan, bytes)) return false;
  const std::size_t groups = count / 16;
  shuffle(bytes, in, out, groups);
  image_convert_careful(from, to, in + groups * 16 * from.stride, out + groups * 16 * to.stride,
                        count - groups * 16);
  return true;
#else
  (void)from, (void)to, (void)plan, (void)in, (void)out, (void)count;
  return false;
#endif
}

// Pixels go through the kernels a block at a time: fixed-stride loads into a local block of
// words, the terms, fixed-stride stores; a format that is the host's own word or half of it is
// read or written in place instead. Whole blocks run while at least one pixel follows them, so
// the wide loads and stores of odd strides stay inside both buffers; the last pixels (at most
// one block) are read and written one by one with image_read() and image_write(). sse2 and
// ssse3: the processor has SSE2, for the lane kernels, and SSSE3, for the 3-byte loads.
template <class Word> void image_convert_words(const image_layout& from, const image_layout& to,
                                               const image_terms<Word>& terms, const std::uint8_t* source,
                                               std::uint8_t* target, std::size_t count, bool sse2,
                                               bool ssse3) {
  using kernels = image_kernels<Word>;
  const typename kernels::load_fn load = kernels::load(from.stride, from.endian, ssse3);
  const typename kernels::store_fn store = kernels::store(to.stride, to.endian);
  using half = typename kernels::half;
  const typename kernels::apply_fn apply = kernels::apply(terms.left, terms.right, kernels::words, sse2);
  const typename kernels::apply_fn apply_half_in =
      kernels::apply(terms.left, terms.right, kernels::half_in, sse2);
  const typename kernels::apply_fn apply_half_out =
      kernels::apply(terms.left, terms.right, kernels::half_out, sse2);
  const bool host_big = image_host_big_endian();
  const bool direct_in = from.stride == sizeof(Word) && from.endian == host_big;
  const bool direct_half_in = from.stride == sizeof(half) && from.endian == host_big;
  const bool direct_out = to.stride == sizeof(Word) && to.endian == host_big;
  const bool direct_half_out = to.stride == sizeof(half) && to.endian == host_big;  // see apply()
#if VOST_X86_DISPATCH
  x86::image_half_terms<Word> half_terms;
  typename x86::image_halves<Word>::fn halves = nullptr;
  if (sse2 && direct_half_out && half_terms.split(terms)) halves = x86::image_halves<Word>::pick(half_terms);
  x86::image_widen_terms widen_terms;
  x86::image_widen::fn widen = nullptr;
  if constexpr (sizeof(Word) == 4) {
    if (sse2 && direct_half_in && widen_terms.split(terms)) widen = x86::image_widen::pick(widen_terms);
  }
#else
  (void)sse2;
#endif
  alignas(64) std::uint8_t in[image_block * sizeof(Word)] = {};
  alignas(64) std::uint8_t out[image_block * sizeof(Word)];
  std::size_t n = 0;
  for (; count - n > image_block; n += image_block) {
    const std::uint8_t* at = source + n * from.stride;
    std::uint8_t* to_ = target + n * to.stride;
    if (direct_half_in) {
#if VOST_X86_DISPATCH
      if (widen)
        widen(widen_terms, at, direct_out ? to_ : out);
      else
#endif
        apply_half_in(terms, at, direct_out ? to_ : out);
    } else {
      if (!direct_in) {
        load(at, in);
        at = in;
      }
#if VOST_X86_DISPATCH
      if (halves) {
        halves(half_terms, at, to_);
        continue;
      }
#endif
      if (sizeof(Word) == 8 && direct_half_out) {
        apply_half_out(terms, at, to_);
        continue;
      }
      apply(terms, at, direct_out ? to_ : out);
    }
    if (!direct_out) store(to_, out);
  }
  const std::size_t rest = count - n;
  for (std::size_t k = 0; k < rest; k++) {
    const auto word = static_cast<Word>(image_read(source + (n + k) * from.stride, from.stride, from.endian));
    std::memcpy(in + k * sizeof(Word), &word, sizeof word);
  }
  apply(terms, in, out);
  for (std::size_t k = 0; k < rest; k++)
    image_write(target + (n + k) * to.stride, to.stride, to.endian, image_word<Word>(out + k * sizeof(Word)));
}

// count pixels from in (format from) to out (format to), the same bytes as image_convert_careful();
// Sse2 and Ssse3: the processor has SSE2 and SSSE3.
template <bool Sse2, bool Ssse3> void image_convert_fast(const image_layout& from, const image_layout& to,
                                                         const std::uint8_t* in, std::uint8_t* out,
                                                         std::size_t count) {
  image_plan plan;
  if (from.stride - 1 >= 8 || to.stride - 1 >= 8 || !image_make_plan(from, to, plan)) {
    image_convert_careful(from, to, in, out, count);
  } else if (from.stride == to.stride && (from.stride == 1 || from.endian == to.endian) &&
             plan.constant == 0 && plan.count == 1 && plan.terms[0].shift == 0 &&
             plan.terms[0].mask == image_ones(8 * from.stride)) {
    // The same format with every bit in a channel (an empty run may come with null buffers).
    if (count) std::memcpy(out, in, count * from.stride);
  } else if (Ssse3 && image_convert_bytes(from, to, plan, in, out, count)) {
  } else if (from.stride <= 4 && to.stride <= 4) {
    image_terms<std::uint32_t> words;
    words.split(plan);
    image_convert_words(from, to, words, in, out, count, Sse2, Ssse3);
  } else {
    image_terms<std::uint64_t> words;
    words.split(plan);
    image_convert_words(from, to, words, in, out, count, Sse2, Ssse3);
  }
}

// Whether the conversion only moves whole bytes and sets constant ones, for pixels of 3, 4 or 8
// bytes: then it runs as byte shuffles where the processor has them.
inline bool image_moves_bytes(const image_layout& from, const image_layout& to) {
  image_plan plan;
  image_bytes bytes;
  return image_make_plan(from, to, plan) && image_byte_plan(from, to, plan, bytes);
}

}  // namespace detail
VOST_NAMESPACE_END

#endif
