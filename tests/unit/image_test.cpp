/*
 * Pins the contract of vost::image apart from bulk conversion: named formats, stride and channel
 * layout derived from depth and masks, rescaling of channel values, byte order, and who owns the
 * buffer. An image starts as a bare format description with no buffer; allocate() supplies zeroed
 * pixels, read() and write() move single pixel words, transform() replaces format and buffer
 * together, and free() drops only the buffer. The tests follow that order from description to
 * ownership. Tables hold expected values as literals, while one widening test recomputes them bit
 * by bit, so the results do not rest on the code being tested.
 */
#include <vost/image.hpp>

#include "support/image_formats.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace {

using vost::image;
using vost_test::argb32;
using vost_test::bytes_of;
using vost_test::format;

// ---- Named formats and pixels by position ----

struct named_format_case {
  const char* name;
  // The row holds a function pointer, so the test builds its own image from it and no row carries
  // a buffer.
  image (*make)();
  format expected;
  std::vector<std::uint8_t>
      memory;  // the bytes of the pixel with alpha 0x11, red 0x22, green 0x33, blue 0x44
};

// The memory bytes are the channels narrowed to their top bits, packed, then stored low byte
// first. For rgb565, red 0x22 >> 3 is 4, green 0x33 >> 2 is 12 and blue 0x44 >> 3 is 8, so the
// word is 0x2000 + 0x180 + 8 = 0x2188, stored as 0x88, 0x21. In argb1555 alpha 0x11 has its top
// bit clear, so the alpha bit is 0.
const named_format_case named_format_cases[] = {
    {"argb8888", image::argb8888, {false, 32, 0xff000000, 0xff0000, 0xff00, 0xff}, {0x44, 0x33, 0x22, 0x11}},
    {"abgr8888", image::abgr8888, {false, 32, 0xff000000, 0xff, 0xff00, 0xff0000}, {0x22, 0x33, 0x44, 0x11}},
    {"rgb888", image::rgb888, {false, 24, 0, 0xff0000, 0xff00, 0xff}, {0x44, 0x33, 0x22}},
    {"bgr888", image::bgr888, {false, 24, 0, 0xff, 0xff00, 0xff0000}, {0x22, 0x33, 0x44}},
    {"rgb565", image::rgb565, {false, 16, 0, 0xf800, 0x07e0, 0x001f}, {0x88, 0x21}},
    {"argb1555", image::argb1555, {false, 16, 0x8000, 0x7c00, 0x03e0, 0x001f}, {0xc8, 0x10}},
    {"argb16161616",
     image::argb16161616,
     {false, 64, 0xffff000000000000ull, 0xffff00000000ull, 0xffff0000ull, 0xffff},
     {0x44, 0x44, 0x33, 0x33, 0x22, 0x22, 0x11, 0x11}},
};

// Checks a named format twice: by its masks, and by the bytes it produces when it serves as the
// target of a transform. The second check also shows that a target without a buffer is enough,
// since only its format is wanted.
TEST(image, named_formats_are_their_masks) {
  for (const named_format_case& c : named_format_cases) {
    SCOPED_TRACE(c.name);
    image x = c.make();
    const format& f = c.expected;
    EXPECT_EQ(x.endian, f.endian);
    EXPECT_EQ(x.depth, f.depth);
    EXPECT_EQ(x.alpha.mask, f.a);
    EXPECT_EQ(x.red.mask, f.r);
    EXPECT_EQ(x.green.mask, f.g);
    EXPECT_EQ(x.blue.mask, f.b);
    EXPECT_EQ(x.data, nullptr);

    image source = argb32();  // 0x11223344 into the format: the bytes the comment names
    source.allocate(1, 1);
    source.write(0, 0, 0x11223344);
    source.transform(x);
    EXPECT_EQ(bytes_of(source), c.memory);
  }
}

