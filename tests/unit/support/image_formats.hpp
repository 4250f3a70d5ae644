// tests/unit/support/image_formats.hpp - pixel formats as plain rows, for the image tests
// A format is the six fields of image's constructor; make() builds the image (without a buffer),
// converted() runs a conversion through the fast (transform) or the careful path, bytes_of() is
// an image's whole buffer.
#ifndef VOST_TESTS_SUPPORT_IMAGE_FORMATS_HPP
#define VOST_TESTS_SUPPORT_IMAGE_FORMATS_HPP

#include <vost/image.hpp>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace vost_test {

struct format {
  bool endian;
  unsigned depth;
  std::uint64_t a, r, g, b;
};

inline vost::image make(const format& f) { return vost::image(f.endian, f.depth, f.a, f.r, f.g, f.b); }
inline vost::image argb32() { return vost::image(false, 32, 0xff000000, 0xff0000, 0xff00, 0xff); }

inline std::vector<std::uint8_t> bytes_of(const vost::image& x) {
  return std::vector<std::uint8_t>(x.data, x.data + std::size_t(x.pitch) * x.height);
}

// Converts x to f through one path: fast (transform) or careful.
inline vost::image converted(vost::image x, const format& f, bool fast) {
  x.transform_(f.endian, f.depth, f.a, f.r, f.g, f.b, fast);
  return x;
}

}  // namespace vost_test

#endif
