// Fuzzes image::transform between formats and sizes taken from the input.
// Properties: no access outside either buffer; the new buffer has width * height * stride bytes
// and no bit outside the target masks is set (when the target masks do not overlap); a source
// whose channels are at most 16 bits wide survives a round trip through 16 bits per channel
// unchanged inside its masks (widening then narrowing is lossless).
#include <vost/image.hpp>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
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

format read_format(input_reader& in) {
  format f;
  f.endian = in.byte() & 1;
  f.depth = 1 + in.byte() % 64;
  for (std::uint64_t& mask : f.masks) {
    unsigned width = in.byte() % (f.depth + 1);
    unsigned shift = width ? in.byte() % (f.depth - width + 1) : 0;
    mask = ones(width) << shift;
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

vost::image make(const format& f) {
  return vost::image(f.endian, f.depth, f.masks[0], f.masks[1], f.masks[2], f.masks[3]);
}

void check(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  input_reader in{data, size};
  format source = read_format(in), target = read_format(in);
  unsigned width = in.byte() % 17, height = in.byte() % 9;

  vost::image x = make(source);
  x.allocate(width, height);
  std::size_t bytes = std::size_t(width) * height * x.stride;
  for (std::size_t n = 0; n < bytes; n++) x.data[n] = in.byte();
  vost::image original = x;

  x.transform(target.endian, target.depth, target.masks[0], target.masks[1], target.masks[2],
              target.masks[3]);
  check(x.depth == target.depth && x.width == width && x.height == height);
  check(x.pitch == width * x.stride);
  if (disjoint(target)) {
    std::uint64_t all = target.masks[0] | target.masks[1] | target.masks[2] | target.masks[3];
    for (unsigned p = 0; p < width * height; p++) check((x.read(x.data + p * x.stride) & ~all) == 0);
  }

  bool narrow = true;
  for (std::uint64_t mask : source.masks) narrow = narrow && vost::image::bitDepth(mask) <= 16;
  if (narrow && disjoint(source)) {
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
