// vost/png/reader.hpp - PNG reader (the W3C/ISO 15948 format): every colour type, depth and interlace
// png_decode(data, size, out, max_pixels) decodes a whole PNG held in memory into a vost::image;
// png_decode(data, size, out, format, max_pixels) decodes it into format's pixel format (e.g.
// image::abgr8888(): red, green, blue, alpha bytes in memory); png_load(filename, out, max_pixels)
// reads the file first. Each returns a png_status, and png_message() names each in a few words:
//   ok           the image decoded and every check passed; out holds it
//   unreadable   the file could not be read (missing, not a regular file, 2 GiB or more)
//   not_png      the input does not start with the eight signature bytes (an empty input included)
//   truncated    the input ends inside the signature, a chunk, or before IEND; or the compressed
//                data ends before its stream or its Adler-32 does
//   bad_crc      a chunk's CRC-32 (every chunk, ancillary ones included) or the image data's
//                Adler-32 does not match
//   bad_header   the first chunk is not a valid IHDR (length 13, width and height 1 to 2^31 - 1, an
//                allowed colour type and depth, methods 0, interlace 0 or 1), a second IHDR, a
//                PLTE that is misplaced, repeated, empty, not whole entries or longer than the
//                depth allows, a palette image without PLTE, or a tRNS that is misplaced or of the
//                wrong length for its colour type
//   bad_data     a chunk longer than 2^31 - 1 or whose type is not four letters, no IDAT or IDAT
//                chunks that are not consecutive, a zlib header that is not DEFLATE with a 32 KiB
//                window or less, or asks for a preset dictionary, a DEFLATE stream that does not
//                decode, image data shorter or longer than the image, a row filter type over 4
//   unsupported  a critical chunk this reader does not know (any chunk whose type starts with an
//                upper-case letter besides IHDR, PLTE, IDAT and IEND)
//   too_large    width x height over max_pixels, or a buffer (the image, one of its rows, or the
//                decompressed data; with a format, also the image in that format) that does not
//                fit in 32 bits; found from IHDR, before anything is allocated
// out is changed only on ok (then it is replaced: buffer, size and format). Every length field is
// checked against the input before it is used; bytes after IEND are not looked at. An allocation
// that fails throws std::bad_alloc, out unchanged.
//
// The result: images of 8 bits per sample or less become 32-bit little-endian ARGB words (alpha
// 0xff000000, red 0x00ff0000, green 0x0000ff00, blue 0x000000ff; in memory blue, green, red,
// alpha); 16-bit images become 64-bit little-endian words of 16 bits per channel, alpha on top.
// Grey gives red = green = blue; samples under 8 bits are widened by repeating their bits (1-bit
// white is 0xff), as image::normalize() does. Images without alpha are opaque; tRNS gives a palette
// its alpha and makes the grey or RGB colour it names transparent (alpha 0, in an image that is
// otherwise opaque); a tRNS in an image that has alpha already is skipped. Palette indices past
// the PLTE entries give opaque black. Convert further with image::transform().
// With a format, out holds exactly what png_decode() and then transform(format) would give (the
// same statuses too, a target buffer over 32 bits aside), without the second pass where the format
// has 8-bit channels in whole bytes: 32-bit pixels with alpha (any byte order: ARGB words, R, G, B,
// A bytes, ...), 32-bit ones without (the spare byte 0) and 24-bit ones (R, G, B or B, G, R bytes)
// are written straight from the rows of images of 8 bits per sample or less; the 64-bit words are
// written straight from 16-bit ones. Any other format is converted row by row by image's
// conversion while the row is in cache.
//
// Ancillary chunks are skipped after their CRC is checked: gamma (gAMA), chromaticities (cHRM),
// colour profiles (iCCP, sRGB), significant bits, background, text and time are NOT applied, so
// the samples are the file's own. Animation chunks are skipped too (the first frame is the IDAT
// image).
//
// How it works: the chunks are walked and their CRCs checked first. The zlib stream is decoded
// by vost's DEFLATE decoder straight from the IDAT chunk into one buffer of the exact filtered
// size (rows of a filter byte and the row's bytes, pass after pass for Adam7); only when IDAT is
// split over several chunks are their contents first joined, in one copy. Each row is then
// unfiltered in place (the row above is the previous one in the buffer; Sub, Up, Average and
// Paeth in SIMD kernels where the processor has them, vost/detail/png/filters.hpp) and at once
// expanded into the image: through a 256-entry table of output pixels for palette and grey of 8
// bits or less, by byte moves for the others (a plain copy when the format's bytes are the
// file's, through image's conversion kernels for 8-bit RGB and RGBA rows). Adam7 passes are
// expanded row by row and their pixels placed.
//
// The file's map: png_status and png_message(); the geometry of rows and Adam7 passes; IHDR; the
// direct layouts, the 256-entry output table and the row expansion; the zlib stream (png_inflate); the chunk
// walk; png_decode() and png_load(). The row filters are in vost/detail/png/filters.hpp, the writer in
// vost/png/writer.hpp.
#ifndef VOST_PNG_READER_HPP
#define VOST_PNG_READER_HPP

