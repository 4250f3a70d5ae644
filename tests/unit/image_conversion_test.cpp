// Conversions: every row and generated format through the fast path and its kernels, against
// the careful per-pixel path that defines the result; every dispatched path run the same way.
#include <vost/image.hpp>

#include "support/image_formats.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace {

using vost::image;
using vost_test::bytes_of;
using vost_test::converted;
using vost_test::format;
using vost_test::make;

// ---- Conversion ----

// clang-format off
const format argb64_le = {false, 64, 0xffff000000000000ull, 0xffff00000000ull, 0xffff0000ull, 0xffffull};
const format argb64_be = {true,  64, 0xffff000000000000ull, 0xffff00000000ull, 0xffff0000ull, 0xffffull};
const format argb32_le = {false, 32, 0xff000000, 0xff0000, 0xff00, 0xff};
const format argb32_be = {true,  32, 0xff000000, 0xff0000, 0xff00, 0xff};
const format abgr32_le = {false, 32, 0xff000000, 0xff, 0xff00, 0xff0000};
const format rgb565_le = {false, 16, 0, 0xf800, 0x07e0, 0x001f};
const format rgb24_le  = {false, 24, 0, 0xff0000, 0xff00, 0xff};
// clang-format on

struct conversion_case {
  const char* name;
  format from, to;
  std::vector<std::pair<std::uint64_t, std::uint64_t>> pixels;  // source word, converted word
};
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
  const unsigned count = 5 * vost::detail::image_block / 2 + 1;
  image source = make(c.from);
  source.allocate(count, 1);
  for (unsigned n = 0; n < count; n++)
    source.write(source.data + n * source.stride, c.pixels[n % c.pixels.size()].first);
  for (bool fast : {true, false}) {
    image x = converted(source, c.to, fast);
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
      for (unsigned n = 0; n < count; n++) std::memcpy(x.data + 8 * n, c.from_big ? big64 : little64, 8);
      x.transform(c.to_big, 32, 0xff000000, 0xff0000, 0xff00, 0xff);
      for (unsigned n = 0; n < count; n++)
        ASSERT_EQ(std::memcmp(x.data + 4 * n, c.expected, 4), 0) << "pixel " << n;
    }
  }
}

// ---- Fast path against the careful path ----

