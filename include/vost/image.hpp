// vost/image.hpp - raw raster image with an arbitrary pixel format
// An image owns one pixel buffer (new[]/delete[]) and describes its format: bits per pixel
// (`depth`, 1 to 64; `stride` = bytes per pixel, depth / 8 rounded up), byte order (`endian`:
// false = least significant byte first) and four channel masks (alpha, red, green, blue), each a
// contiguous run of bits anywhere inside the pixel word. Rows follow each other without gaps:
// pixel (x, y) starts at byte y * pitch + x * stride, pitch = width * stride.
//
// transform() converts the whole image in place into any other format: every pixel is read,
// each channel extracted by mask and shift, re-expressed in the target channel's width by
// normalize() (narrowing keeps the top bits, widening repeats the bit pattern), and written in
// the target byte order. A channel the target lacks is dropped; a channel only the target has
// receives full value for alpha (opaque) and 0 for red, green and blue. Bits outside the target
// masks are 0 (for target masks that do not overlap; overlapping channels are added). The
// conversion always builds a new buffer, also to the same format; an image whose buffer was freed
// converts as if every pixel were 0. Loading files and scaling are not offered.
//
// Two paths give identical bytes. The careful one does exactly the above for every pixel and
// defines the result; transform_(..., false) forces it. The fast one, taken for strides 1 to 8
// when every source mask is contiguous, works the conversion out once as a few terms (pixel AND
// mask, shifted) and runs them over blocks of pixels in kernels fixed at compile time for the
// number of terms and the stride and byte order of each side, which the compiler vectorises; the
// same format with every bit in a channel is a copy. When the processor has SSE2 (every x86-64
// one; a 32-bit build without -msse2 asks the processor), 32-bit words and conversions into or out
// of half the word width run in kernels written with its intrinsics. When it has SSSE3, 3-byte
// pixels are loaded by byte shuffles, and a conversion between pixels of 3, 4 or 8 bytes that
// only moves whole bytes and sets constant ones (channel orders, byte orders, an added opaque
// alpha, 8-bit channels to 16 bits and back) is byte shuffles of 16 bytes instead; the choice is
// made on the first conversion (detail/dispatch.hpp; a build for SSSE3 or later calls that path
// directly). It allocates nothing beyond the new buffer and behaves alike on hosts of either byte
// order.
// The definition and the plans live in detail/image/conversion.hpp, the portable kernels in
// detail/image/kernels.hpp, the SSE2 and SSSE3 ones in detail/x86/image.hpp;
// vost::detail::image_transform_with() runs a chosen path (for tests).
//
// Pixels by position: read(x, y) and write(x, y, value) check the position and throw
// std::out_of_range outside the image; read(pointer) and write(pointer, value) are the unchecked
// forms for loops that know their bounds. Named constructors give the common formats
// (image::argb8888(), rgb565(), ...), and transform(image::argb8888()) converts into one.
//
// Failure: an image whose buffer (width * height * stride bytes) or row length does not fit in
// 32 bits is refused by allocate() and transform() with std::length_error before anything is
// freed, allocated or written. Allocation failure throws std::bad_alloc; allocate() has then
// already released the old buffer, while transform() leaves the image exactly as it was.
// Masks and depths are otherwise not validated: a mask with gaps has the `depth` of its lowest
// run while extraction still uses the whole mask.
#ifndef VOST_IMAGE_HPP
#define VOST_IMAGE_HPP

#include <vost/detail/abi.hpp>
#include <vost/detail/cpu.hpp>
#include <vost/detail/dispatch.hpp>
#include <vost/detail/image/conversion.hpp>
#include <vost/detail/image/kernels.hpp>
#include <vost/detail/length_check.hpp>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <stdexcept>

VOST_NAMESPACE_BEGIN

namespace detail {

// ---- Choosing a path ----
// The paths of the fast conversion, best first (detail/dispatch.hpp): ssse3, byte shuffles for
// plans that only move bytes and for 3-byte loads, with the SSE2 kernels for the rest; sse2, the
// term kernels with those of SSE2; portable, the term kernels in plain C++. Each converts count
// pixels from in (format from) to out (format to) into exactly the bytes of
// image_convert_careful().
enum class image_path { ssse3, sse2, portable };

using image_convert_function = void (*)(const image_layout& from, const image_layout& to,
                                        const std::uint8_t* in, std::uint8_t* out, std::size_t count);

struct image_convert_family {
  using function = image_convert_function;
  static constexpr dispatch_row<function> rows[] = {
#if VOST_X86_DISPATCH
      {cpu_ssse3 | cpu_sse2, image_convert_fast<true, true>},
      {cpu_sse2, image_convert_fast<true, false>},
#else
      {~std::uint32_t(0), image_convert_fast<false, false>},
      {~std::uint32_t(0), image_convert_fast<false, false>},
#endif
      {0, image_convert_fast<false, false>}};
};

using image_convert_dispatch = dispatch<image_convert_family>;

// Whether this processor runs a path, and the path transform() takes.
inline bool image_available(image_path path) { return image_convert_dispatch::available(path); }
inline image_path image_best() { return image_convert_dispatch::best<image_path>(); }

}  // namespace detail

