// vost/png.hpp - PNG reader and writer (the W3C/ISO 15948 format): every colour type, depth and interlace
// The reader: png_decode(data, size, out, max_pixels) decodes a whole PNG held in memory into a vost::image;
// png_load(filename, out, max_pixels) reads the file first. Both return a png_status, and
// png_message() names each in a few words:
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
//                decompressed data) that does not fit in 32 bits; found from IHDR, before anything
//                is allocated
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
// unfiltered in place (the row above is the previous one in the buffer) and expanded into the
// image: through a 256-entry table of output words for palette and grey of 8 bits or less, by
// byte moves for the others. Adam7 passes are expanded row by row and their pixels placed.
//
// png_encode(in, data, size, level) writes any image as a PNG into a new[] array the caller
// releases with delete[], as file::read does; png_save(filename, in, level) writes it to a file
// through a temporary beside it that is renamed over it, so a failed save leaves an earlier file
// as it was. The file holds the image in its own layout: RGB, or RGBA when the image has an alpha
// channel, at 8 bits per sample, or 16 when any channel is wider than 8 bits (the samples as
// image::transform() gives them); not interlaced, no ancillary chunks. Each row takes the filter
// whose output has the smallest sum of byte magnitudes (bytes read as signed), and the rows go
// through zlib_compress at the given level (0 to 12, 6 the default) into IDAT chunks. png_decode()
// of the result gives the image back in its output format exactly; so does libpng.
#ifndef VOST_PNG_HPP
#define VOST_PNG_HPP

#include "vost/adler32.hpp"
#include "vost/crc32.hpp"
#include "vost/detail/abi.hpp"
#include "vost/detail/bytes.hpp"
#include "vost/detail/inflate/into.hpp"
#include "vost/detail/save_file.hpp"
#include "vost/file.hpp"
#include "vost/image.hpp"
#include "vost/string/core.hpp"
#include "vost/zlib.hpp"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

VOST_NAMESPACE_BEGIN

