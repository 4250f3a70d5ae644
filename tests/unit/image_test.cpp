/*
 * Checks an image type whose pixel format is a byte order, a depth and four channel masks: how the
 * format is derived, how pixels are read and written, who owns the buffer, and how one format
 * converts into another. Tables with hand-worked values pin down masks, channel scaling and single
 * conversions. The rest compares two routes through the same conversion, a fast one and a careful
 * one, on pixels and formats drawn from a seeded generator. An image starts as a bare format, gets
 * its buffer from allocate, and is replaced in place by transform, so the tests copy a source
 * before converting it twice.
 */
#include <vost/image.hpp>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace {

using vost::image;

// The six values that describe a pixel format, in the order the image constructor and transform
// take them. A mask of 0 means the channel is absent.
struct format {
  bool endian;
  unsigned depth;
  std::uint64_t a, r, g, b;
};

// The result is a format without a buffer; allocate must follow before pixels can be stored by
// position.
image make(const format& f) { return image(f.endian, f.depth, f.a, f.r, f.g, f.b); }
image argb32() { return image(false, 32, 0xff000000, 0xff0000, 0xff00, 0xff); }

// Takes whole rows, pitch times height. The cast makes the product std::size_t rather than 32-bit
// unsigned.
std::vector<std::uint8_t> bytes_of(const image& x) {
  return std::vector<std::uint8_t>(x.data, x.data + std::size_t(x.pitch) * x.height);
}

// Converts x to f through one path: fast (transform) or careful.
image converted(image x, const format& f, bool fast) {
  // x is the function's own copy, so the caller's image stays unconverted and can be sent down the
  // other path too.
  x.transform_(f.endian, f.depth, f.a, f.r, f.g, f.b, fast);
  return x;
}

// ---- Named formats and pixels by position ----

struct named_format_case {
  const char* name;
  // The factory under test, kept as a function pointer so that each row builds a fresh image.
  image (*make)();
  format expected;
  std::vector<std::uint8_t>
      memory;  // the bytes of the pixel with alpha 0x11, red 0x22, green 0x33, blue 0x44
};

// Narrow channels keep their top bits. In rgb565, red 0x22 becomes 4, green 0x33 becomes 12 and
// blue 0x44 becomes 8, which makes 4 << 11 | 12 << 5 | 8 = 0x2188, stored low byte first as 0x88,
// 0x21. In argb1555 the alpha 0x11 has its top bit clear, so the alpha bit is 0.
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
    // x has no buffer here: it serves only as the description of the target format.
    source.transform(x);
    EXPECT_EQ(bytes_of(source), c.memory);
  }
}

TEST(image, pixels_by_position_are_checked) {
  image x = image::rgb888();
  x.allocate(3, 2);
  for (unsigned y = 0; y < 2; y++) {
    // Each pixel gets its own value, row in the high digit and column in the low one, so a
    // mixed-up position is noticed: (2, 1) holds 0x200002.
    for (unsigned px = 0; px < 3; px++) x.write(px, y, 0x100000u * (y + 1) + px);
  }
  EXPECT_EQ(x.read(2, 1), 0x200002u);
  EXPECT_EQ(x.read(0, 1), x.read(x.data + x.pitch));  // row 1 starts a pitch in
  EXPECT_EQ(x.read(2, 0), x.read(x.data + 2 * x.stride));
  const std::vector<std::uint8_t> before = bytes_of(x);
  // Column 3 of row 0 would land at byte 9, the start of row 1 and still inside the buffer, so
  // each coordinate has to be checked by itself and not just the final offset. The huge values
  // would wrap if multiplied or added in 32 bits first.
  const struct {
    unsigned x, y;
  } outside[] = {{3, 0}, {0, 2}, {3, 2}, {static_cast<unsigned>(-1), 0}, {0, 0xffffffffu}};
  for (auto at : outside) {
    SCOPED_TRACE(std::to_string(at.x) + ", " + std::to_string(at.y));
    EXPECT_THROW(x.read(at.x, at.y), std::out_of_range);
    EXPECT_THROW(x.write(at.x, at.y, 0xffffff), std::out_of_range);
  }
  EXPECT_EQ(bytes_of(x), before);  // nothing written by a refused store

  x.free();  // dimensions kept, no buffer
  // Width and height still say 3 by 2, so a check of the coordinates alone would let this through
  // to a null buffer.
  EXPECT_THROW(x.read(0, 0), std::out_of_range);
  // A fresh format has zero width and height, so even (0, 0) is outside.
  EXPECT_THROW(image::argb8888().write(0, 0, 1), std::out_of_range);
}