struct image {
  struct Channel {
    std::uint64_t mask;  // the channel's bits within a pixel word
    unsigned depth;      // bitDepth(mask): width in bits, 0 when the format lacks the channel
    unsigned shift;      // bitShift(mask): position of the lowest bit
  };

  using interpolation = double (*)(double, double, double, double, double);

  std::uint8_t* data;  // owned pixel buffer, null when there is none
  unsigned width;
  unsigned height;
  unsigned pitch;   // bytes per row: width * stride
  bool endian;      // false: least significant byte first; true: most significant first
  unsigned depth;   // bits per pixel
  unsigned stride;  // bytes per pixel
  Channel alpha, red, green, blue;

  // A format without a buffer: data null, width, height and pitch 0.
  image(bool endian_, unsigned depth_, std::uint64_t alphaMask, std::uint64_t redMask,
        std::uint64_t greenMask, std::uint64_t blueMask)
      : data(nullptr),
        width(0),
        height(0),
        pitch(0),
        endian(endian_),
        depth(depth_),
        stride(depth_ / 8 + (depth_ % 8 != 0)),
        alpha(channel(alphaMask)),
        red(channel(redMask)),
        green(channel(greenMask)),
        blue(channel(blueMask)) {}

  // Common formats by name, without a buffer. A name lists the channels from the pixel word's
  // most significant bits down (argb8888 is 0xAARRGGBB); every one stores its pixels least
  // significant byte first, so an argb8888 pixel lies in memory as B, G, R, A and a bgr888 one as
  // R, G, B.
  static image argb8888() { return image(false, 32, 0xff000000, 0xff0000, 0xff00, 0xff); }
  static image abgr8888() { return image(false, 32, 0xff000000, 0xff, 0xff00, 0xff0000); }
  static image rgb888() { return image(false, 24, 0, 0xff0000, 0xff00, 0xff); }
  static image bgr888() { return image(false, 24, 0, 0xff, 0xff00, 0xff0000); }
  static image rgb565() { return image(false, 16, 0, 0xf800, 0x07e0, 0x001f); }
  static image argb1555() { return image(false, 16, 0x8000, 0x7c00, 0x03e0, 0x001f); }
  static image argb16161616() {
    return image(false, 64, 0xffff000000000000ull, 0xffff00000000ull, 0xffff0000ull, 0xffffull);
  }

  // A copy owns a copy of the buffer.
  image(const image& source)
      : image(source.endian, source.depth, source.alpha.mask, source.red.mask, source.green.mask,
              source.blue.mask) {
    if (source.data) {
      std::size_t bytes = std::size_t(source.pitch) * source.height;
      data = new std::uint8_t[bytes];
      if (bytes) std::memcpy(data, source.data, bytes);
    }
    width = source.width;
    height = source.height;
    pitch = source.pitch;
  }
  image(image&& source) noexcept : data(nullptr) { take(source); }
  image& operator=(const image& source) {
    if (this != &source) {
      image copy(source);
      *this = static_cast<image&&>(copy);
    }
    return *this;
  }
  // Releases this image's buffer, takes every field of source; source keeps no buffer.
  image& operator=(image&& source) noexcept {
    if (this != &source) {
      free();
      take(source);
    }
    return *this;
  }
  ~image() { free(); }

  // Length of the lowest run of set bits; 0 for 0.
  static unsigned bitDepth(std::uint64_t color) { return detail::image_bit_depth(color); }

  // Number of clear bits below the lowest set bit; 0 for 0.
  static unsigned bitShift(std::uint64_t color) { return detail::image_bit_shift(color); }

  // A channel value of sourceDepth bits (at bit 0) re-expressed in targetDepth bits: equal
  // depths return it unchanged; narrowing keeps the top targetDepth bits; widening repeats the
  // pattern by doubling (10110 becomes 10110101) with a 128-bit intermediate, so no bit of the
  // repetition is lost (48 to 64 bits included). A sourceDepth of 0 has nothing to repeat: 0.
  static std::uint64_t normalize(std::uint64_t color, unsigned sourceDepth, unsigned targetDepth) {
    return detail::image_normalize(color, sourceDepth, targetDepth);
  }

  // The pixel word at data, assembled from `stride` bytes in this image's byte order.
  std::uint64_t read(const std::uint8_t* data_) const { return detail::image_read(data_, stride, endian); }

  // Stores the low `stride` bytes of value at data in this image's byte order.
  void write(std::uint8_t* data_, std::uint64_t value) const {
    detail::image_write(data_, stride, endian, value);
  }

  // The pixel word at column x of row y, and its store; both check the position: x at or past
  // width, y at or past height, or an image without a buffer throw std::out_of_range.
  std::uint64_t read(unsigned x, unsigned y) const { return read(data + pixel_offset(x, y)); }
  void write(unsigned x, unsigned y, std::uint64_t value) { write(data + pixel_offset(x, y), value); }

  // Releases the buffer; the dimension fields are left alone.
  void free() {
    delete[] data;
    data = nullptr;
  }

