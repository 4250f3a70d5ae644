/*
 * Builds BMP files in memory, decodes them with vost::bmp_decode and compares the status and
 * pixels with values worked out separately here. A bmp_form drives both sides: write_bmp lays out
 * the file from it, and expected_word derives the 32-bit ARGB word that each raw value should
 * become. The run-length files reuse write_bmp for their header and palette, then replace the rows
 * with a command stream. The prefix and damage tests start from such files and cut them short or
 * overwrite single fields. The save tests go through a temporary directory and take
 * vost::image::transform as the reference.
 */
#include <vost/bmp.hpp>

#include "support/reader_checks.hpp"
#include "support/temp_dir.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <tuple>
#include <vector>

namespace {

using bytes = std::vector<std::uint8_t>;
using vost::bmp_status;

// Stores the low byte first, so 0x1234 becomes 34 12. Nothing checks the range: at + 1 must
// already lie inside the buffer.
void put16(bytes& b, std::size_t at, unsigned v) {
  b[at] = static_cast<std::uint8_t>(v);
  b[at + 1] = static_cast<std::uint8_t>(v >> 8);
}
// The low half goes first, so 0x11223344 is stored as 44 33 22 11.
void put32(bytes& b, std::size_t at, std::uint32_t v) {
  put16(b, at, v & 0xffff);
  put16(b, at + 2, v >> 16);
}

// ---- A small BMP writer: every header, bit count and mask placement, field by field ----
struct bmp_form {
  // Doubles as the test name given to gtest and as the key for form_named, so it must be unique
  // and use only letters, digits and underscores.
  const char* name;
  unsigned header;  // 12, 40, 52, 56, 108 or 124
  unsigned bits;    // bits per pixel
  // 0 stores plain rows, and 3 and 6 store bit fields. rle_file uses 1 for 8-bit and 2 for 4-bit
  // run-length data.
  std::uint32_t compression;
  std::uint32_t masks[4];  // red, green, blue, alpha: written for bit fields
  // Stores the first row first and writes the height as a negative number. The 12-byte header
  // branch writes no sign, so forms with that header keep this false.
  bool top_down;
  unsigned colours;  // palette entries written (0: 2^bits, recorded as 0)
};

// A file of width x height pixels whose raw values (palette indices or pixel words) are values,
// rows top to bottom, with the given palette (blue, green, red per entry).
bytes write_bmp(const bmp_form& f, unsigned width, unsigned height, const std::vector<std::uint32_t>& values,
                const bytes& palette) {
  const bool fields = f.compression == 3 || f.compression == 6;
  // A 40-byte header has no room for masks, so they follow it: three (12 bytes) for compression 3,
  // four (16 bytes) for compression 6. Longer headers hold them inside, which adds nothing here.
  const unsigned masks_after = f.header == 40 && fields ? (f.compression == 6 ? 16 : 12) : 0;
  // The fourth byte of the wider entry is left at 0.
  const unsigned entry = f.header == 12 ? 3 : 4;
  const unsigned entries = f.bits <= 8 ? (f.colours ? f.colours : 1u << f.bits) : 0;
  // Pixel data starts after the file header, info header, masks and palette. For info_4 that is 14
  // + 40 + 0 + 16 * 4 = 118, and for info_16_565 it is 14 + 40 + 12 = 66.
  const std::size_t offset = 14 + f.header + masks_after + entries * entry;
  // Rounds each row up to a multiple of 4 bytes. Three pixels of 24 bits are 72 bits: (72 + 31) /
  // 32 = 3 words, so 12 bytes with 3 of padding.
  const std::size_t row = (std::size_t(width) * f.bits + 31) / 32 * 4;
  // The zero fill matters: pixels narrower than a byte are ORed in below, and padding and
  // unwritten header fields keep this value.
  bytes b(offset + row * height, 0);
  b[0] = 'B';
  b[1] = 'M';
  put32(b, 2, static_cast<std::uint32_t>(b.size()));
  put32(b, 10, static_cast<std::uint32_t>(offset));
  put32(b, 14, f.header);  // header size
  if (f.header == 12) {
    put16(b, 18, width);
    put16(b, 20, height);
    put16(b, 22, 1);  // planes
    put16(b, 24, f.bits);
  } else {
    put32(b, 18, width);
    // Two's complement marks the top-down order: a height of 5 is written as 0xfffffffb.
    put32(b, 22, f.top_down ? std::uint32_t(-std::int32_t(height)) : height);
    put16(b, 26, 1);  // planes
    put16(b, 28, f.bits);
    put32(b, 30, f.compression);
    put32(b, 34, static_cast<std::uint32_t>(row * height));  // image size
    put32(b, 46, f.colours);                                 // colours used
    for (unsigned i = 0; i < 4; i++) {
      // Offset 54 is 14 + 40, the first byte after the short header.
      if (masks_after && 4 * i < masks_after) put32(b, 54 + 4 * i, f.masks[i]);
      // The same offset now falls inside the header. A 52-byte header ends after three masks; from
      // 56 bytes on there is a fourth, for alpha.
      if (f.header >= 52 && (i < 3 || f.header >= 56)) put32(b, 54 + 4 * i, f.masks[i]);
    }
  }
  // Reads 3 * entries bytes unchecked, so the palette passed in must be at least that long. The
  // callers here pass room for 256 entries.
  for (unsigned i = 0; i < entries; i++)
    for (unsigned c = 0; c < 3; c++) b[14 + f.header + masks_after + i * entry + c] = palette[3 * i + c];
  for (unsigned y = 0; y < height; y++) {
    // In a bottom-up file row 0 of values lands last in the data.
    const std::size_t r = offset + (f.top_down ? y : height - 1 - y) * row;
    for (unsigned x = 0; x < width; x++) {
      const std::uint32_t v = values[std::size_t(y) * width + x];
      if (f.bits < 8) {
        // The leftmost pixel takes the highest bits. At 4 bits, x = 1 gives byte 0 and shift 8 - 4
        // - 4 = 0, the low half. A value of 2^bits or more would spill into its left neighbour.
        b[r + x * f.bits / 8] |= static_cast<std::uint8_t>(v << (8 - f.bits - x * f.bits % 8));
      } else {
        for (unsigned k = 0; k < f.bits / 8; k++)
          b[r + x * f.bits / 8 + k] = static_cast<std::uint8_t>(v >> 8 * k);
      }
    }
  }
  return b;
}

// A channel of depth bits widened to 8 by repeating its bits, or cut to its top 8.
std::uint32_t widen(std::uint32_t v, unsigned depth) {
  if (depth == 0) return 0;
  if (depth >= 8) return v >> (depth - 8);
  std::uint32_t out = 0;
  // from walks down from the channel's top bit and wraps back to it after bit 0. The 5-bit value
  // 10110 thus becomes 10110101, and a 1-bit channel set to 1 becomes 0xff.
  for (int bit = 7, from = int(depth) - 1; bit >= 0; bit--, from = from ? from - 1 : int(depth) - 1)
    out |= ((v >> from) & 1) << bit;
  return out;
}

// Works from the form and the raw value alone, without reading the file, so a mistake in the
// decoder is not copied into the expectation.
std::uint32_t expected_word(const bmp_form& f, std::uint32_t v, const bytes& palette) {
  if (f.bits <= 8) {
    const unsigned entries = f.colours ? f.colours : 1u << f.bits;
    // An index past a short palette counts as opaque black. info_4_short_palette has 5 entries, so
    // raw values 5 to 15 take this path.
    if (v >= entries) return 0xff000000u;
    return 0xff000000u | std::uint32_t(palette[3 * v + 2]) << 16 | std::uint32_t(palette[3 * v + 1]) << 8 |
           palette[3 * v];
  }
  const bool fields = f.compression == 3 || f.compression == 6;
  // Without bit fields, 16-bit pixels are 5-5-5 with the top bit unused; 24-bit and 32-bit ones
  // have a byte per channel and no alpha.
  std::uint32_t m[4] = {0x7c00, 0x3e0, 0x1f, 0};
  if (f.bits != 16) m[0] = 0xff0000, m[1] = 0xff00, m[2] = 0xff;
  if (fields) std::memcpy(m, f.masks, sizeof m);
  // These two layouts store only three masks, so an alpha mask in the form never reaches the file
  // and must not count here.
  if (fields && f.header == 40 && f.compression == 3) m[3] = 0;
  if (fields && f.header == 52) m[3] = 0;
  std::uint32_t c[4];
  for (int i = 0; i < 4; i++) {
    // The test for zero is needed because __builtin_ctz(0) is undefined.
    const unsigned shift = m[i] ? static_cast<unsigned>(__builtin_ctz(m[i])) : 0;
    // Counting set bits gives the channel depth only because the masks in the table have no gaps:
    // 0x7e0 gives shift 5 and depth 6.
    c[i] = widen((v & m[i]) >> shift, static_cast<unsigned>(__builtin_popcount(m[i])));
  }
  // With no alpha mask widen returned 0, which would mean transparent; such pixels are opaque.
  if (!m[3]) c[3] = 0xff;
  return c[3] << 24 | c[0] << 16 | c[1] << 8 | c[2];
}

// Each row becomes one run of decodes_every_pixel. info_4, info_16_565 and info_32_fields are also
// looked up by name in later tests.
const bmp_form bmp_forms[] = {
    {"core_1", 12, 1, 0, {}, false, 0},
    {"core_8", 12, 8, 0, {}, false, 0},
    {"core_24", 12, 24, 0, {}, false, 0},
    {"info_1", 40, 1, 0, {}, false, 0},
    {"info_4", 40, 4, 0, {}, false, 0},
    {"info_4_short_palette", 40, 4, 0, {}, false, 5},
    {"info_8", 40, 8, 0, {}, false, 0},
    {"info_8_top_down", 40, 8, 0, {}, true, 200},
    {"info_16_555", 40, 16, 0, {}, false, 0},
    {"info_16_565", 40, 16, 3, {0xf800, 0x7e0, 0x1f, 0}, false, 0},
    {"info_16_4444", 40, 16, 6, {0xf00, 0xf0, 0xf, 0xf000}, true, 0},
    {"info_24", 40, 24, 0, {}, false, 0},
    {"info_24_top_down", 40, 24, 0, {}, true, 0},
    {"info_32", 40, 32, 0, {}, false, 0},
    {"info_32_fields", 40, 32, 3, {0xff, 0xff00, 0xff0000, 0}, false, 0},
    {"info_32_alpha_fields", 40, 32, 6, {0xff0000, 0xff00, 0xff, 0xff000000}, false, 0},
    {"info_32_10bit", 40, 32, 3, {0x3ff00000, 0xffc00, 0x3ff, 0}, false, 0},
    {"v2_16_565", 52, 16, 3, {0xf800, 0x7e0, 0x1f, 0x0}, false, 0},
    {"v3_16_1555", 56, 16, 3, {0x7c00, 0x3e0, 0x1f, 0x8000}, false, 0},
    {"v4_8", 108, 8, 0, {}, false, 0},
    {"v4_32_alpha", 108, 32, 3, {0xff0000, 0xff00, 0xff, 0xff000000}, false, 0},
    {"v5_32_alpha_top_down", 124, 32, 3, {0xff000000, 0xff0000, 0xff00, 0xff}, true, 0},
    {"v5_16_fields", 124, 16, 3, {0x7c00, 0x3e0, 0x1f, 0x8000}, false, 0},
    {"v5_24", 124, 24, 0, {}, true, 0},
};

// The row of bmp_forms named name.
const bmp_form& form_named(const char* name) {
  for (const bmp_form& f : bmp_forms)
    if (std::strcmp(f.name, name) == 0) return f;
  // ADD_FAILURE records the error without stopping the test, so a valid row must still be
  // returned.
  ADD_FAILURE() << "no bmp form " << name;
  return bmp_forms[0];
}

class bmp_forms_table : public ::testing::TestWithParam<bmp_form> {};

// Every header, bit count and mask placement at widths whose rows need padding, each pixel against
// the value its raw bits define.
TEST_P(bmp_forms_table, decodes_every_pixel) {
  const bmp_form& f = GetParam();
  // Seeded from the form, so a failing row gives the same pixels on every run.
  std::mt19937 rng(f.bits * 131 + f.header);
  bytes palette(3 * 256);
  for (auto& p : palette) p = static_cast<std::uint8_t>(rng());
  // For example, 17 pixels of 24 bits take 51 bytes, padded to 52.
  for (unsigned width : {1u, 3u, 6u, 17u}) {
    const unsigned height = 5;
    std::vector<std::uint32_t> values(width * height);
    // Values cover the whole range of the bit count, not just the palette, so short palettes also
    // meet indices beyond their end.
    const std::uint64_t top = f.bits == 32 ? 0x100000000ull : 1ull << f.bits;
    for (auto& v : values) v = static_cast<std::uint32_t>(rng() % top);
    const bytes file = write_bmp(f, width, height, values, palette);
    vost_test::exact_bytes in = vost_test::exact_copy(file);
    // Starts in an 8-bit format unlike the expected result, so the depth and mask checks prove
    // that the decoder set the format itself.
    vost::image img(false, 8, 0, 0, 0, 0xff);
    ASSERT_EQ(vost::bmp_decode(in.data(), in.size, img), bmp_status::ok) << width;
    ASSERT_EQ(img.width, width);
    ASSERT_EQ(img.height, height);
    ASSERT_EQ(img.depth, 32u);
    ASSERT_FALSE(img.endian);
    ASSERT_EQ(img.alpha.mask, 0xff000000u);
    ASSERT_EQ(img.red.mask, 0xff0000u);
    for (std::size_t n = 0; n < values.size(); n++)
      ASSERT_EQ(vost::detail::load_le32(img.data + 4 * n), expected_word(f, values[n], palette))
          << "width " << width << " pixel " << n << " raw " << values[n];
  }
}

INSTANTIATE_TEST_SUITE_P(rows, bmp_forms_table, ::testing::ValuesIn(bmp_forms),
                         [](const auto& info) { return std::string(info.param.name); });

// An RLE file (bits 8 or 4) of width x height with the given stream, palette entry i = (i, i, i).
bytes rle_file(unsigned bits, unsigned width, unsigned height, const bytes& stream) {
  const bmp_form f{"rle", 40, bits, bits == 8 ? 1u : 2u, {}, false, 0};
  bytes palette(3 * 256);
  for (unsigned i = 0; i < 256; i++)
    palette[3 * i] = palette[3 * i + 1] = palette[3 * i + 2] = static_cast<std::uint8_t>(i);
  bytes b = write_bmp(f, width, height, std::vector<std::uint32_t>(width * height, 0), palette);
  // Cuts off exactly the row bytes write_bmp added, so the stream begins at the recorded pixel
  // offset.
  b.resize(b.size() - (std::size_t(width) * bits + 31) / 32 * 4 * height);  // no plain rows
  b.insert(b.end(), stream.begin(), stream.end());
  return b;
}

// Pixel rows of an RLE image as palette indices, top row first.
std::vector<unsigned> indices(const vost::image& img) {
  std::vector<unsigned> out;
  // The first byte of each 4-byte pixel is blue, which equals the palette index because rle_file
  // makes entry i grey (i, i, i).
  for (std::size_t n = 0; n < std::size_t(img.width) * img.height; n++) out.push_back(img.data[4 * n]);
  return out;
}

TEST(bmp, rle_runs_absolute_runs_moves_and_markers) {
  struct rle_case {
    const char* name;
    unsigned bits, width, height;
    bytes stream;
    bmp_status status;
    std::vector<unsigned> rows;  // top row first
  };
  // Streams fill the image from the bottom row up, and pixels skipped by a move stay at index 0.
  // In the first case the delta moves to column 2 of the top row, giving 0 0 9 9. In the second, a
  // run of 5 keeps 2 pixels in a row of 2, and the next run lies above the only row.
  const rle_case cases[] = {
      {"rle8_all_commands",
       8,
       4,
       3,
       {3, 7,              // run: 7 7 7 (bottom row)
        0, 0,              // end of line
        0, 3, 1, 2, 3, 0,  // absolute: 1 2 3, padded to 16 bits
        0, 0,              // end of line
        0, 2, 2, 0,        // delta: two right
        2, 9,              // run: 9 9
        0, 1},             // end of bitmap
       bmp_status::ok,
       {0, 0, 9, 9, 1, 2, 3, 0, 7, 7, 7, 0}},
      {"rle8_past_row_and_image_dropped", 8, 2, 1, {5, 4, 0, 0, 3, 6, 0, 1}, bmp_status::ok, {4, 4}},
      {"rle4_runs_and_absolute",
       4,
       5,
       2,
       {5, 0x12,           // run: 1 2 1 2 1
        0, 0,              // end of line
        0, 3, 0xab, 0xc0,  // absolute: a b c, two bytes
        0, 1},
       bmp_status::ok,
       {10, 11, 12, 0, 0, 1, 2, 1, 2, 1}},
      {"no_end_marker", 8, 2, 2, {2, 1}, bmp_status::truncated, {}},
      {"absolute_run_cut", 8, 4, 1, {0, 4, 1, 2}, bmp_status::truncated, {}},
      {"delta_cut", 8, 4, 1, {0, 2, 1}, bmp_status::truncated, {}},
  };
  for (const rle_case& c : cases) {
    SCOPED_TRACE(c.name);
    const bytes file = rle_file(c.bits, c.width, c.height, c.stream);
    vost_test::exact_bytes in = vost_test::exact_copy(file);
    vost::image img(false, 8, 0, 0, 0, 0xff);
    ASSERT_EQ(vost::bmp_decode(in.data(), in.size, img), c.status);
    if (c.status == bmp_status::ok) {
      EXPECT_EQ(indices(img), c.rows);
    }
  }
}

TEST(bmp, every_prefix_is_truncated) {
  bytes palette(3 * 256, 7);
  const bytes plain = write_bmp(form_named("info_32_fields"), 3, 2, {1, 2, 3, 4, 5, 6}, palette);
  const bytes paletted = write_bmp(form_named("info_4"), 3, 2, {1, 2, 3, 4, 5, 6}, palette);
  const bytes rle = rle_file(8, 4, 3, {3, 7, 0, 0, 0, 3, 1, 2, 3, 0, 0, 2, 2, 0, 0, 1});
  for (const bytes* f : {&plain, &paletted, &rle}) {
    // An empty input has no signature to look at and is expected as not_bmp; from one byte on, the
    // expected status is truncated. The image starts without a buffer, so null data shows that a
    // failed decode left none behind.
    vost_test::expect_each_prefix(
        *f,
        [](const std::uint8_t* d, std::size_t n) {
          vost::image img(false, 8, 0, 0, 0, 0xff);
          const bmp_status s = vost::bmp_decode(d, n, img);
          EXPECT_EQ(img.data, nullptr);
          return s;
        },
        [](std::size_t n) { return n == 0 ? bmp_status::not_bmp : bmp_status::truncated; });
  }
}

TEST(bmp, damaged_headers_give_their_status) {
  bytes palette(3 * 256, 7);
  const bytes good =
      write_bmp(form_named("info_32_fields"), 3, 2, {1, 2, 3, 4, 5, 6}, palette);  // 32-bit fields
  // Copies the good file and overwrites one field of 2 or 4 bytes, so each case differs from a
  // valid file in a single place.
  const auto with = [&](std::size_t at, std::uint32_t v, unsigned size = 4) {
    bytes b = good;
    if (size == 2)
      put16(b, at, v);
    else
      put32(b, at, v);
    return b;
  };
  struct damage_case {
    const char* name;
    bytes file;
    bmp_status status;
    std::uint64_t max_pixels = 1ull << 28;
  };
  // The good file has 6 pixels, so limits of 5 and 6 test both sides of max_pixels. The last case
  // needs 3 * 0x7fffffff * 4 bytes, and its limit is lifted so that only the buffer size can
  // refuse it.
  const damage_case cases[] = {
      {"ok", good, bmp_status::ok},
      {"not_bm", with(0, 'B' | 'A' << 8, 2), bmp_status::not_bmp},
      {"header_size_41", with(14, 41), bmp_status::bad_header},
      {"width_0", with(18, 0), bmp_status::bad_header},
      {"width_negative", with(18, 0xfffffffdu), bmp_status::bad_header},
      {"height_0", with(22, 0), bmp_status::bad_header},
      {"height_min", with(22, 0x80000000u), bmp_status::bad_header},
      {"planes_2", with(26, 2, 2), bmp_status::bad_header},
      {"bits_2", with(28, 2, 2), bmp_status::unsupported},
      {"bits_64", with(28, 64, 2), bmp_status::unsupported},
      {"jpeg", with(30, 4), bmp_status::unsupported},
      {"png", with(30, 5), bmp_status::unsupported},
      {"rle8_at_32_bits", with(30, 1), bmp_status::bad_header},
      {"mask_with_gap", with(54, 0x0f0f), bmp_status::bad_header},
      {"masks_overlap", with(54, 0x1ff00), bmp_status::bad_header},
      {"rle_top_down",
       [] {
         bytes b = rle_file(8, 2, 2, {0, 1});
         // A height of -2 asks for top-down rows, which is refused for run-length data.
         put32(b, 22, 0xfffffffeu);
         return b;
       }(),
       bmp_status::bad_header},
      {"mask_past_16_bits",
       [&] {
         const bytes f16 = write_bmp(form_named("info_16_565"), 3, 2, {1, 2, 3, 4, 5, 6}, palette);
         bytes b = f16;
         // Bits 16 to 20 do not exist in a 16-bit pixel.
         put32(b, 54, 0x1f0000);
         return b;
       }(),
       bmp_status::bad_header},
      {"offset_past_end", with(10, 0xffffff00u), bmp_status::truncated},
      {"max_pixels", good, bmp_status::too_large, 5},
      {"max_pixels_met", good, bmp_status::ok, 6},
      {"buffer_over_32_bits", with(22, 0x7fffffff), bmp_status::too_large, ~std::uint64_t(0)},
  };
  for (const damage_case& c : cases) {
    SCOPED_TRACE(c.name);
    // Begins with a live image in another format and a marked first byte, so the snapshot taken
    // below would show a failed decode that replaced or altered it.
    vost::image img(true, 16, 0, 0xf00, 0xf0, 0xf);
    img.allocate(2, 1);
    img.data[0] = vost_test::canary;
    EXPECT_EQ(vost_test::read_exact_untouched_on_failure(
                  c.file,
                  [&](const std::uint8_t* data, std::size_t size) {
                    return vost::bmp_decode(data, size, img, c.max_pixels);
                  },
                  [&] { return std::make_tuple(img.data, img.data[0], img.depth, img.width, img.height); }),
              c.status);
  }
}

struct save_case {
  const char* name;
  bool endian;
  unsigned depth;
  std::uint64_t a, r, g, b;
  bool opaque;  // every alpha full (or none): a 24-bit file
};
const save_case save_cases[] = {
    {"argb32", false, 32, 0xff000000u, 0xff0000u, 0xff00u, 0xffu, false},
    {"argb32_opaque", false, 32, 0xff000000u, 0xff0000u, 0xff00u, 0xffu, true},
    {"rgb24_big_endian", true, 24, 0, 0xff0000u, 0xff00u, 0xffu, true},
    {"rgb565", false, 16, 0, 0xf800u, 0x7e0u, 0x1fu, true},
    {"argb4444", false, 16, 0xf000u, 0xf00u, 0xf0u, 0xfu, false},
    {"rgba16", true, 64, 0xffff, 0xffff000000000000ull, 0xffff00000000ull, 0xffff0000ull, false},
};

TEST(bmp, save_then_load_gives_the_image_in_8_bits) {
  vost_test::temp_dir dir;
  // A 64-bit generator, because the rgba16 pixels need all 64 bits.
  std::mt19937_64 rng(5);
  for (const save_case& c : save_cases) {
    SCOPED_TRACE(c.name);
    vost::image img(c.endian, c.depth, c.a, c.r, c.g, c.b);
    img.allocate(7, 5);
    // ORing in the alpha mask makes every pixel fully opaque. The other cases count on at least
    // one of the 35 random alphas being less than full, or a 24-bit file would be expected.
    for (std::size_t n = 0; n < 35; n++) img.write(img.data + n * img.stride, rng() | (c.opaque ? c.a : 0));
    const std::string path = dir / (std::string(c.name) + ".bmp");
    ASSERT_TRUE(vost::bmp_save(vost::string(path.c_str()), img));
    const bytes file = vost_test::temp_dir::get(path);
    // Byte 28 is the low byte of the bits-per-pixel field.
    EXPECT_EQ(file[28], c.opaque ? 24 : 32);
    vost::image back(false, 8, 0, 0, 0, 0xff);
    ASSERT_EQ(vost::bmp_load(vost::string(path.c_str()), back), bmp_status::ok);
    // Transforms a copy of the source to the loader's format, so channels deeper or shallower than
    // 8 bits are compared after the same conversion.
    vost::image want(img);
    want.transform(false, 32, 0xff000000u, 0xff0000u, 0xff00u, 0xffu);
    ASSERT_EQ(back.width, 7u);
    ASSERT_EQ(back.height, 5u);
    EXPECT_TRUE(vost_test::same_bytes(back.data, want.data, 35 * 4));
  }
}

// Covers an image with no buffer, a missing parent directory and a path that is itself a
// directory. The first aims at an existing file, whose bytes must survive the refusal.
TEST(bmp, failed_save_leaves_the_old_file) {
  vost_test::temp_dir dir;
  const std::string path = dir.put("old.bmp", {1, 2, 3});
  vost::image empty(false, 32, 0xff000000u, 0xff0000u, 0xff00u, 0xffu);
  EXPECT_FALSE(vost::bmp_save(vost::string(path.c_str()), empty));  // no buffer
  EXPECT_EQ(vost_test::temp_dir::get(path), (bytes{1, 2, 3}));
  vost::image img(false, 32, 0xff000000u, 0xff0000u, 0xff00u, 0xffu);
  img.allocate(2, 2);
  EXPECT_FALSE(vost::bmp_save(vost::string((dir / "missing/x.bmp").c_str()), img));
  EXPECT_FALSE(vost::bmp_save(vost::string(dir.path.string().c_str()), img));  // a directory
  EXPECT_EQ(vost::bmp_load(vost::string((dir / "none.bmp").c_str()), img), bmp_status::unreadable);
}

TEST(bmp, every_status_has_its_own_message) {
  vost_test::expect_distinct_messages(bmp_status::too_large, vost::bmp_message);
}

}  // namespace
