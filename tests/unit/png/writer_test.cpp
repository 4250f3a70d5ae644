#include <vost/png/writer.hpp>

#include <vost/png/reader.hpp>

#include "support/png_checks.hpp"
#include "support/png_reference.hpp"
#include "support/reader_checks.hpp"
#include "support/temp_dir.hpp"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <ostream>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace {

using bytes = std::vector<std::uint8_t>;
using vost::png_status;
using vost_test::expect_same_pixels;

struct encode_format {
  const char* name;
  bool endian;
  unsigned depth;
  std::uint64_t a, r, g, b;
};
const encode_format encode_formats[] = {
    {"argb32", false, 32, 0xff000000u, 0xff0000u, 0xff00u, 0xffu},
    {"xrgb32", false, 32, 0, 0xff0000u, 0xff00u, 0xffu},
    {"rgb24_big_endian", true, 24, 0, 0xff0000u, 0xff00u, 0xffu},
    {"rgb565", false, 16, 0, 0xf800u, 0x7e0u, 0x1fu},
    {"argb1555", false, 16, 0x8000u, 0x7c00u, 0x3e0u, 0x1fu},
    {"argb64", false, 64, 0xffff000000000000ull, 0xffff00000000ull, 0xffff0000ull, 0xffffull},
    {"rgb48_big_endian", true, 48, 0, 0xffff00000000ull, 0xffff0000ull, 0xffffull},
    {"rgb10_a2", false, 32, 0xc0000000u, 0x3ff00000u, 0xffc00u, 0x3ffu},
};

// The filter type bytes of every row of a non-interlaced PNG of the given height and row length.
std::vector<int> filter_types(const std::uint8_t* file, std::size_t size, std::size_t rows,
                              std::size_t row_bytes) {
  bytes stream;
  for (std::size_t p = 8; p + 12 <= size;) {
    const std::uint32_t length = vost::detail::load_be32(file + p);
    if (std::memcmp(file + p + 4, "IDAT", 4) == 0)
      stream.insert(stream.end(), file + p + 8, file + p + 8 + length);
    p += 12 + length;
  }
  bytes raw(rows * (row_bytes + 1));
  uLongf length = static_cast<uLongf>(raw.size());
  EXPECT_EQ(uncompress(raw.data(), &length, stream.data(), static_cast<uLong>(stream.size())), Z_OK);
  std::vector<int> types;
  for (std::size_t y = 0; y < rows; y++) types.push_back(raw[y * (row_bytes + 1)]);
  return types;
}

}  // namespace

// Random images in many formats and sizes, with rows of noise, gradients and flat runs (so each
// filter wins somewhere), written in their own layout and read back by libpng and by png_decode
// pixel for pixel.
TEST(png_encode, reads_back_in_libpng_and_png_decode) {
  std::mt19937_64 rng(11);
  int seen[5] = {};
  for (const encode_format& f : encode_formats) {
    for (const auto& size : {std::pair<unsigned, unsigned>{1, 1}, {1, 9}, {23, 17}, {130, 40}}) {
      for (int level : {0, 1, 6, 12, vost::png_fast}) {
        SCOPED_TRACE(std::string(f.name) + " " + std::to_string(size.first) + "x" +
                     std::to_string(size.second) + " level " + std::to_string(level));
        vost::image img(f.endian, f.depth, f.a, f.r, f.g, f.b);
        img.allocate(size.first, size.second);
        for (unsigned y = 0; y < img.height; y++) {
          const unsigned kind = y % 4;
          const std::uint64_t base = rng();
          for (unsigned x = 0; x < img.width; x++) {
            const std::uint64_t v = kind == 0   ? rng()
                                    : kind == 1 ? base + x * 0x0102030405060708ull
                                    : kind == 2 ? base
                                                : base + y * 0x0101010101010101ull + x;
            img.write(img.data + (std::size_t(y) * img.width + x) * img.stride, v);
          }
        }
        std::uint8_t* data = nullptr;
        std::size_t length = 0;
        ASSERT_TRUE(vost::png_encode(img, data, length, level, vost::png_layout::as_image));
        std::unique_ptr<std::uint8_t[]> owner(data);
        const bool wide = f.depth > 32 || std::string(f.name) == "rgb10_a2";
        const unsigned channels = f.a ? 4 : 3;
        for (int t :
             filter_types(data, length, img.height, std::size_t(img.width) * channels * (wide ? 2 : 1)))
          if (t >= 0 && t < 5) seen[t]++;
        vost::image want(img);
        if (wide) {
          want.transform(false, 64, 0xffff000000000000ull, 0xffff00000000ull, 0xffff0000ull, 0xffffull);
        } else {
          want.transform(false, 32, 0xff000000u, 0xff0000u, 0xff00u, 0xffu);
        }
        vost::image got(false, 8, 0, 0, 0, 0xff);
        ASSERT_EQ(vost::png_decode(data, length, got), png_status::ok);
        ASSERT_EQ(got.depth, want.depth);
        EXPECT_TRUE(vost_test::same_bytes(got.data, want.data, std::size_t(want.pitch) * want.height));
        expect_same_pixels(want, vost_test::libpng_read(data, length));
      }
    }
  }
  for (int t = 0; t < 5; t++) EXPECT_GT(seen[t], 0) << "filter " << t << " never chosen";
}

