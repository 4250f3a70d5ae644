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
// converts as if every pixel were 0. A per-channel plan computed once per conversion serves
// contiguous masks; masks with gaps take the careful per-pixel path, with identical results.
// Loading files and scaling are not offered.
//
// Failure: an image whose buffer (width * height * stride bytes) or row length does not fit in
// 32 bits is refused by allocate() and transform() with std::length_error before anything is
// freed, allocated or written. Allocation failure throws std::bad_alloc; allocate() has then
// already released the old buffer, while transform() leaves the image exactly as it was.
// Masks and depths are otherwise not validated: a mask with gaps has the `depth` of its lowest
// run while extraction still uses the whole mask.
#ifndef VOST_IMAGE_HPP
#define VOST_IMAGE_HPP

#include <cstdint>
#include <cstring>
#include <stdexcept>

namespace vost {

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
  static unsigned bitDepth(std::uint64_t color) {
    if (color == 0) return 0;
    color >>= bitShift(color);
    unsigned count = 0;
    while (color & 1) {
      color >>= 1;
      count++;
    }
    return count;
  }

  // Number of clear bits below the lowest set bit; 0 for 0.
  static unsigned bitShift(std::uint64_t color) {
    if (color == 0) return 0;
    unsigned shift = 0;
    while (!(color & 1)) {
      color >>= 1;
      shift++;
    }
    return shift;
  }

  // A channel value of sourceDepth bits (at bit 0) re-expressed in targetDepth bits: equal
  // depths return it unchanged; narrowing keeps the top targetDepth bits; widening repeats the
  // pattern by doubling (10110 becomes 10110101) with a 128-bit intermediate, so no bit of the
  // repetition is lost (48 to 64 bits included). A sourceDepth of 0 has nothing to repeat: 0.
  static std::uint64_t normalize(std::uint64_t color, unsigned sourceDepth, unsigned targetDepth) {
    if (sourceDepth == targetDepth) return color;
    if (targetDepth == 0) return 0;
    if (sourceDepth > targetDepth) return color >> (sourceDepth - targetDepth);
    if (sourceDepth == 0) return 0;
    std::uint64_t high = 0, low = color;  // the pattern as a 128-bit number high:low
    while (sourceDepth < targetDepth) {
      // value = (value << sourceDepth) | value, sourceDepth < 64 here
      std::uint64_t shiftedHigh = (high << sourceDepth) | (low >> (64 - sourceDepth));
      std::uint64_t shiftedLow = low << sourceDepth;
      high = shiftedHigh | high;
      low = shiftedLow | low;
      sourceDepth *= 2;
    }
    unsigned surplus = sourceDepth - targetDepth;  // below 64, as targetDepth > sourceDepth / 2
    if (surplus == 0) return low;
    return (low >> surplus) | (high << (64 - surplus));
  }

  // The pixel word at data, assembled from `stride` bytes in this image's byte order.
  std::uint64_t read(const std::uint8_t* data_) const {
    std::uint64_t value = 0;
    if (endian) {
      for (unsigned n = 0; n < stride; n++) value = (value << 8) | data_[n];
    } else {
      for (unsigned n = stride; n-- > 0;) value = (value << 8) | data_[n];
    }
    return value;
  }

  // Stores the low `stride` bytes of value at data in this image's byte order.
  void write(std::uint8_t* data_, std::uint64_t value) const {
    if (endian) {
      for (unsigned n = stride; n-- > 0;) {
        data_[n] = static_cast<std::uint8_t>(value);
        value >>= 8;
      }
    } else {
      for (unsigned n = 0; n < stride; n++) {
        data_[n] = static_cast<std::uint8_t>(value);
        value >>= 8;
      }
    }
  }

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