TEST(image, pixels_by_position_are_checked) {
  image x = image::rgb888();
  x.allocate(3, 2);
  for (unsigned y = 0; y < 2; y++) {
    // Row and column both go into the value, so a read that mixes up positions cannot match: (2,
    // 1) holds 0x200002 and (2, 0) holds 0x100002.
    for (unsigned px = 0; px < 3; px++) x.write(px, y, 0x100000u * (y + 1) + px);
  }
  EXPECT_EQ(x.read(2, 1), 0x200002u);
  EXPECT_EQ(x.read(0, 1), x.read(x.data + x.pitch));  // row 1 starts a pitch in
  EXPECT_EQ(x.read(2, 0), x.read(x.data + 2 * x.stride));
  const std::vector<std::uint8_t> before = bytes_of(x);
  // Each coordinate needs its own check, not just the resulting offset: with a stride of 3 and a
  // pitch of 9, (3, 0) lands on byte 9, which is inside the buffer but belongs to pixel (0, 1).
  // The largest unsigned values cover offsets that could wrap in 32 bits.
  const struct {
    unsigned x, y;
  } outside[] = {{3, 0}, {0, 2}, {3, 2}, {static_cast<unsigned>(-1), 0}, {0, 0xffffffffu}};
  for (auto at : outside) {
    SCOPED_TRACE(std::to_string(at.x) + ", " + std::to_string(at.y));
    EXPECT_THROW(x.read(at.x, at.y), std::out_of_range);
    EXPECT_THROW(x.write(at.x, at.y, 0xffffff), std::out_of_range);
  }
  EXPECT_EQ(bytes_of(x), before);  // nothing written by a refused store

  // Position (0, 0) still lies within the kept width and height, so the refusal has to come from
  // the absent buffer. The fresh image on the last line has neither size nor buffer.
  x.free();  // dimensions kept, no buffer
  EXPECT_THROW(x.read(0, 0), std::out_of_range);
  EXPECT_THROW(image::argb8888().write(0, 0, 1), std::out_of_range);
}

TEST(image, transform_into_a_named_format_is_the_six_field_form) {
  image a = image::rgb565(), b = image::rgb565();
  a.allocate(5, 3);
  // From n = 14 the product needs 17 bits (0x10ec2); write() stores only the two bytes of the
  // stride, 0x0ec2.
  for (unsigned n = 0; n < 15; n++) a.write(n % 5, n / 5, 0x1357u * n);
  // The copy gives both images equal source bytes in separate buffers, so transforming one leaves
  // the other's input alone.
  b = a;
  a.transform(image::argb8888());
  b.transform(false, 32, 0xff000000, 0xff0000, 0xff00, 0xff);
  EXPECT_EQ(a.depth, 32u);
  EXPECT_EQ(bytes_of(a), bytes_of(b));
}

// ---- Format description ----

TEST(image, stride_follows_depth) {
  const struct {
    unsigned depth, stride;
  } cases[] = {{1, 1}, {8, 1}, {9, 2}, {16, 2}, {24, 3}, {32, 4}, {33, 5}, {64, 8}};
  for (auto c : cases) {
    SCOPED_TRACE(c.depth);
    EXPECT_EQ(image(false, c.depth, 0, 0, 0, 0).stride, c.stride);
  }
}

// A mask of zero is a missing channel and must give depth 0 and shift 0; a search for its lowest
// set bit would find none.
TEST(image, constructor_derives_channels_without_a_buffer) {
  image x(true, 64, 0xffff000000000000ull, 0x00ff0000, 0, 0x1);
  EXPECT_EQ(x.data, nullptr);
  EXPECT_EQ(x.width, 0u);
  EXPECT_EQ(x.height, 0u);
  EXPECT_EQ(x.pitch, 0u);
  EXPECT_TRUE(x.endian);
  EXPECT_EQ(x.alpha.depth, 16u);
  EXPECT_EQ(x.alpha.shift, 48u);
  EXPECT_EQ(x.red.depth, 8u);
  EXPECT_EQ(x.red.shift, 16u);
  EXPECT_EQ(x.green.depth, 0u);
  EXPECT_EQ(x.green.shift, 0u);
  EXPECT_EQ(x.blue.depth, 1u);
  EXPECT_EQ(x.blue.shift, 0u);
}

