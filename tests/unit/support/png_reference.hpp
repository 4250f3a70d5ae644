// tests/unit/support/png_reference.hpp - libpng as the independent reference PNG writer and reader
// libpng_write() makes a PNG from packed rows in any colour type, depth, interlace and filter
// choice, with an optional palette and tRNS. libpng_read() decodes any PNG to RGBA samples of 8 or
// 16 bits (palette and low depths expanded, grey copied into red, green and blue, tRNS turned into
// alpha, opaque alpha added), which is what vost's reader must give pixel for pixel.
// libpng reports errors by longjmp: setjmp sits in small functions of plain pointers (libpng's
// calls only), so no C++ object lives across the jump.
#ifndef VOST_TESTS_SUPPORT_PNG_REFERENCE_HPP
#define VOST_TESTS_SUPPORT_PNG_REFERENCE_HPP

#include <png.h>

#include <csetjmp>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace vost_test {

struct png_recipe {
  unsigned width = 1, height = 1;
  int depth = 8, colour = PNG_COLOR_TYPE_RGB;
  bool interlace = false;
  int filters = PNG_ALL_FILTERS;      // PNG_FILTER_NONE ... PNG_FILTER_PAETH, or several
  int level = 6;                      // zlib level
  std::vector<std::uint8_t> palette;  // red, green, blue per entry
  std::vector<std::uint8_t> trns;     // palette alphas, or the key's 16-bit samples, big-endian
  std::size_t idat_size = 8192;       // libpng's IDAT chunk size
};

// Every colour type with the bit depths PNG allows it.
struct png_form {
  int colour;
  std::vector<int> depths;
};
inline const png_form png_forms[] = {{PNG_COLOR_TYPE_GRAY, {1, 2, 4, 8, 16}},
                                     {PNG_COLOR_TYPE_RGB, {8, 16}},
                                     {PNG_COLOR_TYPE_PALETTE, {1, 2, 4, 8}},
                                     {PNG_COLOR_TYPE_GRAY_ALPHA, {8, 16}},
                                     {PNG_COLOR_TYPE_RGB_ALPHA, {8, 16}}};

// Bytes of one packed row of the recipe's image.
inline std::size_t png_recipe_row_bytes(const png_recipe& s) {
  const int channels = s.colour == PNG_COLOR_TYPE_RGB          ? 3
                       : s.colour == PNG_COLOR_TYPE_RGB_ALPHA  ? 4
                       : s.colour == PNG_COLOR_TYPE_GRAY_ALPHA ? 2
                                                               : 1;
  return (std::size_t(s.width) * channels * s.depth + 7) / 8;
}

namespace detail_png {
inline void append(png_structp png, png_bytep data, png_size_t length) {
  auto* out = static_cast<std::vector<std::uint8_t>*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + length);
}
inline void flush(png_structp) {}
struct source {
  const std::uint8_t* data;
  std::size_t size, at;
};
inline void take(png_structp png, png_bytep data, png_size_t length) {
  auto* in = static_cast<source*>(png_get_io_ptr(png));
  if (in->size - in->at < length) png_error(png, "end of input");
  std::memcpy(data, in->data + in->at, length);
  in->at += length;
}
inline void quiet(png_structp, png_const_charp) {}  // warnings
[[noreturn]] inline void fail(png_structp png, png_const_charp) { png_longjmp(png, 1); }
}  // namespace detail_png

// libpng's write calls for recipe; false when libpng reported an error. setjmp lives here, in a
// function of plain pointers that cannot be inlined, so no C++ object's state spans the jump.
inline bool write_calls(png_structp png, png_infop info, const png_recipe& recipe, png_bytep* rows,
                        const png_color* colours, int entries, png_color_16* key,
                        std::vector<std::uint8_t>* out) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_set_write_fn(png, out, detail_png::append, detail_png::flush);
  png_set_check_for_invalid_index(png, 0);  // indices past the palette are written as given
  png_set_IHDR(png, info, recipe.width, recipe.height, recipe.depth, recipe.colour,
               recipe.interlace ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  if (entries) png_set_PLTE(png, info, colours, entries);
  if (!recipe.trns.empty()) {
    if (recipe.colour == PNG_COLOR_TYPE_PALETTE) {
      png_set_tRNS(png, info, recipe.trns.data(), static_cast<int>(recipe.trns.size()), nullptr);
    } else {
      png_set_tRNS(png, info, nullptr, 0, key);
    }
  }
  png_set_filter(png, PNG_FILTER_TYPE_BASE, recipe.filters);
  png_set_compression_level(png, recipe.level);
  png_set_compression_buffer_size(png, recipe.idat_size);
  png_write_info(png, info);
  if (recipe.interlace) png_set_interlace_handling(png);
  png_write_image(png, rows);
  png_write_end(png, info);
  return true;
}

