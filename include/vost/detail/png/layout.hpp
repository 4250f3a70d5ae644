// vost/detail/png/layout.hpp - the PNG writer's choice of the smallest layout that holds an image
// The writer looks at the image once as survey rows: every pixel red, green, blue, alpha, each a
// big-endian sample of sample_bytes (1 or 2), full alpha where the image has none. From them:
//   png_colour_set        the distinct colours as 8-bit RGBA words (red in the top byte), at most
//                         256 of them, in order of first appearance; a small open hash table, so a
//                         257th colour only sets overflow
//   png_survey            what decides the layout: some sample that is not an 8-bit value widened
//                         (v != (v >> 8) * 257), some alpha below full, some pixel whose red, green
//                         and blue differ, the grey depth (1, 2, 4, 8) that holds every grey value
//                         exactly (v == the value cut to that depth and widened again), the colours
//   png_smallest_layout() the colour type and bit depth the survey allows with the fewest bytes
//                         (see its comment); png_row_bytes() a row's bytes in a layout
//   png_pack_row()        a palette or sub-8-bit grey row packed from its expanded samples
// Internal to vost (vost/png/writer.hpp).
#ifndef VOST_DETAIL_PNG_LAYOUT_HPP
#define VOST_DETAIL_PNG_LAYOUT_HPP

#include "vost/detail/abi.hpp"
#include "vost/detail/bytes.hpp"
#include "vost/detail/png/format.hpp"

#include <cstddef>
#include <cstdint>

VOST_NAMESPACE_BEGIN
namespace detail {

// ---- The colours of an image ----
class png_colour_set {
 public:
  static constexpr unsigned most = 256;

  png_colour_set() {
    for (unsigned n = 0; n < slots; n++) position[n] = empty;
  }

  // Adds colour (8-bit RGBA, red on top) unless it is there already; past 256 colours only
  // overflow is set and the set stays as it was.
  void add(std::uint32_t colour) {
    if (colour == last && count) return;
    last = colour;
    unsigned slot = hash(colour);
    while (position[slot] != empty) {
      if (entries[position[slot]] == colour) return;
      slot = (slot + 1) % slots;
    }
    if (count == most) {
      overflow = true;
      return;
    }
    entries[count] = colour;
    position[slot] = static_cast<std::uint16_t>(count++);
  }

  // The index of colour in entries (0 for a colour the set does not hold).
  unsigned index_of(std::uint32_t colour) const {
    unsigned slot = hash(colour);
    while (position[slot] != empty && entries[position[slot]] != colour) slot = (slot + 1) % slots;
    return position[slot] != empty ? position[slot] : 0;
  }

  // Moves the colours whose alpha is below full in front of the opaque ones (each group keeps its
  // order), so a tRNS chunk needs only their alphas; returns how many they are.
  unsigned translucent_first() {
    std::uint32_t sorted[most];
    unsigned translucent = 0, at = 0;
    for (unsigned n = 0; n < count; n++) translucent += (entries[n] & 0xff) != 0xff;
    unsigned opaque_at = translucent;
    for (unsigned n = 0; n < count; n++)
      sorted[(entries[n] & 0xff) != 0xff ? at++ : opaque_at++] = entries[n];
    for (unsigned n = 0; n < count; n++) entries[n] = sorted[n];
    for (unsigned n = 0; n < slots; n++) position[n] = empty;
    for (unsigned n = 0; n < count; n++) {
      unsigned slot = hash(entries[n]);
      while (position[slot] != empty) slot = (slot + 1) % slots;
      position[slot] = static_cast<std::uint16_t>(n);
    }
    return translucent;
  }

  std::uint32_t entries[most];  // [0, count) distinct
  unsigned count = 0;
  bool overflow = false;  // a colour past the 256th was seen

 private:
  static constexpr unsigned slots = 512;  // at most half full
  static constexpr std::uint16_t empty = 0xffff;
  static unsigned hash(std::uint32_t colour) { return (colour * 0x9e3779b1u) >> 23; }

  std::uint16_t position[slots];  // an index into entries, or empty
  std::uint32_t last = 0;         // the colour added last (valid when count is not 0)
};

// ---- The survey ----
// The grey depth that holds the 8-bit value v exactly.
inline unsigned png_grey_depth(unsigned v) { return v % 17 ? 8 : v % 85 ? 4 : v % 255 ? 2 : 1; }

struct png_survey {
  unsigned sample_bytes = 1;  // of the survey rows: 1 or 2
  bool needs16 = false;       // some sample is not an 8-bit value widened
  bool translucent = false;   // some alpha is below full
  bool colour = false;        // some pixel's red, green and blue are not all equal
  unsigned grey_depth = 1;    // 1, 2, 4 or 8: holds every grey value seen (while !colour)
  png_colour_set colours;     // the 8-bit colours seen (their top bytes when sample_bytes is 2; not
                              // all of them once needs16)

  // Nothing another row could show would change the layout.
  bool settled() const { return colour && translucent && colours.overflow && (needs16 || sample_bytes == 1); }

