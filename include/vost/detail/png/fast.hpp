// vost/detail/png/fast.hpp - the PNG writer's fast path for frames of screen content
//   png_fast_filter_row(row, prev, out, length, step, scratch)   filters one row for the fast
//       path: Up or Sub, whichever output has the smaller png_filter_cost(), through the
//       filter families of detail/png/filters.hpp; out[0] gets the type, out[1..length] the
//       bytes; scratch holds length bytes. row and prev are padded as png_filter_row() wants
//       (prev all zeros for the first row).
//   png_fast_deflate(out, capacity, in, size, step, row_bytes)   one raw DEFLATE stream of
//       in[0..size) into out[0..capacity): one pass, matches found by a few guesses that suit
//       filtered screen content (a run one pixel of step bytes back, the byte a filtered row of
//       row_bytes back, the longest of the last eight places a hash of six bytes saw), each block
//       of symbols written by detail/deflate/block_writer.hpp in its cheapest block type with codes
//       built from its symbol counts. Returns the bytes written, never more than stored_bound(size)
//       (a stream that would be longer is written as stored blocks instead), or 0 when that does
//       not fit in capacity.
// Allocates the block buffer and the hash table (about 260 KiB); std::bad_alloc when that fails.
// Internal to vost (vost/png/writer.hpp).
#ifndef VOST_DETAIL_PNG_FAST_HPP
#define VOST_DETAIL_PNG_FAST_HPP

#include "vost/detail/abi.hpp"
#include "vost/detail/bytes.hpp"
#include "vost/detail/deflate/bit_writer.hpp"
#include "vost/detail/deflate/block_writer.hpp"
#include "vost/detail/deflate/symbols.hpp"
#include "vost/detail/png/filters.hpp"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

VOST_NAMESPACE_BEGIN
namespace detail {

inline void png_fast_filter_row(const std::uint8_t* row, const std::uint8_t* prev, std::uint8_t* out,
                                std::size_t length, unsigned step, std::uint8_t* scratch) {
  // Up straight into out, Sub into scratch; the cheaper is kept. (Paeth seldom wins on screen
  // content and costs more than both together.)
  png_filter_row(2, row, prev, out + 1, length, step);
  png_filter_row(1, row, prev, scratch, length, step);
  out[0] = 2;
  if (png_filter_cost(scratch, length) < png_filter_cost(out + 1, length)) {
    out[0] = 1;
    std::memcpy(out + 1, scratch, length);
  }
}

// The length of the match of a and b, at most limit bytes (limit <= max_match).
VOST_DEFLATE_INLINE unsigned png_fast_match_length(const std::uint8_t* a, const std::uint8_t* b,
                                                   unsigned limit) {
  unsigned n = 0;
  while (n + 8 <= limit) {
    const std::uint64_t x = load_le64(a + n) ^ load_le64(b + n);
    if (x) {
#if defined(__GNUC__) && defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
      return n + static_cast<unsigned>(__builtin_ctzll(x)) / 8;
#else
      while (a[n] == b[n]) n++;
      return n;
#endif
    }
    n += 8;
  }
  while (n < limit && a[n] == b[n]) n++;
  return n;
}

inline std::size_t png_fast_deflate(std::uint8_t* out, std::size_t capacity, const std::uint8_t* in,
                                    std::size_t size, unsigned step, std::size_t row_bytes) {
  using namespace deflate;
  // Buckets of the eight latest places a hash of six bytes was seen, the newest first.
  constexpr unsigned hash_bits = 12, ways = 8;
  std::unique_ptr<block_buffer> buffer(new block_buffer);
  std::unique_ptr<std::uint32_t[]> last_seen(new std::uint32_t[(std::size_t(1) << hash_bits) * ways]());
  const std::size_t stored = stored_bound(size);
  bit_writer w(out, capacity < stored ? capacity : stored);
  {
    block_writer blocks(*buffer, in, 0, w);
    // The guesses at a distance: a pixel back, then a filtered row back (when within the window).
    const std::size_t row_back = row_bytes <= window_size ? row_bytes : 0;
    std::size_t pos = 0;
    while (pos + 8 <= size) {
      const std::size_t left = size - pos;
      const unsigned limit = left < max_match ? static_cast<unsigned>(left) : unsigned(max_match);
      const std::uint32_t here = load_le32(in + pos);
      std::size_t distance = 0;
      unsigned length = 0;
      if (pos >= step && load_le32(in + pos - step) == here) {
        distance = step;
      } else if (row_back && pos >= row_back && load_le32(in + pos - row_back) == here) {
        distance = row_back;
      }
      if (distance) {
        length = 4 + png_fast_match_length(in + pos + 4, in + pos + 4 - distance, limit - 4);
      } else {
        // Six bytes at least for a match found by the hash: a far match of four costs about what
        // its literals would.
        const std::uint64_t key = load_le64(in + pos) << 16;
        const std::uint32_t slot =
            static_cast<std::uint32_t>((key * 0x9E3779B97F4A7C15ull) >> (64 - hash_bits));
        std::uint32_t* const bucket = last_seen.get() + std::size_t(slot) * ways;
        for (unsigned k = 0; k < ways; k++) {
          const std::size_t seen = bucket[k];
          if (seen >= pos || pos - seen > window_size || load_le64(in + seen) << 16 != key) continue;
          const unsigned n = 6 + png_fast_match_length(in + pos + 6, in + seen + 6, limit - 6);
          if (n > length) {
            length = n;
            distance = pos - seen;
          }
        }
        for (unsigned k = ways - 1; k; k--) bucket[k] = bucket[k - 1];
        bucket[0] = static_cast<std::uint32_t>(pos);
      }
      if (distance == 0) {
        blocks.literal(pos, in[pos]);
        pos++;
        continue;
      }
      blocks.match(pos, length, static_cast<unsigned>(distance));
      pos += length;
    }
    for (; pos < size; pos++) blocks.literal(pos, in[pos]);
    blocks.finish(true);
  }
  w.align();
  if (!w.overflow) return w.written();
  if (capacity < stored) return 0;
  bit_writer plain(out, capacity);
  write_stored(plain, in, size, true);
  return plain.written();
}

}  // namespace detail
VOST_NAMESPACE_END

#endif
