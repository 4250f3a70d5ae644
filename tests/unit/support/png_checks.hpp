// tests/unit/support/png_checks.hpp - a decoded image compared with libpng's decode, pixel by pixel
// For the PNG reader's and writer's tests (GoogleTest assertions).
#ifndef VOST_TEST_SUPPORT_PNG_CHECKS_HPP
#define VOST_TEST_SUPPORT_PNG_CHECKS_HPP

#include <vost/image.hpp>

#include "png_reference.hpp"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>

namespace vost_test {

inline std::uint64_t channel(const vost::image::Channel& c, std::uint64_t word) {
  return (word & c.mask) >> c.shift;
}

// Every pixel of img against libpng's decode of the same file.
inline void expect_same_pixels(const vost::image& img, const rgba_pixels& ref) {
  ASSERT_TRUE(ref.ok);
  ASSERT_EQ(img.width, ref.width);
  ASSERT_EQ(img.height, ref.height);
  ASSERT_EQ(img.depth, ref.wide ? 64u : 32u);
  ASSERT_FALSE(img.endian);
  const unsigned bits = ref.wide ? 16 : 8;
  ASSERT_EQ(img.alpha.depth, bits);
  ASSERT_EQ(img.alpha.shift, 3 * bits);
  ASSERT_EQ(img.red.shift, 2 * bits);
  ASSERT_EQ(img.green.shift, bits);
  ASSERT_EQ(img.blue.shift, 0u);
  for (std::size_t n = 0; n < std::size_t(img.width) * img.height; n++) {
    const std::uint64_t w = img.read(img.data + n * img.stride);
    const std::uint16_t* s = ref.samples.data() + 4 * n;
    const std::uint64_t got[4] = {channel(img.red, w), channel(img.green, w), channel(img.blue, w),
                                  channel(img.alpha, w)};
    for (int c = 0; c < 4; c++) {
      if (got[c] != s[c]) {
        ADD_FAILURE() << "pixel " << n % img.width << "," << n / img.width << " channel " << c << ": "
                      << got[c] << ", libpng " << s[c];
        return;
      }
    }
  }
}

}  // namespace vost_test

#endif
