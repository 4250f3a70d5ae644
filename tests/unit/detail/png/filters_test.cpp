#include <vost/detail/png/filters.hpp>

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace {

using bytes = std::vector<std::uint8_t>;
using vost::detail::png_filter_path;
using vost::detail::png_unfilter_path;

const png_filter_path paths[] = {png_filter_path::sse2, png_filter_path::portable};
const png_unfilter_path unfilter_paths[] = {png_unfilter_path::sse41, png_unfilter_path::sse2,
                                            png_unfilter_path::portable};
constexpr std::uint8_t canary = 0xa5;
constexpr std::size_t pad = 8;  // bytes before a row: the writer's zero pixel, at most 8 bytes

std::string path_name(png_filter_path p) { return p == png_filter_path::sse2 ? "sse2" : "portable"; }
std::string path_name(png_unfilter_path p) {
  return p == png_unfilter_path::sse41 ? "sse41" : p == png_unfilter_path::sse2 ? "sse2" : "portable";
}

// Every length up to a few blocks of sixteen past a pixel's worth, then rows of real images.
std::vector<std::size_t> row_lengths() {
  std::vector<std::size_t> lengths;
  for (std::size_t n = 0; n <= 70; n++) lengths.push_back(n);
  for (std::size_t n : {127, 128, 129, 255, 1000, 4099}) lengths.push_back(n);
  return lengths;
}

// Every row of 1 to 64 pixels of step bytes, then the lengths above (not all whole pixels).
std::vector<std::size_t> unfilter_lengths(unsigned step) {
  std::vector<std::size_t> lengths;
  for (std::size_t pixels = 1; pixels <= 64; pixels++) lengths.push_back(pixels * step);
  for (std::size_t n : row_lengths()) lengths.push_back(n);
  return lengths;
}

// length bytes behind pad zero bytes and followed by canaries; the bytes are random, or the
// extremes 0 and 255, so the 16-bit lanes meet their largest differences and Paeth each choice.
bytes padded_row(std::size_t length, std::mt19937& rng) {
  bytes b(pad + length + 16, canary);
  for (std::size_t i = 0; i < pad; i++) b[i] = 0;
  const unsigned kind = rng() % 3;
  for (std::size_t i = 0; i < length; i++) {
    const unsigned v = rng();
    b[pad + i] = static_cast<std::uint8_t>(kind == 0 ? v : kind == 1 ? (v & 1 ? 255 : 0) : (v & 3 ? 128 : v));
  }
  return b;
}

// Each path filters, measures and unfilters every row as the careful loops do: the same output
// bytes, nothing written past the row, the same cost, and unfiltering gives the row back (with a
// row above, and with none, where the row above reads as zeros).
TEST(png_filters, every_path_gives_the_careful_bytes) {
  std::mt19937 rng(15948);
  for (unsigned step = 1; step <= 8; step++) {
    for (std::size_t length : row_lengths()) {
      const bytes row = padded_row(length, rng), prev = padded_row(length, rng);
      bytes zeros(pad + length + 16, 0);
      for (unsigned type = 0; type < 5; type++) {
        for (bool first_row : {false, true}) {
          SCOPED_TRACE("step " + std::to_string(step) + " length " + std::to_string(length) + " type " +
                       std::to_string(type) + (first_row ? " first row" : ""));
          const std::uint8_t* above = first_row ? zeros.data() + pad : prev.data() + pad;
          bytes want(length + 16, canary);
          vost::detail::png_filter_row_with(png_filter_path::portable, type, row.data() + pad, above,
                                            want.data(), length, step);
          const std::uint64_t cost =
              vost::detail::png_filter_cost_with(png_filter_path::portable, want.data(), length);
          for (png_filter_path path : paths) {
            if (!vost::detail::png_filter_available(path)) continue;
            SCOPED_TRACE(path_name(path));
            bytes got(length + 16, canary);
            vost::detail::png_filter_row_with(path, type, row.data() + pad, above, got.data(), length, step);
            ASSERT_EQ(got, want);
            EXPECT_EQ(vost::detail::png_filter_cost_with(path, got.data(), length), cost);
          }
          for (png_unfilter_path path : unfilter_paths) {
            if (!vost::detail::png_unfilter_available(path)) continue;
            SCOPED_TRACE(path_name(path));
            bytes back = want;
            EXPECT_TRUE(vost::detail::png_unfilter_with(path, type, back.data(), first_row ? nullptr : above,
                                                        length, step));
            ASSERT_EQ(bytes(back.begin(), back.begin() + static_cast<std::ptrdiff_t>(length)),
                      bytes(row.begin() + pad, row.begin() + static_cast<std::ptrdiff_t>(pad + length)));
            EXPECT_EQ(bytes(back.begin() + static_cast<std::ptrdiff_t>(length), back.end()),
                      bytes(16, canary));
          }
        }
      }
    }
  }
}

// Unfiltering bytes that no writer made (the reader's input is anyone's): every path gives the
// careful loops' bytes on rows of every pixel count to 64, writes nothing past the row, and
// refuses a type over 4 with the row untouched.
TEST(png_filters, unfiltering_any_bytes_matches_the_careful_loops) {
  std::mt19937 rng(7);
  for (unsigned step = 1; step <= 8; step++) {
    for (std::size_t length : unfilter_lengths(step)) {
      const bytes row = padded_row(length, rng), prev = padded_row(length, rng);
      for (unsigned type = 0; type < 7; type++) {
        for (bool first_row : {false, true}) {
          SCOPED_TRACE("step " + std::to_string(step) + " length " + std::to_string(length) + " type " +
                       std::to_string(type) + (first_row ? " first row" : ""));
          const std::uint8_t* above = first_row ? nullptr : prev.data() + pad;
          bytes want(row.begin() + pad, row.end());
          const bool known = vost::detail::png_unfilter_with(png_unfilter_path::portable, type, want.data(),
                                                             above, length, step);
          EXPECT_EQ(known, type <= 4);
          if (!known) {
            EXPECT_EQ(want, bytes(row.begin() + pad, row.end()));
          }
          for (png_unfilter_path path : unfilter_paths) {
            if (!vost::detail::png_unfilter_available(path)) continue;
            SCOPED_TRACE(path_name(path));
            bytes got(row.begin() + pad, row.end());
            EXPECT_EQ(vost::detail::png_unfilter_with(path, type, got.data(), above, length, step), known);
            ASSERT_EQ(got, want);
          }
        }
      }
    }
  }
}

// The portable path runs everywhere; the SSE2 one wherever the build is x86-64 (SSE2 built in).
TEST(png_filters, paths_available_where_expected) {
  EXPECT_TRUE(vost::detail::png_filter_available(png_filter_path::portable));
  EXPECT_TRUE(vost::detail::png_unfilter_available(png_unfilter_path::portable));
#if defined(__SSE2__) && VOST_X86_DISPATCH
  EXPECT_TRUE(vost::detail::png_filter_available(png_filter_path::sse2));
  EXPECT_TRUE(vost::detail::png_unfilter_available(png_unfilter_path::sse2));
#endif
}

}  // namespace
