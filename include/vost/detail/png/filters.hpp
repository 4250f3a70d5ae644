// vost/detail/png/filters.hpp - PNG row filters: the careful loops and the kernels chosen at run time
// The five filter types of the format (0 None, 1 Sub, 2 Up, 3 Average, 4 Paeth) predict each byte
// from the byte one pixel to the left (a), the byte above (b) and the one above that left (c);
// step is the bytes of a whole pixel, 1 for depths under 8.
//   png_unfilter(type, row, prev, length, step)   the reader: undoes type on row[0..length) in
//       place; prev is the row above, already unfiltered, or null for the first row of an image or
//       pass (then it counts as zeros). False for a type over 4, the row then unchanged.
//   png_filter_row(type, row, prev, out, length, step)   the writer: out[i] = row[i] - predictor
//       for i in [0, length); row and prev (the raw row above, zeros for the first row) are
//       padded: the step bytes before each are zeros, so the pixel left of the first one reads as
//       zeros as the format defines.
//   png_filter_cost(out, length)   the writer's measure of a filtered row: the sum of its bytes
//       taken as signed magnitudes (the row whose sum is least is kept).
// Each is a dispatch<> family (detail/dispatch.hpp) of two paths: sse2, which runs the kernels of
// detail/x86/png.hpp over sixteen bytes (or one pixel) at a time and finishes with the loops
// here, and portable, the careful reference: plain loops, byte by byte as the format defines.
// Unfiltering has a third, sse41 (Paeth with SSSE3 and SSE4.1), and its own path enumeration
// (png_unfilter_path). Every path gives the same bytes. png_filter_available(path),
// png_unfilter_available(path) and png_unfilter_with(), png_filter_row_with(),
// png_filter_cost_with() run a given path (for tests).
// Internal to vost (vost/png/reader.hpp and vost/png/writer.hpp).
#ifndef VOST_DETAIL_PNG_FILTERS_HPP
#define VOST_DETAIL_PNG_FILTERS_HPP

#include "vost/detail/abi.hpp"
#include "vost/detail/cpu.hpp"
#include "vost/detail/dispatch.hpp"
#include "vost/detail/x86/png.hpp"

#include <cstddef>
#include <cstdint>