TEST(png_encode, refuses_images_without_pixels_and_saves_through_a_temporary) {
  vost::image none(false, 32, 0xff000000u, 0xff0000u, 0xff00u, 0xffu);
  std::uint8_t* data = reinterpret_cast<std::uint8_t*>(&none);
  std::size_t size = 7;
  EXPECT_FALSE(vost::png_encode(none, data, size));
  EXPECT_EQ(size, 7u);
  vost_test::temp_dir dir;
  const std::string old = dir.put("old.png", {1, 2, 3});
  EXPECT_FALSE(vost::png_save(vost::string(old.c_str()), none));
  EXPECT_EQ(vost_test::temp_dir::get(old), (bytes{1, 2, 3}));
  vost::image img(false, 32, 0xff000000u, 0xff0000u, 0xff00u, 0xffu);
  img.allocate(3, 2);
  img.data[5] = 0x42;
  EXPECT_FALSE(vost::png_save(vost::string((dir / "missing/a.png").c_str()), img));
  EXPECT_FALSE(vost::png_save(vost::string(dir.path.string().c_str()), img));
  ASSERT_TRUE(vost::png_save(vost::string(old.c_str()), img));
  vost::image back(false, 8, 0, 0, 0, 0xff);
  ASSERT_EQ(vost::png_load(vost::string(old.c_str()), back), png_status::ok);
  EXPECT_TRUE(vost_test::same_bytes(back.data, img.data, 24));
}