struct mask_case {
  const char* name;
  std::uint64_t mask;
  unsigned depth, shift;
};
// Depth is the length of the lowest run of set bits, shift its position. In 0x30f00 the run at
// bits 8 to 11 gives depth 4 and shift 8; bits 16 and 17 are not counted.
const mask_case mask_cases[] = {
    {"zero", 0, 0, 0},
    {"red_of_argb32", 0x00ff0000, 8, 16},
    {"alpha_of_argb64", 0xffff000000000000ull, 16, 48},
    {"all_bits", ~0ull, 64, 0},
    {"top_bit", 1ull << 63, 1, 63},
    {"gap_counts_only_the_lowest_run", 0x0f0f, 4, 0},
    {"gap_above_a_shifted_run", 0x30f00, 4, 8},
};
class mask_table : public ::testing::TestWithParam<mask_case> {};
TEST_P(mask_table, gives_depth_and_shift) {
  const mask_case& c = GetParam();
  EXPECT_EQ(image::bitDepth(c.mask), c.depth);
  EXPECT_EQ(image::bitShift(c.mask), c.shift);
}
// Row names become part of the test names, so they must be unique and use only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(rows, mask_table, ::testing::ValuesIn(mask_cases),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- Channel values ----

struct normalize_case {
  const char* name;
  std::uint64_t color;
  unsigned from, to;
  std::uint64_t expected;
};
// Widening repeats the value from the top bit down and cuts it at the target depth: 0x16 in 5 bits
// is 10110, and 10110 followed by 101 is 0xb5. Narrowing keeps the top bits: 0xb7 is 10110111,
// whose first five bits are 0x16. Sources of 33 bits and more reach 64 with a partial second copy,
// where a doubled width would overflow the word. A source depth of 0 has nothing to repeat and
// must give 0.
const normalize_case normalize_cases[] = {
    {"same_depth", 0x1234, 16, 16, 0x1234},
    {"widen_5_to_8", 0x16, 5, 8, 0xb5},
    {"widen_3_to_8", 0x5, 3, 8, 0xb6},
    {"widen_1_to_8", 0x1, 1, 8, 0xff},
    {"widen_6_to_16", 0x21, 6, 16, 0x8618},
    {"widen_8_to_16", 0xab, 8, 16, 0xabab},
    {"widen_16_to_64", 0x1234, 16, 64, 0x1234123412341234ull},
    {"widen_48_to_64_ones", 0xffffffffffffull, 48, 64, ~0ull},
    {"widen_48_to_64_pattern", 0x800000000001ull, 48, 64, 0x8000000000018000ull},
    {"widen_33_to_64", 0x100000001ull, 33, 64, 0x80000000c0000000ull},
    {"widen_63_to_64", 0x4000000000000001ull, 63, 64, 0x8000000000000003ull},
    {"narrow_8_to_5", 0xb7, 8, 5, 0x16},
    {"narrow_16_to_8", 0xffff, 16, 8, 0xff},
    {"narrow_64_to_1", 1ull << 63, 64, 1, 1},
    {"narrow_to_0", 0xff, 8, 0, 0},
    {"from_0", 0, 0, 8, 0},
};
class normalize_table : public ::testing::TestWithParam<normalize_case> {};
TEST_P(normalize_table, matches_row) {
  const normalize_case& c = GetParam();
  EXPECT_EQ(image::normalize(c.color, c.from, c.to), c.expected);
}
INSTANTIATE_TEST_SUITE_P(rows, normalize_table, ::testing::ValuesIn(normalize_cases),
                         [](const auto& info) { return std::string(info.param.name); });

// Widening must equal the first targetDepth bits of the pattern repeated, computed bit by bit.
TEST(image, normalize_widening_matches_bitwise_repetition) {
  for (unsigned from = 1; from <= 64; from++) {
    for (unsigned to = from; to <= 64; to++) {
      // Keeps the top bits of the constant, whose highest bit is set, so the value fills its whole
      // depth. Starting at 1 keeps the shift at 63 or less; a shift by 64 would be undefined.
      std::uint64_t color = 0x9e3779b97f4a7c15ull >> (64 - from);
      std::uint64_t expected = 0;
      for (unsigned bit = 0; bit < to; bit++) {
        // For 3 bits widened to 8 this picks source bits 2, 1, 0, 2, 1, 0, 2, 1.
        unsigned source_bit = from - 1 - bit % from;  // bits counted from the top
        expected = (expected << 1) | ((color >> source_bit) & 1);
      }
      ASSERT_EQ(image::normalize(color, from, to), expected) << from << " to " << to;
    }
  }
}

