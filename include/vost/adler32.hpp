// vost/adler32.hpp - Adler-32 of RFC 1950 (the ADLER32 field that ends a zlib stream)
// adler32(data, size, adler) returns the Adler-32 of size bytes at data continued from adler: the
// low 16 bits are 1 plus the sum of the bytes, the high 16 bits the sum of those running sums, both
// modulo 65521. adler is 1 to start (the value for no bytes) or an earlier result, so the checksum
// of a buffer fed in pieces is adler32(b, nb, adler32(a, na)). A size of 0 gives adler back
// unchanged (adler32(nullptr, 0) is 1); data may be null only when size is 0. An adler whose halves
// are not below 65521 is not a result this function gives, but is still taken as the sums it
// stands for. Nothing fails or allocates, and there is no state, so any thread may call it.
// How it runs: adler32_bytewise() is the careful path, both sums reduced after every byte, exactly
// as the checksum is defined. adler32() defers the reductions: 5552 bytes is the longest run
// after which the second sum, starting from values below 65536, still fits in 32 bits.
// vost::detail::adler32_with() runs a chosen path (for tests).
#ifndef VOST_ADLER32_HPP
#define VOST_ADLER32_HPP

#include "vost/detail/abi.hpp"

#include <cstddef>
#include <cstdint>

VOST_NAMESPACE_BEGIN

namespace detail {

// The modulus (the largest prime below 2^16) and the longest run of bytes whose sums need no
// reduction: 255 n (n + 1) / 2 + (n + 1) (65536 - 1) < 2^32 holds for n = 5552, not for 5553.
static constexpr std::uint32_t adler32_base = 65521;
static constexpr std::size_t adler32_run = 5552;
static_assert(255ull * 5552 * 5553 / 2 + 5553ull * 65535 < (1ull << 32), "the run fits in 32 bits");
static_assert(255ull * 5553 * 5554 / 2 + 5554ull * 65535 >= (1ull << 32), "the run is the longest");

// The careful path: both sums reduced after every byte.
static inline std::uint32_t adler32_bytewise(const std::uint8_t* data, std::size_t size,
                                             std::uint32_t adler) {
  if (size == 0) return adler;
  std::uint32_t s1 = (adler & 0xffff) % adler32_base, s2 = (adler >> 16) % adler32_base;
  for (std::size_t n = 0; n < size; n++) {
    s1 = (s1 + data[n]) % adler32_base;
    s2 = (s2 + s1) % adler32_base;
  }
  return s2 << 16 | s1;
}

// The portable path: runs of up to adler32_run bytes summed without reduction, sixteen bytes per
// step, reduced once at the end of each run.
static inline std::uint32_t adler32_portable(const std::uint8_t* p, std::size_t size, std::uint32_t adler) {
  if (size == 0) return adler;
  std::uint32_t s1 = adler & 0xffff, s2 = adler >> 16;
  while (size != 0) {
    std::size_t n = size < adler32_run ? size : adler32_run;
    size -= n;
    for (; n >= 16; p += 16, n -= 16) {
      for (unsigned k = 0; k < 16; k++) {
        s1 += p[k];
        s2 += s1;
      }
    }
    for (; n != 0; p++, n--) {
      s1 += *p;
      s2 += s1;
    }
    s1 %= adler32_base;
    s2 %= adler32_base;
  }
  return s2 << 16 | s1;
}

// portable: the only path for now; bytewise: the careful one.
enum class adler32_path { bytewise, portable };

inline bool adler32_available(adler32_path) { return true; }

// adler32() through the given path, which must be available (adler32_available).
static inline std::uint32_t adler32_with(adler32_path path, const std::uint8_t* data, std::size_t size,
                                         std::uint32_t adler = 1) {
  if (path == adler32_path::bytewise) return adler32_bytewise(data, size, adler);
  return adler32_portable(data, size, adler);
}

}  // namespace detail

static inline std::uint32_t adler32(const std::uint8_t* data, std::size_t size, std::uint32_t adler = 1) {
  return detail::adler32_portable(data, size, adler);
}

VOST_NAMESPACE_END

#endif
