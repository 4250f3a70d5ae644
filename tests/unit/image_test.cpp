#include <vost/image.hpp>

#include <gtest/gtest.h>

#include <cstdint>
#include <stdexcept>
#include <vector>

namespace {

using vost::image;

image argb32() { return image(false, 32, 0xff000000, 0xff0000, 0xff00, 0xff); }

TEST(image, stride_follows_depth) {
  const struct {
    unsigned depth, stride;
  } cases[] = {{1, 1}, {8, 1}, {9, 2}, {16, 2}, {24, 3}, {32, 4}, {33, 5}, {64, 8}};
  for (auto c : cases) {
    SCOPED_TRACE(c.depth);
    EXPECT_EQ(image(false, c.depth, 0, 0, 0, 0).stride, c.stride);
  }
}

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

TEST(image, bit_depth_counts_only_the_lowest_run) {
  EXPECT_EQ(image::bitDepth(0x0f0f), 4u);
  EXPECT_EQ(image::bitShift(0x0f00), 8u);
  EXPECT_EQ(image::bitDepth(~0ull), 64u);
  EXPECT_EQ(image::bitShift(1ull << 63), 63u);
}

struct normalize_case {
  const char* name;
  std::uint64_t color;
  unsigned from, to;
  std::uint64_t expected;
};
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
      std::uint64_t color = 0x9e3779b97f4a7c15ull >> (64 - from);
      std::uint64_t expected = 0;
      for (unsigned bit = 0; bit < to; bit++) {
        unsigned source_bit = from - 1 - bit % from;  // bits counted from the top
        expected = (expected << 1) | ((color >> source_bit) & 1);
      }
      ASSERT_EQ(image::normalize(color, from, to), expected) << from << " to " << to;
    }
  }
}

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
      std::uint8_t bytes[9] = {0};
      std::uint64_t value = 0x0102030405060708ull & (depth == 64 ? ~0ull : (1ull << depth) - 1);
      x.write(bytes + 1, value);  // odd address: no alignment needed
      EXPECT_EQ(x.read(bytes + 1), value) << depth << (endian ? " big" : " little");
      EXPECT_EQ(bytes[0], 0) << "wrote before the pixel";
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

TEST(image, transform_to_the_same_format_keeps_only_masked_bits) {
  image x(false, 24, 0, 0xf00000, 0x0f0000, 0x0000ff);
  x.allocate(2, 1);
  x.write(x.data, 0xabcdef);
  x.write(x.data + 3, 0xffffff);
  std::uint8_t* old = x.data;
  x.transform(false, 24, 0, 0xf00000, 0x0f0000, 0x0000ff);
  EXPECT_NE(x.data, old);
  EXPECT_EQ(x.read(x.data), 0xab00efu);
  EXPECT_EQ(x.read(x.data + 3), 0xff00ffu);
}

TEST(image, transform_describes_the_new_format) {
  image x(false, 64, 0xffff000000000000ull, 0x0000ffff00000000ull, 0x00000000ffff0000ull, 0xffff);
  x.allocate(4, 1);
  x.transform(true, 24, 0, 0xff0000, 0xff00, 0xff);
  EXPECT_TRUE(x.endian);
  EXPECT_EQ(x.depth, 24u);
  EXPECT_EQ(x.stride, 3u);
  EXPECT_EQ(x.pitch, 12u);
  EXPECT_EQ(x.width, 4u);
  EXPECT_EQ(x.height, 1u);
  EXPECT_EQ(x.alpha.depth, 0u);
  EXPECT_EQ(x.red.shift, 16u);
}

TEST(image, missing_channels_become_opaque_alpha_and_zero_colour) {
  image x(false, 16, 0, 0xf800, 0x07e0, 0x001f);  // 5-6-5, no alpha
  x.allocate(1, 1);
  x.write(x.data, 0xffff);
  x.transform(false, 64, 0xffff000000000000ull, 0, 0xffff0000, 0xffff);  // no red in the target
  EXPECT_EQ(x.read(x.data), 0xffff0000ffffffffull);

  image y(false, 8, 0, 0, 0, 0xff);  // only blue
  y.allocate(1, 1);
  y.write(y.data, 0x80);
  y.transform(true, 32, 0xff000000, 0xff0000, 0xff00, 0xff);
  EXPECT_EQ(y.read(y.data), 0xff000080u);
}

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

