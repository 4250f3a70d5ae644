// vost/png/writer.hpp - PNG writer: any image as an RGB or RGBA PNG of 8 or 16 bits per sample
// png_encode(in, data, size, level) writes any image as a PNG into a new[] array the caller
// releases with delete[], as file::read does; png_save(filename, in, level) writes it to a file
// through a temporary beside it that is renamed over it, so a failed save leaves an earlier file
// as it was. The file holds the image in its own layout: RGB, or RGBA when the image has an alpha
// channel, at 8 bits per sample, or 16 when any channel is wider than 8 bits (the samples as
// image::transform() gives them); not interlaced, no ancillary chunks. Each row takes the filter
// whose output has the smallest sum of byte magnitudes (bytes read as signed), and the rows go
// through zlib_compress at the given level (0 to 12, 6 the default) into IDAT chunks. png_decode()
// of the result gives the image back in its output format exactly; so does libpng.
// Failure is a false result, nothing handed out (see png_encode); both results are [[nodiscard]].
//
// The file's map: png_put_chunk(), png_encode(), png_save(). The row filters and their measure
// are in vost/detail/png/filters.hpp, the reader in vost/png/reader.hpp.
#ifndef VOST_PNG_WRITER_HPP
#define VOST_PNG_WRITER_HPP

#include "vost/crc32.hpp"
#include "vost/detail/abi.hpp"
#include "vost/detail/bytes.hpp"
#include "vost/detail/png/filters.hpp"
#include "vost/detail/png/format.hpp"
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

namespace detail {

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
[[nodiscard]] inline bool png_encode(const image& in, std::uint8_t*& data, std::size_t& size, int level = 6) {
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
[[nodiscard]] inline bool png_save(const string& filename, const image& in, int level = 6) {
  std::uint8_t* data = nullptr;
  std::size_t size = 0;
  if (!png_encode(in, data, size, level)) return false;
  std::unique_ptr<std::uint8_t[]> owner(data);
  return detail::save_file(filename.data, data, size);
}

VOST_NAMESPACE_END

#endif