  // Replaces the buffer by a zero-filled one of width x height pixels.
  void allocate(unsigned width_, unsigned height_) { allocate_(width_, height_, true); }

  // allocate() that leaves the new bytes uninitialised unless zero is set, for callers that
  // write every byte themselves.
  void allocate_(unsigned width_, unsigned height_, bool zero) {
    unsigned bytes = buffer_bytes(width_, height_);
    free();
    data = zero ? new std::uint8_t[bytes]() : new std::uint8_t[bytes];
    pitch = width_ * stride;
    width = width_;
    height = height_;
  }

  // Converts the image in place to the given format; argument order as the constructor's.
  void transform(bool outputEndian, unsigned outputDepth, std::uint64_t outputAlphaMask,
                 std::uint64_t outputRedMask, std::uint64_t outputGreenMask, std::uint64_t outputBlueMask) {
    transform_(outputEndian, outputDepth, outputAlphaMask, outputRedMask, outputGreenMask, outputBlueMask,
               true);
  }

  // Converts the image in place to format's format (its buffer, if any, is not looked at):
  // x.transform(image::argb8888()).
  void transform(const image& format) {
    transform(format.endian, format.depth, format.alpha.mask, format.red.mask, format.green.mask,
              format.blue.mask);
  }

  // Whether the conversion into output's format only moves whole bytes and sets constant ones,
  // for pixels of 3, 4 or 8 bytes: then it runs as byte shuffles where the processor has them.
  bool moves_bytes_(const image& output) const;

  // The same conversion; with fast false every pixel takes the careful path (read, normalize per
  // channel, write) that defines the result. Tests compare both paths; callers use transform().
  void transform_(bool outputEndian, unsigned outputDepth, std::uint64_t outputAlphaMask,
                  std::uint64_t outputRedMask, std::uint64_t outputGreenMask, std::uint64_t outputBlueMask,
                  bool fast);

 private:
  // Where pixel (x, y) starts in data, once the position is known to be inside the buffer.
  std::size_t pixel_offset(unsigned x, unsigned y) const {
    if (!data || x >= width || y >= height) throw std::out_of_range("vost::image: pixel outside the image");
    return std::size_t(y) * pitch + std::size_t(x) * stride;
  }

  static Channel channel(std::uint64_t mask) { return Channel{mask, bitDepth(mask), bitShift(mask)}; }

  // width * height * stride, refused when it (or the row length) does not fit in 32 bits.
  unsigned buffer_bytes(unsigned width_, unsigned height_) const {
    const char* message = "vost::image: buffer size does not fit in 32 bits";
    std::uint64_t row = detail::require_length(std::uint64_t(width_) * stride, 0xffffffffu, message);
    return detail::require_length(row * height_, 0xffffffffu, message);
  }

  // Every field of source; source is left without a buffer.
  void take(image& source) {
    data = source.data;
    width = source.width;
    height = source.height;
    pitch = source.pitch;
    endian = source.endian;
    depth = source.depth;
    stride = source.stride;
    alpha = source.alpha;
    red = source.red;
    green = source.green;
    blue = source.blue;
    source.data = nullptr;
  }
};

namespace detail {

// The format of an image as the conversions take it.
inline image_layout image_layout_of(const image& x) {
  return image_layout{x.stride,
                      x.endian,
                      {x.alpha.mask, x.red.mask, x.green.mask, x.blue.mask},
                      {x.alpha.depth, x.red.depth, x.green.depth, x.blue.depth},
                      {x.alpha.shift, x.red.shift, x.green.shift, x.blue.shift}};
}

// Converts x in place into format's format (its buffer is not looked at) as transform() does,
// every pixel through convert.
inline void image_transform_using(image_convert_function convert, image& x, const image& format) {
  image output(format.endian, format.depth, format.alpha.mask, format.red.mask, format.green.mask,
               format.blue.mask);
  // Every byte of the new buffer is written by convert, so it is zero-filled only when there is no
  // source buffer (an image whose buffer was freed converts as if every pixel were 0).
  output.allocate_(x.width, x.height, x.data == nullptr);
  if (x.data) {
    convert(image_layout_of(x), image_layout_of(output), x.data, output.data,
            std::size_t(x.width) * x.height);
  }
  x = static_cast<image&&>(output);
}

// transform(format) through the given path, which must be available.
inline void image_transform_with(image_path path, image& x, const image& format) {
  image_transform_using(image_convert_dispatch::of(path), x, format);
}

}  // namespace detail

inline bool image::moves_bytes_(const image& output) const {
  return detail::image_moves_bytes(detail::image_layout_of(*this), detail::image_layout_of(output));
}

inline void image::transform_(bool outputEndian, unsigned outputDepth, std::uint64_t outputAlphaMask,
                              std::uint64_t outputRedMask, std::uint64_t outputGreenMask,
                              std::uint64_t outputBlueMask, bool fast) {
  detail::image_transform_using(
      fast ? detail::image_convert_dispatch::chosen() : &detail::image_convert_careful, *this,
      image(outputEndian, outputDepth, outputAlphaMask, outputRedMask, outputGreenMask, outputBlueMask));
}

VOST_NAMESPACE_END

#endif
