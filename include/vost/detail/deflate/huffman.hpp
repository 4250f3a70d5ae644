// vost/detail/deflate/huffman.hpp - Huffman codes for the DEFLATE compressor (RFC 1951)
//   build_lengths()     length-limited code lengths from symbol frequencies
//   build_codes()       canonical codes from code lengths, bit-reversed, ready to send
//   block_codes         one block's literal/length and distance codes; fixed_block_codes is the
//                       fixed code of section 3.2.6
//   dynamic_header      a dynamic block's header: the code lengths run-length coded, its own
//                       code, its length in bits and its writing
//   symbol_costs        what each symbol costs in a code, in bits, for the match finder's choice
// Nothing allocates; all work is in fixed arrays. Internal to vost.
#ifndef VOST_DETAIL_DEFLATE_HUFFMAN_HPP
#define VOST_DETAIL_DEFLATE_HUFFMAN_HPP

#include "vost/detail/abi.hpp"
#include "vost/detail/deflate/bit_writer.hpp"
#include "vost/detail/deflate/symbols.hpp"
#include "vost/detail/deflate/tables.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

VOST_NAMESPACE_BEGIN
namespace detail {
namespace deflate {

// ---- Huffman codes ----

// Reverses the low count bits of code: DEFLATE sends Huffman codes first bit highest.
constexpr std::uint32_t reverse_bits(std::uint32_t code, unsigned count) {
  std::uint32_t r = 0;
  for (unsigned i = 0; i < count; i++, code >>= 1) r = r << 1 | (code & 1);
  return r;
}

// Code lengths of at most limit bits for freq[0..n) (n <= 288), a zero length for an unused
// symbol. With fewer than two used symbols, the first unused ones get length 1 too, so every code
// is complete and a decoder always has two codes to tell apart.
inline void build_lengths(const std::uint32_t* freq, unsigned n, unsigned limit, std::uint8_t* length) {
  std::uint32_t by_frequency[288];  // frequency << 9 | symbol, ascending
  unsigned used = 0;
  for (unsigned s = 0; s < n; s++) {
    length[s] = 0;
    if (freq[s]) by_frequency[used++] = freq[s] << 9 | s;
  }
  for (unsigned s = 0; used < 2 && s < n; s++)
    if (!freq[s]) by_frequency[used++] = s;  // frequency 0
  if (used < 2) {
    length[0] = 1;  // n == 1
    return;
  }
  std::sort(by_frequency, by_frequency + used);

  // The tree: leaves in order (frequency ascending), internal nodes queued as made, also ascending.
  std::uint32_t weight[2 * 288];
  std::uint16_t parent[2 * 288];
  for (unsigned i = 0; i < used; i++) weight[i] = by_frequency[i] >> 9;
  unsigned leaf = 0, node = used, made = used;
  auto take = [&]() {
    if (leaf < used && (node == made || weight[leaf] <= weight[node])) return leaf++;
    return node++;
  };
  while (made < 2 * used - 1) {
    const unsigned a = take(), b = take();
    weight[made] = weight[a] + weight[b];
    parent[a] = parent[b] = static_cast<std::uint16_t>(made);
    made++;
  }
  // Depths from the root down; the root is the last node made.
  unsigned count[64] = {};  // no tree of 2^23 leaves' frequencies is 64 deep
  std::uint8_t depth[2 * 288];
  depth[made - 1] = 0;
  for (unsigned i = made - 1; i-- > 0;) depth[i] = static_cast<std::uint8_t>(depth[parent[i]] + 1);
  for (unsigned i = 0; i < used; i++) count[depth[i]]++;

  // Leaves deeper than limit move up to it; each two that moved into a full level are paid for by
  // splitting a shorter leaf, as zlib's compressor does, until the code is complete again.
  unsigned overflow = 0;
  for (unsigned d = limit + 1; d < 64; d++) {
    overflow += count[d];
    count[limit] += count[d];
    count[d] = 0;
  }
  if (overflow) {
    // Kraft sum in units of 2^-limit; shorten it back to exactly 2^limit.
    std::uint64_t kraft = 0;
    for (unsigned d = 1; d <= limit; d++) kraft += std::uint64_t(count[d]) << (limit - d);
    while (kraft > (std::uint64_t(1) << limit)) {
      unsigned d = limit - 1;
      while (count[d] == 0) d--;
      count[d]--;  // a leaf at d goes one deeper, with one from limit beside it
      count[d + 1] += 2;
      count[limit]--;
      kraft--;
    }
  }
  // The shortest codes to the most frequent symbols: walk the leaves from the last.
  unsigned i = used;
  for (unsigned d = 1; d <= limit; d++)
    for (unsigned k = count[d]; k; k--) length[by_frequency[--i] & 511] = static_cast<std::uint8_t>(d);
}

// Canonical codes (bit-reversed, ready to send) for length[0..n).
constexpr void build_codes(const std::uint8_t* length, unsigned n, std::uint16_t* code) {
  unsigned count[16] = {}, next[16] = {};
  for (unsigned s = 0; s < n; s++) count[length[s]]++;
  count[0] = 0;
  for (unsigned b = 1; b < 16; b++) next[b] = (next[b - 1] + count[b - 1]) << 1;
  for (unsigned s = 0; s < n; s++)
    if (length[s]) code[s] = static_cast<std::uint16_t>(reverse_bits(next[length[s]]++, length[s]));
}

// One block's codes and what they cost.
struct block_codes {
  std::uint8_t litlen_length[288] = {}, distance_length[32] = {};
  std::uint16_t litlen_code[288] = {}, distance_code[32] = {};
};

// The fixed code of RFC 1951 section 3.2.6.
constexpr block_codes make_fixed_codes() {
  block_codes c;
  for (unsigned s = 0; s < 288; s++) c.litlen_length[s] = static_cast<std::uint8_t>(fixed_length(int(s)));
  for (unsigned s = 0; s < 32; s++) c.distance_length[s] = static_cast<std::uint8_t>(fixed_dist_length);
  build_codes(c.litlen_length, 288, c.litlen_code);
  build_codes(c.distance_length, 32, c.distance_code);
  return c;
}
inline constexpr block_codes fixed_block_codes = make_fixed_codes();

// A dynamic block's header: the code lengths run-length coded with the code length code.
struct dynamic_header {
  unsigned hlit = 0, hdist = 0, hclen = 0;  // codes sent: litlen, distance, code length
  std::uint8_t run[286 + 30];               // code length symbols 0..18
  std::uint8_t run_extra[286 + 30];         // their extra bits' values
  unsigned runs = 0;
  std::uint32_t cl_freq[19] = {};
  std::uint8_t cl_length[19];
  std::uint16_t cl_code[19];
  std::size_t bits = 0;  // the header's length in bits, the 3 block header bits excluded

