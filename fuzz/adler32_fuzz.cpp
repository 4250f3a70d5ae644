// Fuzzes Adler-32: the first four bytes are a previous result (little-endian) to continue from, the
// fifth picks a split point, the rest is the message. Properties: no access outside the message
// (an exact-size heap copy); every path the processor has agrees with zlib's adler32 and with the
// careful path; adler32 agrees with them; continuing from the checksum of a prefix gives the
// checksum of the whole. A previous value whose halves are 65521 or more is reduced first for zlib,
// which takes only values it gives.
#include <vost/adler32.hpp>

#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "vost/detail/bytes.hpp"

namespace {

void check(bool condition) {
  if (!condition) std::abort();
}

const vost::detail::adler32_path paths[] = {vost::detail::adler32_path::portable,
                                            vost::detail::adler32_path::avx2,
                                            vost::detail::adler32_path::vnni512};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 5) return 0;
  std::uint32_t raw = vost::detail::load_le32(data);
  std::size_t length = size - 5;
  std::size_t split = length * data[4] / 255;
  std::unique_ptr<std::uint8_t[]> message(new std::uint8_t[length]);
  if (length != 0) std::memcpy(message.get(), data + 5, length);
  const std::uint8_t* m = message.get();

  // Any previous value against the careful path; reduced ones against zlib too.
  std::uint32_t careful = vost::detail::adler32_bytewise(m, length, raw);
  check(vost::adler32(m, length, raw) == careful);
  std::uint32_t previous = (raw >> 16) % 65521 << 16 | (raw & 0xffff) % 65521;
  std::uint32_t expected = static_cast<std::uint32_t>(adler32_z(previous, m, length));
  if (length == 0) expected = previous;  // zlib gives 1 for a null buffer
  check(vost::detail::adler32_bytewise(m, length, previous) == expected);
  check(vost::adler32(m, length, previous) == expected);
  for (vost::detail::adler32_path path : paths) {
    if (!vost::detail::adler32_available(path)) continue;
    check(vost::detail::adler32_with(path, m, length, raw) == careful);
    check(vost::detail::adler32_with(path, m, length, previous) == expected);
    std::uint32_t first = vost::detail::adler32_with(path, m, split, previous);
    check(vost::detail::adler32_with(path, m + split, length - split, first) == expected);
  }
  return 0;
}