  // Takes in a row of width pixels.
  void add_row(const std::uint8_t* row, std::size_t width) {
    const unsigned step = 4 * sample_bytes, low = sample_bytes - 1;
    if (colour && colours.overflow && (needs16 || sample_bytes == 1)) {
      // Only the alpha is left to learn.
      for (std::size_t x = 0; x < width && !translucent; x++)
        translucent = (row[x * step + 3 * sample_bytes] & row[x * step + 3 * sample_bytes + low]) != 0xff;
      return;
    }
    for (std::size_t x = 0; x < width; x++, row += step) {
      // The top and the bottom byte of each sample, red in the top byte of each word.
      std::uint32_t top = 0, bottom = 0;
      for (unsigned c = 0; c < 4; c++) {
        top = top << 8 | row[c * sample_bytes];
        bottom = bottom << 8 | row[c * sample_bytes + low];
      }
      if (top != bottom) needs16 = true;
      if ((top & bottom & 0xff) != 0xff) translucent = true;
      if (!colour) {
        const std::uint32_t rgb_top = top >> 8, rgb_bottom = bottom >> 8;
        if (rgb_top != (rgb_top >> 16) * 0x10101u || rgb_bottom != (rgb_bottom >> 16) * 0x10101u) {
          colour = true;
        } else if (grey_depth < 8) {
          const unsigned d = png_grey_depth(top >> 24);
          if (d > grey_depth) grey_depth = d;
        }
      }
      if (!colours.overflow && !needs16) colours.add(top);
    }
  }
};

// ---- The choice ----
struct png_layout_choice {
  png_colour colour;
  unsigned depth;  // bits per sample (per index for a palette)
};

inline unsigned png_channels(png_colour colour) {
  return colour == png_rgb ? 3 : colour == png_rgba ? 4 : colour == png_grey_alpha ? 2 : 1;
}

inline std::uint64_t png_row_bytes(png_layout_choice layout, std::uint64_t width) {
  return (width * png_channels(layout.colour) * layout.depth + 7) / 8;
}

// The smallest layout that holds every surveyed pixel exactly, for an image of width x height:
// 16 bits only when needs16 (grey or RGB, with alpha when translucent). Otherwise, at 8 bits or
// less, the direct layout (grey at its grey depth when opaque, grey+alpha, RGB or RGBA at 8 bits)
// or, when 256 colours or fewer suffice, a palette of 1, 2, 4 or 8 bits by their number; the
// palette wins only when its uncompressed bytes (rows, PLTE and tRNS chunks) are fewer than the
// direct layout's rows, which keeps tiny images free of a palette larger than their pixels.
inline png_layout_choice png_smallest_layout(const png_survey& s, std::uint64_t width, std::uint64_t height) {
  const png_colour grey = s.translucent ? png_grey_alpha : png_grey, rgb = s.translucent ? png_rgba : png_rgb;
  if (s.needs16) return {s.colour ? rgb : grey, 16};
  const png_layout_choice direct = {s.colour ? rgb : grey, s.colour || s.translucent ? 8 : s.grey_depth};
  if (s.colours.overflow) return direct;
  const unsigned n = s.colours.count;
  const png_layout_choice palette = {png_palette, n <= 2 ? 1u : n <= 4 ? 2u : n <= 16 ? 4u : 8u};
  unsigned translucent = 0;
  for (unsigned i = 0; i < n; i++) translucent += (s.colours.entries[i] & 0xff) != 0xff;
  const std::uint64_t chunks = 12 + 3 * n + (translucent ? 12 + translucent : 0);
  const std::uint64_t palette_bytes = (png_row_bytes(palette, width) + 1) * height + chunks;
  return palette_bytes < (png_row_bytes(direct, width) + 1) * height ? palette : direct;
}

// ---- Packing ----
// Writes a row of width pixels of a layout under 8 bits per pixel, or of a palette, into out
// (png_row_bytes() of them, the bits past the last pixel zero) from in: 8-bit RGBA words (red
// first) for a palette, whose every colour colours holds; 8-bit grey bytes otherwise.
inline void png_pack_row(png_layout_choice layout, const png_colour_set& colours, const std::uint8_t* in,
                         std::size_t width, std::uint8_t* out) {
  const unsigned depth = layout.depth, per_byte = 8 / depth;
  const bool palette = layout.colour == png_palette;
  unsigned bits = 0, filled = 0, last_index = 0;
  std::uint32_t last = 0;
  for (std::size_t x = 0; x < width; x++) {
    unsigned value;
    if (palette) {
      const std::uint32_t colour = load_be32(in + 4 * x);
      if (x == 0 || colour != last) last_index = colours.index_of(colour);
      last = colour;
      value = last_index;
    } else {
      value = unsigned(in[x]) >> (8 - depth);
    }
    bits = bits << depth | value;
    if (++filled == per_byte) {
      *out++ = static_cast<std::uint8_t>(bits);
      bits = filled = 0;
    }
  }
  if (filled) *out = static_cast<std::uint8_t>(bits << (8 - depth * filled));
}

}  // namespace detail
VOST_NAMESPACE_END

#endif
