// vost/png/writer.hpp - PNG writer: any image in the smallest PNG layout that holds it exactly
// png_encode(in, data, size, level, layout) writes any image as a PNG into a new[] array the
// caller releases with delete[], as file::read does; png_encode(in, out, level, layout) fills a
// vost::byte_buffer instead; png_save(filename, in, level, layout) writes it to a file through a
// temporary beside it that is renamed over it, so a failed save leaves an earlier file as it was.
//
// The layout (png_layout): smallest, the default, looks at every pixel (the samples as
// image::transform() gives them at 8 bits per channel, or 16 when a channel is wider than 8 bits)
// and takes the smallest layout that holds them exactly. 16 bits only when some sample is not an
// 8-bit value widened (v != (v >> 8) * 257); alpha only when some pixel is not opaque; grey when
// red, green and blue are equal in every pixel, opaque grey at 1, 2 or 4 bits when every grey
// value is exact at that depth. At 8 bits or less, when 256 colours or fewer suffice, a palette
// (PLTE, and tRNS with the alphas of its translucent entries, which come first) of 1, 2, 4 or 8
// bits by their number, if its rows with PLTE and tRNS take fewer bytes uncompressed than the
// rows of the direct layout (grey, grey+alpha, RGB or RGBA): so grey wins at a depth no more than
// the palette's, and a tiny image keeps its pixels direct. Transparency is never written as a tRNS
// colour key: an image with alpha below full and no palette keeps an alpha channel. as_image
// writes the image's own layout without looking: RGB, or RGBA when the image has an alpha
// channel, at 8 bits per sample, or 16 when any channel is wider than 8 bits. Either way
// png_decode() of the result, transformed back into the image's format, gives the image (for
// channels of up to 16 bits and no bits outside the masks); libpng reads the same pixels.
//
// Not interlaced, no ancillary chunks but tRNS. Rows of a palette or under 8 bits take filter type
// 0 (None); every other row takes the filter whose output has the smallest sum of byte magnitudes
// (bytes read as signed). The rows go through zlib_compress at the given level (0 to 12, 6 the
// default) into IDAT chunks. Failure is a false result, nothing handed out (see png_encode); every
// result is [[nodiscard]].
//
// png_fast, passed as the level, asks for the fast path for frame capture (a screenshot per
// keypress or per video frame): one pass over the image in its own layout whatever layout is
// asked for (as_image: no survey), each row filtered Up or Sub, the cheaper, and one
// DEFLATE stream whose matches are guessed the way screen content repeats (a pixel back, a row
// back, a small hash of recent places), every block coded by its own symbol counts. On screen
// content two to three times faster than level 1, and usually smaller than the common single-file
// writers' output; never a palette or a narrower layout, even where one would be smaller. An image
// with a channel wider than 8 bits takes the normal path at level 1 instead.
//
// The file's map: png_layout; png_put_chunk(), the row formats and the block conversion;
// png_encode() in both forms, png_save(). The layout survey and choice are in
// vost/detail/png/layout.hpp, the row filters in vost/detail/png/filters.hpp, the reader in
// vost/png/reader.hpp.
#ifndef VOST_PNG_WRITER_HPP
#define VOST_PNG_WRITER_HPP

#include "vost/adler32.hpp"
#include "vost/byte_buffer.hpp"
#include "vost/crc32.hpp"
#include "vost/detail/abi.hpp"
#include "vost/detail/bytes.hpp"
#include "vost/detail/png/fast.hpp"
#include "vost/detail/png/filters.hpp"
#include "vost/detail/png/format.hpp"
#include "vost/detail/png/layout.hpp"
#include "vost/detail/save_file.hpp"
#include "vost/image.hpp"
#include "vost/string/core.hpp"
#include "vost/zlib.hpp"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <utility>

VOST_NAMESPACE_BEGIN

// How png_encode() and png_save() pick the file's colour type and bit depth (see above).
enum class png_layout { smallest, as_image };

// The level that asks png_encode() and png_save() for the fast path for frame capture (see above);
// outside 0 to 12, so every compression level keeps its meaning.
inline constexpr int png_fast = 256;

