// vost/bmp.hpp - BMP (device-independent bitmap) reader and writer
// bmp_decode(data, size, out, max_pixels) decodes a whole BMP file held in memory into a
// vost::image; bmp_load(filename, out, max_pixels) reads the file first. Both return a bmp_status,
// and bmp_message() names each in a few words:
//   ok           the image decoded; out holds it
//   unreadable   the file could not be read (missing, not a regular file, 2 GiB or more)
//   not_bmp      the input does not start with "BM" (an empty input included)
//   truncated    the input ends inside the file header, the information header, the bit masks,
//                the palette or the pixel rows; or an RLE stream runs out before its end marker
//   bad_header   an information header of an unknown size, width 0 or less, height 0 or -2^31,
//                planes other than 1, a compression that does not go with the bit count (RLE8 at
//                8 bits, RLE4 at 4, bit fields at 16 or 32), RLE with rows stored top-down, bit
//                masks that are not runs of set bits, overlap, or reach past the pixel
//   unsupported  a bit count other than 1, 4, 8, 16, 24 or 32, or JPEG, PNG or another compression
//   too_large    width x height over max_pixels, or an image buffer over 32 bits; found from the
//                header, before anything is allocated
// out is changed only on ok. Every length field is checked against the input before it is used;
// an allocation that fails throws std::bad_alloc, out unchanged.
//
// Read: the 12-byte core header (3-byte palette entries), the 40-byte header (with three bit masks
// after it for bit fields, four for bit fields with alpha), and the 52-, 56-, 108- (V4) and 124-byte
// (V5) headers, whose masks lie inside them (alpha from 56 bytes on). Colour spaces, gamma and
// profiles of V4/V5 are not applied. 1, 4 and 8 bits index a palette (its size from the header's
// colour count, at most 2^bits entries; indices past it give opaque black); 16 bits are 5:5:5
// unless bit fields say otherwise; 24 bits are blue, green, red; 32 bits are blue, green, red and an
// unused byte unless bit fields (an alpha mask among them) say otherwise. Rows are bottom-up for a
// positive height, top-down for a negative one, each padded to 4 bytes. RLE8 and RLE4 (runs,
// absolute runs, end of line, delta moves, end of bitmap): pixels a run or move skips keep palette
// entry 0, and pixels past the end of a row or of the image are dropped.
//
// The result is always 32-bit little-endian ARGB (alpha 0xff000000, red 0x00ff0000, green
// 0x0000ff00, blue 0x000000ff); channels of fewer than 8 bits are widened by repeating their bits
// and wider ones keep their top 8 bits, as image::transform() does; without an alpha mask the
// image is opaque.
//
// bmp_save(filename, in) writes any image as a bottom-up BMP: 24-bit with the 40-byte header when
// the image has no alpha or all of it is full, else 32-bit with a V4 header whose bit fields include
// alpha. It first converts a copy into 8 bits per channel (as transform() does, so channels wider
// than 8 bits keep their top bits), and bmp_load() gives that back exactly. The file is written
// through a temporary beside it and renamed over it; false (any earlier file untouched) when the
// image has no buffer, its file would not fit the format's 32-bit sizes, or writing fails.
#ifndef VOST_BMP_HPP
#define VOST_BMP_HPP

#include "vost/detail/abi.hpp"
#include "vost/detail/bytes.hpp"
#include "vost/detail/reader.hpp"
#include "vost/detail/save_file.hpp"
#include "vost/image.hpp"
#include "vost/string/core.hpp"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

VOST_NAMESPACE_BEGIN

enum class [[nodiscard]] bmp_status{ok, unreadable, not_bmp, truncated, bad_header, unsupported, too_large};

// A short text for each status; "unknown status" for a value outside the enumeration.
inline const char* bmp_message(bmp_status s) {
  switch (s) {
    case bmp_status::ok: return detail::reader_text::ok;
    case bmp_status::unreadable: return detail::reader_text::unreadable;
    case bmp_status::not_bmp: return "not a BMP file";
    case bmp_status::truncated: return detail::reader_text::truncated;
    case bmp_status::bad_header: return "invalid bitmap header";
    case bmp_status::unsupported: return "unsupported bit count or compression";
    case bmp_status::too_large: return detail::reader_text::too_large_image;
  }
  return detail::reader_text::unknown;
}

