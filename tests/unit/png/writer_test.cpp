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
// filter wins somewhere), read back by libpng and by png_decode pixel for pixel.
TEST(png_encode, reads_back_in_libpng_and_png_decode) {
  std::mt19937_64 rng(11);
  int seen[5] = {};
  for (const encode_format& f : encode_formats) {
    for (const auto& size : {std::pair<unsigned, unsigned>{1, 1}, {1, 9}, {23, 17}, {130, 40}}) {
      for (int level : {0, 1, 6, 12}) {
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
        ASSERT_TRUE(vost::png_encode(img, data, length, level));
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
