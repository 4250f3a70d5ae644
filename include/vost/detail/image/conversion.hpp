// vost/detail/image/conversion.hpp - what a pixel format conversion is, and its plan
// The careful path of vost/image.hpp's transform(), on plain descriptions of the two formats
// (image_layout: bytes per pixel, byte order, and per channel mask, depth and shift), and the
// plans the fast kernels (detail/image/kernels.hpp, detail/x86/image.hpp) run instead:
// - image_bit_depth(), image_bit_shift(), image_normalize(), image_read(), image_write(): the
//   channel rules and pixel words, which image's members of those names forward to;
// - image_convert_pixel() and image_convert_careful(): a pixel, and count pixels, converted
//   channel by channel exactly as defined, the reference every other path must equal;
// - image_make_plan(): the conversion as a few terms (pixel AND mask, shifted) and a constant,
//   split() into word arithmetic (image_terms); image_byte_plan(): the same plan as whole bytes
//   moved (image_bytes), where it is one.
// Internal to vost.
#ifndef VOST_DETAIL_IMAGE_CONVERSION_HPP
#define VOST_DETAIL_IMAGE_CONVERSION_HPP

#include "vost/detail/abi.hpp"

#include <cstddef>
#include <cstdint>

VOST_NAMESPACE_BEGIN
namespace detail {

// ---- Channels and pixel words ----

inline std::uint64_t image_ones(unsigned bits) {
  return bits >= 64 ? ~std::uint64_t(0) : (std::uint64_t(1) << bits) - 1;
}

// Number of clear bits below the lowest set bit; 0 for 0.
inline unsigned image_bit_shift(std::uint64_t color) {
  if (color == 0) return 0;
  unsigned shift = 0;
  while (!(color & 1)) {
    color >>= 1;
    shift++;
  }
  return shift;
}

// Length of the lowest run of set bits; 0 for 0.
inline unsigned image_bit_depth(std::uint64_t color) {
  if (color == 0) return 0;
  color >>= image_bit_shift(color);
  unsigned count = 0;
  while (color & 1) {
    color >>= 1;
    count++;
  }
  return count;
}

// A channel value of sourceDepth bits re-expressed in targetDepth bits (see image::normalize).
inline std::uint64_t image_normalize(std::uint64_t color, unsigned sourceDepth, unsigned targetDepth) {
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

// The pixel word at p, assembled from stride bytes; big: most significant byte first.
inline std::uint64_t image_read(const std::uint8_t* p, unsigned stride, bool big) {
  std::uint64_t value = 0;
  if (big) {
    for (unsigned n = 0; n < stride; n++) value = (value << 8) | p[n];
  } else {
    for (unsigned n = stride; n-- > 0;) value = (value << 8) | p[n];
  }
  return value;
}

// Stores the low stride bytes of value at p.
inline void image_write(std::uint8_t* p, unsigned stride, bool big, std::uint64_t value) {
  if (big) {
    for (unsigned n = stride; n-- > 0;) {
      p[n] = static_cast<std::uint8_t>(value);
      value >>= 8;
    }
  } else {
    for (unsigned n = 0; n < stride; n++) {
      p[n] = static_cast<std::uint8_t>(value);
      value >>= 8;
    }
  }
}

// A pixel format: bytes per pixel, byte order (true: most significant byte first) and the
// channels alpha, red, green, blue in that order, each its mask, image_bit_depth(mask) and
// image_bit_shift(mask).
struct image_layout {
  unsigned stride;
  bool endian;
  std::uint64_t mask[4];
  unsigned depth[4], shift[4];
};

// ---- The careful path ----

// One source pixel word in the target format, channel by channel, exactly as defined: extract
// by mask and shift, normalize, place at the target shift; a missing alpha becomes opaque.
inline std::uint64_t image_convert_pixel(const image_layout& from, const image_layout& to,
                                         std::uint64_t color) {
  std::uint64_t sum = 0;
  for (unsigned c = 0; c < 4; c++) {
    std::uint64_t value =
        image_normalize((color & from.mask[c]) >> from.shift[c], from.depth[c], to.depth[c]);
    if (c == 0 && from.depth[c] == 0) value = image_ones(to.depth[c]);
    sum += value << to.shift[c];
  }
  return sum;
}

// count pixels from in (format from) to out (format to), one by one.
inline void image_convert_careful(const image_layout& from, const image_layout& to, const std::uint8_t* in,
                                  std::uint8_t* out, std::size_t count) {
  for (std::size_t n = 0; n < count; n++) {
    image_write(out + n * to.stride, to.stride, to.endian,
                image_convert_pixel(from, to, image_read(in + n * from.stride, from.stride, from.endian)));
  }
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

// One term of the conversion: (pixel AND mask) shifted left by shift, right when negative.
struct image_term {
  std::uint64_t mask;
  int shift;
};

struct image_plan {
  image_term terms[image_max_terms];
  unsigned count;          // terms in use
  std::uint64_t constant;  // added to every pixel: the opaque alpha of a source without one
};

// The terms in Word arithmetic: terms [0, left) shift left, [left, left + right) shift right.
template <class Word> struct image_terms {
  Word constant;
  unsigned left, right;
  Word mask[image_max_terms];
  unsigned shift[image_max_terms];

  // From a plan, left shifts first; every mask and shift fits Word after image_make_plan().
  void split(const image_plan& plan) {
    constant = static_cast<Word>(plan.constant);
    left = right = 0;
    for (unsigned k = 0; k < plan.count; k++) {
      if (plan.terms[k].shift < 0) continue;
      mask[left] = static_cast<Word>(plan.terms[k].mask);
      shift[left++] = unsigned(plan.terms[k].shift);
    }
    for (unsigned k = 0; k < plan.count; k++) {
      if (plan.terms[k].shift >= 0) continue;
      mask[left + right] = static_cast<Word>(plan.terms[k].mask);
      shift[left + right++] = unsigned(-plan.terms[k].shift);
    }
  }
};

// Adds a term cut to the input bits that exist and the output bits that are stored, merged
// into a term with the same shift whose mask it does not overlap.
inline void image_add_term(image_plan& plan, std::uint64_t mask, int shift, unsigned in_bits,
                           unsigned out_bits) {
  mask &= image_ones(in_bits);
  if (shift >= 0) {
    mask &= unsigned(shift) < out_bits ? image_ones(out_bits - unsigned(shift)) : 0;
  } else {
    mask &= ~image_ones(unsigned(-shift)) & image_ones(out_bits + unsigned(-shift));
  }
  if (mask == 0) return;
  for (unsigned k = 0; k < plan.count; k++) {
    if (plan.terms[k].shift == shift && (plan.terms[k].mask & mask) == 0) {
      plan.terms[k].mask |= mask;
      return;
    }
  }
  plan.terms[plan.count++] = image_term{mask, shift};
}

// The conversion from one format into another as terms and a constant; false when a source
// channel has gaps, which only the careful path converts.
inline bool image_make_plan(const image_layout& from, const image_layout& to, image_plan& plan) {
  const unsigned in_bits = 8 * from.stride, out_bits = 8 * to.stride;
  plan.count = 0;
  plan.constant = 0;
  for (unsigned c = 0; c < 4; c++) {
    const std::uint64_t mask = from.mask[c];
    const unsigned depth = from.depth[c], shift = from.shift[c], t_depth = to.depth[c], t_shift = to.shift[c];
    if (t_depth == 0) continue;
    if (depth == 0) {  // contributes nothing, or only the opaque alpha
      if (c == 0) plan.constant += image_ones(t_depth) << t_shift;
      continue;
    }
    if ((mask >> shift) != image_ones(depth)) return false;
    const unsigned top = shift + depth;  // one past the channel's highest bit
    // Copies of the channel from the top of the target channel down, each as many of the
    // channel's top bits as still fit: one copy when narrowing, ceil(t / s) when widening.
    for (unsigned end = t_shift + t_depth; end > t_shift;) {
      const unsigned bits = end - t_shift < depth ? end - t_shift : depth;
      image_add_term(plan, mask & ~image_ones(top - bits), int(end) - int(top), in_bits, out_bits);
      end -= bits;
    }
  }
  plan.constant &= image_ones(out_bits);
  return true;
}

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

// The plan as whole bytes moved, for pixels of 3, 4 or 8 bytes; false when a term moves bits by
// other than whole bytes or only part of a byte, or terms overlap (they are added, so a carry
// could cross bytes).
inline bool image_byte_plan(const image_layout& from, const image_layout& to, const image_plan& plan,
                            image_bytes& bytes) {
  const auto shuffled = [](unsigned bytes_) { return bytes_ == 3 || bytes_ == 4 || bytes_ == 8; };
  if (!shuffled(from.stride) || !shuffled(to.stride)) return false;
  int source[8] = {-1, -1, -1, -1, -1, -1, -1, -1};  // by value byte: the source value byte it comes from
  std::uint64_t covered = plan.constant;
  for (unsigned k = 0; k < plan.count; k++) {
    const int shift = plan.terms[k].shift;
    if (shift % 8 != 0) return false;
    const std::uint64_t bits = shift >= 0 ? plan.terms[k].mask << shift : plan.terms[k].mask >> -shift;
    if (bits & covered) return false;
    covered |= bits;
    for (unsigned b = 0; b < to.stride; b++) {
      const unsigned byte = unsigned(bits >> 8 * b) & 0xffu;
      if (byte == 0) continue;
      if (byte != 0xffu) return false;
      source[b] = int(b) - shift / 8;
    }
  }
  for (unsigned j = 0; j < to.stride; j++) {
    const unsigned b = to.endian ? to.stride - 1 - j : j;
    const int i = source[b];
    bytes.from[j] = i < 0 ? -1 : from.endian ? int(from.stride) - 1 - i : i;
    bytes.fill[j] = static_cast<std::uint8_t>(plan.constant >> 8 * b);
  }
  return true;
}

}  // namespace detail
VOST_NAMESPACE_END

#endif