namespace detail {

enum bmp_compression : std::uint32_t {
  bmp_rgb = 0,
  bmp_rle8 = 1,
  bmp_rle4 = 2,
  bmp_bitfields = 3,
  bmp_alpha_bitfields = 6
};

// Whether mask is one run of set bits (or 0).
inline bool bmp_contiguous(std::uint32_t mask) {
  if (!mask) return true;
  while (!(mask & 1)) mask >>= 1;
  return (mask & (mask + 1)) == 0;
}

// The ARGB word of palette entry i (blue, green, red at p).
inline std::uint32_t bmp_colour(const std::uint8_t* p) {
  return 0xff000000u | std::uint32_t(p[2]) << 16 | std::uint32_t(p[1]) << 8 | p[0];
}

// Writes the pixels of an RLE stream (RLE8 when bits is 8, RLE4 when 4) into rows of the image
// (row 0 at the bottom), through the palette. False when the stream ends before its end marker.
inline bool bmp_rle(byte_cursor in, unsigned bits, const std::uint32_t* palette, std::uint8_t* out,
                    std::size_t width, std::size_t height) {
  std::size_t x = 0, y = 0;
  const auto put = [&](unsigned index) {
    if (x < width && y < height) store_le32(out + ((height - 1 - y) * width + x) * 4, palette[index]);
    x++;
  };
  for (;;) {
    std::uint8_t count, value;
    if (!in.u8(count) || !in.u8(value)) return false;
    if (count) {
      for (unsigned n = 0; n < count; n++) put(bits == 8 ? value : n % 2 ? value & 15 : value >> 4);
      continue;
    }
    if (value == 0) {  // end of line
      x = 0;
      y++;
    } else if (value == 1) {  // end of bitmap
      return true;
    } else if (value == 2) {  // delta
      std::uint8_t dx, dy;
      if (!in.u8(dx) || !in.u8(dy)) return false;
      x += dx;
      y += dy;
    } else {  // an absolute run of value pixels, padded to 16 bits
      const std::size_t length = bits == 8 ? value : (value + 1u) / 2;
      const std::uint8_t* run;
      if (!in.bytes(run, length + (length & 1))) return false;
      for (unsigned n = 0; n < value; n++)
        put(bits == 8 ? run[n] : n % 2 ? run[n / 2] & 15 : run[n / 2] >> 4);
    }
  }
}

}  // namespace detail

