// Fuzzes image::transform between formats and sizes taken from the input.
// Properties: no access outside either buffer; the fast conversion, through transform() and
// through each path this processor runs (detail::image_transform_with), gives the careful one's
// bytes exactly, for every depth (so every stride pair) and byte order the input names, at sizes that
// run the fast path's whole blocks and its last pixels; the new buffer has width * height *
// stride bytes and no bit outside the target masks is set (when the target masks do not
// overlap and the source masks have no gaps); a source whose channels are at most 16 bits wide survives a
// round trip through 16 bits per channel unchanged inside its masks (widening then narrowing is lossless).
#include <vost/image.hpp>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

struct input_reader {
  const std::uint8_t* data;
  std::size_t size;
  std::uint8_t byte() {
    if (size == 0) return 0;
    size--;
    return *data++;
  }
};

struct format {
  bool endian;
  unsigned depth;
  std::uint64_t masks[4];
};

std::uint64_t ones(unsigned bits) { return bits >= 64 ? ~0ull : (1ull << bits) - 1; }

// A depth, a byte order and four masks; a mask may have a gap (one bit cleared inside it). Masks
// may be drawn on whole bytes, so that conversions which only move bytes come up often.
format read_format(input_reader& in) {
  format f;
  const std::uint8_t order = in.byte();
  f.endian = order & 1;
  const unsigned grain = order & 2 ? 8 : 1;
  f.depth = 1 + in.byte() % 64;
  for (std::uint64_t& mask : f.masks) {
    unsigned width = in.byte() % (f.depth + 1) / grain * grain;
    unsigned shift = width ? in.byte() % (f.depth - width + 1) / grain * grain : 0;
    mask = ones(width) << shift;
    unsigned gap = width > 2 ? in.byte() : 0;
    if (gap & 0x80) mask &= ~(1ull << (shift + 1 + gap % (width - 2)));
  }
  return f;
}

bool disjoint(const format& f) {
  std::uint64_t seen = 0;
  for (std::uint64_t mask : f.masks) {
    if (seen & mask) return false;
    seen |= mask;
  }
  return true;
}

bool contiguous(const format& f) {
  for (std::uint64_t mask : f.masks) {
    if (mask && ((mask >> vost::image::bitShift(mask)) & ((mask >> vost::image::bitShift(mask)) + 1)) != 0)
      return false;
  }
  return true;
}

vost::image make(const format& f) {
  return vost::image(f.endian, f.depth, f.masks[0], f.masks[1], f.masks[2], f.masks[3]);
}

std::vector<std::uint8_t> bytes_of(const vost::image& x) {
  return std::vector<std::uint8_t>(x.data, x.data + std::size_t(x.pitch) * x.height);
}

void check(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  input_reader in{data, size};
  format source = read_format(in), target = read_format(in);
  // Up to 1023 x 3 pixels: several whole blocks of the fast path and a last partial one.
  unsigned width = (in.byte() | unsigned(in.byte()) << 8) % 1024, height = in.byte() % 4;

  vost::image x = make(source);
  x.allocate(width, height);
  std::size_t bytes = std::size_t(width) * height * x.stride;
  // Pixel bytes: the rest of the input, then a generator seeded by it.
  std::uint32_t seed = 0x9e3779b9u;
  for (std::size_t n = 0; n < bytes; n++) {
    if (in.size) {
      x.data[n] = in.byte();
      seed = seed * 31 + x.data[n];
    } else {
      seed = seed * 1103515245u + 12345u;
      x.data[n] = static_cast<std::uint8_t>(seed >> 24);
    }
  }
  vost::image original = x;

  vost::image careful = x;
  careful.transform_(target.endian, target.depth, target.masks[0], target.masks[1], target.masks[2],
                     target.masks[3], false);
  x.transform(target.endian, target.depth, target.masks[0], target.masks[1], target.masks[2],
              target.masks[3]);
  check(x.depth == target.depth && x.width == width && x.height == height);
  check(x.pitch == width * x.stride && careful.pitch == x.pitch);
  check(bytes_of(x) == bytes_of(careful));
  // Every path this processor runs, whichever transform() chose.
  for (vost::detail::image_path path : {vost::detail::image_path::ssse3, vost::detail::image_path::sse2,
                                        vost::detail::image_path::portable}) {
    if (!vost::detail::image_available(path)) continue;
    vost::image by_path = original;
    vost::detail::image_transform_with(path, by_path, make(target));
    check(bytes_of(by_path) == bytes_of(careful));
  }
  if (disjoint(target) && contiguous(source)) {  // a source mask with gaps may extract wider values
    std::uint64_t all = target.masks[0] | target.masks[1] | target.masks[2] | target.masks[3];
    for (unsigned p = 0; p < width * height; p++) check((x.read(x.data + p * x.stride) & ~all) == 0);
  }

  bool narrow = true;
  for (std::uint64_t mask : source.masks) narrow = narrow && vost::image::bitDepth(mask) <= 16;
  if (narrow && disjoint(source) && contiguous(source)) {
    vost::image trip = original;
    trip.transform(false, 64, 0xffff000000000000ull, 0xffff00000000ull, 0xffff0000ull, 0xffffull);
    trip.transform(source.endian, source.depth, source.masks[0], source.masks[1], source.masks[2],
                   source.masks[3]);
    std::uint64_t all = source.masks[0] | source.masks[1] | source.masks[2] | source.masks[3];
    for (unsigned p = 0; p < width * height; p++) {
      std::uint64_t before = original.read(original.data + p * original.stride) & all;
      check(trip.read(trip.data + p * trip.stride) == before);
    }
  }
  return 0;
}