enum class png_status {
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

// A short text for each status; "unknown status" for a value outside the enumeration.
inline const char* png_message(png_status s) {
  switch (s) {
    case png_status::ok: return "ok";
    case png_status::unreadable: return "cannot read the file";
    case png_status::not_png: return "not a PNG file";
    case png_status::truncated: return "unexpected end of input";
    case png_status::bad_crc: return "checksum mismatch";
    case png_status::bad_header: return "invalid image header or palette";
    case png_status::bad_data: return "invalid image data";
    case png_status::unsupported: return "unknown critical chunk";
    case png_status::too_large: return "image larger than the limit";
  }
  return "unknown status";
}

namespace detail {

inline constexpr std::uint8_t png_signature[8] = {137, 80, 78, 71, 13, 10, 26, 10};

enum png_colour : unsigned { png_grey = 0, png_rgb = 2, png_palette = 3, png_grey_alpha = 4, png_rgba = 6 };

inline std::uint32_t png_type(const char (&name)[5]) {
  return std::uint32_t(std::uint8_t(name[0])) << 24 | std::uint32_t(std::uint8_t(name[1])) << 16 |
         std::uint32_t(std::uint8_t(name[2])) << 8 | std::uint8_t(name[3]);
}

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

// Reads the 13 bytes of IHDR into info; false when a field is out of range.
inline bool png_read_ihdr(const std::uint8_t* d, png_info& info) {
  info.width = load_be32(d);
  info.height = load_be32(d + 4);
  info.depth = d[8];
  info.colour = d[9];
  info.interlace = d[12];
  if (info.width == 0 || info.height == 0 || info.width > 0x7fffffffu || info.height > 0x7fffffffu)
    return false;
  if (d[10] != 0 || d[11] != 0 || info.interlace > 1) return false;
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

// ---- Filters ----
inline std::uint8_t png_paeth(std::uint8_t a, std::uint8_t b, std::uint8_t c) {
  const int p = int(a) + b - c;
  const int pa = p > a ? p - a : a - p, pb = p > b ? p - b : b - p, pc = p > c ? p - c : c - p;
  return pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
}

#if defined(__SSE2__)
// Sub, Average and Paeth (types 1, 3, 4) for pixels of Step = 3 or 4 bytes with a row above, one
// pixel at a time in 16-bit SSE2 lanes: the same bytes as png_unfilter's loops, which these
// filters' dependence on the pixel to the left keeps from vectorising. Each pixel loads 4 bytes of
// row and prev and stores Step, so pixels are taken while 4 bytes remain; the rest go through the
// byte loop. Returns the offset where it stopped.
template <unsigned Step> std::size_t png_unfilter_pixels(unsigned type, std::uint8_t* row,
                                                         const std::uint8_t* prev, std::size_t length) {
  const __m128i zero = _mm_setzero_si128(), low = _mm_set1_epi16(0xff);
  const auto load = [&](const std::uint8_t* p) {
    std::uint32_t v;
    std::memcpy(&v, p, 4);
    return _mm_unpacklo_epi8(_mm_cvtsi32_si128(static_cast<int>(v)), zero);
  };
  const auto magnitude = [&](__m128i v) { return _mm_max_epi16(v, _mm_sub_epi16(zero, v)); };
  __m128i a = zero, c = zero;  // the unfiltered pixel to the left, and the one above it
  std::size_t i = 0;
  for (; length - i >= 4; i += Step) {
    const __m128i b = prev ? load(prev + i) : zero, x = load(row + i);
    __m128i predictor;
    if (type == 1) {
      predictor = a;
    } else if (type == 3) {
      predictor = _mm_srli_epi16(_mm_add_epi16(a, b), 1);
    } else {
      const __m128i pa = magnitude(_mm_sub_epi16(b, c)), pb = magnitude(_mm_sub_epi16(a, c));
      const __m128i pc = magnitude(_mm_sub_epi16(_mm_add_epi16(a, b), _mm_add_epi16(c, c)));
      const __m128i least = _mm_min_epi16(pc, _mm_min_epi16(pa, pb));
      const __m128i take_a = _mm_cmpeq_epi16(least, pa),
                    take_b = _mm_andnot_si128(take_a, _mm_cmpeq_epi16(least, pb));
      const __m128i take_c = _mm_andnot_si128(_mm_or_si128(take_a, take_b), _mm_set1_epi16(-1));
      predictor = _mm_or_si128(_mm_or_si128(_mm_and_si128(take_a, a), _mm_and_si128(take_b, b)),
                               _mm_and_si128(take_c, c));
    }
    const __m128i value = _mm_and_si128(_mm_add_epi16(x, predictor), low);
    const std::uint32_t bytes = static_cast<std::uint32_t>(_mm_cvtsi128_si32(_mm_packus_epi16(value, zero)));
    std::memcpy(row + i, &bytes, Step);
    // For 3-byte pixels the fourth lane holds the next pixel's byte: cleared, so it adds nothing.
    a = Step == 3 ? _mm_and_si128(value, _mm_set_epi16(0, 0, 0, 0, 0, -1, -1, -1)) : value;
    c = Step == 3 ? _mm_and_si128(b, _mm_set_epi16(0, 0, 0, 0, 0, -1, -1, -1)) : b;
  }
  return i;
}
#endif

// Undoes filter type on row[0..length) in place; prev is the row above, already unfiltered, or
// null for the first row of an image or pass (then it counts as zeros). step: bytes per pixel.
// False for a type over 4.
inline bool png_unfilter(unsigned type, std::uint8_t* row, const std::uint8_t* prev, std::size_t length,
                         unsigned step) {
  if (!prev) {
    if (type == 2) return true;  // Up from zeros
    if (type == 4) type = 1;     // Paeth from zeros takes the left byte: Sub
  }
#if defined(__SSE2__)
  if ((step == 3 || step == 4) && (type == 3 || type == 4) && prev) {
    const std::size_t done = step == 3 ? png_unfilter_pixels<3>(type, row, prev, length)
                                       : png_unfilter_pixels<4>(type, row, prev, length);
    if (done) {
      // The byte loops from where the pixels stopped: their left and upper-left bytes are final.
      for (std::size_t i = done; i < length; i++) {
        const unsigned left = row[i - step], up = prev ? prev[i] : 0, corner = prev ? prev[i - step] : 0;
        const unsigned predictor =
            type == 1   ? left
            : type == 3 ? (left + up) >> 1
                        : png_paeth(static_cast<std::uint8_t>(left), static_cast<std::uint8_t>(up),
                                    static_cast<std::uint8_t>(corner));
        row[i] = static_cast<std::uint8_t>(row[i] + predictor);
      }
      return true;
    }
  }
#endif
  switch (type) {
    case 0: return true;
    case 1:
      for (std::size_t i = step; i < length; i++) row[i] = static_cast<std::uint8_t>(row[i] + row[i - step]);
      return true;
    case 2: {
      std::size_t i = 0;
#if defined(__SSE2__)
      for (; length - i >= 16; i += 16) {
        __m128i* to = reinterpret_cast<__m128i*>(row + i);
        _mm_storeu_si128(to, _mm_add_epi8(_mm_loadu_si128(to),
                                          _mm_loadu_si128(reinterpret_cast<const __m128i*>(prev + i))));
      }
#endif
      for (; i < length; i++) row[i] = static_cast<std::uint8_t>(row[i] + prev[i]);
      return true;
    }
    case 3: {
      const std::size_t first = step < length ? step : length;
      if (!prev) {
        for (std::size_t i = step; i < length; i++)
          row[i] = static_cast<std::uint8_t>(row[i] + (row[i - step] >> 1));
        return true;
      }
      for (std::size_t i = 0; i < first; i++) row[i] = static_cast<std::uint8_t>(row[i] + (prev[i] >> 1));
      for (std::size_t i = step; i < length; i++)
        row[i] = static_cast<std::uint8_t>(row[i] + ((row[i - step] + prev[i]) >> 1));
      return true;
    }
    case 4: {
      const std::size_t first = step < length ? step : length;
      for (std::size_t i = 0; i < first; i++) row[i] = static_cast<std::uint8_t>(row[i] + prev[i]);
      for (std::size_t i = step; i < length; i++)
        row[i] = static_cast<std::uint8_t>(row[i] + png_paeth(row[i - step], prev[i], prev[i - step]));
      return true;
    }
  }
  return false;
}

// ---- Expanding rows into output words ----
// A 256-entry table of 32-bit output words (stored as their little-endian bytes) for palette
// indices, and for grey samples of 8 bits or less.
struct png_table {
  std::uint8_t word[256][4];
  std::uint32_t host[256];  // the same words as host-order integers whose memory holds those bytes
};

inline void png_build_table(const png_info& info, png_table& t) {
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
    t.word[v][0] = b;
    t.word[v][1] = g;
    t.word[v][2] = r;
    t.word[v][3] = a;
    std::memcpy(&t.host[v], t.word[v], 4);
  }
}

// Writes count output pixels at out from the unfiltered row src, after which at least one more
// byte is readable (the next row's filter byte, or the decoder's slack after the last row).
inline void png_expand_row(const png_info& info, const png_table& t, const std::uint8_t* src,
                           std::uint8_t* out, std::size_t count) {
  const unsigned depth = info.depth;
  if (info.colour == png_palette || (info.colour == png_grey && depth <= 8)) {
    if (depth == 8) {
      // Two pixels per 8-byte store: compilers otherwise assemble vectors from single lookups.
      const bool big = image_host_big_endian();
      std::size_t x = 0;
      for (; x + 2 <= count; x += 2) {
        const std::uint64_t first = t.host[src[x]], second = t.host[src[x + 1]];
        const std::uint64_t pair = big ? first << 32 | second : second << 32 | first;
        std::memcpy(out + 4 * x, &pair, 8);
      }
      if (x < count) std::memcpy(out + 4 * x, t.word[src[x]], 4);
    } else {
      const unsigned per_byte = 8 / depth, mask = (1u << depth) - 1;
      for (std::size_t x = 0; x < count; x++) {
        const unsigned shift = 8 - depth * (static_cast<unsigned>(x % per_byte) + 1);
        std::memcpy(out + 4 * x, t.word[(src[x / per_byte] >> shift) & mask], 4);
      }
    }
    return;
  }
  if (depth == 8) {
    const bool big = image_host_big_endian();
    switch (info.colour) {
      case png_rgb:
        // Each pixel is one 4-byte load (the byte after the row is readable) and one store.
        for (std::size_t x = 0; x < count; x++) {
          std::uint32_t v;
          std::memcpy(&v, src + 3 * x, 4);
          v = (big ? v : image_byteswap(v)) >> 8 | 0xff000000u;
          if (big) v = image_byteswap(v);
          std::memcpy(out + 4 * x, &v, 4);
        }
        if (info.has_key) {
          for (std::size_t x = 0; x < count; x++) {
            const std::uint8_t* s = src + 3 * x;
            if (s[0] == info.key[0] && s[1] == info.key[1] && s[2] == info.key[2]) out[4 * x + 3] = 0;
          }
        }
        return;
      case png_grey_alpha:
        for (std::size_t x = 0; x < count; x++) {
          std::uint8_t* o = out + 4 * x;
          o[0] = o[1] = o[2] = src[2 * x];
          o[3] = src[2 * x + 1];
        }
        return;
      default:  // RGBA: red, green, blue, alpha rotated into alpha, red, green, blue
        for (std::size_t x = 0; x < count; x++) {
          std::uint32_t v;
          std::memcpy(&v, src + 4 * x, 4);
          if (!big) v = image_byteswap(v);
          v = v >> 8 | v << 24;
          if (big) v = image_byteswap(v);
          std::memcpy(out + 4 * x, &v, 4);
        }
        return;
    }
  }
  // 16 bits per sample: 64-bit words, every channel's two bytes swapped into little-endian order.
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
// Decodes the zlib stream in[0..size) into exactly expected bytes, checking its header and
// Adler-32. filtered receives the buffer (expected bytes and inflate_slack more).
inline png_status png_inflate(const std::uint8_t* in, std::size_t size, std::size_t expected,
                              inflate_output& filtered) {
  if (size < 2) return png_status::truncated;
  if (!zlib_header_valid(in[0], in[1])) return png_status::bad_data;
  inflate_output out;
  const inflate_result r = inflate_into(in + 2, size - 2, out, expected, expected);
  if (r.status == inflate_status::truncated) return png_status::truncated;
  if (r.status != inflate_status::ok || r.produced != expected) return png_status::bad_data;
  if (size - 2 - r.consumed < 4) return png_status::truncated;
  if (load_be32(in + 2 + r.consumed) != adler32(out.bytes.get(), expected)) return png_status::bad_crc;
  filtered = std::move(out);
  return png_status::ok;
}

// ---- Chunks ----
// Walks the chunks after the signature: checks each CRC and order, reads IHDR, PLTE and tRNS into
// info, and finds the IDAT run (first at idat, count chunks, total data bytes).
inline png_status png_walk(const std::uint8_t* in, std::size_t size, std::uint64_t max_pixels, png_info& info,
                           std::size_t& idat, std::size_t& count, std::size_t& total) {
  enum stage { before_idat, in_idat, after_idat };
  stage at = before_idat;
  bool have_header = false, have_palette = false, have_trns = false;
  count = total = 0;
  idat = 0;
  for (std::size_t p = 8;;) {
    if (size - p < 8) return png_status::truncated;
    const std::uint32_t length = load_be32(in + p);
    const std::uint8_t* type = in + p + 4;
    const std::uint8_t* d = in + p + 8;
    if (length > 0x7fffffffu) return png_status::bad_data;
    if (size - p - 8 < length || size - p - 8 - length < 4) return png_status::truncated;
    if (crc32_calculate(type, 4 + std::size_t(length)) != load_be32(d + length)) return png_status::bad_crc;
    for (unsigned i = 0; i < 4; i++) {
      const unsigned c = type[i] | 0x20;
      if (c < 'a' || c > 'z') return png_status::bad_data;
    }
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
          for (unsigned i = 0; i < info.palette_entries; i++) {
            std::memcpy(info.palette[i], d + 3 * i, 3);
            info.palette[i][3] = 0xff;
          }
        }
      }
    } else if (name == png_type("tRNS")) {
      if (at != before_idat || have_trns) return png_status::bad_header;
      have_trns = true;
      if (info.colour == png_palette) {
        if (!have_palette || length > info.palette_entries) return png_status::bad_header;
        for (unsigned i = 0; i < length; i++) info.palette[i][3] = d[i];
      } else if (info.colour == png_grey || info.colour == png_rgb) {
        if (length != 2 * info.channels) return png_status::bad_header;
        for (unsigned i = 0; i < info.channels; i++) info.key[i] = png_load_be16(d + 2 * i);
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
    p += 12 + std::size_t(length);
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

}  // namespace detail

// Decodes the PNG in data[0..size) into out; see the opening comment.
inline png_status png_decode(const std::uint8_t* data, std::size_t size, image& out,
                             std::uint64_t max_pixels = 1ull << 28) {
  using namespace detail;
  if (size < 8 || std::memcmp(data, png_signature, 8) != 0) {
    const bool prefix = size > 0 && std::memcmp(data, png_signature, size < 8 ? size : 8) == 0;
    return prefix ? png_status::truncated : png_status::not_png;
  }
  std::unique_ptr<png_info> info(new png_info);
  std::size_t idat = 0, count = 0, total = 0;
  png_status s = png_walk(data, size, max_pixels, *info, idat, count, total);
  if (s != png_status::ok) return s;

  // The zlib stream: the one IDAT's data where it is whole, else the chunks' data joined once.
  const std::uint8_t* stream = data + idat + 8;
  std::unique_ptr<std::uint8_t[]> joined;
  if (count > 1) {
    joined.reset(new std::uint8_t[total]);
    std::size_t at = 0;
    for (std::size_t p = idat, n = 0; n < count; n++) {
      const std::uint32_t length = load_be32(data + p);
      std::memcpy(joined.get() + at, data + p + 8, length);
      at += length;
      p += 12 + std::size_t(length);
    }
    stream = joined.get();
  }
  const std::size_t expected = static_cast<std::size_t>(info->filtered_size());
  inflate_output filtered;
  s = png_inflate(stream, total, expected, filtered);
  if (s != png_status::ok) return s;
  joined.reset();

  const bool wide = info->depth == 16;
  image result =
      wide ? image(false, 64, 0xffff000000000000ull, 0x0000ffff00000000ull, 0xffff0000ull, 0xffffull)
           : image(false, 32, 0xff000000u, 0xff0000u, 0xff00u, 0xffu);
  result.allocate_(info->width, info->height, false);
  png_table table;
  png_build_table(*info, table);
  const std::size_t stride = result.stride, pitch = result.pitch;
  if (!info->interlace) {
    s = png_rows(*info, filtered.bytes.get(), info->width, info->height,
                 [&](std::size_t y, const std::uint8_t* row) {
                   png_expand_row(*info, table, row, result.data + y * pitch, info->width);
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
        png_expand_row(*info, table, row, line.get(), w);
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

// Reads filename and decodes it; unreadable when the file cannot be read.
inline png_status png_load(const string& filename, image& out, std::uint64_t max_pixels = 1ull << 28) {
  std::uint8_t* bytes = nullptr;
  unsigned length = 0;
  if (!file::read(filename, bytes, length)) return png_status::unreadable;
  std::unique_ptr<std::uint8_t[]> owner(bytes);
  return png_decode(bytes, length, out, max_pixels);
}

// ---- Writing ----
namespace detail {

// The row filters of a writer: out[i] = row[i] - predictor for i in [0, length), where row and
// prev (the raw row above, zeros for the first row) are padded: the step bytes before each are
// zeros, so the pixel left of the first one reads as zeros as the format defines.
inline void png_filter_row(unsigned type, const std::uint8_t* row, const std::uint8_t* prev,
                           std::uint8_t* out, std::size_t length, unsigned step) {
  std::size_t i = 0;
#if defined(__SSE2__)
  // Sixteen bytes at a time: filtering, unlike unfiltering, reads only raw bytes.
  const __m128i zero = _mm_setzero_si128();
  const auto at = [](const std::uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); };
  const auto magnitude = [&](__m128i v) { return _mm_max_epi16(v, _mm_sub_epi16(zero, v)); };
  for (; length - i >= 16; i += 16) {
    const __m128i x = at(row + i), a = at(row + i - step);
    __m128i predictor = zero;
    if (type == 1) {
      predictor = a;
    } else if (type == 2) {
      predictor = at(prev + i);
    } else if (type == 3) {
      const __m128i b = at(prev + i);
      predictor = _mm_sub_epi8(_mm_avg_epu8(a, b), _mm_and_si128(_mm_xor_si128(a, b), _mm_set1_epi8(1)));
    } else if (type == 4) {
      const __m128i b = at(prev + i), c = at(prev + i - step);
      __m128i half[2];
      for (int h = 0; h < 2; h++) {
        const __m128i a16 = h ? _mm_unpackhi_epi8(a, zero) : _mm_unpacklo_epi8(a, zero);
        const __m128i b16 = h ? _mm_unpackhi_epi8(b, zero) : _mm_unpacklo_epi8(b, zero);
        const __m128i c16 = h ? _mm_unpackhi_epi8(c, zero) : _mm_unpacklo_epi8(c, zero);
        const __m128i bc = _mm_sub_epi16(b16, c16), ac = _mm_sub_epi16(a16, c16);
        const __m128i pa = magnitude(bc), pb = magnitude(ac), pc = magnitude(_mm_add_epi16(bc, ac));
        const __m128i least = _mm_min_epi16(pc, _mm_min_epi16(pa, pb));
        const __m128i take_a = _mm_cmpeq_epi16(least, pa);
        const __m128i take_b = _mm_andnot_si128(take_a, _mm_cmpeq_epi16(least, pb));
        const __m128i take_c = _mm_andnot_si128(_mm_or_si128(take_a, take_b), _mm_set1_epi16(-1));
        half[h] = _mm_or_si128(_mm_or_si128(_mm_and_si128(take_a, a16), _mm_and_si128(take_b, b16)),
                               _mm_and_si128(take_c, c16));
      }
      predictor = _mm_packus_epi16(half[0], half[1]);
    }
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_sub_epi8(x, predictor));
  }
#endif
  for (; i < length; i++) {
    const std::uint8_t a = row[i - step], b = prev[i], c = prev[i - step];
    const unsigned predictor = type == 0   ? 0u
                               : type == 1 ? unsigned(a)
                               : type == 2 ? unsigned(b)
                               : type == 3 ? (unsigned(a) + b) >> 1
                                           : unsigned(png_paeth(a, b, c));
    out[i] = static_cast<std::uint8_t>(row[i] - predictor);
  }
}

// The heuristic's cost of a filtered row: the sum of its bytes taken as signed magnitudes.
inline std::uint64_t png_filter_cost(const std::uint8_t* out, std::size_t length) {
  std::uint64_t total = 0;
  std::size_t i = 0;
#if defined(__SSE2__)
  const __m128i zero = _mm_setzero_si128();
  __m128i sums = zero;  // two 64-bit sums
  for (; length - i >= 16; i += 16) {
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(out + i));
    sums = _mm_add_epi64(sums, _mm_sad_epu8(_mm_min_epu8(x, _mm_sub_epi8(zero, x)), zero));
  }
  std::uint64_t lanes[2];
  std::memcpy(lanes, &sums, 16);
  total = lanes[0] + lanes[1];
#endif
  for (; i < length; i++) total += out[i] < 128 ? out[i] : 256u - out[i];
  return total;
}

inline void png_put_chunk(std::uint8_t*& at, const char (&type)[5], const std::uint8_t* data,
                          std::size_t length) {
  store_be32(at, static_cast<std::uint32_t>(length));
  std::memcpy(at + 4, type, 4);
  if (length) std::memcpy(at + 8, data, length);
  store_be32(at + 8 + length, crc32_calculate(at + 4, 4 + length));
  at += 12 + length;
}

}  // namespace detail

// Encodes in as a PNG into a new[] array (data, size bytes; the caller delete[]s it): RGB, or RGBA
// when the image has an alpha channel, at 8 bits per sample, or 16 when any channel is wider than
// 8 bits; the samples come from image::transform() into that layout (narrower channels widened by
// repeating their bits). Not interlaced; each row takes the filter whose output has the smallest
// sum of signed magnitudes; the filtered rows go through zlib_compress at level (0 to 12, 6 the
// default) into IDAT chunks of at most 2^31 - 1 bytes. False (data and size untouched) when in has
// no buffer, a width or height of 0 or over 2^31 - 1, or filtered rows that do not fit in 32 bits.
// An allocation that fails throws std::bad_alloc.
inline bool png_encode(const image& in, std::uint8_t*& data, std::size_t& size, int level = 6) {
  using namespace detail;
  if (!in.data || in.width == 0 || in.height == 0 || in.width > 0x7fffffffu || in.height > 0x7fffffffu)
    return false;
  const bool wide = in.alpha.depth > 8 || in.red.depth > 8 || in.green.depth > 8 || in.blue.depth > 8;
  const bool alpha = in.alpha.depth > 0;
  const unsigned sample = wide ? 2 : 1, channels = alpha ? 4 : 3, step = sample * channels;
  const std::uint64_t row_bytes = std::uint64_t(in.width) * step;
  const std::uint64_t filtered_size = (row_bytes + 1) * in.height;
  if (filtered_size > 0xffffffffu || filtered_size > std::size_t(-1)) return false;
  const std::size_t length = static_cast<std::size_t>(row_bytes);

  // The PNG layout as an image format: big-endian words, red in the top sample, alpha last.
  const unsigned bits = 8 * sample;
  const std::uint64_t one = wide ? 0xffff : 0xff;
  const unsigned depth = bits * channels;
  const std::uint64_t a_mask = alpha ? one : 0, b_mask = one << (alpha ? bits : 0);
  const std::uint64_t g_mask = b_mask << bits, r_mask = g_mask << bits;

  std::unique_ptr<std::uint8_t[]> filtered(new std::uint8_t[static_cast<std::size_t>(filtered_size)]);
  // Five candidate rows, then the current and the previous raw row, each of those two behind eight
  // zero bytes (the pixel left of the first one).
  std::unique_ptr<std::uint8_t[]> scratch(new std::uint8_t[5 * length + 2 * (length + 8)]);
  std::uint8_t* current = scratch.get() + 5 * length + 8;
  std::uint8_t* prev = current + length + 8;
  std::memset(current - 8, 0, 2 * (length + 8));
  // Rows are converted a block at a time, so no copy of the whole image is made.
  const unsigned block = 32;
  for (unsigned y0 = 0; y0 < in.height; y0 += block) {
    const unsigned rows = in.height - y0 < block ? in.height - y0 : block;
    image part(in.endian, in.depth, in.alpha.mask, in.red.mask, in.green.mask, in.blue.mask);
    part.allocate_(in.width, rows, false);
    std::memcpy(part.data, in.data + std::size_t(y0) * in.pitch, std::size_t(rows) * in.pitch);
    part.transform(true, depth, a_mask, r_mask, g_mask, b_mask);
    for (unsigned y = 0; y < rows; y++) {
      std::memcpy(current, part.data + std::size_t(y) * length, length);
      const std::uint8_t* row = current;
      std::uint8_t* out = filtered.get() + std::size_t(y0 + y) * (length + 1);
      unsigned best = 0;
      std::uint64_t best_cost = ~std::uint64_t(0);
      for (unsigned type = 0; type < 5; type++) {
        std::uint8_t* candidate = scratch.get() + type * length;
        png_filter_row(type, row, prev, candidate, length, step);
        const std::uint64_t cost = png_filter_cost(candidate, length);
        if (cost < best_cost) {
          best = type;
          best_cost = cost;
        }
      }
      out[0] = static_cast<std::uint8_t>(best);
      std::memcpy(out + 1, scratch.get() + best * length, length);
      std::swap(current, prev);
    }
  }
  scratch.reset();

  const std::size_t bound = zlib_compress_bound(static_cast<std::size_t>(filtered_size));
  std::unique_ptr<std::uint8_t[]> stream(new std::uint8_t[bound]);
  const std::size_t compressed =
      zlib_compress(stream.get(), bound, filtered.get(), static_cast<std::size_t>(filtered_size), level);
  filtered.reset();
  if (compressed == 0) return false;  // not reached: the bound always fits

  const std::size_t most = 0x7fffffff, chunks = compressed / most + (compressed % most != 0);
  const std::size_t total = 8 + 25 + 12 * chunks + compressed + 12;
  std::uint8_t* file = new std::uint8_t[total];
  std::uint8_t* at = file;
  std::memcpy(at, png_signature, 8);
  at += 8;
  std::uint8_t header[13];
  store_be32(header, in.width);
  store_be32(header + 4, in.height);
  header[8] = static_cast<std::uint8_t>(bits);
  header[9] = alpha ? png_rgba : png_rgb;
  header[10] = header[11] = header[12] = 0;  // DEFLATE, adaptive filtering, not interlaced
  png_put_chunk(at, "IHDR", header, 13);
  for (std::size_t done = 0; done < compressed; done += most)
    png_put_chunk(at, "IDAT", stream.get() + done, compressed - done < most ? compressed - done : most);
  png_put_chunk(at, "IEND", nullptr, 0);
  data = file;
  size = total;
  return true;
}

// Encodes in (see png_encode) and writes it to filename through a temporary beside it that is
// renamed over it; false, with any earlier file untouched, when encoding or writing fails.
inline bool png_save(const string& filename, const image& in, int level = 6) {
  std::uint8_t* data = nullptr;
  std::size_t size = 0;
  if (!png_encode(in, data, size, level)) return false;
  std::unique_ptr<std::uint8_t[]> owner(data);
  return detail::save_file(filename.data, data, size);
}

VOST_NAMESPACE_END

#endif