// The PNG libpng writes for recipe from rows (height rows of png_recipe_row_bytes each, back to back);
// empty if libpng refused.
inline std::vector<std::uint8_t> libpng_write(const png_recipe& recipe,
                                              const std::vector<std::uint8_t>& rows) {
  std::vector<std::uint8_t> out;
  std::vector<png_bytep> pointers(recipe.height);
  const std::size_t row_bytes = png_recipe_row_bytes(recipe);
  for (unsigned y = 0; y < recipe.height; y++)
    pointers[y] = const_cast<png_bytep>(rows.data() + y * row_bytes);
  std::vector<png_color> colours(recipe.palette.size() / 3);
  for (std::size_t i = 0; i < colours.size(); i++)
    colours[i] = png_color{recipe.palette[3 * i], recipe.palette[3 * i + 1], recipe.palette[3 * i + 2]};
  png_color_16 key{};
  const auto sample = [&](std::size_t i) {
    return static_cast<png_uint_16>(recipe.trns[2 * i] << 8 | recipe.trns[2 * i + 1]);
  };
  if (recipe.colour == PNG_COLOR_TYPE_GRAY && recipe.trns.size() >= 2) key.gray = sample(0);
  if (recipe.colour == PNG_COLOR_TYPE_RGB && recipe.trns.size() >= 6) {
    key.red = sample(0);
    key.green = sample(1);
    key.blue = sample(2);
  }
  png_structp png =
      png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, detail_png::fail, detail_png::quiet);
  png_infop info = png_create_info_struct(png);
  const bool ok = write_calls(png, info, recipe, pointers.data(), colours.data(),
                              static_cast<int>(colours.size()), &key, &out);
  png_destroy_write_struct(&png, &info);
  if (!ok) out.clear();
  return out;
}

// libpng's decode: width x height pixels of red, green, blue, alpha samples, 16 bits when wide.
struct rgba_pixels {
  bool ok = false;
  unsigned width = 0, height = 0;
  bool wide = false;
  std::vector<std::uint16_t> samples;  // four per pixel, rows top to bottom
};

// The header and transforms of libpng's read; false on an error (setjmp as in write_calls).
inline bool read_info_calls(png_structp png, png_infop info, detail_png::source* in, std::uint64_t max_pixels,
                            png_uint_32* width, png_uint_32* height, int* depth, std::size_t* row_bytes) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_set_read_fn(png, in, detail_png::take);
  png_read_info(png, info);
  *width = png_get_image_width(png, info);
  *height = png_get_image_height(png, info);
  if (std::uint64_t(*width) * *height > max_pixels) return false;
  *depth = png_get_bit_depth(png, info);
  png_set_expand(png);
  png_set_gray_to_rgb(png);
  png_set_add_alpha(png, 0xffff, PNG_FILLER_AFTER);
  png_set_interlace_handling(png);
  png_read_update_info(png, info);
  *row_bytes = png_get_rowbytes(png, info);
  return true;
}

inline bool read_rows_calls(png_structp png, png_bytep* rows) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_read_image(png, rows);
  png_read_end(png, nullptr);
  return true;
}

// Decodes data[0..size) with libpng, IEND and the chunks after IDAT included; ok false when libpng
// refuses it or it is larger than max_pixels.
inline rgba_pixels libpng_read(const std::uint8_t* data, std::size_t size,
                               std::uint64_t max_pixels = 1u << 24) {
  rgba_pixels result;
  detail_png::source in{data, size, 0};
  png_uint_32 width = 0, height = 0;
  int depth = 0;
  std::size_t row_bytes = 0;
  png_structp png =
      png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, detail_png::fail, detail_png::quiet);
  png_infop info = png_create_info_struct(png);
  std::vector<std::uint8_t> buffer;
  std::vector<png_bytep> rows;
  bool ok = read_info_calls(png, info, &in, max_pixels, &width, &height, &depth, &row_bytes);
  if (ok) {
    buffer.resize(row_bytes * height);
    rows.resize(height);
    for (png_uint_32 y = 0; y < height; y++) rows[y] = buffer.data() + y * row_bytes;
    ok = read_rows_calls(png, rows.data());
  }
  png_destroy_read_struct(&png, &info, nullptr);
  if (!ok) return result;
  result.ok = true;
  result.width = width;
  result.height = height;
  result.wide = depth == 16;
  result.samples.resize(std::size_t(width) * height * 4);
  for (std::size_t i = 0; i < result.samples.size(); i++)
    result.samples[i] =
        result.wide ? static_cast<std::uint16_t>(buffer[2 * i] << 8 | buffer[2 * i + 1]) : buffer[i];
  return result;
}

}  // namespace vost_test

#endif
