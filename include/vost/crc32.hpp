// vost/crc32.hpp - CRC-32 of RFC 1952 (the CRC32 field of a gzip member)
// crc32_table[n] is n run through eight shift-and-XOR steps with the reflected polynomial
// 0xEDB88320: the lookup table of the byte-at-a-time CRC, built at compile time. vost itself
// never reads it.
// crc32_calculate(data, size, previous) returns the CRC-32 of size bytes at data: initial value
// ~0, final complement, as gzip expects. previous continues an earlier result, so the CRC of a
// buffer fed in pieces is crc32_calculate(b, nb, crc32_calculate(a, na)); it is 0 to start
// (crc32_calculate(nullptr, 0) is 0). data may be null only when size is 0. Nothing fails or
// allocates. The tables and the function have internal linkage and are read-only data, so any
// thread may call it.
#ifndef VOST_CRC32_HPP
#define VOST_CRC32_HPP

#include <array>
#include <cstddef>
#include <cstdint>

namespace vost {

namespace detail {
constexpr std::uint32_t crc32_entry(std::uint32_t n) {
  for (unsigned k = 0; k < 8; k++) n = (n & 1) != 0 ? (n >> 1) ^ 0xEDB88320u : n >> 1;
  return n;
}

constexpr std::array<std::uint32_t, 256> crc32_build() {
  std::array<std::uint32_t, 256> table{};
  for (std::uint32_t n = 0; n < 256; n++) table[n] = crc32_entry(n);
  return table;
}
}  // namespace detail

// Entry 0 is 0, entry 1 is 0x77073096, entry 128 is the polynomial, entry 255 is 0x2d02ef8d.
static constexpr std::array<std::uint32_t, 256> crc32_table = detail::crc32_build();

namespace detail {
// Slicing by eight: slice[k][n] is the CRC register after byte n is followed by k zero bytes, so
// eight table reads fold eight input bytes at once. slice[0] is crc32_table.
constexpr std::array<std::array<std::uint32_t, 256>, 8> crc32_build_slices() {
  std::array<std::array<std::uint32_t, 256>, 8> slice{};
  slice[0] = crc32_table;
  for (unsigned k = 1; k < 8; k++) {
    for (unsigned n = 0; n < 256; n++) {
      std::uint32_t previous = slice[k - 1][n];
      slice[k][n] = (previous >> 8) ^ crc32_table[previous & 0xff];
    }
  }
  return slice;
}

static constexpr std::array<std::array<std::uint32_t, 256>, 8> crc32_slice = crc32_build_slices();

inline std::uint32_t crc32_load_le(const std::uint8_t* b) {
  return std::uint32_t(b[0]) | std::uint32_t(b[1]) << 8 | std::uint32_t(b[2]) << 16 |
         std::uint32_t(b[3]) << 24;
}

// The careful path: one table read per byte, exactly as the CRC is defined. The reference that
// crc32_calculate() must always agree with.
static inline std::uint32_t crc32_bytewise(const void* data, std::size_t size, std::uint32_t previous) {
  const std::uint8_t* bytes = static_cast<const std::uint8_t*>(data);
  std::uint32_t crc = ~previous;
  for (std::size_t n = 0; n < size; n++) crc = (crc >> 8) ^ crc32_table[(crc ^ bytes[n]) & 0xff];
  return ~crc;
}
}  // namespace detail

static inline std::uint32_t crc32_calculate(const void* data, std::size_t size, std::uint32_t previous = 0) {
  const auto& s = detail::crc32_slice;
  const std::uint8_t* bytes = static_cast<const std::uint8_t*>(data);
  std::uint32_t crc = ~previous;
  for (; size >= 8; bytes += 8, size -= 8) {
    std::uint32_t lo = crc ^ detail::crc32_load_le(bytes);
    std::uint32_t hi = detail::crc32_load_le(bytes + 4);
    crc = s[7][lo & 0xff] ^ s[6][(lo >> 8) & 0xff] ^ s[5][(lo >> 16) & 0xff] ^ s[4][lo >> 24] ^
          s[3][hi & 0xff] ^ s[2][(hi >> 8) & 0xff] ^ s[1][(hi >> 16) & 0xff] ^ s[0][hi >> 24];
  }
  return size != 0 ? detail::crc32_bytewise(bytes, size, ~crc) : ~crc;
}

}  // namespace vost

#endif