// ---- Pixel words and buffers ----

TEST(image, read_and_write_follow_the_byte_order) {
  std::uint8_t bytes[3];
  image little(false, 24, 0, 0, 0, 0xffffff), big(true, 24, 0, 0, 0, 0xffffff);
  little.write(bytes, 0xff112233);  // bits above the stride are dropped
  EXPECT_EQ(std::vector<std::uint8_t>(bytes, bytes + 3), (std::vector<std::uint8_t>{0x33, 0x22, 0x11}));
  EXPECT_EQ(little.read(bytes), 0x112233u);
  big.write(bytes, 0x112233);
  EXPECT_EQ(std::vector<std::uint8_t>(bytes, bytes + 3), (std::vector<std::uint8_t>{0x11, 0x22, 0x33}));
  EXPECT_EQ(big.read(bytes), 0x112233u);
}

TEST(image, read_and_write_round_trip_at_every_stride) {
  for (unsigned depth = 8; depth <= 64; depth += 8) {
    for (bool endian : {false, true}) {
      image x(endian, depth, 0, 0, 0, 0);
      // One guard byte in front, then up to eight bytes of pixel.
      std::uint8_t bytes[9] = {0};
      std::uint64_t value = 0x0102030405060708ull & (depth == 64 ? ~0ull : (1ull << depth) - 1);
      x.write(bytes + 1, value);  // odd address: no alignment needed
      EXPECT_EQ(x.read(bytes + 1), value) << depth << (endian ? " big" : " little");
      EXPECT_EQ(bytes[0], 0) << "wrote before the pixel";
      // Picks the most significant byte of the value, which comes first in big-endian order and
      // last in little-endian. At depth 24 the value is 0x060708, so 0x06 is expected in bytes[1]
      // or bytes[3]. This catches a read and write that agree with each other but use the wrong
      // order.
      unsigned first_byte = endian ? bytes[1] : bytes[depth / 8];
      EXPECT_EQ(first_byte, endian ? (value >> (depth - 8)) & 0xff : value >> (depth - 8));
    }
  }
}

TEST(image, allocate_gives_a_zero_filled_buffer) {
  image x = argb32();
  x.allocate(3, 2);
  ASSERT_NE(x.data, nullptr);
  EXPECT_EQ(x.width, 3u);
  EXPECT_EQ(x.height, 2u);
  EXPECT_EQ(x.pitch, 12u);
  for (unsigned n = 0; n < 24; n++) EXPECT_EQ(x.data[n], 0);
  x.free();
  EXPECT_EQ(x.data, nullptr);
  EXPECT_EQ(x.width, 3u);  // dimensions are left alone
}

// Both the pitch and the whole buffer size must fit in 32 bits. 65536 * 4 * 16384 is exactly 2^32,
// which would wrap to 0 and yield a buffer far too small. The pitch is checked even with zero
// rows. A refused call leaves buffer, size and format as they were, so the image stays usable.
TEST(image, sizes_beyond_32_bits_are_refused_before_anything_changes) {
  image x = argb32();
  x.allocate(2, 2);
  std::uint8_t* before = x.data;
  EXPECT_THROW(x.allocate(65536, 16384), std::length_error);   // 2^32 bytes
  EXPECT_THROW(x.allocate(0x40000000, 0), std::length_error);  // row of 2^32 bytes
  EXPECT_EQ(x.data, before);
  EXPECT_EQ(x.width, 2u);

  image wide(false, 64, 0, 0, 0, 0xff);
  wide.allocate(0x1fffffff, 0);  // 2^32 - 8 bytes per row, no rows: fits
  std::uint8_t* kept = wide.data;
  EXPECT_THROW(wide.transform(false, 72, 0, 0, 0, 0xff), std::length_error);  // 9 bytes per pixel
  EXPECT_EQ(wide.data, kept);
  EXPECT_EQ(wide.depth, 64u);
}