#include "vost/crc32.hpp"
#include "vost/detail/abi.hpp"
#include "vost/detail/bytes.hpp"
#include "vost/detail/inflate/into.hpp"
#include "vost/detail/png/filters.hpp"
#include "vost/detail/png/format.hpp"
#include "vost/detail/reader.hpp"
#include "vost/image.hpp"
#include "vost/string/core.hpp"
#include "vost/zlib.hpp"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <utility>

VOST_NAMESPACE_BEGIN

// The attribute makes clang-format 14 lay the enumerators out as an initialiser list.
// clang-format off
enum class [[nodiscard]] png_status {
  ok,
  unreadable,
  not_png,
  truncated,
  bad_crc,
  bad_header,
  bad_data,
  unsupported,
  too_large
};
// clang-format on

// A short text for each status; "unknown status" for a value outside the enumeration.
inline const char* png_message(png_status s) {
  switch (s) {
    case png_status::ok: return detail::reader_text::ok;
    case png_status::unreadable: return detail::reader_text::unreadable;
    case png_status::not_png: return "not a PNG file";
    case png_status::truncated: return detail::reader_text::truncated;
    case png_status::bad_crc: return "checksum mismatch";
    case png_status::bad_header: return "invalid image header or palette";
    case png_status::bad_data: return "invalid image data";
    case png_status::unsupported: return "unknown critical chunk";
    case png_status::too_large: return detail::reader_text::too_large_image;
  }
  return detail::reader_text::unknown;
}

namespace detail {

inline std::uint16_t png_load_be16(const std::uint8_t* p) {
  return static_cast<std::uint16_t>(p[0] << 8 | p[1]);
}

// ---- Geometry ----
// An Adam7 pass takes the pixels at (x0 + i * dx, y0 + j * dy).
struct png_pass {
  unsigned x0, y0, dx, dy;
};
inline constexpr png_pass png_adam7[7] = {{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4},
                                          {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}};

// Pixels of a pass across an extent of size pixels (0 when the pass has none there).
inline std::uint64_t png_pass_extent(std::uint64_t size, unsigned start, unsigned step) {
  return size > start ? (size - start + step - 1) / step : 0;
}

inline std::uint64_t png_row_bytes(std::uint64_t width, unsigned bits_per_pixel) {
  return (width * bits_per_pixel + 7) / 8;
}

// What IHDR, PLTE and tRNS say about the image.
struct png_info {
  std::uint32_t width = 0, height = 0;
  unsigned depth = 0, colour = 0, interlace = 0;
  unsigned channels = 0;        // samples per pixel: 1 (grey, palette), 2, 3 or 4
  unsigned bits_per_pixel = 0;  // channels * depth
  unsigned palette_entries = 0;
  std::uint8_t palette[256][4] = {};  // red, green, blue, alpha of each entry
  bool has_key = false;               // tRNS named a grey or RGB colour
  std::uint16_t key[3] = {};          // its grey, or red, green, blue samples