  // The same conversion; with fast false every pixel takes the careful path (read, normalize per
  // channel, write) that defines the result. Tests compare both paths; callers use transform().
  void transform_(bool outputEndian, unsigned outputDepth, std::uint64_t outputAlphaMask,
                  std::uint64_t outputRedMask, std::uint64_t outputGreenMask, std::uint64_t outputBlueMask,
                  bool fast) {
    image output(outputEndian, outputDepth, outputAlphaMask, outputRedMask, outputGreenMask, outputBlueMask);
    // Every byte of the new buffer is written below, so it is zero-filled only when there is no
    // source buffer (an image whose buffer was freed converts as if every pixel were 0).
    output.allocate_(width, height, data == nullptr);
    if (data) {
      std::size_t count = std::size_t(width) * height;
      conversion plan(*this, output);
      if (fast && plan.fast && stride - 1 < 8 && output.stride - 1 < 8) {  // strides 1 to 8
        convert_fast(plan, output, count);
      } else {
        for (std::size_t n = 0; n < count; n++) {
          output.write(output.data + n * output.stride, convert_careful(output, read(data + n * stride)));
        }
      }
    }
    *this = static_cast<image&&>(output);
  }

 private:
  // One source pixel word in the target format, channel by channel, exactly as defined: extract
  // by mask and shift, normalize, place at the target shift; a missing alpha becomes opaque.
  std::uint64_t convert_careful(const image& output, std::uint64_t color) const {
    const Channel* source[4] = {&alpha, &red, &green, &blue};
    const Channel* target[4] = {&output.alpha, &output.red, &output.green, &output.blue};
    std::uint64_t sum = 0;
    for (unsigned c = 0; c < 4; c++) {
      std::uint64_t value =
          normalize((color & source[c]->mask) >> source[c]->shift, source[c]->depth, target[c]->depth);
      if (c == 0 && source[c]->depth == 0) value = ones(target[c]->depth);
      sum += value << target[c]->shift;
    }
    return sum;
  }

  // The same per-pixel arithmetic reduced to masks, rotations and one multiply per channel,
  // worked out once per conversion, for channels that are one contiguous run of bits:
  //   narrowing (or equal depths) keeps the channel's top target-depth bits and rotates them
  //   straight to the target position;
  //   widening brings the channel to bit 0, repeats it by multiplying with 1 + 2^s + 2^2s + ...
  //   (exact while the repeated pattern fits 64 bits), keeps the top target-depth bits of the
  //   repetition and rotates them into place.
  // Rotations never wrap a kept bit, since every kept run lands inside the 64-bit word. A mask
  // with gaps, or a repetition wider than 64 bits, makes the whole conversion careful.
  struct conversion {
    struct step {
      std::uint64_t mask, multiplier, keep;
      unsigned down, rotate;
    } steps[4];
    std::uint64_t constant = 0;  // the opaque alpha of a source without one
    bool fast = true;

    conversion(const image& from, const image& to) {
      const Channel* source[4] = {&from.alpha, &from.red, &from.green, &from.blue};
      const Channel* target[4] = {&to.alpha, &to.red, &to.green, &to.blue};
      for (unsigned c = 0; c < 4; c++) {
        const Channel& s = *source[c];
        const Channel& t = *target[c];
        step& out = steps[c];
        out = step{0, 1, ~std::uint64_t(0), 0, 0};
        if (t.depth == 0 || s.depth == 0) {  // contributes nothing, or only the opaque alpha
          if (c == 0 && s.depth == 0) constant = ones(t.depth) << t.shift;
          continue;
        }
        if ((s.mask >> s.shift) != ones(s.depth)) {
          fast = false;
          continue;
        }
        if (s.depth >= t.depth) {
          unsigned drop = s.shift + s.depth - t.depth;
          out.mask = s.mask & ~ones(drop);
          out.rotate = (t.shift - drop) & 63;
        } else {
          unsigned copies = (t.depth + s.depth - 1) / s.depth, width = copies * s.depth;
          if (width > 64) {
            fast = false;
            continue;
          }
          out.mask = s.mask;
          out.down = (64 - s.shift) & 63;
          out.multiplier = 0;
          for (unsigned k = 0; k < copies; k++) out.multiplier |= std::uint64_t(1) << (k * s.depth);
          out.keep = ones(width) & ~ones(width - t.depth);
          out.rotate = (t.shift - (width - t.depth)) & 63;
        }
      }
    }

