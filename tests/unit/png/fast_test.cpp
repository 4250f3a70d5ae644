#include <vost/png/writer.hpp>

#include <vost/png/reader.hpp>

#include "support/png_checks.hpp"
#include "support/png_reference.hpp"
#include "support/reader_checks.hpp"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <ostream>
#include <random>

namespace {

using vost::png_status;

// Pixel (x, y) of a test image as a 32-bit ARGB word.
using pixel_rule = std::uint32_t (*)(unsigned x, unsigned y, std::uint32_t noise);

// Screen-like content: panels of flat colour with glyph-like dots on them.
std::uint32_t screen(unsigned x, unsigned y, std::uint32_t) {
  const unsigned panel = x / 97 + 3 * (y / 41);
  const std::uint32_t flat = 0xff000000u | (panel * 0x3a5c7eu & 0xffffff);
  const bool dot = y % 9 < 6 && (x * 7 + y * 3 + (x / 5 * 31 % 11)) % 5 < 2;
  return dot ? 0xffe6e6e6u : flat;
}
std::uint32_t gradient(unsigned x, unsigned y, std::uint32_t) {
  return 0xff000000u | (x & 0xff) << 16 | (y & 0xff) << 8 | ((x + y) / 3 & 0xff);
}
std::uint32_t random_pixels(unsigned, unsigned, std::uint32_t noise) { return noise; }
// Flat runs broken by translucent noise, so alpha varies.
std::uint32_t translucent(unsigned x, unsigned y, std::uint32_t noise) {
  return (x + y) % 13 < 3 ? noise : 0x80204060u;
}

struct fast_case {
  const char* name;
  pixel_rule rule;
  unsigned width, height;
};
const fast_case fast_cases[] = {
    {"one_pixel", screen, 1, 1},
    {"one_column", gradient, 1, 70},
    {"screen_odd_width", screen, 333, 120},
    {"screen_rows_wider_than_the_window", screen, 8999, 5},
    {"gradient", gradient, 515, 64},
    {"random", random_pixels, 257, 90},
    {"translucent", translucent, 129, 33},
};

void PrintTo(const fast_case& c, std::ostream* os) { *os << c.name; }

class png_fast_table : public ::testing::TestWithParam<fast_case> {};

}  // namespace

// Each image written at png_fast with and without alpha reads back exactly in png_decode and in
// libpng (whose zlib checks the stream and its Adler-32).
TEST_P(png_fast_table, reads_back_exactly) {
  const fast_case& c = GetParam();
  for (const std::uint32_t alpha : {0xff000000u, 0u}) {
    SCOPED_TRACE(alpha ? "rgba" : "rgb");
    vost::image img(false, 32, alpha, 0xff0000u, 0xff00u, 0xffu);
    img.allocate(c.width, c.height);
    std::mt19937 rng(7);
    for (unsigned y = 0; y < c.height; y++)
      for (unsigned x = 0; x < c.width; x++)
        img.write(x, y, c.rule(x, y, static_cast<std::uint32_t>(rng())) & (alpha | 0xffffffu));
    vost::byte_buffer file;
    ASSERT_TRUE(vost::png_encode(img, file, vost::png_fast));
    vost::image got(false, 8, 0, 0, 0, 0xff);
    ASSERT_EQ(vost::png_decode(file.data(), file.size(), got), png_status::ok);
    vost_test::expect_same_pixels(got, vost_test::libpng_read(file.data(), file.size()));
    got.transform(img);
    EXPECT_TRUE(vost_test::same_bytes(got.data, img.data, std::size_t(img.pitch) * img.height));
  }
}

INSTANTIATE_TEST_SUITE_P(rows, png_fast_table, ::testing::ValuesIn(fast_cases),
                         [](const ::testing::TestParamInfo<fast_case>& info) { return info.param.name; });

// Matches are found: a flat screen of 4 MB raw comes out tiny, noise stays within the stored bound.
TEST(png_fast, compresses_flat_screens_and_bounds_noise) {
  vost::image flat(false, 32, 0xff000000u, 0xff0000u, 0xff00u, 0xffu);
  flat.allocate(1024, 1024);
  for (std::size_t n = 0; n < std::size_t(1024) * 1024; n++) flat.write(flat.data + 4 * n, 0xff336699u);
  vost::byte_buffer file;
  ASSERT_TRUE(vost::png_encode(flat, file, vost::png_fast));
  EXPECT_LT(file.size(), 8000u);

  vost::image noise(false, 32, 0xff000000u, 0xff0000u, 0xff00u, 0xffu);
  noise.allocate(300, 300);
  std::mt19937 rng(3);
  for (std::size_t n = 0; n < std::size_t(300) * 300; n++)
    noise.write(noise.data + 4 * n, static_cast<std::uint32_t>(rng()));
  ASSERT_TRUE(vost::png_encode(noise, file, vost::png_fast));
  const std::size_t filtered = 300 * (4 * 300 + 1);
  EXPECT_LE(file.size(), 8 + 25 + 12 + 6 + vost::deflate_bound(filtered) + 12);
}
