// Fuzzes png_decode against libpng.
// On the bytes as they came (an exact-size heap copy, so sanitizers see overreads): only the
// listed statuses; out untouched on every failure; on ok an image of the documented format whose
// every pixel equals libpng's decode of the same bytes, and libpng accepts them too (vost checks
// more than libpng, e.g. ancillary CRCs, so a refusal by vost alone is allowed). Images over 2^22
// pixels are refused by both through their limits.
// The positive property: the input also picks a colour type, depth, interlace, filter, size,
// palette and tRNS and gives the samples; libpng writes that PNG, and png_decode must read it
// back pixel for pixel as libpng does.
// The writer's property: the input also picks an image format, a size and a pool of colours (grey
// ones or any) and paints the image from it; png_encode must succeed in its smallest layout at a
// level the input picks and at png_fast (the image's own layout), and for each file png_decode
// must give libpng's decode pixel for pixel and, transformed into the source's format, the source
// byte for byte.
#include <vost/png.hpp>

#include "../tests/unit/support/png_reference.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

void check(bool condition) {
  if (!condition) std::abort();
}

constexpr std::uint64_t limit = 1u << 22;

// vost's image equals libpng's decode.
void check_same(const vost::image& img, const vost_test::rgba_pixels& ref) {
  check(ref.ok && img.width == ref.width && img.height == ref.height && !img.endian);
  const unsigned bits = ref.wide ? 16 : 8;
  check(img.depth == 4 * bits && img.alpha.shift == 3 * bits && img.red.shift == 2 * bits &&
        img.green.shift == bits && img.blue.shift == 0 && img.blue.depth == bits);
  for (std::size_t n = 0; n < std::size_t(img.width) * img.height; n++) {
    const std::uint64_t w = img.read(img.data + n * img.stride), m = bits == 16 ? 0xffff : 0xff;
    const std::uint16_t* s = ref.samples.data() + 4 * n;
    check((w >> 2 * bits & m) == s[0] && (w >> bits & m) == s[1] && (w & m) == s[2] &&
          (w >> 3 * bits & m) == s[3]);
  }
}

void decode_as_given(const std::uint8_t* data, std::size_t size) {
  std::uint8_t* exact = new std::uint8_t[size ? size : 1];
  if (size) std::memcpy(exact, data, size);
  vost::image img(true, 16, 0, 0xf00, 0xf0, 0xf);
  const vost::png_status s = vost::png_decode(exact, size, img, limit);
  check(int(s) >= 0 && int(s) <= int(vost::png_status::too_large) && s != vost::png_status::unreadable);
  if (s == vost::png_status::ok) {
    check_same(img, vost_test::libpng_read(exact, size, limit));
  } else {
    check(img.data == nullptr && img.width == 0 && img.depth == 16 && img.endian);
  }
  delete[] exact;
}

void written_by_libpng(const std::uint8_t* data, std::size_t size) {
  if (size < 6) return;
  static const int colours[] = {PNG_COLOR_TYPE_GRAY, PNG_COLOR_TYPE_RGB, PNG_COLOR_TYPE_PALETTE,
                                PNG_COLOR_TYPE_GRAY_ALPHA, PNG_COLOR_TYPE_RGB_ALPHA};
  static const int depths[5][5] = {
      {1, 2, 4, 8, 16}, {8, 16, 8, 16, 8}, {1, 2, 4, 8, 8}, {8, 16, 8, 16, 8}, {8, 16, 8, 16, 8}};
  static const int filters[] = {PNG_FILTER_NONE, PNG_FILTER_SUB,   PNG_FILTER_UP,
                                PNG_FILTER_AVG,  PNG_FILTER_PAETH, PNG_ALL_FILTERS};
  vost_test::png_recipe recipe;
  const unsigned c = data[0] % 5;
  recipe.colour = colours[c];
  recipe.depth = depths[c][data[1] % 5];
  recipe.interlace = data[2] & 1;
  recipe.filters = filters[data[2] / 2 % 6];
  const bool trns = data[2] & 0x80;
  recipe.width = 1 + data[3] % 64;
  recipe.height = 1 + data[4] % 64;
  recipe.level = data[5] % 10;
  std::size_t at = 6;
  const auto next = [&]() -> std::uint8_t {
    return at < size ? data[at++] : static_cast<std::uint8_t>(at++);
  };
  if (recipe.colour == PNG_COLOR_TYPE_PALETTE) {
    const unsigned entries = 1 + next() % (1u << recipe.depth);
    for (unsigned i = 0; i < 3 * entries; i++) recipe.palette.push_back(next());
    if (trns)
      for (unsigned i = 0, n = next() % entries + 1; i < n; i++) recipe.trns.push_back(next());
  } else if (trns && !(recipe.colour & PNG_COLOR_MASK_ALPHA)) {
    for (unsigned i = 0; i < (recipe.colour == PNG_COLOR_TYPE_RGB ? 3u : 1u); i++) {
      const unsigned v = (next() << 8 | next()) & (recipe.depth == 16 ? 0xffff : (1u << recipe.depth) - 1);
      recipe.trns.push_back(static_cast<std::uint8_t>(v >> 8));
      recipe.trns.push_back(static_cast<std::uint8_t>(v));
    }
  }
  std::vector<std::uint8_t> rows(vost_test::png_recipe_row_bytes(recipe) * recipe.height);
  for (auto& b : rows) b = next();
  const std::vector<std::uint8_t> file = vost_test::libpng_write(recipe, rows);
  check(!file.empty());
  vost::image img(false, 8, 0, 0, 0, 0xff);
  check(vost::png_decode(file.data(), file.size(), img) == vost::png_status::ok);
  check_same(img, vost_test::libpng_read(file.data(), file.size()));
}