// Decodes the BMP in data[0..size) into out; see the opening comment.
inline bmp_status bmp_decode(const std::uint8_t* data, std::size_t size, image& out,
                             std::uint64_t max_pixels = 1ull << 28) {
  using namespace detail;
  if (size < 2 || !starts_like(data, size, "BM", 2))
    return signature_status(data, size, "BM", 2, bmp_status::truncated, bmp_status::not_bmp);
  byte_cursor in(data, size, 10);
  std::uint32_t offset, header;
  if (!in.le32(offset) || !in.le32(header)) return bmp_status::truncated;
  if (header != 12 && header != 40 && header != 52 && header != 56 && header != 108 && header != 124)
    return bmp_status::bad_header;
  const std::uint8_t* h;
  if (!in.bytes(h, header - 4)) return bmp_status::truncated;
  h -= 4;  // h[n] is byte n of the information header
  std::int64_t width, height;
  unsigned planes, bits;
  std::uint32_t compression = bmp_rgb, colours = 0;
  if (header == 12) {
    width = load_le16(h + 4);
    height = load_le16(h + 6);
    planes = load_le16(h + 8);
    bits = load_le16(h + 10);
  } else {
    width = static_cast<std::int32_t>(load_le32(h + 4));
    height = static_cast<std::int32_t>(load_le32(h + 8));
    planes = load_le16(h + 12);
    bits = load_le16(h + 14);
    compression = load_le32(h + 16);
    colours = load_le32(h + 32);
  }
  const bool top_down = height < 0;
  if (top_down) height = -height;
  if (width <= 0 || height <= 0 || height > 0x7fffffff || planes != 1) return bmp_status::bad_header;
  if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32)
    return bmp_status::unsupported;
  const bool fields = compression == bmp_bitfields || compression == bmp_alpha_bitfields;
  if (compression != bmp_rgb && compression != bmp_rle8 && compression != bmp_rle4 && !fields)
    return bmp_status::unsupported;
  if ((compression == bmp_rle8 && bits != 8) || (compression == bmp_rle4 && bits != 4) ||
      (fields && bits != 16 && bits != 32) ||
      ((compression == bmp_rle8 || compression == bmp_rle4) && top_down))
    return bmp_status::bad_header;
  const std::uint64_t pixels = std::uint64_t(width) * std::uint64_t(height);
  if (pixels > max_pixels || pixels * 4 > 0xffffffffu) return bmp_status::too_large;

  // Channel masks: the defaults, or bit fields after a 40-byte header or inside a longer one.
  std::uint32_t mask[4] = {0, 0, 0, 0};  // red, green, blue, alpha
  if (bits == 16) {
    mask[0] = 0x7c00;
    mask[1] = 0x03e0;
    mask[2] = 0x001f;
  } else {
    mask[0] = 0xff0000;
    mask[1] = 0xff00;
    mask[2] = 0xff;
  }
  if (fields) {
    if (header == 40) {
      const unsigned count = compression == bmp_alpha_bitfields ? 4 : 3;
      for (unsigned i = 0; i < 4; i++) mask[i] = 0;
      for (unsigned i = 0; i < count; i++)
        if (!in.le32(mask[i])) return bmp_status::truncated;
    } else if (header >= 52) {
      for (unsigned i = 0; i < 4; i++) mask[i] = i < 3 || header >= 56 ? load_le32(h + 40 + 4 * i) : 0;
    } else {
      return bmp_status::bad_header;  // the core header has no bit fields
    }
    std::uint32_t all = 0;
    const std::uint32_t room = bits == 32 ? 0xffffffffu : 0xffffu;
    for (std::uint32_t m : mask) {
      if (!bmp_contiguous(m) || (m & all) || (m & ~room)) return bmp_status::bad_header;
      all |= m;
    }
  }

  // The palette follows the header (and masks), entries of 4 bytes (3 after the core header).
  std::uint32_t palette[256];
  for (std::uint32_t& p : palette) p = 0xff000000u;
  if (bits <= 8) {
    const std::uint32_t most = 1u << bits;
    const std::uint32_t count = colours == 0 || colours > most ? most : colours;
    const unsigned entry = header == 12 ? 3 : 4;
    const std::uint8_t* p;
    if (!in.bytes(p, std::size_t(count) * entry)) return bmp_status::truncated;
    for (std::uint32_t i = 0; i < count; i++) palette[i] = bmp_colour(p + i * entry);
  }

  const std::size_t w = static_cast<std::size_t>(width), hh = static_cast<std::size_t>(height);
  byte_cursor pixels_at(data, size);
  if (!pixels_at.seek(offset)) return bmp_status::truncated;
  image result(false, 32, 0xff000000u, 0xff0000u, 0xff00u, 0xffu);

  if (compression == bmp_rle8 || compression == bmp_rle4) {
    // Fills with palette entry 0 first: what runs and moves skip keeps it. The stream is walked
    // before the buffer is made, so a short one costs no allocation.
    std::uint8_t none[4];
    if (!bmp_rle(pixels_at, bits, palette, none, 0, 0)) return bmp_status::truncated;
    result.allocate_(static_cast<unsigned>(w), static_cast<unsigned>(hh), false);
    for (std::size_t n = 0; n < w * hh; n++) store_le32(result.data + 4 * n, palette[0]);
    bmp_rle(pixels_at, bits, palette, result.data, w, hh);
    out = std::move(result);
    return bmp_status::ok;
  }

  const std::size_t row_bytes = (w * bits + 31) / 32 * 4;
  if (pixels_at.left() / row_bytes < hh) return bmp_status::truncated;
  const std::uint8_t* rows = data + offset;
  const auto source_row = [&](std::size_t y) { return rows + (top_down ? y : hh - 1 - y) * row_bytes; };

  if (bits <= 8) {
    result.allocate_(static_cast<unsigned>(w), static_cast<unsigned>(hh), false);
    const unsigned per_byte = 8 / bits, low = (1u << bits) - 1;
    for (std::size_t y = 0; y < hh; y++) {
      const std::uint8_t* s = source_row(y);
      std::uint8_t* o = result.data + y * w * 4;
      if (bits == 8) {
        for (std::size_t x = 0; x < w; x++) store_le32(o + 4 * x, palette[s[x]]);
      } else {
        for (std::size_t x = 0; x < w; x++) {
          const unsigned shift = 8 - bits * (static_cast<unsigned>(x % per_byte) + 1);
          store_le32(o + 4 * x, palette[(s[x / per_byte] >> shift) & low]);
        }
      }
    }
    out = std::move(result);
    return bmp_status::ok;
  }

  // 16, 24 and 32 bits: the rows as an image in their own format, converted as a whole.
  image source(false, bits, mask[3], mask[0], mask[1], mask[2]);
  source.allocate_(static_cast<unsigned>(w), static_cast<unsigned>(hh), false);
  for (std::size_t y = 0; y < hh; y++)
    std::memcpy(source.data + y * source.pitch, source_row(y), source.pitch);
  source.transform(false, 32, 0xff000000u, 0xff0000u, 0xff00u, 0xffu);
  out = std::move(source);
  return bmp_status::ok;
}