TEST(image, copies_own_their_buffer_and_moves_transfer_it) {
  image x = argb32();
  x.allocate(2, 1);
  x.data[0] = 7;
  image copy(x);
  EXPECT_NE(copy.data, x.data);
  EXPECT_EQ(copy.data[0], 7);
  EXPECT_EQ(copy.pitch, 8u);
  EXPECT_EQ(copy.red.shift, 16u);

  image assigned(true, 8, 0, 0, 0, 0xff);
  assigned = x;
  EXPECT_NE(assigned.data, x.data);
  EXPECT_EQ(assigned.depth, 32u);
  // A copy assignment that released its old buffer before reading the source would lose the pixels
  // here.
  const image& same = assigned;
  assigned = same;  // self copy-assignment changes nothing
  EXPECT_EQ(assigned.data[0], 7);

  // Noted before the move, because the source gives up its pointer; if both kept it, two images
  // would own one buffer.
  std::uint8_t* buffer = x.data;
  image moved(static_cast<image&&>(x));
  EXPECT_EQ(moved.data, buffer);
  EXPECT_EQ(x.data, nullptr);
  image target = argb32();
  target = static_cast<image&&>(moved);
  EXPECT_EQ(target.data, buffer);
  EXPECT_EQ(moved.data, nullptr);
  // Moving an image onto itself must keep the buffer, neither freeing it nor leaving the pointer
  // null.
  image& alias = target;
  target = static_cast<image&&>(alias);
  EXPECT_EQ(target.data, buffer);
}

TEST(image, transform_builds_a_new_buffer_and_describes_the_new_format) {
  image x(false, 64, 0xffff000000000000ull, 0x0000ffff00000000ull, 0x00000000ffff0000ull, 0xffff);
  x.allocate(4, 1);
  std::uint8_t* old = x.data;
  x.transform(true, 24, 0, 0xff0000, 0xff00, 0xff);
  // A different address is certain only if the new buffer is allocated while the old one is still
  // held, as a freed address may be handed out again.
  EXPECT_NE(x.data, old);
  EXPECT_TRUE(x.endian);
  EXPECT_EQ(x.depth, 24u);
  EXPECT_EQ(x.stride, 3u);
  EXPECT_EQ(x.pitch, 12u);
  EXPECT_EQ(x.width, 4u);
  EXPECT_EQ(x.height, 1u);
  EXPECT_EQ(x.alpha.depth, 0u);
  EXPECT_EQ(x.red.shift, 16u);

  image same = argb32();  // the same format (a copy on the fast path) still gets a new buffer
  same.allocate(3 * vost::detail::image_block, 1);
  same.data[5] = 9;
  old = same.data;
  same.transform(false, 32, 0xff000000, 0xff0000, 0xff00, 0xff);
  EXPECT_NE(same.data, old);
  EXPECT_EQ(same.data[5], 9);
}

// An empty image still gets a non-null buffer, and its pitch follows the width alone: 5 by 0 has a
// pitch of 10, while 0 by 5 has 0.
TEST(image, transform_of_an_empty_image_gives_an_empty_buffer) {
  for (auto size : {std::pair<unsigned, unsigned>{0, 5}, {5, 0}, {0, 0}}) {
    image x = argb32();
    x.allocate(size.first, size.second);
    x.transform(false, 16, 0, 0xf800, 0x07e0, 0x001f);
    EXPECT_NE(x.data, nullptr);
    EXPECT_EQ(x.stride, 2u);
    EXPECT_EQ(x.pitch, size.first * 2);
  }
}

// The kept 2 by 2 size sets the result at 2 * 2 * 2 = 8 bytes, though there are no source pixels
// to read; the conversion must not touch the null pointer and gives zeros.
TEST(image, transform_after_free_converts_zero_pixels) {
  image x = argb32();
  x.allocate(2, 2);
  x.free();
  x.transform(false, 16, 0, 0xf800, 0x07e0, 0x001f);
  ASSERT_NE(x.data, nullptr);
  for (unsigned n = 0; n < 8; n++) EXPECT_EQ(x.data[n], 0);
}

}  // namespace