TEST(image, transform_byte_orders_and_odd_strides) {
  // 12-bit big-endian RGB (4 bits each) to 40-bit little-endian with wide channels.
  image x(true, 12, 0, 0xf00, 0x0f0, 0x00f);
  x.allocate(3, 2);
  const std::uint64_t pixels[6] = {0xfff, 0x123, 0x800, 0x000, 0x00f, 0xa5c};
  for (unsigned n = 0; n < 6; n++) x.write(x.data + (n / 3) * x.pitch + (n % 3) * x.stride, pixels[n]);
  x.transform(false, 40, 0xff00000000ull, 0xff000000ull, 0xffff00ull, 0xffull);
  for (unsigned n = 0; n < 6; n++) {
    std::uint64_t r = (pixels[n] >> 8) & 15, g = (pixels[n] >> 4) & 15, b = pixels[n] & 15;
    std::uint64_t expected = 0xff00000000ull | (r * 0x11) << 24 | (g * 0x1111) << 8 | (b * 0x11);
    EXPECT_EQ(x.read(x.data + (n / 3) * x.pitch + (n % 3) * x.stride), expected) << n;
  }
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
  target = static_cast<image&&>(alias);
  EXPECT_EQ(target.data, buffer);
}

TEST(image, transform_after_free_converts_zero_pixels) {
  image x = argb32();
  x.allocate(2, 2);
  x.free();
  x.transform(false, 16, 0, 0xf800, 0x07e0, 0x001f);
  ASSERT_NE(x.data, nullptr);
  for (unsigned n = 0; n < 8; n++) EXPECT_EQ(x.data[n], 0);
}

}  // namespace

namespace {

// Formats drawn from a fixed generator: every depth and byte order, masks of any width and place
// (gaps and overlaps included); the fast conversion must equal the careful one bit for bit.
TEST(image, fast_conversion_equals_the_careful_one) {
  std::uint64_t seed = 42;
  auto next = [&seed](unsigned range) {
    seed = seed * 6364136223846793005ull + 1442695040888963407ull;
    return static_cast<unsigned>((seed >> 33) % range);
  };
  auto random_mask = [&](unsigned depth) -> std::uint64_t {
    unsigned kind = next(8);
    if (kind == 0) return 0;
    unsigned width = 1 + next(depth), shift = next(depth - width + 1);
    std::uint64_t mask = (width == 64 ? ~0ull : (1ull << width) - 1) << shift;
    if (kind == 1 && width > 2) mask &= ~(1ull << (shift + 1));  // a gap
    return mask;
  };
  for (unsigned round = 0; round < 3000; round++) {
    unsigned from_depth = 1 + next(64), to_depth = 1 + next(64);
    image source(next(2), from_depth, random_mask(from_depth), random_mask(from_depth),
                 random_mask(from_depth), random_mask(from_depth));
    source.allocate(1 + next(9), 1 + next(3));
    for (unsigned n = 0; n < source.pitch * source.height; n++)
      source.data[n] = static_cast<std::uint8_t>(next(256));
    std::uint64_t masks[4] = {random_mask(to_depth), random_mask(to_depth), random_mask(to_depth),
                              random_mask(to_depth)};
    bool endian = next(2);
    image fast = source, careful = source;
    fast.transform_(endian, to_depth, masks[0], masks[1], masks[2], masks[3], true);
    careful.transform_(endian, to_depth, masks[0], masks[1], masks[2], masks[3], false);
    ASSERT_EQ(fast.pitch, careful.pitch);
    ASSERT_EQ(std::vector<std::uint8_t>(fast.data, fast.data + fast.pitch * fast.height),
              std::vector<std::uint8_t>(careful.data, careful.data + careful.pitch * careful.height))
        << "round " << round << ": depth " << from_depth << " to " << to_depth;
  }
}

}  // namespace