// Reads filename and decodes it; unreadable when the file cannot be read.
inline bmp_status bmp_load(const string& filename, image& out, std::uint64_t max_pixels = 1ull << 28) {
  std::unique_ptr<std::uint8_t[]> bytes;
  std::size_t length = 0;
  if (!detail::load_file(filename.data, detail::load_file_most, bytes, length)) return bmp_status::unreadable;
  return bmp_decode(bytes.get(), length, out, max_pixels);
}

// Writes in as a BMP file; see the opening comment.
[[nodiscard]] inline bool bmp_save(const string& filename, const image& in) {
  using detail::store_le32;
  if (!in.data || in.width == 0 || in.height == 0 || in.width > 0x7fffffffu || in.height > 0x7fffffffu)
    return false;
  image argb(in);
  argb.transform(false, 32, 0xff000000u, 0xff0000u, 0xff00u, 0xffu);
  const std::size_t count = std::size_t(argb.width) * argb.height;
  bool opaque = true;
  for (std::size_t n = 0; n < count && opaque; n++) opaque = argb.data[4 * n + 3] == 0xff;
  const unsigned bits = opaque ? 24 : 32, header = opaque ? 40 : 108;
  const std::uint64_t row_bytes = (std::uint64_t(argb.width) * bits + 31) / 32 * 4;
  const std::uint64_t total = 14 + header + row_bytes * argb.height;
  if (total > 0xffffffffu) return false;
  std::vector<std::uint8_t> f(static_cast<std::size_t>(total), 0);
  std::uint8_t* p = f.data();
  p[0] = 'B';
  p[1] = 'M';
  store_le32(p + 2, static_cast<std::uint32_t>(total));
  store_le32(p + 10, 14 + header);
  std::uint8_t* h = p + 14;
  store_le32(h, header);
  store_le32(h + 4, argb.width);
  store_le32(h + 8, argb.height);
  h[12] = 1;  // planes
  h[14] = static_cast<std::uint8_t>(bits);
  store_le32(h + 16, opaque ? detail::bmp_rgb : detail::bmp_bitfields);
  store_le32(h + 20, static_cast<std::uint32_t>(row_bytes * argb.height));
  store_le32(h + 24, 2835);  // 72 dots per inch
  store_le32(h + 28, 2835);
  if (!opaque) {
    store_le32(h + 40, 0x00ff0000u);
    store_le32(h + 44, 0x0000ff00u);
    store_le32(h + 48, 0x000000ffu);
    store_le32(h + 52, 0xff000000u);
    store_le32(h + 56, 0x57696e20u);  // "Win ": the system's colour space
  }
  std::uint8_t* rows = h + header;
  for (std::size_t y = 0; y < argb.height; y++) {
    const std::uint8_t* s = argb.data + (argb.height - 1 - y) * std::size_t(argb.pitch);
    std::uint8_t* o = rows + y * row_bytes;
    if (opaque) {
      for (std::size_t x = 0; x < argb.width; x++) std::memcpy(o + 3 * x, s + 4 * x, 3);
    } else {
      std::memcpy(o, s, argb.pitch);
    }
  }
  return detail::save_file(filename.data, f.data(), f.size());
}

VOST_NAMESPACE_END

#endif