  void add(unsigned symbol, unsigned extra) {
    run[runs] = static_cast<std::uint8_t>(symbol);
    run_extra[runs++] = static_cast<std::uint8_t>(extra);
    cl_freq[symbol]++;
  }

  void build(const block_codes& c) {
    hlit = 286;
    while (hlit > 257 && c.litlen_length[hlit - 1] == 0) hlit--;
    hdist = 30;
    while (hdist > 1 && c.distance_length[hdist - 1] == 0) hdist--;
    std::uint8_t all[286 + 30];
    std::memcpy(all, c.litlen_length, hlit);
    std::memcpy(all + hlit, c.distance_length, hdist);
    const unsigned n = hlit + hdist;
    for (unsigned i = 0; i < n;) {
      const unsigned v = all[i];
      unsigned r = 1;
      while (i + r < n && all[i + r] == v) r++;
      i += r;
      if (v == 0) {
        while (r >= 11) {
          const unsigned k = r < 138 ? r : 138;
          add(18, k - 11);
          r -= k;
        }
        if (r >= 3) {
          add(17, r - 3);
          r = 0;
        }
      } else {
        add(v, 0);
        r--;
        while (r >= 3) {
          const unsigned k = r < 6 ? r : 6;
          add(16, k - 3);
          r -= k;
        }
      }
      while (r--) add(v, 0);
    }
    build_lengths(cl_freq, 19, max_code_length_bits, cl_length);
    build_codes(cl_length, 19, cl_code);
    hclen = 19;
    while (hclen > 4 && cl_length[code_length_order(hclen - 1)] == 0) hclen--;
    bits = 5 + 5 + 4 + 3 * hclen;
    for (unsigned s = 0; s < 19; s++) bits += std::size_t(cl_freq[s]) * cl_length[s];
    bits += 2 * cl_freq[16] + 3 * cl_freq[17] + 7 * cl_freq[18];
  }

  void write(bit_writer& w) const {
    w.put(hlit - 257, 5);
    w.put(hdist - 1, 5);
    w.put(hclen - 4, 4);
    w.flush();
    for (unsigned i = 0; i < hclen; i++) {
      w.put(cl_length[code_length_order(i)], 3);
      w.flush();
    }
    static constexpr std::uint8_t extra_bits[19] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 3, 7};
    for (unsigned i = 0; i < runs; i++) {
      const unsigned s = run[i];
      w.put(cl_code[s], cl_length[s]);
      w.put(run_extra[i], extra_bits[s]);
      w.flush();
    }
  }
};

// What symbols cost, in bits, in one block's codes (a symbol without a code counts as 12 bits):
// the match finder weighs a 3-byte match against its literals with them.
struct symbol_costs {
  std::uint8_t literal[256], distance[30], length3 = 7;

  void set(const block_codes& c) {
    for (unsigned i = 0; i < 256; i++) literal[i] = c.litlen_length[i] ? c.litlen_length[i] : 12;
    for (unsigned i = 0; i < 30; i++) distance[i] = c.distance_length[i] ? c.distance_length[i] : 12;
    length3 = c.litlen_length[257] ? c.litlen_length[257] : 12;
  }
};

}  // namespace deflate
}  // namespace detail
VOST_NAMESPACE_END

#endif
