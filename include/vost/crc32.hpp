// vost/crc32.hpp - CRC-32 of RFC 1952 (the CRC32 field of a gzip member)
// crc32_table[n] is n run through eight shift-and-XOR steps with the reflected polynomial
// 0xEDB88320: the lookup table of the byte-at-a-time CRC, built at compile time. vost itself
// never reads it.
// crc32_calculate(data, size, previous) returns the CRC-32 of size bytes at data: initial value
// ~0, final complement, as gzip expects. previous continues an earlier result, so the CRC of a
// buffer fed in pieces is crc32_calculate(b, nb, crc32_calculate(a, na)); it is 0 to start
// (crc32_calculate(nullptr, 0) is 0). data may be null only when size is 0. Nothing fails or
// allocates. The tables are read-only data and nothing else is kept, so any thread may call it.
// How it runs: crc32_bytewise() is the careful path, one table read per byte, exactly as the CRC is
// defined. The portable path slices by sixteen (sixteen table reads fold sixteen bytes). On x86
// with g++ or clang++, three more paths (detail/x86/crc32.hpp) fold the buffer with carry-less
// multiplication (PCLMULQDQ: four 128-bit lanes folded 64 bytes at a time, then one layer of
// products and four table reads reduce the last lane to 32 bits), and, where the processor has
// VPCLMULQDQ, the same on four 256-bit or up to eight 512-bit registers; tails under 16 bytes go
// through the tables. The first call picks the widest path that the processor and the operating
// system support (detail/dispatch.hpp), and every path gives the same result as the careful one;
// after the first call, a call costs an indirect call, no check.
// vost::detail::crc32_with() runs a chosen path (for tests).
#ifndef VOST_CRC32_HPP
#define VOST_CRC32_HPP

#include "vost/detail/abi.hpp"
#include "vost/detail/bytes.hpp"
#include "vost/detail/cpu.hpp"
#include "vost/detail/dispatch.hpp"
#include "vost/detail/x86/crc32.hpp"

#include <array>
#include <cstddef>
#include <cstdint>

VOST_NAMESPACE_BEGIN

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
inline constexpr std::array<std::uint32_t, 256> crc32_table = detail::crc32_build();

namespace detail {

// ---- The careful and the portable paths -------------------------------------------------------
// Both work on the CRC register (the complement of a CRC-32 result) and leave the complements to
// the callers.

// Slicing by sixteen: slice[k][n] is the CRC register after byte n is followed by k zero bytes, so
// sixteen table reads fold sixteen input bytes at once. slice[0] is crc32_table.
constexpr std::array<std::array<std::uint32_t, 256>, 16> crc32_build_slices() {
  std::array<std::array<std::uint32_t, 256>, 16> slice{};
  slice[0] = crc32_table;
  for (unsigned k = 1; k < 16; k++) {
    for (unsigned n = 0; n < 256; n++) {
      std::uint32_t previous = slice[k - 1][n];
      slice[k][n] = (previous >> 8) ^ crc32_table[previous & 0xff];
    }
  }
  return slice;
}

inline constexpr std::array<std::array<std::uint32_t, 256>, 16> crc32_slice = crc32_build_slices();

inline std::uint32_t crc32_bytewise_register(const std::uint8_t* bytes, std::size_t size, std::uint32_t crc) {
  for (std::size_t n = 0; n < size; n++) crc = (crc >> 8) ^ crc32_table[(crc ^ bytes[n]) & 0xff];
  return crc;
}

inline std::uint32_t crc32_sliced_register(const std::uint8_t* bytes, std::size_t size, std::uint32_t crc) {
  const auto& s = crc32_slice;
  for (; size >= 16; bytes += 16, size -= 16) {
    std::uint32_t a = crc ^ load_le32(bytes), b = load_le32(bytes + 4);
    std::uint32_t c = load_le32(bytes + 8), d = load_le32(bytes + 12);
    crc = s[15][a & 0xff] ^ s[14][(a >> 8) & 0xff] ^ s[13][(a >> 16) & 0xff] ^ s[12][a >> 24] ^
          s[11][b & 0xff] ^ s[10][(b >> 8) & 0xff] ^ s[9][(b >> 16) & 0xff] ^ s[8][b >> 24] ^ s[7][c & 0xff] ^
          s[6][(c >> 8) & 0xff] ^ s[5][(c >> 16) & 0xff] ^ s[4][c >> 24] ^ s[3][d & 0xff] ^
          s[2][(d >> 8) & 0xff] ^ s[1][(d >> 16) & 0xff] ^ s[0][d >> 24];
  }
  return crc32_bytewise_register(bytes, size, crc);
}

// The careful path: one table read per byte, exactly as the CRC is defined. The reference that
// crc32_calculate() must always agree with.
inline std::uint32_t crc32_bytewise(const void* data, std::size_t size, std::uint32_t previous) {
  return ~crc32_bytewise_register(static_cast<const std::uint8_t*>(data), size, ~previous);
}

// ---- Choosing a path ----------------------------------------------------------------------------
// The register functions of the paths: the kernels of detail/x86/crc32.hpp, given the slicing
// table, and the portable one.
using crc32_register_function = std::uint32_t (*)(const std::uint8_t*, std::size_t, std::uint32_t);

// The paths, widest first (detail/dispatch.hpp): vpclmul512, 512-bit lanes (VPCLMULQDQ, AVX-512
// F, VL and BW); vpclmul256, 256-bit lanes (VPCLMULQDQ, AVX2); clmul, 128-bit lanes (PCLMULQDQ,
// SSE4.1); sliced, the portable path.
enum class crc32_path { vpclmul512, vpclmul256, clmul, sliced };

struct crc32_family {
  using function = crc32_register_function;
#if VOST_X86_DISPATCH
  static constexpr std::uint32_t clmul_needs = cpu_pclmul | cpu_sse41;
  static constexpr std::uint32_t vpclmul256_needs = clmul_needs | cpu_avx2 | cpu_vpclmulqdq;
  static constexpr dispatch_row<function> rows[] = {
      {vpclmul256_needs | cpu_avx512, x86::crc32_vpclmul512<crc32_slice>},
      {vpclmul256_needs, x86::crc32_vpclmul256<crc32_slice>},
      {clmul_needs, x86::crc32_clmul<crc32_slice>},
      {0, crc32_sliced_register}};
#else
  static constexpr dispatch_row<function> rows[] = {{~std::uint32_t(0), crc32_sliced_register},
                                                    {~std::uint32_t(0), crc32_sliced_register},
                                                    {~std::uint32_t(0), crc32_sliced_register},
                                                    {0, crc32_sliced_register}};
#endif
};

using crc32_dispatch = dispatch<crc32_family>;

// Whether this processor, system and build can run the path, and the path crc32_calculate() runs.
inline bool crc32_available(crc32_path path) { return crc32_dispatch::available(path); }
inline crc32_path crc32_best() { return crc32_dispatch::best<crc32_path>(); }

// crc32_calculate() through the given path, which must be available (crc32_available).
inline std::uint32_t crc32_with(crc32_path path, const void* data, std::size_t size,
                                std::uint32_t previous = 0) {
  return ~crc32_dispatch::with(path, static_cast<const std::uint8_t*>(data), size, ~previous);
}
}  // namespace detail

inline std::uint32_t crc32_calculate(const void* data, std::size_t size, std::uint32_t previous = 0) {
  return ~detail::crc32_dispatch::call(static_cast<const std::uint8_t*>(data), size, ~previous);
}

VOST_NAMESPACE_END

#endif
