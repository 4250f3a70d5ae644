// Both units convert the same image: 32-bit ARGB (alpha in the top byte) into 32-bit ABGR, which
// only moves whole bytes, so it takes the byte-shuffle path where the processor has one. Each
// returns true when every converted pixel equals the one worked out byte by byte here. The helper
// has internal linkage, so each unit runs its own copy (an inline one would merge like any other).
#ifndef VOST_CONSUMER_CONVERT_HPP
#define VOST_CONSUMER_CONVERT_HPP

#include <vost/image.hpp>

#include <cstdint>

static bool vost_consumer_convert() {
  vost::image picture(false, 32, 0xff000000u, 0x00ff0000u, 0x0000ff00u, 0x000000ffu);
  const unsigned width = 257, height = 3;  // odd, so the kernels' tails run too
  picture.allocate(width, height);
  for (unsigned n = 0; n < width * height * 4; n++) picture.data[n] = static_cast<std::uint8_t>(n * 7 + 1);
  picture.transform(false, 32, 0xff000000u, 0x000000ffu, 0x0000ff00u, 0x00ff0000u);
  for (unsigned n = 0; n < width * height * 4; n += 4) {
    const std::uint8_t b = static_cast<std::uint8_t>(n * 7 + 1), g = static_cast<std::uint8_t>(b + 7),
                       r = static_cast<std::uint8_t>(b + 14), a = static_cast<std::uint8_t>(b + 21);
    if (picture.data[n] != r || picture.data[n + 1] != g || picture.data[n + 2] != b ||
        picture.data[n + 3] != a)
      return false;
  }
  return true;
}

#endif