VOST_NAMESPACE_BEGIN
namespace detail {

inline std::uint8_t png_paeth(std::uint8_t a, std::uint8_t b, std::uint8_t c) {
  const int p = int(a) + b - c;
  const int pa = p > a ? p - a : a - p, pb = p > b ? p - b : b - p, pc = p > c ? p - c : c - p;
  return pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
}

// ---- The careful reference ----
inline bool png_unfilter_portable(unsigned type, std::uint8_t* row, const std::uint8_t* prev,
                                  std::size_t length, unsigned step) {
  if (!prev) {
    if (type == 2) return true;  // Up from zeros
    if (type == 4) type = 1;     // Paeth from zeros takes the left byte: Sub
  }
  switch (type) {
    case 0: return true;
    case 1:
      for (std::size_t i = step; i < length; i++) row[i] = static_cast<std::uint8_t>(row[i] + row[i - step]);
      return true;
    case 2:
      for (std::size_t i = 0; i < length; i++) row[i] = static_cast<std::uint8_t>(row[i] + prev[i]);
      return true;
    case 3: {
      const std::size_t first = step < length ? step : length;
      if (!prev) {
        for (std::size_t i = step; i < length; i++)
          row[i] = static_cast<std::uint8_t>(row[i] + (row[i - step] >> 1));
        return true;
      }
      for (std::size_t i = 0; i < first; i++) row[i] = static_cast<std::uint8_t>(row[i] + (prev[i] >> 1));
      for (std::size_t i = step; i < length; i++)
        row[i] = static_cast<std::uint8_t>(row[i] + ((row[i - step] + prev[i]) >> 1));
      return true;
    }
    case 4: {
      const std::size_t first = step < length ? step : length;
      for (std::size_t i = 0; i < first; i++) row[i] = static_cast<std::uint8_t>(row[i] + prev[i]);
      for (std::size_t i = step; i < length; i++)
        row[i] = static_cast<std::uint8_t>(row[i] + png_paeth(row[i - step], prev[i], prev[i - step]));
      return true;
    }
  }
  return false;
}

inline void png_filter_row_portable(unsigned type, const std::uint8_t* row, const std::uint8_t* prev,
                                    std::uint8_t* out, std::size_t length, unsigned step) {
  // The bytes one pixel back, padding included (indexing row itself by i - step would wrap).
  const std::uint8_t *left = row - step, *corner = prev - step;
  for (std::size_t i = 0; i < length; i++) {
    const std::uint8_t a = left[i], b = prev[i], c = corner[i];
    const unsigned predictor = type == 0   ? 0u
                               : type == 1 ? unsigned(a)
                               : type == 2 ? unsigned(b)
                               : type == 3 ? (unsigned(a) + b) >> 1
                                           : unsigned(png_paeth(a, b, c));
    out[i] = static_cast<std::uint8_t>(row[i] - predictor);
  }
}

inline std::uint64_t png_filter_cost_portable(const std::uint8_t* out, std::size_t length) {
  std::uint64_t total = 0;
  for (std::size_t i = 0; i < length; i++) total += out[i] < 128 ? out[i] : 256u - out[i];
  return total;
}

// ---- SSE2, SSSE3 and SSE4.1 ----
#if VOST_X86_DISPATCH
// Sub, Average or Paeth on row[from..length), where from >= step and the bytes before from are
// final: the rest of a row after a kernel of detail/x86/png.hpp. prev is null for the first row
// (Paeth then arrives as Sub).
inline void png_unfilter_rest(unsigned type, std::uint8_t* row, const std::uint8_t* prev, std::size_t from,
                              std::size_t length, unsigned step) {
  for (std::size_t i = from; i < length; i++) {
    const std::uint8_t left = row[i - step];
    const unsigned predictor = type == 1   ? left
                               : !prev     ? unsigned(left) >> 1
                               : type == 3 ? (unsigned(left) + prev[i]) >> 1
                                           : unsigned(png_paeth(left, prev[i], prev[i - step]));
    row[i] = static_cast<std::uint8_t>(row[i] + predictor);
  }
}

using png_paeth_kernel = std::size_t (*)(std::uint8_t*, const std::uint8_t*, std::size_t, unsigned);

// The kernels over the start of the row, the loops here over the rest; the careful loops alone
// where no kernel takes the step (or the row is too short for one).
inline bool png_unfilter_x86(png_paeth_kernel paeth, unsigned type, std::uint8_t* row,
                             const std::uint8_t* prev, std::size_t length, unsigned step) {
  if (!prev && type == 4) type = 1;  // Paeth from zeros takes the left byte: Sub
  std::size_t done = 0;
  switch (type) {
    case 1: done = x86::png_unfilter_sub(row, length, step); break;
    case 2:
      if (!prev) return true;
      done = length / 16 * 16;
      x86::png_unfilter_up_blocks(row, prev, length / 16);
      return png_unfilter_portable(type, row + done, prev + done, length - done, step);
    case 3: done = x86::png_unfilter_average(row, prev, length, step); break;
    case 4: done = paeth(row, prev, length, step); break;
  }
  if (!done) return png_unfilter_portable(type, row, prev, length, step);
  png_unfilter_rest(type, row, prev, done, length, step);
  return true;
}

inline bool png_unfilter_sse2(unsigned type, std::uint8_t* row, const std::uint8_t* prev, std::size_t length,
                              unsigned step) {
  return png_unfilter_x86(x86::png_unfilter_paeth, type, row, prev, length, step);
}

inline bool png_unfilter_sse41(unsigned type, std::uint8_t* row, const std::uint8_t* prev, std::size_t length,
                               unsigned step) {
  return png_unfilter_x86(x86::png_unfilter_paeth_sse41, type, row, prev, length, step);
}

// The blocks of sixteen bytes, then the byte loop from where they stopped (the padding before row
// and prev is then bytes of the row itself).
inline void png_filter_row_sse2(unsigned type, const std::uint8_t* row, const std::uint8_t* prev,
                                std::uint8_t* out, std::size_t length, unsigned step) {
  const std::size_t done = length / 16 * 16;
  x86::png_filter_blocks(type, row, prev, out, length / 16, step);
  png_filter_row_portable(type, row + done, prev + done, out + done, length - done, step);
}

inline std::uint64_t png_filter_cost_sse2(const std::uint8_t* out, std::size_t length) {
  const std::size_t done = length / 16 * 16;
  return x86::png_filter_cost_blocks(out, length / 16) + png_filter_cost_portable(out + done, length - done);
}
#endif

// ---- The families ----
// The paths, best first (detail/dispatch.hpp): sse2, the kernels of detail/x86/png.hpp; portable,
// plain C++. The three families choose by the same feature.
enum class png_filter_path { sse2, portable };

// The unfilter family has one more row: sse41, Paeth with SSSE3's and SSE4.1's instructions (the
// other filters as sse2).
enum class png_unfilter_path { sse41, sse2, portable };

struct png_unfilter_family {
  using function = bool (*)(unsigned, std::uint8_t*, const std::uint8_t*, std::size_t, unsigned);
  static constexpr dispatch_row<function> rows[] = {
#if VOST_X86_DISPATCH
      {cpu_sse2 | cpu_ssse3 | cpu_sse41, png_unfilter_sse41},
      {cpu_sse2, png_unfilter_sse2},
#else
      {~std::uint32_t(0), png_unfilter_portable},
      {~std::uint32_t(0), png_unfilter_portable},
#endif
      {0, png_unfilter_portable}};
};

struct png_filter_row_family {
  using function = void (*)(unsigned, const std::uint8_t*, const std::uint8_t*, std::uint8_t*, std::size_t,
                            unsigned);
  static constexpr dispatch_row<function> rows[] = {
#if VOST_X86_DISPATCH
      {cpu_sse2, png_filter_row_sse2},
#else
      {~std::uint32_t(0), png_filter_row_portable},
#endif
      {0, png_filter_row_portable}};
};

struct png_filter_cost_family {
  using function = std::uint64_t (*)(const std::uint8_t*, std::size_t);
  static constexpr dispatch_row<function> rows[] = {
#if VOST_X86_DISPATCH
      {cpu_sse2, png_filter_cost_sse2},
#else
      {~std::uint32_t(0), png_filter_cost_portable},
#endif
      {0, png_filter_cost_portable}};
};

using png_unfilter_dispatch = dispatch<png_unfilter_family>;
using png_filter_row_dispatch = dispatch<png_filter_row_family>;
using png_filter_cost_dispatch = dispatch<png_filter_cost_family>;

// Whether this processor and build can run the path.
inline bool png_filter_available(png_filter_path path) { return png_filter_row_dispatch::available(path); }
inline bool png_unfilter_available(png_unfilter_path path) { return png_unfilter_dispatch::available(path); }

// The entries, on the best path this processor has; see the opening comment.
inline bool png_unfilter(unsigned type, std::uint8_t* row, const std::uint8_t* prev, std::size_t length,
                         unsigned step) {
  return png_unfilter_dispatch::call(type, row, prev, length, step);
}

inline void png_filter_row(unsigned type, const std::uint8_t* row, const std::uint8_t* prev,
                           std::uint8_t* out, std::size_t length, unsigned step) {
  png_filter_row_dispatch::call(type, row, prev, out, length, step);
}

inline std::uint64_t png_filter_cost(const std::uint8_t* out, std::size_t length) {
  return png_filter_cost_dispatch::call(out, length);
}

// The same through a given path, which must be available.
inline bool png_unfilter_with(png_unfilter_path path, unsigned type, std::uint8_t* row,
                              const std::uint8_t* prev, std::size_t length, unsigned step) {
  return png_unfilter_dispatch::with(path, type, row, prev, length, step);
}

inline void png_filter_row_with(png_filter_path path, unsigned type, const std::uint8_t* row,
                                const std::uint8_t* prev, std::uint8_t* out, std::size_t length,
                                unsigned step) {
  png_filter_row_dispatch::with(path, type, row, prev, out, length, step);
}

inline std::uint64_t png_filter_cost_with(png_filter_path path, const std::uint8_t* out, std::size_t length) {
  return png_filter_cost_dispatch::with(path, out, length);
}

}  // namespace detail
VOST_NAMESPACE_END

#endif