  // Bytes per complete pixel for the filters: 1 for depths under 8.
  unsigned filter_step() const { return bits_per_pixel < 8 ? 1 : bits_per_pixel / 8; }
  // The filtered (decompressed) size of the image: every row of every pass with its filter byte.
  std::uint64_t filtered_size() const {
    if (!interlace) return std::uint64_t(height) * (1 + png_row_bytes(width, bits_per_pixel));
    std::uint64_t total = 0;
    for (const png_pass& p : png_adam7) {
      const std::uint64_t w = png_pass_extent(width, p.x0, p.dx), h = png_pass_extent(height, p.y0, p.dy);
      if (w && h) total += h * (1 + png_row_bytes(w, bits_per_pixel));
    }
    return total;
  }
};

// Reads IHDR's data (13 bytes) into info; false when it is shorter or a field is out of range.
inline bool png_read_ihdr(byte_cursor d, png_info& info) {
  std::uint8_t depth_, colour, compression, filter, interlace;
  if (!d.be32(info.width) || !d.be32(info.height) || !d.u8(depth_) || !d.u8(colour) || !d.u8(compression) ||
      !d.u8(filter) || !d.u8(interlace))
    return false;
  info.depth = depth_;
  info.colour = colour;
  info.interlace = interlace;
  if (info.width == 0 || info.height == 0 || info.width > 0x7fffffffu || info.height > 0x7fffffffu)
    return false;
  if (compression != 0 || filter != 0 || info.interlace > 1) return false;
  const unsigned depth = info.depth;
  const bool any = depth == 1 || depth == 2 || depth == 4 || depth == 8 || depth == 16;
  switch (info.colour) {
    case png_grey: info.channels = 1; break;
    case png_rgb: info.channels = 3; break;
    case png_palette: info.channels = 1; break;
    case png_grey_alpha: info.channels = 2; break;
    case png_rgba: info.channels = 4; break;
    default: return false;
  }
  if (!any || (info.colour == png_palette && depth == 16) ||
      (info.colour != png_grey && info.colour != png_palette && depth < 8))
    return false;
  info.bits_per_pixel = info.channels * depth;
  return true;
}

// ---- Expanding rows into output pixels ----
// Pixels of 8-bit channels that go straight from the rows of an image of 8 bits per sample or
// less: 3 or 4 bytes, each channel one byte of its own; at[] holds the byte of red, green, blue
// and alpha, or for a 4-byte pixel without alpha the byte left zero.
struct png_direct {
  unsigned stride = 0;  // 0: the format is not one of these
  bool alpha = false;
  unsigned at[4] = {};
};

// The ARGB words png_decode gives: in memory blue, green, red, alpha.
inline constexpr png_direct png_argb_words = {4, true, {2, 1, 0, 3}};

// format as a direct layout, or stride 0: little or big-endian pixels of 24 or 32 bits whose red,
// green and blue masks (and alpha's, when there is one) are distinct whole bytes, 24-bit ones
// without alpha.
inline png_direct png_direct_of(const image& format) {
  png_direct d;
  const unsigned stride = format.depth == 32 ? 4 : format.depth == 24 ? 3 : 0;
  const std::uint64_t masks[4] = {format.red.mask, format.green.mask, format.blue.mask, format.alpha.mask};
  unsigned used = 0;
  for (unsigned c = 0; c < 4; c++) {
    const std::uint64_t mask = masks[c];
    if (c == 3 && mask == 0) break;
    unsigned k = 0;
    while (k < stride && mask != std::uint64_t(0xff) << 8 * k) k++;
    if (k == stride || used >> k & 1) return png_direct{};
    used |= 1u << k;
    d.at[c] = format.endian ? stride - 1 - k : k;
  }
  d.alpha = format.alpha.mask != 0;
  if (d.alpha && stride == 3) return png_direct{};
  if (!d.alpha && stride == 4) {
    unsigned k = 0;
    while (used >> k & 1) k++;
    d.at[3] = format.endian ? 3 - k : k;
  }
  d.stride = stride;
  return d;
}

// A 256-entry table of output pixels (4 bytes each, the last unused for 3-byte pixels) for palette
// indices, and for grey samples of 8 bits or less.
struct png_table {
  std::uint8_t word[256][4];
  std::uint32_t host[256];  // the same words as host-order integers whose memory holds those bytes
};

// One pixel of d's layout at o.
inline void png_put(std::uint8_t* o, const png_direct& d, std::uint8_t r, std::uint8_t g, std::uint8_t b,
                    std::uint8_t a) {
  o[d.at[0]] = r;
  o[d.at[1]] = g;
  o[d.at[2]] = b;
  if (d.stride == 4) o[d.at[3]] = d.alpha ? a : 0;
}

inline void png_build_table(const png_info& info, const png_direct& d, png_table& t) {
  for (unsigned v = 0; v < 256; v++) {
    std::uint8_t r = 0, g = 0, b = 0, a = 0xff;
    if (info.colour == png_palette) {
      if (v < info.palette_entries) {
        r = info.palette[v][0];
        g = info.palette[v][1];
        b = info.palette[v][2];
        a = info.palette[v][3];
      }
    } else if (v < (1u << info.depth)) {
      r = g = b = static_cast<std::uint8_t>(image::normalize(v, info.depth, 8));
      if (info.has_key && info.key[0] == v) a = 0;
    }
    std::memset(t.word[v], 0, 4);
    png_put(t.word[v], d, r, g, b, a);
    std::memcpy(&t.host[v], t.word[v], 4);
  }
}

// Writes count pixels of d's layout at out from the unfiltered row src of an image of 8 bits per
// sample or less; t is built for d.
inline void png_expand_direct(const png_info& info, const png_table& t, const png_direct& d,
                              const std::uint8_t* src, std::uint8_t* out, std::size_t count) {
  const unsigned depth = info.depth, stride = d.stride;
  if (info.colour == png_palette || info.colour == png_grey) {
    if (depth == 8 && stride == 4) {
      // Two pixels per 8-byte store: compilers otherwise assemble vectors from single lookups.
      const bool big = image_host_big_endian();
      std::size_t x = 0;
      for (; x + 2 <= count; x += 2) {
        const std::uint64_t first = t.host[src[x]], second = t.host[src[x + 1]];
        const std::uint64_t pair = big ? first << 32 | second : second << 32 | first;
        std::memcpy(out + 4 * x, &pair, 8);
      }
      if (x < count) std::memcpy(out + 4 * x, t.word[src[x]], 4);
    } else if (depth == 8) {
      // Four bytes per pixel, the next pixel's store covering the fourth; the last one exact.
      for (std::size_t x = 0; x + 1 < count; x++) std::memcpy(out + 3 * x, t.word[src[x]], 4);
      std::memcpy(out + 3 * (count - 1), t.word[src[count - 1]], 3);
    } else {
      const unsigned per_byte = 8 / depth, mask = (1u << depth) - 1;
      for (std::size_t x = 0; x < count; x++) {
        const unsigned shift = 8 - depth * (static_cast<unsigned>(x % per_byte) + 1);
        std::memcpy(out + stride * x, t.word[(src[x / per_byte] >> shift) & mask], stride);
      }
    }
    return;
  }
  // The rest byte by byte: the decoder converts 8-bit RGB rows without a key and RGBA rows from
  // their own bytes instead (png_writer).
  for (std::size_t x = 0; x < count; x++) {
    const std::uint8_t* p = src + info.channels * x;
    std::uint8_t* o = out + stride * x;
    if (info.colour == png_grey_alpha)
      png_put(o, d, p[0], p[0], p[0], p[1]);
    else
      png_put(o, d, p[0], p[1], p[2], info.colour == png_rgba ? p[3] : 0xff);
  }
  if (info.colour == png_rgb && info.has_key && d.alpha) {
    for (std::size_t x = 0; x < count; x++) {
      const std::uint8_t* p = src + 3 * x;
      if (p[0] == info.key[0] && p[1] == info.key[1] && p[2] == info.key[2]) out[4 * x + d.at[3]] = 0;
    }
  }
}

// Writes count 64-bit little-endian words of 16 bits per channel (alpha on top) at out from the
// unfiltered row src of a 16-bit image, every channel's two bytes swapped into little-endian order.
inline void png_expand_wide(const png_info& info, const std::uint8_t* src, std::uint8_t* out,
                            std::size_t count) {
  const unsigned channels = info.channels;
  for (std::size_t x = 0; x < count; x++) {
    const std::uint8_t* s = src + 2 * channels * x;
    std::uint8_t* o = out + 8 * x;
    std::uint16_t r, g, b, a = 0xffff;
    if (channels <= 2) {
      r = g = b = png_load_be16(s);
      if (channels == 2)
        a = png_load_be16(s + 2);
      else if (info.has_key && r == info.key[0])
        a = 0;
    } else {
      r = png_load_be16(s);
      g = png_load_be16(s + 2);
      b = png_load_be16(s + 4);
      if (channels == 4)
        a = png_load_be16(s + 6);
      else if (info.has_key && r == info.key[0] && g == info.key[1] && b == info.key[2])
        a = 0;
    }
    const std::uint16_t words[4] = {b, g, r, a};
    for (unsigned c = 0; c < 4; c++) {
      o[2 * c] = static_cast<std::uint8_t>(words[c]);
      o[2 * c + 1] = static_cast<std::uint8_t>(words[c] >> 8);
    }
  }
}

// ---- The compressed data ----
// Decodes the zlib stream in[0..size) into exactly expected bytes, its header and Adler-32
// checked, and names what went wrong in PNG's terms: a stream that decodes to other than expected
// bytes is bad data before its checksum is looked at. filtered receives the buffer (expected bytes
// and inflate_slack more); it is left alone on failure.
inline png_status png_inflate(const std::uint8_t* in, std::size_t size, std::size_t expected,
                              inflate_output& filtered) {
  inflate_output out;
  const zlib_result r = zlib_into(in, size, out, expected, expected);
  const bool decoded = r.status == zlib_status::ok || r.status == zlib_status::no_adler32 ||
                       r.status == zlib_status::bad_adler32;
  if (r.status == zlib_status::truncated) return png_status::truncated;
  if (!decoded || r.produced != expected) return png_status::bad_data;
  if (r.status == zlib_status::no_adler32) return png_status::truncated;
  if (r.status == zlib_status::bad_adler32) return png_status::bad_crc;
  filtered = std::move(out);
  return png_status::ok;
}

// ---- Chunks ----
// One chunk: its length, type (4 bytes), data (length bytes) and stored CRC-32.
struct png_chunk {
  std::uint32_t length = 0, crc = 0;
  const std::uint8_t* type = nullptr;
  const std::uint8_t* data = nullptr;
};

// The chunk at the cursor, which moves past it: truncated when the chunk runs past the input,
// bad_data when its length is over 2^31 - 1 (the length field tells before the data is reached).
inline png_status png_next_chunk(byte_cursor& in, png_chunk& chunk) {
  if (!in.be32(chunk.length) || !in.bytes(chunk.type, 4)) return png_status::truncated;
  if (chunk.length > 0x7fffffffu) return png_status::bad_data;
  if (!in.bytes(chunk.data, chunk.length) || !in.be32(chunk.crc)) return png_status::truncated;
  return png_status::ok;
}

// Walks the chunks after the signature: checks each CRC and order, reads IHDR, PLTE and tRNS into
// info, and finds the IDAT run (the first at offset idat, count chunks, total data bytes).
inline png_status png_walk(const std::uint8_t* in, std::size_t size, std::uint64_t max_pixels, png_info& info,
                           std::size_t& idat, std::size_t& count, std::size_t& total) {
  enum stage { before_idat, in_idat, after_idat };
  stage at = before_idat;
  bool have_header = false, have_palette = false, have_trns = false;
  count = total = 0;
  idat = 0;
  for (byte_cursor chunks(in, size, 8);;) {
    const std::size_t p = chunks.position;
    png_chunk chunk;
    const png_status read = png_next_chunk(chunks, chunk);
    if (read != png_status::ok) return read;
    const std::uint32_t length = chunk.length;
    const std::uint8_t* type = chunk.type;
    if (crc32_calculate(type, 4 + std::size_t(length)) != chunk.crc) return png_status::bad_crc;
    for (unsigned i = 0; i < 4; i++) {
      const unsigned c = type[i] | 0x20;
      if (c < 'a' || c > 'z') return png_status::bad_data;
    }
    byte_cursor d(chunk.data, length);
    const std::uint32_t name = load_be32(type);
    if (!have_header && name != png_type("IHDR")) return png_status::bad_header;
    if (at == in_idat && name != png_type("IDAT")) at = after_idat;
    if (name == png_type("IHDR")) {
      if (have_header || length != 13 || !png_read_ihdr(d, info)) return png_status::bad_header;
      have_header = true;
      const std::uint64_t pixels = std::uint64_t(info.width) * info.height;
      const std::uint64_t stride = info.depth == 16 ? 8 : 4;
      const std::uint64_t row = info.width * stride;
      if (pixels > max_pixels || row > 0xffffffffu || row * info.height > 0xffffffffu ||
          info.filtered_size() > 0xffffffffu || info.filtered_size() > std::size_t(-1))
        return png_status::too_large;
    } else if (name == png_type("PLTE")) {
      if (at != before_idat || have_palette || have_trns) return png_status::bad_header;
      have_palette = true;
      if (info.colour == png_grey || info.colour == png_grey_alpha) {
        // A palette means nothing to a grey image: skipped.
      } else {
        const unsigned most = info.colour == png_palette ? 1u << info.depth : 256;
        if (length % 3 || length == 0 || length / 3 > most) return png_status::bad_header;
        if (info.colour == png_palette) {
          info.palette_entries = length / 3;
          const std::uint8_t* entry;
          for (unsigned i = 0; i < info.palette_entries && d.bytes(entry, 3); i++) {
            std::memcpy(info.palette[i], entry, 3);
            info.palette[i][3] = 0xff;
          }
        }
      }
    } else if (name == png_type("tRNS")) {
      if (at != before_idat || have_trns) return png_status::bad_header;
      have_trns = true;
      if (info.colour == png_palette) {
        if (!have_palette || length > info.palette_entries) return png_status::bad_header;
        for (unsigned i = 0; i < length; i++) d.u8(info.palette[i][3]);  // d holds the length bytes
      } else if (info.colour == png_grey || info.colour == png_rgb) {
        if (length != 2 * info.channels) return png_status::bad_header;
        for (unsigned i = 0; i < info.channels; i++) d.be16(info.key[i]);
        info.has_key = true;
      }
    } else if (name == png_type("IDAT")) {
      if (at == after_idat) return png_status::bad_data;
      if (info.colour == png_palette && !have_palette) return png_status::bad_header;
      if (at == before_idat) idat = p;
      at = in_idat;
      count++;
      total += length;
    } else if (name == png_type("IEND")) {
      if (at == before_idat) return png_status::bad_data;
      return png_status::ok;
    } else if (!(type[0] & 0x20)) {
      return png_status::unsupported;
    }
  }
}

// Unfilters the rows of a pass of w x h pixels at filtered[0..) and expands them into out; rows
// holds the pass's filtered size.
template <class Place>
png_status png_rows(const png_info& info, std::uint8_t* filtered, std::size_t w, std::size_t h, Place place) {
  const std::size_t row_bytes = static_cast<std::size_t>(png_row_bytes(w, info.bits_per_pixel));
  const unsigned step = info.filter_step();
  const std::uint8_t* prev = nullptr;
  for (std::size_t y = 0; y < h; y++) {
    std::uint8_t* row = filtered + y * (row_bytes + 1);
    if (!png_unfilter(row[0], row + 1, prev, row_bytes, step)) return png_status::bad_data;
    place(y, row + 1);
    prev = row + 1;
  }
  return png_status::ok;
}

// How rows reach the output: straight in the direct layout where the format is one (the native
// words of 8-bit images among them), else expanded into native words in line and converted by
// image's conversion into the format's pixels, exactly as transform() would convert them.
// Rows of 8-bit RGB (without a colour key) and RGBA are image pixels already (R, G, B or R, G, B,
// A bytes): they are converted straight from the row, losslessly as through the ARGB words, by
// image's kernels (byte shuffles, or a copy where the format's bytes are the file's).
struct png_writer {
  const png_info& info;
  bool own_bytes = false;  // the rows are converted from their own bytes
  png_direct direct;       // stride 0 when the rows are converted, or for native 16-bit words
  bool convert = false;    // the format is neither direct nor the native 16-bit words
  image_layout from{}, to{};
  image_convert_function converter = nullptr;
  png_table table;
  std::unique_ptr<std::uint8_t[]> line;  // one native row, when converting