struct generator {
  std::uint64_t seed;
  unsigned next(unsigned range) {
    seed = seed * 6364136223846793005ull + 1442695040888963407ull;
    return static_cast<unsigned>((seed >> 33) % range);
  }
  // A mask inside depth bits: absent, with a gap, or one run of any width and place.
  std::uint64_t mask(unsigned depth) {
    unsigned kind = next(8);
    if (kind == 0) return 0;
    unsigned width = 1 + next(depth), shift = next(depth - width + 1);
    std::uint64_t mask = (width == 64 ? ~0ull : (1ull << width) - 1) << shift;
    if (kind == 1 && width > 2) mask &= ~(1ull << (shift + 1));  // a gap
    return mask;
  }
  format any_format(bool endian, unsigned depth) {
    return {endian, depth, mask(depth), mask(depth), mask(depth), mask(depth)};
  }
  image filled(const format& f, unsigned width, unsigned height) {
    image x = make(f);
    x.allocate(width, height);
    for (unsigned n = 0; n < x.pitch * x.height; n++) x.data[n] = static_cast<std::uint8_t>(next(256));
    return x;
  }
};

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
  const unsigned sizes[3] = {2 * block + 89, 2 * block, block};
  for (unsigned from_stride = 1; from_stride <= 8; from_stride++) {
    for (unsigned to_stride = 1; to_stride <= 8; to_stride++) {
      for (unsigned orders = 0; orders < 4; orders++) {
        for (unsigned round = 0; round < 3; round++) {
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
  EXPECT_EQ(make(c.from).moves_bytes_(make(c.to)), c.moves_bytes);
  // Also as a processor without SSSE3 runs them: the general kernels instead of byte shuffles.
  // The family chooses again under the mask, and again once the mask is gone.
  for (bool ssse3 : {true, false}) {
    vost::detail::cpu_mask_scope hidden(ssse3 ? 0u : std::uint32_t(vost::detail::cpu_ssse3));
    vost::detail::image_convert_dispatch::reset();
    generator g{11};
    for (unsigned width : {1u, 15u, 16u, 17u, 31u, 16u * 70 + 9})
      expect_paths_agree(g.filled(c.from, width, 1), c.to,
                         std::to_string(width) + " pixels" + (ssse3 ? "" : " without SSSE3"));
  }
  vost::detail::image_convert_dispatch::reset();
}
INSTANTIATE_TEST_SUITE_P(rows, byte_move_table, ::testing::ValuesIn(byte_move_cases),
                         [](const auto& info) { return std::string(info.param.name); });

// 16-bit pixels into 32-bit words run in 16-bit lanes when no two terms overlap, and in the word
// kernels when they do: both against the careful path over several whole blocks.
TEST(image, sixteen_bit_pixels_widen_as_the_careful_path) {
  // clang-format off
  const format argb1555_le = {false, 16, 0x8000, 0x7c00, 0x3e0, 0x1f};
  const format argb4444_be = {true,  16, 0xf000, 0xf00,  0xf0,  0xf};
  const format pairs[][2] = {
      {rgb565_le, argb32_le}, {rgb565_le, abgr32_le}, {rgb565_le, argb32_be}, {argb1555_le, argb32_le},
      {argb4444_be, abgr32_le}, {rgb565_le, {false, 32, 0, 0xff, 0xff, 0xff}},  // overlapping targets add
      {rgb565_le, {false, 24, 0, 0xff0000, 0xff00, 0xff}}, {argb1555_le, argb64_le}};
  // clang-format on
  generator g{5};
  for (const auto& pair : pairs) {
    SCOPED_TRACE(std::to_string(pair[0].depth) + " to " + std::to_string(pair[1].depth));
    expect_paths_agree(g.filled(pair[0], 3 * vost::detail::image_block + 5, 1), pair[1], "");
  }
}

// ---- Every path against the careful one ----

using vost::detail::image_path;

// The conversion of source into to through one path (detail::image_transform_with), against the
// careful path.
void expect_path_agrees(image_path path, const image& source, const format& to, const std::string& what) {
  image x = source;
  vost::detail::image_transform_with(path, x, make(to));
  const image careful = converted(source, to, false);
  ASSERT_EQ(x.pitch, careful.pitch) << what;
  ASSERT_EQ(bytes_of(x), bytes_of(careful)) << what;
}

// Each path of the fast conversion, whatever transform() would choose here: the conversion and
// byte-move rows around the shuffles' groups and the kernels' blocks, and formats drawn at every
// pair of strides and byte orders.
class image_paths : public ::testing::TestWithParam<image_path> {
 protected:
  void SetUp() override {
    if (!vost::detail::image_available(GetParam())) GTEST_SKIP() << "this processor lacks the path";
  }
};

TEST_P(image_paths, convert_the_rows_as_the_careful_path) {
  constexpr unsigned block = vost::detail::image_block;
  generator g{13};
  for (const byte_move_case& c : byte_move_cases) {
    for (unsigned width : {1u, 15u, 16u, 17u, 16u * 70 + 9, 2 * block + 3})
      expect_path_agrees(GetParam(), g.filled(c.from, width, 1), c.to,
                         std::string(c.name) + ", " + std::to_string(width) + " pixels");
  }
  for (const conversion_case& c : conversion_cases) {
    for (unsigned width : {3u, block + 1})
      expect_path_agrees(GetParam(), g.filled(c.from, width, 2), c.to,
                         std::string(c.name) + ", " + std::to_string(width) + " pixels");
  }
}

TEST_P(image_paths, convert_every_stride_and_byte_order_as_the_careful_path) {
  generator g{17};
  for (unsigned from_stride = 1; from_stride <= 8; from_stride++) {
    for (unsigned to_stride = 1; to_stride <= 8; to_stride++) {
      for (unsigned orders = 0; orders < 4; orders++) {
        const format from = g.any_format(orders & 1, 8 * from_stride),
                     to = g.any_format(orders >> 1, 8 * to_stride);
        expect_path_agrees(GetParam(), g.filled(from, 2 * vost::detail::image_block + 89, 1), to,
                           std::to_string(from_stride) + (orders & 1 ? " big" : " little") + " to " +
                               std::to_string(to_stride) + (orders >> 1 ? " big" : " little"));
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(, image_paths,
                         ::testing::Values(image_path::portable, image_path::sse2, image_path::ssse3),
                         [](const auto& info) {
                           return std::string(info.param == image_path::ssse3  ? "ssse3"
                                              : info.param == image_path::sse2 ? "sse2"
                                                                               : "portable");
                         });

// The 3-byte loads of 32-bit words: the processor-specific kernel against the portable one, block
// against block (the conversions reach the portable one through the portable path). Only the low 24 bits of
// each word are the pixel (the portable load keeps the next pixel's byte above it).
TEST(image, three_byte_loads_agree_with_the_portable_kernel) {
  using kernels = vost::detail::image_kernels<std::uint32_t>;
  constexpr unsigned block = vost::detail::image_block;
  if (!vost::detail::cpu_has(vost::detail::cpu_ssse3))
    GTEST_SKIP() << "no processor-specific 3-byte load here";
  generator g{3};
  std::vector<std::uint8_t> in(3 * block + 1);
  for (auto& byte : in) byte = static_cast<std::uint8_t>(g.next(256));
  for (bool big : {false, true}) {
    std::vector<std::uint32_t> fast(block), portable(block);
    kernels::load(3, big, true)(in.data(), reinterpret_cast<std::uint8_t*>(fast.data()));
    kernels::load(3, big, false)(in.data(), reinterpret_cast<std::uint8_t*>(portable.data()));
    for (unsigned n = 0; n < block; n++)
      ASSERT_EQ(fast[n] & 0xffffff, portable[n] & 0xffffff) << (big ? "big" : "little") << ", pixel " << n;
  }
}

}  // namespace
