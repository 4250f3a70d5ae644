// Fuzzes CRC-32: the first four bytes are a previous result (little-endian) to continue from, the
// fifth picks a split point, the rest is the message. Properties: no access outside the message
// (an exact-size heap copy); every path the processor has agrees with zlib's crc32 and with the
// byte-at-a-time path; crc32_calculate agrees with them; continuing from the CRC of a prefix gives
// the CRC of the whole.
#include <vost/crc32.hpp>

#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

void check(bool condition) {
  if (!condition) std::abort();
}

const vost::detail::crc32_path paths[] = {vost::detail::crc32_path::sliced, vost::detail::crc32_path::clmul,
                                          vost::detail::crc32_path::vpclmul256,
                                          vost::detail::crc32_path::vpclmul512};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 5) return 0;
  std::uint32_t previous = vost::detail::load_le32(data);
  std::size_t length = size - 5;
  std::size_t split = length * data[4] / 255;
  std::unique_ptr<std::uint8_t[]> message(new std::uint8_t[length]);
  if (length != 0) std::memcpy(message.get(), data + 5, length);
  const std::uint8_t* m = message.get();

  std::uint32_t expected = static_cast<std::uint32_t>(crc32_z(previous, m, length));
  check(vost::detail::crc32_bytewise(m, length, previous) == expected);
  check(vost::crc32_calculate(m, length, previous) == expected);
  for (vost::detail::crc32_path path : paths) {
    if (!vost::detail::crc32_available(path)) continue;
    check(vost::detail::crc32_with(path, m, length, previous) == expected);
    std::uint32_t first = vost::detail::crc32_with(path, m, split, previous);
    check(vost::detail::crc32_with(path, m + split, length - split, first) == expected);
  }
  return 0;
}