TEST(image, transform_into_a_named_format_is_the_six_field_form) {
  image a = image::rgb565(), b = image::rgb565();
  a.allocate(5, 3);
  // Gives fifteen different pixels. For n = 14 the product is 0x10ec2, of which the 16-bit pixel
  // keeps 0x0ec2.
  for (unsigned n = 0; n < 15; n++) a.write(n % 5, n / 5, 0x1357u * n);
  // Copied before either transform, so both forms start from the same pixels.
  b = a;
  a.transform(image::argb8888());
  b.transform(false, 32, 0xff000000, 0xff0000, 0xff00, 0xff);
  EXPECT_EQ(a.depth, 32u);
  EXPECT_EQ(bytes_of(a), bytes_of(b));
}

// ---- Format description ----

TEST(image, stride_follows_depth) {
  // The stride is the depth in bytes, rounded up: 9 bits need 2 bytes and 33 bits need 5.
  const struct {
    unsigned depth, stride;
  } cases[] = {{1, 1}, {8, 1}, {9, 2}, {16, 2}, {24, 3}, {32, 4}, {33, 5}, {64, 8}};
  for (auto c : cases) {
    SCOPED_TRACE(c.depth);
    EXPECT_EQ(image(false, c.depth, 0, 0, 0, 0).stride, c.stride);
  }
}