namespace detail {

inline void png_put_chunk(std::uint8_t*& at, const char (&type)[5], const std::uint8_t* data,
                          std::size_t length) {
  store_be32(at, static_cast<std::uint32_t>(length));
  std::memcpy(at + 4, type, 4);
  if (length) std::memcpy(at + 8, data, length);
  store_be32(at + 8 + length, crc32_calculate(at + 4, 4 + length));
  at += 12 + length;
}

// An image format (big-endian words) for image::transform().
struct png_row_format {
  unsigned depth;
  std::uint64_t alpha, red, green, blue;
};

// The rows the survey reads: red, green, blue, alpha of sample_bytes each.
inline png_row_format png_survey_format(unsigned sample_bytes) {
  const unsigned bits = 8 * sample_bytes;
  const std::uint64_t one = sample_bytes == 2 ? 0xffff : 0xff;
  return {4 * bits, one, one << 3 * bits, one << 2 * bits, one << bits};
}

// The rows of layout as the file holds them, alpha last; for a palette the survey's 8-bit rows,
// for grey under 8 bits 8-bit grey (both then packed by png_pack_row).
inline png_row_format png_expanded_format(png_layout_choice layout) {
  if (layout.colour == png_palette) return png_survey_format(1);
  const unsigned bits = layout.depth < 8 ? 8 : layout.depth;
  const std::uint64_t one = bits == 16 ? 0xffff : 0xff;
  switch (layout.colour) {
    case png_grey: return {bits, 0, one, 0, 0};
    case png_grey_alpha: return {2 * bits, one, one << bits, 0, 0};
    case png_rgb: return {3 * bits, 0, one << 2 * bits, one << bits, one};
    default: return {4 * bits, one, one << 3 * bits, one << 2 * bits, one << bits};
  }
}

// Converts in into format a block of rows at a time (so no copy of the whole image is made) and
// calls each(row, y) for every row in order until it returns false. Each row of format must fit
// in 32 bits.
template <class Each> void png_each_row(const image& in, const png_row_format& format, Each each) {
  const std::uint64_t pitch = std::uint64_t(in.width) * ((format.depth + 7) / 8);
  const std::uint64_t widest = pitch > in.pitch ? pitch : in.pitch, fit = 0xffffffffu / widest;
  const unsigned block = fit < 32 ? static_cast<unsigned>(fit) : 32;
  for (unsigned y0 = 0; y0 < in.height; y0 += block) {
    const unsigned rows = in.height - y0 < block ? in.height - y0 : block;
    image part(in.endian, in.depth, in.alpha.mask, in.red.mask, in.green.mask, in.blue.mask);
    part.allocate_(in.width, rows, false);
    std::memcpy(part.data, in.data + std::size_t(y0) * in.pitch, std::size_t(rows) * in.pitch);
    part.transform(true, format.depth, format.alpha, format.red, format.green, format.blue);
    for (unsigned y = 0; y < rows; y++)
      if (!each(part.data + std::size_t(y) * part.pitch, y0 + y)) return;
  }
}

// Writes the file around compressed bytes of zlib stream into a new[] array (data, size): the
// signature, IHDR, PLTE and tRNS of a palette (colours its entries, else unread), IDAT chunks of at
// most 2^31 - 1 bytes, IEND.
inline void png_write_file(unsigned width, unsigned height, png_layout_choice chosen,
                           const png_colour_set* colours, unsigned translucent_entries,
                           const std::uint8_t* stream, std::size_t compressed, std::uint8_t*& data,
                           std::size_t& size) {
  // PLTE and tRNS of a palette: red, green, blue of every entry; the alphas of the translucent ones.
  const unsigned entries = chosen.colour == png_palette ? colours->count : 0;
  std::uint8_t palette[3 * png_colour_set::most], alphas[png_colour_set::most];
  for (unsigned n = 0; n < entries; n++) {
    const std::uint32_t c = colours->entries[n];
    palette[3 * n] = static_cast<std::uint8_t>(c >> 24);
    palette[3 * n + 1] = static_cast<std::uint8_t>(c >> 16);
    palette[3 * n + 2] = static_cast<std::uint8_t>(c >> 8);
    alphas[n] = static_cast<std::uint8_t>(c);
  }
  const std::size_t most = 0x7fffffff, chunks = compressed / most + (compressed % most != 0);
  const std::size_t total = 8 + 25 + (entries ? 12 + 3 * entries : 0) +
                            (translucent_entries ? 12 + translucent_entries : 0) + 12 * chunks + compressed +
                            12;
  std::uint8_t* file = new std::uint8_t[total];
  std::uint8_t* at = file;
  std::memcpy(at, png_signature, 8);
  at += 8;
  std::uint8_t header[13];
  store_be32(header, width);
  store_be32(header + 4, height);
  header[8] = static_cast<std::uint8_t>(chosen.depth);
  header[9] = static_cast<std::uint8_t>(chosen.colour);
  header[10] = header[11] = header[12] = 0;  // DEFLATE, adaptive filtering, not interlaced
  png_put_chunk(at, "IHDR", header, 13);
  if (entries) png_put_chunk(at, "PLTE", palette, 3 * entries);
  if (translucent_entries) png_put_chunk(at, "tRNS", alphas, translucent_entries);
  for (std::size_t done = 0; done < compressed; done += most)
    png_put_chunk(at, "IDAT", stream + done, compressed - done < most ? compressed - done : most);
  png_put_chunk(at, "IEND", nullptr, 0);
  data = file;
  size = total;
}

// The png_fast path for an image of channels up to 8 bits, width and height already checked: the
// image's own layout (RGB or RGBA at 8 bits), each row filtered by png_fast_filter_row and the
// whole compressed by png_fast_deflate in zlib framing. False when the filtered rows do not fit
// in 32 bits.
inline bool png_encode_fast(const image& in, std::uint8_t*& data, std::size_t& size) {
  const png_layout_choice chosen = {in.alpha.depth > 0 ? png_rgba : png_rgb, 8};
  const unsigned step = png_channels(chosen.colour);
  const std::uint64_t row_bytes = png_row_bytes(chosen, in.width);
  const std::uint64_t filtered_size = (row_bytes + 1) * in.height;
  if (filtered_size > 0xffffffffu || filtered_size > std::size_t(-1)) return false;
  const std::size_t length = static_cast<std::size_t>(row_bytes);
  std::unique_ptr<std::uint8_t[]> filtered(new std::uint8_t[static_cast<std::size_t>(filtered_size)]);
  // A candidate row, then the current and the previous raw row, each behind eight zero bytes.
  std::unique_ptr<std::uint8_t[]> scratch(new std::uint8_t[length + 2 * (length + 8)]);
  std::uint8_t* current = scratch.get() + length + 8;
  std::uint8_t* prev = current + length + 8;
  std::memset(current - 8, 0, 2 * (length + 8));
  png_each_row(in, png_expanded_format(chosen), [&](const std::uint8_t* row, unsigned y) {
    std::memcpy(current, row, length);
    png_fast_filter_row(current, prev, filtered.get() + std::size_t(y) * (length + 1), length, step,
                        scratch.get());
    std::swap(current, prev);
    return true;
  });
  scratch.reset();
  const std::size_t rows_size = static_cast<std::size_t>(filtered_size);
  const std::size_t bound = zlib_compress_bound(rows_size);
  std::unique_ptr<std::uint8_t[]> stream(new std::uint8_t[bound]);
  const std::size_t n =
      png_fast_deflate(stream.get() + 2, bound - 6, filtered.get(), rows_size, step, length + 1);
  if (n == 0) return false;  // not reached: the bound always fits
  zlib_write_header(stream.get(), 1);
  store_be32(stream.get() + 2 + n, adler32(filtered.get(), rows_size));
  filtered.reset();
  png_write_file(in.width, in.height, chosen, nullptr, 0, stream.get(), n + 6, data, size);
  return true;
}

}  // namespace detail