void encoded_and_decoded(const std::uint8_t* data, std::size_t size) {
  if (size < 4) return;
  static const struct {
    bool endian;
    unsigned depth;
    std::uint64_t a, r, g, b;
  } formats[] = {{false, 32, 0xff000000u, 0xff0000u, 0xff00u, 0xffu},
                 {true, 24, 0, 0xff0000u, 0xff00u, 0xffu},
                 {false, 16, 0, 0xf800u, 0x7e0u, 0x1fu},
                 {false, 16, 0x8000u, 0x7c00u, 0x3e0u, 0x1fu},
                 {false, 64, 0xffff000000000000ull, 0xffff00000000ull, 0xffff0000ull, 0xffffull},
                 {true, 48, 0, 0xffff00000000ull, 0xffff0000ull, 0xffffull},
                 {false, 32, 0xc0000000u, 0x3ff00000u, 0xffc00u, 0x3ffu}};
  const auto& f = formats[data[0] % 7];
  vost::image img(f.endian, f.depth, f.a, f.r, f.g, f.b);
  img.allocate(1 + data[1] % 40, 1 + data[2] % 40);
  // data[3]: grey or not, the grey depth whose levels the pool takes, the pool's size.
  const bool grey = data[3] & 1;
  const unsigned levels = (1u << (1u << (data[3] >> 1 & 3))) - 1;  // 1, 3, 15 or 255
  const unsigned colours = 1 + (data[3] >> 3) * 12;                // 1 to 373
  std::size_t at = 4;
  const auto next = [&]() -> std::uint8_t {
    return at < size ? data[at++] : static_cast<std::uint8_t>(at++ * 37);
  };
  std::vector<std::uint64_t> pool(colours);
  for (auto& p : pool) {
    p = 0;
    for (int n = 0; n < 8; n++) p = p << 8 | next();
    if (grey) {
      const std::uint64_t level = (p >> 56) % (levels + 1) * (255 / levels);
      p = p & 1 ? 0x0001000100010001ull * (p >> 8 & 0xffff) : 0x0101010101010101ull * level;
      p |= p & 2 ? 0 : f.a;  // opaque, or alpha as the grey
    }
    p &= f.a | f.r | f.g | f.b;
  }
  for (unsigned y = 0; y < img.height; y++)
    for (unsigned x = 0; x < img.width; x++) img.write(x, y, pool[(next() << 8 | next()) % colours]);
  for (const int level : {data[0] / 7 % 10, vost::png_fast}) {
    vost::byte_buffer file;
    check(vost::png_encode(img, file, level));
    vost::image back(false, 8, 0, 0, 0, 0xff);
    check(vost::png_decode(file.data(), file.size(), back) == vost::png_status::ok);
    check_same(back, vost_test::libpng_read(file.data(), file.size()));
    back.transform(img);
    check(std::memcmp(back.data, img.data, std::size_t(img.pitch) * img.height) == 0);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  decode_as_given(data, size);
  written_by_libpng(data, size);
  encoded_and_decoded(data, size);
  return 0;
}