namespace {

// The length of the file's first chunk of the given type, or -1 when it has none.
long chunk_length(const vost::byte_buffer& file, const char* type) {
  for (std::size_t p = 8; p + 12 <= file.size();) {
    const std::uint32_t length = vost::detail::load_be32(file.data() + p);
    if (std::memcmp(file.data() + p + 4, type, 4) == 0) return long(length);
    p += 12 + length;
  }
  return -1;
}

// The file read by png_decode is libpng's decode pixel for pixel, and transformed into the
// source's format it is the source byte for byte.
void expect_exact(const vost::image& source, const vost::byte_buffer& file) {
  vost::image got(false, 8, 0, 0, 0, 0xff);
  ASSERT_EQ(vost::png_decode(file.data(), file.size(), got), png_status::ok);
  expect_same_pixels(got, vost_test::libpng_read(file.data(), file.size()));
  got.transform(source);
  EXPECT_TRUE(vost_test::same_bytes(got.data, source.data, std::size_t(source.pitch) * source.height));
}

// Pixel (x, y) of a layout row's image, as a word of its format (bits outside the masks are cut).
using pixel_rule = std::uint64_t (*)(unsigned x, unsigned y);

struct layout_case {
  const char* name;
  encode_format format;
  unsigned width, height;
  pixel_rule pixel;
  int colour, depth;  // IHDR's colour type and bit depth
  long palette;       // PLTE entries, -1 without PLTE
  long trns;          // tRNS bytes, -1 without tRNS
};

constexpr encode_format argb32 = {"argb32", false, 32, 0xff000000u, 0xff0000u, 0xff00u, 0xffu};
constexpr encode_format xrgb32 = {"xrgb32", false, 32, 0, 0xff0000u, 0xff00u, 0xffu};
constexpr encode_format argb64 = {"argb64",          false,         64,       0xffff000000000000ull,
                                  0xffff00000000ull, 0xffff0000ull, 0xffffull};
constexpr encode_format rgb565 = {"rgb565", false, 16, 0, 0xf800u, 0x7e0u, 0x1fu};
constexpr encode_format rgb10_a2 = {"rgb10_a2", false, 32, 0xc0000000u, 0x3ff00000u, 0xffc00u, 0x3ffu};

std::uint64_t grey32(unsigned v) { return 0xff000000u | v * 0x10101u; }
// 16-bit channels holding the 8-bit values a, r, g, b widened.
std::uint64_t wide64(unsigned a, unsigned r, unsigned g, unsigned b) {
  return std::uint64_t(a * 257) << 48 | std::uint64_t(r * 257) << 32 | std::uint64_t(g * 257) << 16 | b * 257;
}
// Opaque colours, all different over an image up to 1 << 24 pixels.
std::uint64_t colour32(unsigned n) { return 0xff000000u | (n * 2654435761u >> 8 & 0xffffff); }

const layout_case layout_cases[] = {
    // 64 greys and the translucent one.
    {"grey_with_one_translucent_pixel", argb32, 32, 32,
     [](unsigned x, unsigned y) -> std::uint64_t {
       return (x == 3 && y == 5 ? 0x80000000u : 0xff000000u) | (x + 32 * y) % 64 * 3 * 0x10101u;
     },
     3, 8, 65, 1},
    {"colours_256", xrgb32, 32, 32,
     [](unsigned x, unsigned y) -> std::uint64_t { return colour32((x + 32 * y) % 256); }, 3, 8, 256, -1},
    {"colours_257", xrgb32, 257, 1, [](unsigned x, unsigned) -> std::uint64_t { return colour32(x); }, 2, 8,
     -1, -1},
    {"colours_2", argb32, 9, 3, [](unsigned x, unsigned y) -> std::uint64_t { return colour32((x + y) % 2); },
     3, 1, 2, -1},
    {"colours_4", argb32, 9, 3, [](unsigned x, unsigned y) -> std::uint64_t { return colour32((x * y) % 4); },
     3, 2, 4, -1},
    {"colours_16", argb32, 11, 5,
     [](unsigned x, unsigned y) -> std::uint64_t { return colour32((x + 3 * y) % 16); }, 3, 4, 16, -1},
    {"colours_17", argb32, 11, 5,
     [](unsigned x, unsigned y) -> std::uint64_t { return colour32((x + 3 * y) % 17); }, 3, 8, 17, -1},
    // Ten colours, three of them translucent, the first one seen opaque: only three alphas.
    {"translucent_entries_first", argb32, 10, 4,
     [](unsigned x, unsigned y) -> std::uint64_t {
       const unsigned n = (x + y) % 10;
       return colour32(n) - (n > 6 ? 0x40000000u * (n - 6) : 0);
     },
     3, 4, 10, 3},
    {"widened_16_bit_samples", argb64, 300, 2,
     [](unsigned x, unsigned y) -> std::uint64_t { return wide64(255, x & 0xff, x >> 8, y); }, 2, 8, -1, -1},
    {"one_16_bit_sample", argb64, 300, 2,
     [](unsigned x, unsigned y) -> std::uint64_t {
       return wide64(255, x & 0xff, x >> 8, y) + (x == 7 && y == 1);
     },
     2, 16, -1, -1},
    {"grey_16_bit", argb64, 5, 5,
     [](unsigned x, unsigned y) -> std::uint64_t {
       return 0xffff000000000000ull | (x * 5 + y) * 0x100010001ull;
     },
     0, 16, -1, -1},
    // Red, green and blue alike in their top bytes only: not grey.
    {"colour_in_low_bytes_16_bit", argb64, 3, 2,
     [](unsigned x, unsigned y) -> std::uint64_t {
       return 0xffff000000000000ull | 0x1234ull << 32 | (0x1200ull + x) << 16 | (0x12ffu - y);
     },
     2, 16, -1, -1},
    {"grey_alpha_16_bit", argb64, 5, 5,
     [](unsigned x, unsigned y) -> std::uint64_t {
       return std::uint64_t(x * 999) << 48 | (x + y) * 0x010101010101ull;
     },
     4, 16, -1, -1},
    {"opaque_alpha_mask", argb32, 300, 1, [](unsigned x, unsigned) -> std::uint64_t { return colour32(x); },
     2, 8, -1, -1},
    {"translucent_colours_257", argb32, 257, 1,
     [](unsigned x, unsigned) -> std::uint64_t { return colour32(x) - ((x & 0x7f) << 24); }, 6, 8, -1, -1},
    // Past 256 colours only the alpha is left to read: the last pixel is translucent.
    {"translucent_after_257_colours", argb32, 20, 20,
     [](unsigned x, unsigned y) -> std::uint64_t {
       return colour32(x + 20 * y) - (x + y == 38 ? 1u << 30 : 0);
     },
     6, 8, -1, -1},
    {"grey_alpha_257", argb32, 257, 1,
     [](unsigned x, unsigned) -> std::uint64_t { return grey32(x / 2) - ((x & 1) << 24); }, 4, 8, -1, -1},
    {"grey_1_bit", argb32, 13, 3,
     [](unsigned x, unsigned y) -> std::uint64_t { return grey32((x ^ y) & 1 ? 255 : 0); }, 0, 1, -1, -1},
    {"grey_2_bit", argb32, 13, 3,
     [](unsigned x, unsigned y) -> std::uint64_t { return grey32((x + y) % 4 * 85); }, 0, 2, -1, -1},
    {"grey_4_bit", argb32, 13, 3,
     [](unsigned x, unsigned y) -> std::uint64_t { return grey32((x + y) % 16 * 17); }, 0, 4, -1, -1},
    {"grey_256_levels", argb32, 16, 16,
     [](unsigned x, unsigned y) -> std::uint64_t { return grey32(x + 16 * y); }, 0, 8, -1, -1},
    // Three grey values that need 8 bits as grey, but 2 as palette indices.
    {"grey_three_inexact_levels", argb32, 40, 4,
     [](unsigned x, unsigned) -> std::uint64_t { return grey32(10 * (x % 3)); }, 3, 2, 3, -1},
    // A palette of four would cost more than the pixels it packs.
    {"tiny_image_keeps_rgb", argb32, 2, 2,
     [](unsigned x, unsigned y) -> std::uint64_t { return colour32(x + 2 * y); }, 2, 8, -1, -1},
    {"rgb565_few_colours", rgb565, 6, 6,
     [](unsigned x, unsigned y) -> std::uint64_t { return (x + y) % 3 * 0x7bcfu; }, 3, 2, 3, -1},
    {"rgb10_black_and_white", rgb10_a2, 6, 6,
     [](unsigned x, unsigned y) -> std::uint64_t { return (x + y) % 2 ? 0xffffffffu : 0xc0000000u; }, 0, 1,
     -1, -1},
};

void PrintTo(const layout_case& c, std::ostream* os) { *os << c.name; }

class png_layout_table : public ::testing::TestWithParam<layout_case> {};

// Each row's image is written in the layout the rule gives (IHDR, PLTE and tRNS checked), read
// back exactly by png_decode and libpng, with filter None on every row of a palette or under 8
// bits; both forms of png_encode give the same bytes.
TEST_P(png_layout_table, picks_the_smallest_exact_layout) {
  const layout_case& c = GetParam();
  const encode_format& f = c.format;
  vost::image img(f.endian, f.depth, f.a, f.r, f.g, f.b);
  img.allocate(c.width, c.height);
  for (unsigned y = 0; y < c.height; y++)
    for (unsigned x = 0; x < c.width; x++) img.write(x, y, c.pixel(x, y) & (f.a | f.r | f.g | f.b));
  vost::byte_buffer file;
  ASSERT_TRUE(vost::png_encode(img, file));
  ASSERT_GT(file.size(), 33u);
  EXPECT_EQ(file.data()[25], c.colour);
  EXPECT_EQ(file.data()[24], c.depth);
  EXPECT_EQ(chunk_length(file, "PLTE"), c.palette < 0 ? -1 : 3 * c.palette);
  EXPECT_EQ(chunk_length(file, "tRNS"), c.trns);
  expect_exact(img, file);
  const unsigned channels = c.colour == 2 ? 3 : c.colour == 6 ? 4 : c.colour == 4 ? 2 : 1;
  const std::size_t row_bytes = (std::size_t(c.width) * channels * unsigned(c.depth) + 7) / 8;
  if (c.colour == 3 || c.depth < 8) {
    for (int t : filter_types(file.data(), file.size(), c.height, row_bytes)) EXPECT_EQ(t, 0);
  }
  std::uint8_t* data = nullptr;
  std::size_t size = 0;
  ASSERT_TRUE(vost::png_encode(img, data, size));
  std::unique_ptr<std::uint8_t[]> owner(data);
  ASSERT_EQ(size, file.size());
  EXPECT_TRUE(vost_test::same_bytes(data, file.data(), size));
}

INSTANTIATE_TEST_SUITE_P(rows, png_layout_table, ::testing::ValuesIn(layout_cases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace

// Random images in every format drawn from pools of 1 to 300 colours (grey pools among them), so
// each layout is reached from each format; png_decode gives every source back exactly.
TEST(png_encode, smallest_layout_gives_every_format_back_exactly) {
  std::mt19937_64 rng(5);
  for (const encode_format& f : encode_formats) {
    for (unsigned colours : {1u, 2u, 3u, 5u, 16u, 40u, 256u, 300u}) {
      for (bool grey : {false, true}) {
        SCOPED_TRACE(std::string(f.name) + " " + std::to_string(colours) + (grey ? " grey" : ""));
        std::vector<std::uint64_t> pool(colours);
        for (auto& p : pool) {
          p = rng();
          if (grey) p = 0x0101010101010101ull * (p >> 56);
        }
        vost::image img(f.endian, f.depth, f.a, f.r, f.g, f.b);
        img.allocate(23, 17);
        for (unsigned y = 0; y < img.height; y++)
          for (unsigned x = 0; x < img.width; x++)
            img.write(x, y, pool[rng() % colours] & (f.a | f.r | f.g | f.b));
        vost::byte_buffer file;
        ASSERT_TRUE(vost::png_encode(img, file, 1));
        expect_exact(img, file);
      }
    }
  }
}

// png_layout::as_image writes what the writer wrote before it chose layouts, byte for byte: the
// CRC-32 and size of whole files (so a change to the compressor's output shows here too).
TEST(png_encode, as_image_keeps_the_earlier_bytes) {
  const struct {
    encode_format format;
    std::size_t size;
    std::uint32_t crc;
  } pins[] = {{encode_formats[0], 5685, 0x031815beu},
              {encode_formats[3], 4330, 0xefbcf38bu},
              {encode_formats[5], 11551, 0x6c1c352bu},
              {encode_formats[6], 5138, 0x9665b630u}};
  for (const auto& pin : pins) {
    const encode_format& f = pin.format;
    SCOPED_TRACE(f.name);
    vost::image img(f.endian, f.depth, f.a, f.r, f.g, f.b);
    img.allocate(37, 45);
    std::uint64_t x = 0x9e3779b97f4a7c15ull;
    for (std::size_t n = 0; n < std::size_t(img.pitch) * img.height; n++) {
      x ^= x << 13;
      x ^= x >> 7;
      x ^= x << 17;
      img.data[n] = static_cast<std::uint8_t>(n % 3 == 0 ? x : n / img.pitch * 7 + n % img.pitch);
    }
    vost::byte_buffer file;
    ASSERT_TRUE(vost::png_encode(img, file, 6, vost::png_layout::as_image));
    EXPECT_EQ(file.size(), pin.size);
    EXPECT_EQ(vost::crc32_calculate(file.data(), file.size()), pin.crc);
  }
}