    static std::uint64_t rotl(std::uint64_t v, unsigned r) { return (v << r) | (v >> ((64 - r) & 63)); }

    std::uint64_t apply(std::uint64_t color) const {
      std::uint64_t sum = constant;
      for (const step& c : steps)
        sum += rotl((rotl(color & c.mask, c.down) * c.multiplier) & c.keep, c.rotate);
      return sum;
    }
  };

  static bool host_little_endian() {
    const std::uint16_t probe = 1;
    std::uint8_t first;
    std::memcpy(&first, &probe, 1);
    return first == 1;
  }

  static std::uint64_t byteswap(std::uint64_t v) {
    v = (v & 0x00ff00ff00ff00ffull) << 8 | ((v >> 8) & 0x00ff00ff00ff00ffull);
    v = (v & 0x0000ffff0000ffffull) << 16 | ((v >> 16) & 0x0000ffff0000ffffull);
    return v << 32 | v >> 32;
  }

  // Pixels are loaded and stored as whole 8-byte words wherever 8 bytes remain in the buffer
  // (a store's spare bytes land on the next pixel, which is written after it); the last pixels
  // go through read() and write(). Bytes are never read or written outside either buffer.
  void convert_fast(const conversion& plan_, image& output, std::size_t count) const {
    if (!host_little_endian()) {
      for (std::size_t n = 0; n < count; n++)
        output.write(output.data + n * output.stride, plan_.apply(read(data + n * stride)));
      return;
    }
    // Locals, not members: stores through a byte pointer may alias any member, and the compiler
    // would reload every field of the plan after each pixel.
    const conversion plan = plan_;
    const std::uint8_t* in = data;
    std::uint8_t* out = output.data;
    const std::size_t in_stride = stride, out_stride = output.stride;
    const bool in_big = endian, out_big = output.endian;
    const std::uint64_t in_keep = ones(8 * in_stride);
    const unsigned in_align = 64 - 8 * unsigned(in_stride), out_align = 64 - 8 * unsigned(out_stride);
    // Pixels whose 8-byte load and store both stay inside their buffers.
    std::size_t in_words = count * in_stride < 8 ? 0 : (count * in_stride - 8) / in_stride + 1;
    std::size_t out_words = count * out_stride < 8 ? 0 : (count * out_stride - 8) / out_stride + 1;
    std::size_t words = in_words < out_words ? in_words : out_words;
    for (std::size_t n = 0; n < words; n++) {
      std::uint64_t word;
      std::memcpy(&word, in + n * in_stride, 8);
      std::uint64_t result = plan.apply(in_big ? byteswap(word) >> in_align : word & in_keep);
      word = out_big ? byteswap(result << out_align) : result;
      std::memcpy(out + n * out_stride, &word, 8);
    }
    for (std::size_t n = words; n < count; n++)
      output.write(out + n * out_stride, plan.apply(read(in + n * in_stride)));
  }

  static Channel channel(std::uint64_t mask) { return Channel{mask, bitDepth(mask), bitShift(mask)}; }
  static std::uint64_t ones(unsigned bits) {
    return bits >= 64 ? ~std::uint64_t(0) : (std::uint64_t(1) << bits) - 1;
  }

  // width * height * stride, refused when it (or the row length) does not fit in 32 bits.
  unsigned buffer_bytes(unsigned width_, unsigned height_) const {
    std::uint64_t row = std::uint64_t(width_) * stride;
    if (row > 0xffffffffu || row * height_ > 0xffffffffu) {
      throw std::length_error("vost::image: buffer size does not fit in 32 bits");
    }
    return static_cast<unsigned>(row * height_);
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

}  // namespace vost

#endif