// Encodes in as a PNG into a new[] array (data, size bytes; the caller delete[]s it) in the
// layout the opening comment describes. Not interlaced; the filtered rows go through
// zlib_compress at level (0 to 12, 6 the default; png_fast, the fast path) into IDAT chunks of at
// most 2^31 - 1 bytes.
// False (data and size untouched) when in has no buffer, a width or height of 0 or over
// 2^31 - 1, or filtered rows that do not fit in 32 bits. An image too wide for its rows of 32- or
// 64-bit words to fit in 32 bits is written as_image. An allocation that fails throws
// std::bad_alloc.
[[nodiscard]] inline bool png_encode(const image& in, std::uint8_t*& data, std::size_t& size, int level = 6,
                                     png_layout layout = png_layout::smallest) {
  using namespace detail;
  if (!in.data || in.width == 0 || in.height == 0 || in.width > 0x7fffffffu || in.height > 0x7fffffffu)
    return false;
  const bool wide = in.alpha.depth > 8 || in.red.depth > 8 || in.green.depth > 8 || in.blue.depth > 8;
  if (level == png_fast) {
    if (!wide) return png_encode_fast(in, data, size);
    level = 1;
  }
  png_layout_choice chosen = {in.alpha.depth > 0 ? png_rgba : png_rgb, wide ? 16u : 8u};
  png_survey survey;
  survey.sample_bytes = wide ? 2 : 1;
  unsigned translucent_entries = 0;
  if (layout == png_layout::smallest && std::uint64_t(in.width) * 4 * survey.sample_bytes <= 0xffffffffu) {
    png_each_row(in, png_survey_format(survey.sample_bytes), [&](const std::uint8_t* row, unsigned) {
      survey.add_row(row, in.width);
      return !survey.settled();
    });
    chosen = png_smallest_layout(survey, in.width, in.height);
    if (chosen.colour == png_palette) translucent_entries = survey.colours.translucent_first();
  }
  const std::uint64_t row_bytes = png_row_bytes(chosen, in.width);
  const std::uint64_t filtered_size = (row_bytes + 1) * in.height;
  if (filtered_size > 0xffffffffu || filtered_size > std::size_t(-1)) return false;
  const std::size_t length = static_cast<std::size_t>(row_bytes);
  // Palette and sub-8-bit rows are packed and left unfiltered; the others are the converted rows
  // themselves, each with the filter of least cost.
  const bool packed = chosen.colour == png_palette || chosen.depth < 8;
  const unsigned step = packed ? 1 : png_channels(chosen.colour) * chosen.depth / 8;

  std::unique_ptr<std::uint8_t[]> filtered(new std::uint8_t[static_cast<std::size_t>(filtered_size)]);
  // Five candidate rows, then the current and the previous raw row, each of those two behind eight
  // zero bytes (the pixel left of the first one).
  std::unique_ptr<std::uint8_t[]> scratch(packed ? nullptr : new std::uint8_t[5 * length + 2 * (length + 8)]);
  std::uint8_t* current = packed ? nullptr : scratch.get() + 5 * length + 8;
  std::uint8_t* prev = packed ? nullptr : current + length + 8;
  if (!packed) std::memset(current - 8, 0, 2 * (length + 8));
  png_each_row(in, png_expanded_format(chosen), [&](const std::uint8_t* row, unsigned y) {
    std::uint8_t* out = filtered.get() + std::size_t(y) * (length + 1);
    if (packed) {
      out[0] = 0;
      png_pack_row(chosen, survey.colours, row, in.width, out + 1);
      return true;
    }
    std::memcpy(current, row, length);
    unsigned best = 0;
    std::uint64_t best_cost = ~std::uint64_t(0);
    for (unsigned type = 0; type < 5; type++) {
      std::uint8_t* candidate = scratch.get() + type * length;
      png_filter_row(type, current, prev, candidate, length, step);
      const std::uint64_t cost = png_filter_cost(candidate, length);
      if (cost < best_cost) {
        best = type;
        best_cost = cost;
      }
    }
    out[0] = static_cast<std::uint8_t>(best);
    std::memcpy(out + 1, scratch.get() + best * length, length);
    std::swap(current, prev);
    return true;
  });
  scratch.reset();

  const std::size_t bound = zlib_compress_bound(static_cast<std::size_t>(filtered_size));
  std::unique_ptr<std::uint8_t[]> stream(new std::uint8_t[bound]);
  const std::size_t compressed =
      zlib_compress(stream.get(), bound, filtered.get(), static_cast<std::size_t>(filtered_size), level);
  filtered.reset();
  if (compressed == 0) return false;  // not reached: the bound always fits

  png_write_file(in.width, in.height, chosen, &survey.colours, translucent_entries, stream.get(), compressed,
                 data, size);
  return true;
}

// The same into out, which then owns the file; out is empty when encoding fails.
[[nodiscard]] inline bool png_encode(const image& in, byte_buffer& out, int level = 6,
                                     png_layout layout = png_layout::smallest) {
  std::uint8_t* data = nullptr;
  std::size_t size = 0;
  const bool encoded = png_encode(in, data, size, level, layout);
  out = byte_buffer(data, size);
  return encoded;
}

// Encodes in (see png_encode) and writes it to filename through a temporary beside it that is
// renamed over it; false, with any earlier file untouched, when encoding or writing fails.
[[nodiscard]] inline bool png_save(const string& filename, const image& in, int level = 6,
                                   png_layout layout = png_layout::smallest) {
  byte_buffer file;
  if (!png_encode(in, file, level, layout)) return false;
  return detail::save_file(filename.data, file.data(), file.size());
}

VOST_NAMESPACE_END

#endif
