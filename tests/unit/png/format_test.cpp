#include <vost/png/reader.hpp>

#include <vost/crc32.hpp>

#include "support/png_reference.hpp"
#include "support/reader_checks.hpp"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <random>
#include <string>
#include <tuple>
#include <vector>

namespace {

using bytes = std::vector<std::uint8_t>;
using vost::png_status;

// The formats a caller may ask for: those written straight from the rows (bytes of 8-bit
// channels in any order, with or without alpha, either byte order) and those converted.
struct format_case {
  const char* name;
  vost::image format;
};
const format_case format_cases[] = {
    {"argb8888", vost::image::argb8888()},
    {"abgr8888", vost::image::abgr8888()},
    {"rgb888", vost::image::rgb888()},
    {"bgr888", vost::image::bgr888()},
    {"rgb_and_zero_bytes", vost::image(false, 32, 0, 0xff, 0xff00, 0xff0000)},
    {"rgba8888_big_endian", vost::image(true, 32, 0xff, 0xff000000, 0xff0000, 0xff00)},
    {"argb16161616", vost::image::argb16161616()},
    {"rgb565", vost::image::rgb565()},
    {"argb1555", vost::image::argb1555()},
    {"grey8", vost::image(false, 8, 0, 0, 0, 0xff)},
    {"red_at_top_of_64", vost::image(true, 64, 0xff, 0xff00000000000000ull, 0xff0000, 0xf)},
};

// Every field and byte of an image, to compare two as wholes.
auto facts(const vost::image& x) {
  return std::make_tuple(x.width, x.height, x.pitch, x.endian, x.depth, x.stride, x.alpha.mask, x.red.mask,
                         x.green.mask, x.blue.mask, bytes(x.data, x.data + std::size_t(x.pitch) * x.height));
}

// A libpng file of random samples (palette images with a full palette, so any index has an
// entry); tRNS names the first pixel's colour, or gives all but one palette entry an alpha.
bytes random_file(int colour, int depth, bool interlace, bool trns, std::mt19937& rng) {
  vost_test::png_recipe recipe;
  recipe.width = 1 + rng() % 40;
  recipe.height = 1 + rng() % 12;
  recipe.depth = depth;
  recipe.colour = colour;
  recipe.interlace = interlace;
  bytes rows(vost_test::png_recipe_row_bytes(recipe) * recipe.height);
  for (std::uint8_t& b : rows) b = static_cast<std::uint8_t>(rng() % 4 ? rng() : 0xff);
  if (colour == PNG_COLOR_TYPE_PALETTE) {
    for (unsigned i = 0; i < 3u << depth; i++) recipe.palette.push_back(static_cast<std::uint8_t>(rng()));
    if (trns)
      for (unsigned i = 0; i + 1 < 1u << depth; i++) recipe.trns.push_back(static_cast<std::uint8_t>(rng()));
  } else if (trns) {
    const int channels = colour == PNG_COLOR_TYPE_RGB ? 3 : 1;
    for (int c = 0; c < channels; c++) {
      const unsigned v = depth == 16 ? rows[2 * c] << 8 | rows[2 * c + 1] : rows[c] >> (8 - depth);
      recipe.trns.push_back(static_cast<std::uint8_t>(v >> 8));
      recipe.trns.push_back(static_cast<std::uint8_t>(v));
    }
  }
  return vost_test::libpng_write(recipe, rows);
}

// Every colour type, depth and interlace, with and without tRNS, into every format: the pixels
// png_decode() gives, converted by transform(), field for field and byte for byte.
TEST(png_format, equals_decode_then_transform_on_every_form) {
  std::mt19937 rng(1024);
  for (const vost_test::png_form& f : vost_test::png_forms) {
    for (int depth : f.depths) {
      for (bool interlace : {false, true}) {
        for (bool trns : {false, true}) {
          if (trns && (f.colour & PNG_COLOR_MASK_ALPHA)) continue;
          const bytes file = random_file(f.colour, depth, interlace, trns, rng);
          ASSERT_FALSE(file.empty());
          vost::image want(false, 8, 0, 0, 0, 0xff);
          ASSERT_EQ(vost::png_decode(file.data(), file.size(), want), png_status::ok);
          for (const format_case& c : format_cases) {
            SCOPED_TRACE("colour " + std::to_string(f.colour) + " depth " + std::to_string(depth) +
                         (interlace ? " interlaced" : "") + (trns ? " tRNS" : "") + " into " + c.name);
            vost::image converted = want;
            converted.transform(c.format);
            vost::image got(false, 8, 0, 0, 0, 0xff);
            ASSERT_EQ(vost_test::read_exact(file,
                                            [&](const std::uint8_t* data, std::size_t size) {
                                              return vost::png_decode(data, size, got, c.format);
                                            }),
                      png_status::ok);
            ASSERT_EQ(facts(got), facts(converted));
          }
        }
      }
    }
  }
}

// A file that fails gives the plain form's status and leaves out as it was, whatever the format:
// every prefix of a good file, and a target buffer over 32 bits refused before anything is
// decoded (its ARGB words would fit: 0x30000000 pixels of 4 bytes, but not of 8).
TEST(png_format, failures_give_the_plain_status_and_leave_out_alone) {
  std::mt19937 rng(5);
  const bytes file = random_file(PNG_COLOR_TYPE_RGB_ALPHA, 8, true, false, rng);
  vost::image out(true, 16, 0, 0xf00, 0xf0, 0xf);
  out.allocate(2, 1);
  out.data[0] = vost_test::canary;
  const auto seen = [&] { return std::make_tuple(out.data, out.data[0], out.width, out.depth, out.endian); };
  for (std::size_t n = 0; n < file.size(); n++) {
    const bytes prefix(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(n));
    vost::image plain(false, 8, 0, 0, 0, 0xff);
    const png_status want = vost::png_decode(prefix.data(), prefix.size(), plain);
    for (const format_case& c : {format_cases[1], format_cases[7]}) {
      SCOPED_TRACE(std::to_string(n) + " bytes into " + c.name);
      EXPECT_EQ(vost_test::read_exact_untouched_on_failure(
                    prefix,
                    [&](const std::uint8_t* data, std::size_t size) {
                      return vost::png_decode(data, size, out, c.format);
                    },
                    seen),
                want);
    }
  }
  bytes huge = vost_test::libpng_write(vost_test::png_recipe{}, bytes(3, 7));  // one RGB pixel
  // IHDR's width (at offset 16) made 0x30000000, its CRC (at 29, over type and data) made anew.
  huge[16] = 0x30;
  huge[17] = huge[18] = huge[19] = 0;
  const std::uint32_t crc = vost::crc32_calculate(huge.data() + 12, 17);
  for (int k = 0; k < 4; k++) huge[29 + k] = static_cast<std::uint8_t>(crc >> (24 - 8 * k));
  EXPECT_EQ(vost_test::read_exact_untouched_on_failure(
                huge,
                [&](const std::uint8_t* data, std::size_t size) {
                  return vost::png_decode(data, size, out, vost::image::argb16161616(), 1ull << 40);
                },
                seen),
            png_status::too_large);
}

}  // namespace
