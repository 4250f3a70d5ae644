// vost/adler32.hpp - Adler-32 of RFC 1950 (the ADLER32 field that ends a zlib stream)
// adler32(data, size, adler) returns the Adler-32 of size bytes at data continued from adler: the
// low 16 bits are 1 plus the sum of the bytes, the high 16 bits the sum of those running sums, both
// modulo 65521. adler is 1 to start (the value for no bytes) or an earlier result, so the checksum
// of a buffer fed in pieces is adler32(b, nb, adler32(a, na)). A size of 0 gives adler back
// unchanged (adler32(nullptr, 0) is 1); data may be null only when size is 0. An adler whose halves
// are not below 65521 is not a result this function gives, but is still taken as the sums it
// stands for. Nothing fails or allocates, and there is no state, so any thread may call it.
// How it runs: adler32_bytewise() is the careful path, both sums reduced after every byte, exactly
// as the checksum is defined. The others defer the reductions: 5552 bytes is the longest run after
// which the second sum, starting from values below 65536, still fits in 32 bits. The portable path
// sums a byte at a time; on x86 with g++ or clang++, two more sum 32 bytes at a time (AVX2) or 64
// (AVX-512 with VNNI) in vector lanes (detail/x86/adler32.hpp). The first call picks the widest path that the
// processor and the operating system support, and every path gives the same result as the careful one; after
// the first call, a call costs an indirect call, no check. vost::detail::adler32_with() runs a chosen path
// (for tests).
#ifndef VOST_ADLER32_HPP
#define VOST_ADLER32_HPP

#include "vost/detail/abi.hpp"
#include "vost/detail/bytes.hpp"
#include "vost/detail/cpu.hpp"
#include "vost/detail/dispatch.hpp"
#include "vost/detail/x86/adler32.hpp"

#include <cstddef>
#include <cstdint>

VOST_NAMESPACE_BEGIN

namespace detail {

// The modulus (the largest prime below 2^16) and the longest run of bytes whose sums need no
// reduction: 255 n (n + 1) / 2 + (n + 1) (65536 - 1) < 2^32 holds for n = 5552, not for 5553.
inline constexpr std::uint32_t adler32_base = 65521;
inline constexpr std::size_t adler32_run = 5552;
static_assert(255ull * 5552 * 5553 / 2 + 5553ull * 65535 < (1ull << 32), "the run fits in 32 bits");
static_assert(255ull * 5553 * 5554 / 2 + 5554ull * 65535 >= (1ull << 32), "the run is the longest");

// The careful path: both sums reduced after every byte.
inline std::uint32_t adler32_bytewise(const std::uint8_t* data, std::size_t size, std::uint32_t adler) {
  if (size == 0) return adler;
  std::uint32_t s1 = (adler & 0xffff) % adler32_base, s2 = (adler >> 16) % adler32_base;
  for (std::size_t n = 0; n < size; n++) {
    s1 = (s1 + data[n]) % adler32_base;
    s2 = (s2 + s1) % adler32_base;
  }
  return s2 << 16 | s1;
}

// The portable path: runs of up to adler32_run bytes summed without reduction, reduced once at
// the end of each run; eight bytes per step in one 64-bit word. The even and the odd bytes spread
// into four 16-bit lanes each, and a product with a constant of four lanes adds up lane i times
// lane 3 - i of the constant in its top lane (no lane below carries into it: every lane sum stays
// below 2^16), so one product gives the byte sum and two the bytes weighted 8, 7, ..., 1.
inline std::uint32_t adler32_portable(const std::uint8_t* p, std::size_t size, std::uint32_t adler) {
  if (size == 0) return adler;
  constexpr std::uint64_t lanes = 0x00ff00ff00ff00ffull, ones = 0x0001000100010001ull;
  constexpr std::uint64_t even_weights = 0x0008000600040002ull, odd_weights = 0x0007000500030001ull;
  std::uint32_t s1 = adler & 0xffff, s2 = adler >> 16;
  while (size != 0) {
    std::size_t n = size < adler32_run ? size : adler32_run;
    size -= n;
    for (; n >= 8; p += 8, n -= 8) {
      const std::uint64_t word = load_le64(p), even = word & lanes, odd = word >> 8 & lanes;
      s2 += 8 * s1 + static_cast<std::uint32_t>((even * even_weights + odd * odd_weights) >> 48);
      s1 += static_cast<std::uint32_t>((even + odd) * ones >> 48);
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

// ---- Vector paths (x86) ------------------------------------------------------------------------
// A vector path (detail/x86/adler32.hpp) sums chunks of 32 or 64 bytes at once in runs of at most
// adler32_vector_run bytes, a whole number of 64-byte chunks below adler32_run.
inline constexpr std::size_t adler32_vector_run = adler32_run / 64 * 64;

// ---- Choosing a path ----------------------------------------------------------------------------
// The paths, widest first (detail/dispatch.hpp): vnni512, 64-byte chunks (AVX-512 F, VL, BW and
// VNNI); avx2, 32-byte chunks (AVX2); portable, the run-deferred one without vectors; bytewise,
// the careful path, a row after the portable one that no processor chooses, so that
// adler32_with() runs it too.
enum class adler32_path { vnni512, avx2, portable, bytewise };

using adler32_function = std::uint32_t (*)(const std::uint8_t*, std::size_t, std::uint32_t);

struct adler32_family {
  using function = adler32_function;
  static constexpr dispatch_row<function> rows[] = {
#if VOST_X86_DISPATCH
      {cpu_avx512 | cpu_avx512vnni, x86::adler32_vnni512<adler32_base, adler32_vector_run>},
      {cpu_avx2, x86::adler32_avx2<adler32_base, adler32_vector_run, adler32_portable>},
#else
      {~std::uint32_t(0), adler32_portable},
      {~std::uint32_t(0), adler32_portable},
#endif
      {0, adler32_portable},
      {0, adler32_bytewise}};
};

using adler32_dispatch = dispatch<adler32_family>;

// Whether this processor, system and build can run the path, and the path adler32() runs.
inline bool adler32_available(adler32_path path) { return adler32_dispatch::available(path); }
inline adler32_path adler32_best() { return adler32_dispatch::best<adler32_path>(); }

// adler32() through the given path, which must be available (adler32_available).
inline std::uint32_t adler32_with(adler32_path path, const std::uint8_t* data, std::size_t size,
                                  std::uint32_t adler = 1) {
  return adler32_dispatch::with(path, data, size, adler);
}

}  // namespace detail

inline std::uint32_t adler32(const std::uint8_t* data, std::size_t size, std::uint32_t adler = 1) {
  return detail::adler32_dispatch::call(data, size, adler);
}

VOST_NAMESPACE_END

#endif