  png_writer(const png_info& info_, const image& native, const image& format) : info(info_) {
    own_bytes = info.depth == 8 && (info.colour == png_rgba || (info.colour == png_rgb && !info.has_key));
    if (own_bytes) {
      from = image_layout_of(info.colour == png_rgba ? image::abgr8888() : image::bgr888());
      to = image_layout_of(format);
      converter = image_convert_dispatch::chosen();
      return;
    }
    if (info.depth <= 8) direct = png_direct_of(format);
    const bool same = format.depth == native.depth && format.endian == native.endian &&
                      format.alpha.mask == native.alpha.mask && format.red.mask == native.red.mask &&
                      format.green.mask == native.green.mask && format.blue.mask == native.blue.mask;
    convert = !direct.stride && !same;
    if (convert) {
      from = image_layout_of(native);
      to = image_layout_of(format);
      converter = image_convert_dispatch::chosen();
      line.reset(new std::uint8_t[std::size_t(info.width) * native.stride]);
    }
    if (info.depth <= 8) png_build_table(info, direct.stride ? direct : png_argb_words, table);
  }

  // Writes count pixels of the format at out from the unfiltered row src.
  void row(const std::uint8_t* src, std::uint8_t* out, std::size_t count) {
    if (own_bytes) {
      converter(from, to, src, out, count);
      return;
    }
    std::uint8_t* native = convert ? line.get() : out;
    if (info.depth == 16)
      png_expand_wide(info, src, native, count);
    else
      png_expand_direct(info, table, direct.stride ? direct : png_argb_words, src, native, count);
    if (convert) converter(from, to, native, out, count);
  }
};

// png_decode into format's pixel format, or the native one for a null format; see the opening
// comment.
inline png_status png_decode_as(const std::uint8_t* data, std::size_t size, image& out, const image* format,
                                std::uint64_t max_pixels) {
  const char* signature = reinterpret_cast<const char*>(png_signature);
  if (size < 8 || !starts_like(data, size, signature, 8))
    return signature_status(data, size, signature, 8, png_status::truncated, png_status::not_png);
  std::unique_ptr<png_info> info(new png_info);
  std::size_t idat = 0, count = 0, total = 0;
  png_status s = png_walk(data, size, max_pixels, *info, idat, count, total);
  if (s != png_status::ok) return s;
  // 8 bits per sample or less give ARGB words, 16 bits 64-bit words of 16-bit channels.
  const image native = info->depth == 16 ? image(false, 64, 0xffff000000000000ull, 0x0000ffff00000000ull,
                                                 0xffff0000ull, 0xffffull)
                                         : image::argb8888();
  if (!format) format = &native;
  image result(format->endian, format->depth, format->alpha.mask, format->red.mask, format->green.mask,
               format->blue.mask);
  const std::uint64_t pitch64 = std::uint64_t(info->width) * result.stride;
  if (pitch64 > 0xffffffffu || pitch64 * info->height > 0xffffffffu) return png_status::too_large;

  // The zlib stream: the one IDAT's data where it is whole, else the chunks' data joined once.
  const std::uint8_t* stream = data + idat + 8;
  std::unique_ptr<std::uint8_t[]> joined;
  if (count > 1) {
    joined.reset(new std::uint8_t[total]);
    std::size_t at = 0;
    byte_cursor chunks(data, size, idat);
    png_chunk chunk;
    for (std::size_t n = 0; n < count && png_next_chunk(chunks, chunk) == png_status::ok; n++) {
      std::memcpy(joined.get() + at, chunk.data, chunk.length);
      at += chunk.length;
    }
    stream = joined.get();
  }
  const std::size_t expected = static_cast<std::size_t>(info->filtered_size());
  inflate_output filtered;
  s = png_inflate(stream, total, expected, filtered);
  if (s != png_status::ok) return s;
  joined.reset();

  png_writer writer(*info, native, *format);
  result.allocate_(info->width, info->height, false);
  const std::size_t stride = result.stride, pitch = result.pitch;
  if (!info->interlace) {
    s = png_rows(*info, filtered.bytes.get(), info->width, info->height,
                 [&](std::size_t y, const std::uint8_t* row) {
                   writer.row(row, result.data + y * pitch, info->width);
                 });
    if (s != png_status::ok) return s;
  } else {
    std::unique_ptr<std::uint8_t[]> line(new std::uint8_t[pitch]);
    std::uint8_t* at = filtered.bytes.get();
    for (const png_pass& pass : png_adam7) {
      const std::size_t w = static_cast<std::size_t>(png_pass_extent(info->width, pass.x0, pass.dx));
      const std::size_t h = static_cast<std::size_t>(png_pass_extent(info->height, pass.y0, pass.dy));
      if (!w || !h) continue;
      s = png_rows(*info, at, w, h, [&](std::size_t y, const std::uint8_t* row) {
        writer.row(row, line.get(), w);
        std::uint8_t* to = result.data + (pass.y0 + y * pass.dy) * pitch + pass.x0 * stride;
        for (std::size_t x = 0; x < w; x++)
          std::memcpy(to + x * pass.dx * stride, line.get() + x * stride, stride);
      });
      if (s != png_status::ok) return s;
      at += h * (1 + static_cast<std::size_t>(png_row_bytes(w, info->bits_per_pixel)));
    }
  }
  out = std::move(result);
  return png_status::ok;
}

}  // namespace detail

// Decodes the PNG in data[0..size) into out; see the opening comment.
inline png_status png_decode(const std::uint8_t* data, std::size_t size, image& out,
                             std::uint64_t max_pixels = 1ull << 28) {
  return detail::png_decode_as(data, size, out, nullptr, max_pixels);
}

// Decodes the PNG in data[0..size) into out in format's pixel format (its buffer, if any, is not
// looked at): the pixels png_decode() gives, converted as transform(format) converts them; see
// the opening comment.
inline png_status png_decode(const std::uint8_t* data, std::size_t size, image& out, const image& format,
                             std::uint64_t max_pixels = 1ull << 28) {
  return detail::png_decode_as(data, size, out, &format, max_pixels);
}

// Reads filename and decodes it; unreadable when the file cannot be read.
inline png_status png_load(const string& filename, image& out, std::uint64_t max_pixels = 1ull << 28) {
  std::unique_ptr<std::uint8_t[]> bytes;
  std::size_t length = 0;
  if (!detail::load_file(filename.data, detail::load_file_most, bytes, length)) return png_status::unreadable;
  return png_decode(bytes.get(), length, out, max_pixels);
}

VOST_NAMESPACE_END

#endif