TEST(image, constructor_derives_channels_without_a_buffer) {
  // The masks cover a 16-bit, an 8-bit, an absent and a single-bit channel. An absent channel must
  // report depth 0 and shift 0.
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
// The shift is the place of the lowest set bit and the depth is the length of the unbroken run
// that starts there. For 0x30f00 the run is bits 8 to 11, giving depth 4 and shift 8; bits 16 and
// 17 lie above a gap and do not count.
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
INSTANTIATE_TEST_SUITE_P(rows, mask_table, ::testing::ValuesIn(mask_cases),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- Channel values ----

struct normalize_case {
  const char* name;
  std::uint64_t color;
  unsigned from, to;
  std::uint64_t expected;
};
// Widening repeats the bits from the top: 0x16 is 10110, and eight bits of 10110 10110 are
// 10110101 = 0xb5. Narrowing keeps the top bits: 0xb7 is 10110111, of which five bits are 10110 =
// 0x16. From 33 to 64 bits, the second copy is cut after 31 bits. Depth 0 on either side gives 0.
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
      // Takes the top bits of the constant as the colour. Starting at 1 keeps the shift at 63 or
      // less; a shift by 64 would be undefined.
      std::uint64_t color = 0x9e3779b97f4a7c15ull >> (64 - from);
      std::uint64_t expected = 0;
      for (unsigned bit = 0; bit < to; bit++) {
        // For from = 3 the source bits run 2, 1, 0, 2, 1, 0 and so on, so the colour starts again
        // from its top bit as often as the target needs.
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
  // One 24-bit channel covers the whole pixel in both images, so they differ in byte order alone.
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
      // One guard byte in front, then room for the widest pixel of eight bytes.
      std::uint8_t bytes[9] = {0};
      // Depth 64 gets its own mask because 1ull << 64 is undefined. Each byte of the value is
      // different, so a swapped order cannot pass: depth 24 gives 0x060708.
      std::uint64_t value = 0x0102030405060708ull & (depth == 64 ? ~0ull : (1ull << depth) - 1);
      x.write(bytes + 1, value);  // odd address: no alignment needed
      EXPECT_EQ(x.read(bytes + 1), value) << depth << (endian ? " big" : " little");
      EXPECT_EQ(bytes[0], 0) << "wrote before the pixel";
      // This is the byte that holds the most significant part of the pixel: the first one in
      // big-endian order, the last one in little-endian order. At depth 24 it is 0x06, found at
      // bytes[1] or bytes[3].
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

TEST(image, sizes_beyond_32_bits_are_refused_before_anything_changes) {
  image x = argb32();
  x.allocate(2, 2);
  // Both the pointer and the width are compared after the refusals, so the size check has to come
  // before the old buffer is released or a field is set.
  std::uint8_t* before = x.data;
  EXPECT_THROW(x.allocate(65536, 16384), std::length_error);   // 2^32 bytes
  // The row length has its own limit: with no rows the total is 0, yet 0x40000000 * 4 does not fit
  // in 32 bits.
  EXPECT_THROW(x.allocate(0x40000000, 0), std::length_error);  // row of 2^32 bytes
  EXPECT_EQ(x.data, before);
  EXPECT_EQ(x.width, 2u);

  image wide(false, 64, 0, 0, 0, 0xff);
  wide.allocate(0x1fffffff, 0);  // 2^32 - 8 bytes per row, no rows: fits
  std::uint8_t* kept = wide.data;
  // At 9 bytes per pixel a row of 0x1fffffff pixels passes 2^32 bytes. The transform has to find
  // this out before it touches the format or the buffer, both checked below.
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
  const image& same = assigned;
  // The source is the destination itself, so an assignment that released its buffer before copying
  // would read freed memory.
  assigned = same;  // self copy-assignment changes nothing
  EXPECT_EQ(assigned.data[0], 7);

  std::uint8_t* buffer = x.data;
  image moved(static_cast<image&&>(x));
  EXPECT_EQ(moved.data, buffer);
  EXPECT_EQ(x.data, nullptr);
  image target = argb32();
  target = static_cast<image&&>(moved);
  EXPECT_EQ(target.data, buffer);
  EXPECT_EQ(moved.data, nullptr);
  image& alias = target;
  // A self-move must keep the buffer. Releasing the destination first, or clearing the source
  // last, would lose it.
  target = static_cast<image&&>(alias);
  EXPECT_EQ(target.data, buffer);
}

// ---- Conversion ----

// clang-format off
const format argb64_le = {false, 64, 0xffff000000000000ull, 0xffff00000000ull, 0xffff0000ull, 0xffffull};
// The same masks as the little-endian format: masks describe the pixel word after loading, and the
// byte order only says how that word lies in memory.
const format argb64_be = {true,  64, 0xffff000000000000ull, 0xffff00000000ull, 0xffff0000ull, 0xffffull};
const format argb32_le = {false, 32, 0xff000000, 0xff0000, 0xff00, 0xff};
const format argb32_be = {true,  32, 0xff000000, 0xff0000, 0xff00, 0xff};
const format abgr32_le = {false, 32, 0xff000000, 0xff, 0xff00, 0xff0000};
const format rgb565_le = {false, 16, 0, 0xf800, 0x07e0, 0x001f};
const format rgb24_le  = {false, 24, 0, 0xff0000, 0xff00, 0xff};
// clang-format on

struct conversion_case {
  const char* name;
  // The pixel pairs below are words as read and write see them, so the expected values do not
  // depend on either byte order.
  format from, to;
  std::vector<std::pair<std::uint64_t, std::uint64_t>> pixels;  // source word, converted word
};
// A channel missing from the source becomes all ones for alpha and 0 for a colour. Target channels
// that share bits are added, and the sum is cut to the pixel: 0xf0 + 0xf0 = 0x1e0 leaves 0xe0.
// With the gapped mask 0xf0f0 only the lowest run counts, so in 0xa5c3 red is 0xc, widened to
// 0xcc, and the 0xa above the gap adds nothing.
const conversion_case conversion_cases[] = {
    {"argb64_to_argb32", argb64_le, argb32_le, {{0x123456789abcdef0ull, 0x12569ade}, {~0ull, 0xffffffff}}},
    {"argb32_to_argb64",
     argb32_le,
     argb64_le,
     {{0x12345678, 0x1212343456567878ull}, {0x80ff00, 0x00008080ffff0000ull}}},
    {"argb32_to_rgb565", argb32_le, rgb565_le, {{0xff848284, 0x8410}, {0x12ffffff, 0xffff}, {0x00070307, 0}}},
    {"rgb565_to_argb32", rgb565_le, argb32_le, {{0xffe0, 0xffffff00}, {0x8410, 0xff848284}, {0, 0xff000000}}},
    {"rgb24_to_argb32", rgb24_le, argb32_le, {{0x123456, 0xff123456}}},
    {"argb32_to_abgr32", argb32_le, abgr32_le, {{0x11223344, 0x11443322}}},
    {"big_endian_to_little_endian", argb32_be, argb32_le, {{0x11223344, 0x11223344}}},
    {"argb64_big_to_argb32_big", argb64_be, argb32_be, {{0x123456789abcdef0ull, 0x12569ade}}},
    {"same_format_keeps_only_masked_bits",
     {false, 24, 0, 0xf00000, 0x0f0000, 0x0000ff},
     {false, 24, 0, 0xf00000, 0x0f0000, 0x0000ff},
     {{0xabcdef, 0xab00ef}, {0xffffff, 0xff00ff}}},
    {"missing_alpha_is_opaque_and_a_dropped_channel_is_gone",
     rgb565_le,
     {false, 64, 0xffff000000000000ull, 0, 0xffff0000, 0xffff},
     {{0xffff, 0xffff0000ffffffffull}}},
    {"missing_colour_is_zero", {false, 8, 0, 0, 0, 0xff}, argb32_be, {{0x80, 0xff000080}}},
    {"twelve_bit_big_endian_to_forty_bit",
     {true, 12, 0, 0xf00, 0x0f0, 0x00f},
     {false, 40, 0xff00000000ull, 0xff000000ull, 0xffff00ull, 0xffull},
     {{0xfff, 0xffffffffffull},
      {0x123, 0xff11222233ull},
      {0x800, 0xff88000000ull},
      {0x000, 0xff00000000ull},
      {0x00f, 0xff000000ffull},
      {0xa5c, 0xffaa5555ccull}}},
    {"one_bit_channels_widen_to_sixteen",
     {false, 8, 0x80, 0x40, 0x20, 0x01},
     argb64_be,
     {{0xc1, 0xffffffff0000ffffull}}},
    {"overlapping_target_channels_add",
     argb32_le,
     {false, 8, 0, 0xff, 0xff, 0},
     {{0x00102030, 0x30}, {0x00f0f000, 0xe0}}},
    {"masks_with_gaps_go_the_careful_way",
     {false, 16, 0, 0xf0f0, 0, 0x000f},
     {false, 16, 0, 0xff00, 0, 0x00ff},
     {{0xa5c3, 0xcc33}}},
};

// Each row's pixels repeated over 2.5 blocks of the fast path, then converted by both paths.
class conversion_table : public ::testing::TestWithParam<conversion_case> {};
TEST_P(conversion_table, converts_every_pixel_on_both_paths) {
  const conversion_case& c = GetParam();
  // Two whole blocks, half of one and one more pixel, so both the block loop and the remainder are
  // reached, and an error at a block boundary shows up at its pixel number.
  const unsigned count = 5 * vost::detail::image_block / 2 + 1;
  image source = make(c.from);
  source.allocate(count, 1);
  for (unsigned n = 0; n < count; n++)
    source.write(source.data + n * source.stride, c.pixels[n % c.pixels.size()].first);
  for (bool fast : {true, false}) {
    image x = converted(source, c.to, fast);
    // Rows are packed without padding, which the indexing by n * stride below relies on.
    ASSERT_EQ(x.pitch, count * x.stride);
    for (unsigned n = 0; n < count; n++) {
      ASSERT_EQ(x.read(x.data + n * x.stride), c.pixels[n % c.pixels.size()].second)
          << (fast ? "fast" : "careful") << ", pixel " << n;
    }
  }
}
INSTANTIATE_TEST_SUITE_P(rows, conversion_table, ::testing::ValuesIn(conversion_cases),
                         [](const auto& info) { return std::string(info.param.name); });

// As the driver does, but with channel values that a byte swap would change, written and checked
// as bytes, so the result cannot depend on the host's byte order.
TEST(image, converts_bytes_of_either_order_on_any_host) {
  // Both arrays hold the same word, so the source order must not change the result. Narrowed to 8
  // bits per channel it is 0x12569ade, stored as de 9a 56 12 or the reverse.
  const std::uint8_t little64[8] = {0xf0, 0xde, 0xbc, 0x9a, 0x78, 0x56, 0x34, 0x12};  // 0x123456789abcdef0
  const std::uint8_t big64[8] = {0x12, 0x34, 0x56, 0x78, 0x9a, 0xbc, 0xde, 0xf0};
  const struct {
    bool from_big, to_big;
    std::uint8_t expected[4];
  } cases[] = {{false, false, {0xde, 0x9a, 0x56, 0x12}},
               {false, true, {0x12, 0x56, 0x9a, 0xde}},
               {true, false, {0xde, 0x9a, 0x56, 0x12}},
               {true, true, {0x12, 0x56, 0x9a, 0xde}}};
  for (auto c : cases) {
    for (unsigned count :
         {4u, 3 * unsigned(vost::detail::image_block)}) {  // the driver's four pixels; blocks
      SCOPED_TRACE(std::to_string(c.from_big) + " to " + std::to_string(c.to_big) + ", " +
                   std::to_string(count));
      image x(c.from_big, 64, 0xffff000000000000ull, 0x0000ffff00000000ull, 0x00000000ffff0000ull, 0xffffull);
      x.allocate(count, 1);
      // The bytes are placed directly instead of through write, since a byte order mistake shared
      // by write and read would cancel out.
      for (unsigned n = 0; n < count; n++) std::memcpy(x.data + 8 * n, c.from_big ? big64 : little64, 8);
      x.transform(c.to_big, 32, 0xff000000, 0xff0000, 0xff00, 0xff);
      for (unsigned n = 0; n < count; n++)
        ASSERT_EQ(std::memcmp(x.data + 4 * n, c.expected, 4), 0) << "pixel " << n;
    }
  }
}

TEST(image, transform_builds_a_new_buffer_and_describes_the_new_format) {
  image x(false, 64, 0xffff000000000000ull, 0x0000ffff00000000ull, 0x00000000ffff0000ull, 0xffff);
  x.allocate(4, 1);
  // Kept only for comparing addresses; it must not be read once transform has replaced the buffer.
  std::uint8_t* old = x.data;
  x.transform(true, 24, 0, 0xff0000, 0xff00, 0xff);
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
  // Byte 5 is the second byte of pixel 1, part of its green channel. The four masks cover all 32
  // bits, so the value must survive.
  same.data[5] = 9;
  old = same.data;
  same.transform(false, 32, 0xff000000, 0xff0000, 0xff00, 0xff);
  EXPECT_NE(same.data, old);
  EXPECT_EQ(same.data[5], 9);
}

TEST(image, transform_of_an_empty_image_gives_an_empty_buffer) {
  // No columns, no rows, and neither. The result still has a non-null buffer, unlike a freed
  // image, and a pitch that follows the width alone: 10 for five columns and no rows.
  for (auto size : {std::pair<unsigned, unsigned>{0, 5}, {5, 0}, {0, 0}}) {
    image x = argb32();
    x.allocate(size.first, size.second);
    x.transform(false, 16, 0, 0xf800, 0x07e0, 0x001f);
    EXPECT_NE(x.data, nullptr);
    EXPECT_EQ(x.stride, 2u);
    EXPECT_EQ(x.pitch, size.first * 2);
  }
}

TEST(image, transform_after_free_converts_zero_pixels) {
  image x = argb32();
  x.allocate(2, 2);
  x.free();
  // The dimensions are still 2 by 2 but there are no source pixels. The new buffer is sized from
  // the dimensions, 2 * 2 * 2 = 8 bytes, and stays zero.
  x.transform(false, 16, 0, 0xf800, 0x07e0, 0x001f);
  ASSERT_NE(x.data, nullptr);
  for (unsigned n = 0; n < 8; n++) EXPECT_EQ(x.data[n], 0);
}

// ---- Fast path against the careful path ----

struct generator {
  // The whole state of the generator. A given seed repeats the same run of values, so an added or
  // removed draw changes the cases that follow it.
  std::uint64_t seed;
  // Steps a linear congruential generator modulo 2^64 and uses its high bits, because the low bits
  // of such a generator repeat after short periods. The range must not be 0.
  unsigned next(unsigned range) {
    seed = seed * 6364136223846793005ull + 1442695040888963407ull;
    return static_cast<unsigned>((seed >> 33) % range);
  }
  // A mask inside depth bits: absent, with a gap, or one run of any width and place.
  std::uint64_t mask(unsigned depth) {
    // One draw in eight gives an absent channel, one in eight asks for a gap, and the others give
    // a plain run.
    unsigned kind = next(8);
    if (kind == 0) return 0;
    // The shift is limited by the width already drawn, so the run stays inside the pixel: at depth
    // 16 a run of 5 bits starts at 0 to 11.
    unsigned width = 1 + next(depth), shift = next(depth - width + 1);
    // A full 64-bit run is a separate case because shifting by 64 is undefined.
    std::uint64_t mask = (width == 64 ? ~0ull : (1ull << width) - 1) << shift;
    // Clears the second-lowest bit of the run, so 0x1f becomes 0x1d. The width must exceed 2, or
    // no set bit would remain above the gap.
    if (kind == 1 && width > 2) mask &= ~(1ull << (shift + 1));  // a gap
    return mask;
  }
  format any_format(bool endian, unsigned depth) {
    // Members in a braced list are evaluated from left to right, so the four draws always go to
    // alpha, red, green and blue in that order. Arguments of an ordinary call would not promise
    // this.
    return {endian, depth, mask(depth), mask(depth), mask(depth), mask(depth)};
  }
  image filled(const format& f, unsigned width, unsigned height) {
    image x = make(f);
    x.allocate(width, height);
    // Fills whole bytes, so bits outside the masks and above the depth hold noise that a
    // conversion has to ignore.
    for (unsigned n = 0; n < x.pitch * x.height; n++) x.data[n] = static_cast<std::uint8_t>(next(256));
    return x;
  }
};

// A failed assertion returns from this function only, so the calling test goes on with its next
// case; the text in what tells the cases apart.
void expect_paths_agree(const image& source, const format& to, const std::string& what) {
  image fast = converted(source, to, true), careful = converted(source, to, false);
  ASSERT_EQ(fast.pitch, careful.pitch) << what;
  ASSERT_EQ(bytes_of(fast), bytes_of(careful)) << what;
}

// Every pair of strides 1 to 8, every pair of byte orders, full and partial depths, at sizes of
// whole blocks with and without a last partial one (the wide loads and stores of odd strides must
// stop short of the buffer's end): the kernels' loads, stores and byte swaps on every host.
TEST(image, fast_conversion_equals_the_careful_one_at_every_stride_and_byte_order) {
  generator g{7};
  constexpr unsigned block = vost::detail::image_block;
  // One size for each round. Round 0 uses full depths and a partial last block, round 1 may
  // shorten the target depth, and round 2 may shorten the source depth on exactly one block.
  const unsigned sizes[3] = {2 * block + 89, 2 * block, block};
  for (unsigned from_stride = 1; from_stride <= 8; from_stride++) {
    for (unsigned to_stride = 1; to_stride <= 8; to_stride++) {
      // Bit 0 is the byte order of the source and bit 1 that of the target.
      for (unsigned orders = 0; orders < 4; orders++) {
        for (unsigned round = 0; round < 3; round++) {
          // Takes off at most 7 bits, so the stride stays as chosen: stride 3 gives depths 17 to
          // 24.
          unsigned from_depth = 8 * from_stride - (round == 2 ? g.next(8) : 0);
          unsigned to_depth = 8 * to_stride - (round == 1 ? g.next(8) : 0);
          format from = g.any_format(orders & 1, from_depth), to = g.any_format(orders >> 1, to_depth);
          expect_paths_agree(g.filled(from, sizes[round], 1), to,
                             "depth " + std::to_string(from_depth) + (orders & 1 ? " big" : " little") +
                                 " to " + std::to_string(to_depth) + (orders >> 1 ? " big" : " little"));
        }
      }
    }
  }
}

// Formats drawn from a fixed generator: every depth and byte order, masks of any width and place
// (gaps and overlaps included), sizes from one pixel to a few blocks.
TEST(image, fast_conversion_equals_the_careful_one_for_any_format) {
  generator g{42};
  for (unsigned round = 0; round < 3000; round++) {
    unsigned from_depth = 1 + g.next(64), to_depth = 1 + g.next(64);
    format from = g.any_format(g.next(2), from_depth), to = g.any_format(g.next(2), to_depth);
    // One round in eight may run to three blocks; the others stay at 1 to 9 pixels, which keeps
    // 3000 rounds quick and covers the shortest rows.
    unsigned width = round % 8 == 0 ? 1 + g.next(3 * vost::detail::image_block) : 1 + g.next(9);
    expect_paths_agree(g.filled(from, width, 1 + g.next(3)), to,
                       "round " + std::to_string(round) + ": depth " + std::to_string(from_depth) + " to " +
                           std::to_string(to_depth));
  }
}

// Conversions that only move whole bytes (or set constant ones) go through byte shuffles where
// the processor has them; formats that look alike but move bits within bytes, cut bytes or add
// overlapping channels must not. Both answers must give the careful path's bytes, at sizes around
// the shuffles' groups of sixteen pixels.
struct byte_move_case {
  const char* name;
  format from, to;
  // Whether each target byte is a whole source byte or a constant. Widening 8 bits to 16
  // qualifies, since 0x12 becomes 0x1212, and so does keeping the high byte of 16. Swapping 7-bit
  // channels does not, although the shifts are multiples of eight, because the top bit of each
  // byte must be cleared.
  bool moves_bytes;
};
// clang-format off
const format rgba32_le = {false, 32, 0xff,       0xff000000, 0xff0000, 0xff00};
const format xrgb32_le = {false, 32, 0,          0xff0000,   0xff00,   0xff};
const format bgr24_be  = {true,  24, 0,          0xff,       0xff00,   0xff0000};
const format argb7_le  = {false, 32, 0x7f000000, 0x7f0000,   0x7f00,   0x7f};
const format abgr7_le  = {false, 32, 0x7f000000, 0x7f,       0x7f00,   0x7f0000};
const format abgr64_be = {true,  64, 0xffff000000000000ull, 0xffffull, 0xffff0000ull, 0xffff00000000ull};
// clang-format on
const byte_move_case byte_move_cases[] = {
    {"argb_to_abgr", argb32_le, abgr32_le, true},
    {"byte_order_swap", argb32_le, argb32_be, true},
    {"big_argb_to_little_abgr", argb32_be, abgr32_le, true},
    {"rgba_to_big_argb", rgba32_le, argb32_be, true},
    {"no_alpha_to_opaque", xrgb32_le, abgr32_le, true},
    {"alpha_dropped_to_zero_byte", argb32_be, xrgb32_le, true},
    {"rgb24_to_argb_adds_opaque_alpha", rgb24_le, argb32_le, true},
    {"big_bgr24_to_rgba", bgr24_be, rgba32_le, true},
    {"argb_to_big_bgr24", argb32_le, bgr24_be, true},
    {"rgb24_to_big_bgr24", rgb24_le, bgr24_be, true},
    {"sixteen_bit_halves_swap",
     {false, 32, 0, 0xffff0000, 0xffff, 0},
     {true, 32, 0, 0xffff, 0xffff0000, 0},
     true},
    {"seven_bit_channels_swap", argb7_le, abgr7_le, false},
    {"seven_bit_to_eight_bit", argb7_le, argb32_le, false},
    {"eight_bit_to_seven_bit", argb32_le, argb7_le, false},
    {"channels_across_bytes", {false, 32, 0, 0xff00000, 0xff000, 0xff0}, argb32_le, false},
    {"overlapping_targets_add", argb32_le, {false, 32, 0, 0xff, 0xff, 0}, false},
    {"narrowing_to_565", argb32_le, rgb565_le, false},
    {"sixty_four_bit_to_high_bytes", argb64_le, argb32_le, true},
    {"big_sixty_four_bit_to_abgr", argb64_be, abgr32_le, true},
    {"argb_to_sixty_four_bit_repeats_bytes", argb32_le, argb64_le, true},
    {"rgb24_to_big_sixty_four_bit", rgb24_le, argb64_be, true},
    {"sixty_four_bit_to_big_bgr24", argb64_le, bgr24_be, true},
    {"sixty_four_bit_channel_order", argb64_le, abgr64_be, true},
    {"sixty_four_bit_to_565", argb64_le, rgb565_le, false},
    {"twelve_bit_channels_to_eight", {false, 64, 0, 0xfff00000000, 0xfff00000, 0xfff}, argb32_le, false},
};

class byte_move_table : public ::testing::TestWithParam<byte_move_case> {};
TEST_P(byte_move_table, is_found_from_the_plan_and_converts_as_the_careful_path) {
  const byte_move_case& c = GetParam();
  // Neither image has a buffer, so the answer rests on the two formats alone.
  EXPECT_EQ(make(c.from).moves_bytes_(make(c.to)), c.moves_bytes);
  // Also as a processor without SSSE3 runs them: the general kernels instead of byte shuffles.
  for (bool ssse3 : {true, false}) {
    // The feature bit stays masked out for as long as this object lives, which is one pass of the
    // loop; a mask of 0 hides nothing.
    vost::detail::cpu_mask_scope hidden(ssse3 ? 0u : std::uint32_t(vost::detail::cpu_ssse3));
    // Seeded anew in each pass, so both settings convert the same pixels.
    generator g{11};
    // One pixel, then one below, at and above a group of sixteen, one below two groups, and 1129
    // pixels, which is seventy groups and nine left over.
    for (unsigned width : {1u, 15u, 16u, 17u, 31u, 16u * 70 + 9})
      expect_paths_agree(g.filled(c.from, width, 1), c.to,
                         std::to_string(width) + " pixels" + (ssse3 ? "" : " without SSSE3"));
  }
}
INSTANTIATE_TEST_SUITE_P(rows, byte_move_table, ::testing::ValuesIn(byte_move_cases),
                         [](const auto& info) { return std::string(info.param.name); });

// 16-bit pixels into 32-bit words run in 16-bit lanes when no two terms overlap, and in the word
// kernels when they do: both against the careful path over several whole blocks.
TEST(image, sixteen_bit_pixels_widen_as_the_careful_path) {
  // clang-format off
  const format argb1555_le = {false, 16, 0x8000, 0x7c00, 0x3e0, 0x1f};
  const format argb4444_be = {true,  16, 0xf000, 0xf00,  0xf0,  0xf};
  // The rows vary the channel order, the target byte order and the source alpha. The overlapping
  // row makes terms collide, and the last two leave 32-bit targets for 24 and 64 bits.
  const format pairs[][2] = {
      {rgb565_le, argb32_le}, {rgb565_le, abgr32_le}, {rgb565_le, argb32_be}, {argb1555_le, argb32_le},
      {argb4444_be, abgr32_le}, {rgb565_le, {false, 32, 0, 0xff, 0xff, 0xff}},  // overlapping targets add
      {rgb565_le, {false, 24, 0, 0xff0000, 0xff00, 0xff}}, {argb1555_le, argb64_le}};
  // clang-format on
  generator g{5};
  for (const auto& pair : pairs) {
    SCOPED_TRACE(std::to_string(pair[0].depth) + " to " + std::to_string(pair[1].depth));
    // Three whole blocks and five pixels more, so the remainder after the block loop is compared
    // as well.
    expect_paths_agree(g.filled(pair[0], 3 * vost::detail::image_block + 5, 1), pair[1], "");
  }
}

// The 3-byte loads of 32-bit words: the processor-specific kernel against the portable one, which
// the conversions above no longer reach on such a processor. Only the low 24 bits of each word are
// the pixel (the portable load keeps the next pixel's byte above it).
TEST(image, three_byte_loads_agree_with_the_portable_kernel) {
  using kernels = vost::detail::image_kernels<std::uint32_t>;
  constexpr unsigned block = vost::detail::image_block;
  // Without the feature there is no separate kernel to compare, so the test is skipped instead of
  // passing on nothing.
  if (!vost::detail::cpu_has(vost::detail::cpu_ssse3))
    GTEST_SKIP() << "no processor-specific 3-byte load here";
  generator g{3};
  // The extra byte is for the portable load, which also takes the byte after each pixel; after the
  // last pixel that byte would otherwise lie outside the vector.
  std::vector<std::uint8_t> in(3 * block + 1);
  for (auto& byte : in) byte = static_cast<std::uint8_t>(g.next(256));
  for (bool big : {false, true}) {
    std::vector<std::uint32_t> fast(block), portable(block);
    // load picks a kernel by stride and byte order, and its last argument says whether the
    // processor-specific one may be used. The kernel takes byte pointers, hence the cast, and
    // fills one block of words.
    kernels::load(3, big, true)(in.data(), reinterpret_cast<std::uint8_t*>(fast.data()));
    kernels::load(3, big, false)(in.data(), reinterpret_cast<std::uint8_t*>(portable.data()));
    for (unsigned n = 0; n < block; n++)
      ASSERT_EQ(fast[n] & 0xffffff, portable[n] & 0xffffff) << (big ? "big" : "little") << ", pixel " << n;
  }
}

}  // namespace
