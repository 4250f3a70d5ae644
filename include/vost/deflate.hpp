// vost/deflate.hpp - DEFLATE compressor (RFC 1951)
// Compresses one buffer that lies whole in memory into one raw DEFLATE stream (no zlib or gzip
// framing, no checksum) in a caller-supplied output buffer of fixed capacity.
//
// vost::deflate(out, capacity, in, size, level) returns the number of bytes written to out, or 0
// when they would not fit in capacity bytes; nothing is ever written at or past out + capacity
// (on 0, out[0..capacity) holds unspecified bytes). Levels:
//    0       stored blocks only
//    1 - 3   greedy matching, searching more with each level
//    4 - 9   lazy matching (a match is kept only when the next position has no longer one),
//            searching more with each level; 6 is the default
//   10 - 12  lazy matching with exhaustive searches: slower, smaller
// A level below 0 is taken as 6, one above 12 as 12. An empty input gives one empty block.
//
// deflate(out, capacity, in, size, level, threads) with threads > 1 and at least 384 KiB of input
// cuts the input into equal parts (a multiple of 65535 bytes, at least 192 KiB each, one per
// thread), compresses them at once on up to threads threads (the caller's among them), each part
// primed with the 32 KiB before it as its dictionary and ending on a byte boundary, and joins them
// into one stream, a fraction of a percent longer than one thread's; deflate_bound() holds all the
// same. Each thread allocates its own state, and each part an output buffer of its
// deflate_bound(); a thread that cannot be started leaves its share to the others.
//
// Every block is written in the cheapest of the three block types for its symbols (stored, fixed
// or dynamic Huffman codes, counted bit by bit), with Huffman codes limited to 15 bits (7 for the
// code length code). Consecutive stored blocks are joined, and a stream that would come out longer
// than stored blocks of the whole input is written as stored blocks instead, so the output never
// exceeds deflate_bound(size): size + 5 bytes per started 65535 bytes (5 for an empty input).
//
// Memory: one allocation per call (levels 1-12, one thread) of detail::deflate::deflate_state_bytes,
// about 450 KiB, holds the match finder's hash tables and one block's symbols; nothing else is
// allocated and nothing is kept between calls, so threads may compress at once. An allocation
// that fails throws std::bad_alloc. Matches reach back at most 32768 bytes, from 3 to 258 bytes
// long; inputs of any size are accepted.
#ifndef VOST_DEFLATE_HPP
#define VOST_DEFLATE_HPP

#include "vost/detail/abi.hpp"
#include "vost/detail/bytes.hpp"
#include "vost/detail/deflate/tables.hpp"

// Keeps the match finder's steps inside the parsing loops, whose registers they share.
#if defined(__GNUC__)
#define VOST_DEFLATE_INLINE __attribute__((always_inline)) inline
#else
#define VOST_DEFLATE_INLINE inline
#endif

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <exception>
#include <iterator>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

VOST_NAMESPACE_BEGIN

// The most deflate() writes for size input bytes, at any level: the stored encoding's length.
inline std::size_t deflate_bound(std::size_t size) {
  const std::size_t blocks = size == 0 ? 1 : size / 65535 + (size % 65535 != 0);
  return size + 5 * blocks;
}

namespace detail {
namespace deflate {

// ---- tables ----

// The shared tables of detail/deflate/tables.hpp as unsigned values.
constexpr unsigned length_base(unsigned symbol) { return static_cast<unsigned>(lens[symbol]); }
constexpr unsigned length_extra(unsigned symbol) { return static_cast<unsigned>(lext[symbol]); }
constexpr unsigned distance_base(unsigned symbol) { return static_cast<unsigned>(dists[symbol]); }
constexpr unsigned distance_extra(unsigned symbol) { return static_cast<unsigned>(dext[symbol]); }
constexpr unsigned code_length_order(unsigned i) { return static_cast<unsigned>(order[i]); }

// The encoder's inverse tables, made from the ones above at compile time: the length symbol
// (0..28, i.e. symbol - 257) of each match length 0..258, and the distance symbol of each
// distance - 1 for distances up to 256 (small) and of (distance - 1) >> 7 beyond (large).
struct symbol_tables {
  std::uint8_t length[259] = {};
  std::uint8_t small_distance[256] = {};
  std::uint8_t large_distance[256] = {};
};
constexpr symbol_tables make_symbol_tables() {
  symbol_tables t;
  for (unsigned s = 0; s < 29; s++)
    for (unsigned l = length_base(s); l < (s == 28 ? 259 : length_base(s + 1)); l++)
      t.length[l] = static_cast<std::uint8_t>(s);
  t.length[258] = 28;  // 258 has its own symbol; 227 + 31 under symbol 27 is never used
  for (unsigned s = 0; s < 30; s++) {
    const unsigned first = distance_base(s) - 1, last = first + (1u << distance_extra(s));
    for (unsigned d = first; d < last; d++) {
      if (d < 256) t.small_distance[d] = static_cast<std::uint8_t>(s);
      if (d >= 256 && (d & 127) == 0) t.large_distance[d >> 7] = static_cast<std::uint8_t>(s);
    }
  }
  return t;
}
inline constexpr symbol_tables symbols = make_symbol_tables();
static_assert(symbols.length[3] == 0 && symbols.length[10] == 7 && symbols.length[257] == 27, "lengths");
static_assert(symbols.small_distance[0] == 0 && symbols.small_distance[4] == 4 &&
                  symbols.small_distance[255] == 15 && symbols.large_distance[2] == 16 &&
                  symbols.large_distance[255] == 29,
              "distances");

inline unsigned distance_symbol(unsigned distance) {
  const unsigned d = distance - 1;
  return d < 256 ? symbols.small_distance[d] : symbols.large_distance[d >> 7];
}

enum : unsigned {
  litlen_symbols = MAXLCODES,  // 0..255 literals, 256 end of block, 257..285 lengths
  distance_symbols = MAXDCODES,
  max_code_bits = MAXBITS,
  max_code_length_bits = 7,
  end_of_block = 256,
  min_match = 3,
  max_match = MAXMATCH,
  window_size = MAXDIST,  // farthest distance
  stored_limit = 65535,   // most bytes in one stored block
  block_symbols = 32768,  // most symbols (literals and matches) in one block
};

// ---- bit output ----

// Stores v little-endian at p: one store where the host's order is little-endian.
inline void store_le64(std::uint8_t* p, std::uint64_t v) {
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
  std::memcpy(p, &v, 8);
#else
  for (int i = 0; i < 8; i++) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
#endif
}

// Writes bits first bit lowest into out[0..capacity). Past the end nothing more is written and
// overflow is set. Invariant: bitcnt <= 7 after flush(); bits above bitcnt are zero.
struct bit_writer {
  std::uint8_t *begin, *next, *end;
  std::uint64_t bitbuf = 0;
  unsigned bitcnt = 0;
  bool overflow = false;

  bit_writer(std::uint8_t* out, std::size_t capacity) : begin(out), next(out), end(out + capacity) {}

  // Adds count (<= 32) bits; at most 56 bits may be pending between flushes.
  void put(std::uint32_t value, unsigned count) {
    bitbuf |= std::uint64_t(value) << bitcnt;
    bitcnt += count;
  }
  // Moves whole pending bytes to the output.
  void flush() {
    if (end - next >= 8) {
      store_le64(next, bitbuf);
      next += bitcnt >> 3;
      bitbuf = (bitcnt >> 3) == 8 ? 0 : bitbuf >> (bitcnt & ~7u);
      bitcnt &= 7;
      return;
    }
    while (bitcnt >= 8) {
      if (next == end)
        overflow = true;
      else
        *next++ = static_cast<std::uint8_t>(bitbuf);
      bitbuf >>= 8;
      bitcnt -= 8;
    }
  }
  // Pads with zero bits to a byte boundary and writes them out.
  void align() {
    flush();
    if (bitcnt) put(0, 8 - bitcnt);
    flush();
  }
  void bytes(const std::uint8_t* data, std::size_t size) {
    if (static_cast<std::size_t>(end - next) < size) {
      overflow = true;
      next = end;
      return;
    }
    if (size) std::memcpy(next, data, size);
    next += size;
  }
  std::size_t written() const { return static_cast<std::size_t>(next - begin); }
};

// Writes in[0..size) as stored blocks; final marks the last one as the end of the stream.
inline void write_stored(bit_writer& w, const std::uint8_t* in, std::size_t size, bool final) {
  do {
    const std::size_t n = size < std::size_t(stored_limit) ? size : std::size_t(stored_limit);
    const bool last = final && n == size;
    w.put(last ? 1u : 0u, 3);  // BFINAL, BTYPE 00: stored
    w.align();
    w.put(static_cast<std::uint32_t>(n), 16);            // LEN
    w.put(static_cast<std::uint32_t>(~n & 0xffff), 16);  // NLEN
    w.flush();
    w.bytes(in, n);
    in += n;
    size -= n;
  } while (size);
}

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

// ---- match finding and parsing ----

// How hard each level searches (zlib's parameters for 1-9, except that level 1 enters the
// positions of matches up to 8 bytes long, where zlib stops at 4): stop
// searching once a match of nice bytes is found, follow at most chain candidates (a quarter of
// them once the match in hand is good bytes long), and, lazy, look for a longer match at the next
// position only while the one in hand is shorter than lazy (greedy: insert the positions a match
// covers only while it is at most lazy bytes long).
struct level_parameters {
  bool lazy;
  unsigned good, lazy_length, nice, chain;
};
inline constexpr level_parameters level_table[13] = {
    {false, 0, 0, 0, 0},           // 0: stored
    {false, 4, 8, 8, 4},           // 1
    {false, 4, 5, 16, 8},          // 2
    {false, 4, 6, 32, 32},         // 3
    {true, 4, 4, 16, 16},          // 4
    {true, 8, 16, 32, 32},         // 5
    {true, 8, 16, 128, 128},       // 6
    {true, 8, 32, 128, 256},       // 7
    {true, 32, 128, 258, 1024},    // 8
    {true, 32, 258, 258, 4096},    // 9
    {true, 258, 258, 258, 8192},   // 10
    {true, 258, 258, 258, 16384},  // 11
    {true, 258, 258, 258, 32768},  // 12
};

enum : unsigned {
  hash4_bits = 15,  // chains of positions with the same hash of their next 4 bytes
  hash3_bits = 15,  // the latest two positions with each hash of their next 3 bytes
};

// The whole state of one call, in one allocation.
struct compressor {
  // The latest position with each hash of 4 bytes, counted from the encoder's base; anything
  // more than window_size before the current position (the initial value included) is stale.
  std::int32_t head4[1u << hash4_bits];
  // The low 16 bits of the latest two positions with each hash of 3 bytes, the newer first. Only
  // the bytes found there are trusted, so an entry that is stale or stands for another string
  // only costs a look.
  std::uint16_t head3[2u << hash3_bits];
  // prev[p % window_size]: how far back the previous position of p's chain is, 0 for none (or
  // beyond the window). Read only for positions entered in the last window_size bytes.
  std::uint16_t prev[window_size];
  std::uint32_t items[block_symbols];  // distance << 9 | length for a match, the byte for a literal
  std::uint32_t litlen_freq[288];
  std::uint32_t distance_freq[32];
  unsigned item_count;
};

inline constexpr std::size_t deflate_state_bytes = sizeof(compressor);
static_assert(deflate_state_bytes < 451 * 1024, "the state the opening comment states");

}  // namespace deflate
}  // namespace detail

namespace detail {
namespace deflate {

class encoder {
 public:
  // Compresses input[start..end); the window_size bytes before start (or all of them, when
  // fewer) are the dictionary that matches may reach into.
  encoder(compressor& state, const std::uint8_t* input, std::size_t start, std::size_t end,
          const level_parameters& p, bit_writer& writer)
      : s(state), in(input), size(end), params(p), w(writer), first(start) {
    const std::int32_t stale = -std::int32_t(window_size) - 1;
    std::fill(std::begin(s.head4), std::end(s.head4), stale);
    std::fill(std::begin(s.head3), std::end(s.head3), std::uint16_t(0));
    base = start >= window_size ? start - window_size : 0;
    for (std::size_t pos = base; pos < start; pos++)
      if (pos + 4 <= size) insert(pos);
    block_start = emitted = stored_start = stored_end = start;
    set_costs(fixed_block_codes);
    start_block();
  }

  // Writes the blocks; final: the last one ends the stream, else the output ends on a byte
  // boundary (after an empty stored block when it would not), so another part can follow.
  void run(bool final) {
    if (params.lazy)
      parse_lazy();
    else
      parse_greedy();
    finish_block(final);
    if (final) return;
    flush_stored(false);
    w.flush();
    if (w.bitcnt) write_stored(w, in, 0, false);
  }

 private:
  compressor& s;
  const std::uint8_t* in;
  std::size_t size;
  level_parameters params;
  bit_writer& w;
  std::size_t base = 0;                          // positions in the tables count from in + base
  std::size_t block_start = 0;                   // first input byte of the block being gathered
  std::size_t emitted = 0;                       // input bytes covered by the symbols so far
  std::size_t stored_start = 0, stored_end = 0;  // a run of stored bytes not yet written
  std::size_t first;                             // where the part to compress starts
  // What symbols cost, in bits, in the last block's codes (the fixed code's before the first
  // block; a symbol without a code counts as 12 bits).
  std::uint8_t cost_literal[256], cost_distance[30], cost_length3 = 7;

  void set_costs(const block_codes& c) {
    for (unsigned i = 0; i < 256; i++) cost_literal[i] = c.litlen_length[i] ? c.litlen_length[i] : 12;
    for (unsigned i = 0; i < 30; i++) cost_distance[i] = c.distance_length[i] ? c.distance_length[i] : 12;
    cost_length3 = c.litlen_length[257] ? c.litlen_length[257] : 12;
  }

  static std::uint32_t hash4(std::uint32_t word) { return (word * 0x9e3779b1u) >> (32 - hash4_bits); }
  static std::uint32_t hash3(std::uint32_t word) { return ((word << 8) * 0x9e3779b1u) >> (32 - hash3_bits); }

  // Keeps base within 2^30 of every position, so positions fit in 31 bits.
  void rebase(std::size_t pos) {
    if (pos - base < (std::size_t(1) << 30)) return;
    const std::int32_t shift = std::int32_t(1) << 29;
    const std::int32_t stale = -std::int32_t(window_size) - 1;
    for (std::int32_t& e : s.head4) e = e - shift < stale ? stale : e - shift;
    base += std::size_t(shift);
  }

  // Enters pos (pos + 4 <= size) into the tables; the start of its chain goes to chain_start,
  // how far back the latest two 3-byte candidates are to near3 (0 or more than window_size: none).
  VOST_DEFLATE_INLINE void enter(std::size_t pos, std::uint32_t word, std::int32_t& chain_start,
                                 unsigned* near3) {
    const std::int32_t p = static_cast<std::int32_t>(pos - base);
    std::int32_t& h4 = s.head4[hash4(word)];
    chain_start = h4;
    h4 = p;
    const std::int32_t back = p - chain_start;
    s.prev[pos % window_size] = static_cast<std::uint16_t>(back <= std::int32_t(window_size) ? back : 0);
    std::uint16_t* h3 = s.head3 + 2 * hash3(word);
    near3[0] = (static_cast<unsigned>(pos) - h3[0]) & 0xffffu;
    near3[1] = (static_cast<unsigned>(pos) - h3[1]) & 0xffffu;
    h3[1] = h3[0];
    h3[0] = static_cast<std::uint16_t>(pos);
  }
  VOST_DEFLATE_INLINE void insert(std::size_t pos) {
    std::int32_t chain_start;
    unsigned near3[2];
    enter(pos, load_le32(in + pos), chain_start, near3);
  }

  // The length of the common prefix of a and b, at most limit.
  static unsigned match_length(const std::uint8_t* a, const std::uint8_t* b, unsigned limit) {
    unsigned n = 0;
    while (n + 8 <= limit) {
      const std::uint64_t x = load_le64(a + n) ^ load_le64(b + n);
      if (x) return n + static_cast<unsigned>(__builtin_ctzll(x) >> 3);
      n += 8;
    }
    while (n < limit && a[n] == b[n]) n++;
    return n;
  }

  // Enters pos (pos + 4 <= size) and returns the longest match there (0 for none), following at
  // most chain candidates of its 4-byte chain and stopping at nice bytes; distance receives its
  // distance. Without a 4-byte match, a 3-byte one is taken when it costs fewer bits than its
  // literals did in the last block.
  VOST_DEFLATE_INLINE unsigned search(std::size_t pos, unsigned chain, unsigned& distance) {
    const std::uint8_t* here = in + pos;
    const std::uint32_t word = load_le32(here);
    std::int32_t c;
    unsigned near3[2];
    enter(pos, word, c, near3);
#if defined(__GNUC__)
    if (size - pos >= 5) {  // the next position's buckets, while this one is searched
      const std::uint32_t next = load_le32(here + 1);
      __builtin_prefetch(s.head4 + hash4(next));
      __builtin_prefetch(s.head3 + 2 * hash3(next));
    }
#endif
    const std::size_t left = size - pos;
    const unsigned limit = left < max_match ? static_cast<unsigned>(left) : unsigned(max_match);
    const unsigned nice = params.nice < limit ? params.nice : limit;
    unsigned best = 3;  // a match must pass it; here[best] is inside the input
    std::int64_t d = std::int64_t(pos - base) - c;
    if (d <= std::int64_t(window_size)) {
      unsigned back = static_cast<unsigned>(d);
      for (;;) {
        const std::uint8_t* there = here - back;
        if (there[best] == here[best] && load_le32(there) == word) {
          const unsigned n = 4 + match_length(there + 4, here + 4, limit - 4);
          if (n > best) {
            best = n;
            distance = back;
            if (n >= nice) break;
          }
        }
        if (--chain == 0 || back >= window_size) break;
        const unsigned step = s.prev[(pos - back) % window_size];
        back += step;
        if (step == 0 || back > window_size) break;
      }
    }
    if (best > 3) return best;
    for (unsigned back : near3) {
      if (back == 0 || back > window_size || back > pos) continue;
      const std::uint8_t* there = here - back;
      if (there[0] != here[0] || there[1] != here[1] || there[2] != here[2]) continue;
      const unsigned ds = distance_symbol(back);
      if (unsigned(cost_length3) + cost_distance[ds] + distance_extra(ds) >=
          unsigned(cost_literal[here[0]]) + cost_literal[here[1]] + cost_literal[here[2]])
        return 0;  // the nearer one did not pay, a farther one will not
      distance = back;
      return min_match;
    }
    return 0;
  }

  void start_block() {
    std::fill(std::begin(s.litlen_freq), std::end(s.litlen_freq), 0u);
    std::fill(std::begin(s.distance_freq), std::end(s.distance_freq), 0u);
    s.item_count = 0;
    block_start = emitted;
  }

  VOST_DEFLATE_INLINE void literal(std::size_t pos) {
    s.items[s.item_count++] = in[pos];
    s.litlen_freq[in[pos]]++;
    emitted = pos + 1;
    if (s.item_count == block_symbols) next_block();
  }
  void match(std::size_t pos, unsigned length, unsigned distance) {
    s.items[s.item_count++] = distance << 9 | length;
    s.litlen_freq[257 + symbols.length[length]]++;
    s.distance_freq[distance_symbol(distance)]++;
    emitted = pos + length;
    if (s.item_count == block_symbols) next_block();
  }
  void next_block() {
    finish_block(false);
    start_block();
  }

  // Positions before the last 3 bytes get searched; the last ones are literals (or the end of
  // a match).
  std::size_t searchable() const { return size >= 4 ? size - 3 : 0; }

  void parse_greedy() {
    const std::size_t end = searchable();
    std::size_t pos = first;
    while (pos < end && !w.overflow) {
      rebase(pos);
      unsigned distance = 0;
      const unsigned length = search(pos, params.chain, distance);
      if (length == 0) {
        literal(pos++);
        continue;
      }
      match(pos, length, distance);
      const std::size_t stop = pos + length;
      if (length <= params.lazy_length)
        for (pos++; pos < stop && pos < end; pos++) insert(pos);
      pos = stop;
    }
    while (pos < size) literal(pos++);
  }

  void parse_lazy() {
    const std::size_t end = searchable();
    std::size_t pos = first;
    unsigned prev_length = 0, prev_distance = 0;  // the match at pos - 1, when pending
    bool pending = false;  // in[pos - 1] waits: a literal, or the start of the match prev_length
    while (pos < end && !w.overflow) {
      rebase(pos);
      unsigned distance = 0, length = 0;
      if (pending && prev_length >= params.lazy_length) {
        insert(pos);  // long enough: no look for a longer one
      } else {
        const unsigned chain = pending && prev_length >= params.good ? params.chain >> 2 : params.chain;
        length = search(pos, chain ? chain : 1, distance);
      }
      if (pending && prev_length >= min_match && length <= prev_length) {
        match(pos - 1, prev_length, prev_distance);
        const std::size_t stop = pos - 1 + prev_length;
        for (pos++; pos < stop && pos < end; pos++) insert(pos);
        pos = stop;
        pending = false;
        continue;
      }
      if (pending) literal(pos - 1);
      pending = true;
      prev_length = length;
      prev_distance = distance;
      pos++;
    }
    if (pending && prev_length >= min_match) {
      match(pos - 1, prev_length, prev_distance);
      pos += prev_length - 1;
    } else if (pending) {
      literal(pos - 1);
    }
    while (pos < size) literal(pos++);
  }

  // Chooses the cheapest block type for the symbols gathered and writes it (a stored one joins
  // the run of stored bytes that waits to be written).
  void finish_block(bool final) {
    const std::size_t length = emitted - block_start;
    if (length == 0 && !final) return;
    s.litlen_freq[end_of_block] = 1;

    block_codes dynamic;
    build_lengths(s.litlen_freq, litlen_symbols, max_code_bits, dynamic.litlen_length);
    build_lengths(s.distance_freq, distance_symbols, max_code_bits, dynamic.distance_length);
    dynamic.litlen_length[286] = dynamic.litlen_length[287] = 0;
    dynamic.distance_length[30] = dynamic.distance_length[31] = 0;
    dynamic_header header;
    header.build(dynamic);
    const block_codes& fixed = fixed_block_codes;

    std::size_t extra = 0;  // the extra bits of lengths and distances, the same in both codes
    for (unsigned i = 0; i < 29; i++) extra += std::size_t(s.litlen_freq[257 + i]) * length_extra(i);
    for (unsigned i = 0; i < 30; i++) extra += std::size_t(s.distance_freq[i]) * distance_extra(i);
    std::size_t dynamic_bits = 3 + header.bits + extra, fixed_bits = 3 + extra;
    for (unsigned i = 0; i < litlen_symbols; i++) {
      dynamic_bits += std::size_t(s.litlen_freq[i]) * dynamic.litlen_length[i];
      fixed_bits += std::size_t(s.litlen_freq[i]) * fixed.litlen_length[i];
    }
    for (unsigned i = 0; i < distance_symbols; i++) {
      dynamic_bits += std::size_t(s.distance_freq[i]) * dynamic.distance_length[i];
      fixed_bits += std::size_t(s.distance_freq[i]) * fixed.distance_length[i];
    }
    const std::size_t stored_bits = 8 * length + 40 * (length / stored_limit + 1);

    if (stored_bits <= dynamic_bits && stored_bits <= fixed_bits) {
      if (stored_end == stored_start) stored_start = block_start;
      stored_end = emitted;
      if (final) flush_stored(true);
      set_costs(dynamic);
      return;
    }
    flush_stored(false);
    build_codes(dynamic.litlen_length, 288, dynamic.litlen_code);
    build_codes(dynamic.distance_length, 32, dynamic.distance_code);
    const bool use_dynamic = dynamic_bits < fixed_bits;
    set_costs(use_dynamic ? dynamic : fixed);
    w.put(final ? 1u : 0u, 1);  // BFINAL
    if (use_dynamic) {
      w.put(2, 2);  // BTYPE: dynamic
      header.write(w);
    } else {
      w.put(1, 2);  // BTYPE: fixed
    }
    write_symbols(use_dynamic ? dynamic : fixed);
  }

  // Writes the stored run waiting, if any; final: it ends the stream.
  void flush_stored(bool final) {
    if (stored_end != stored_start || final)
      write_stored(w, in + stored_start, stored_end - stored_start, final);
    stored_start = stored_end = emitted;
  }

  // Writes one item's codes into bitbuf (at most 48 bits).
  static void put_item(const block_codes& c, std::uint32_t item, std::uint64_t& bitbuf, unsigned& bitcnt) {
    const unsigned distance = item >> 9, length = item & 511;
    if (distance == 0) {
      bitbuf |= std::uint64_t(c.litlen_code[length]) << bitcnt;
      bitcnt += c.litlen_length[length];
      return;
    }
    const unsigned ls = symbols.length[length], ds = distance_symbol(distance);
    bitbuf |= std::uint64_t(c.litlen_code[257 + ls]) << bitcnt;
    bitcnt += c.litlen_length[257 + ls];
    bitbuf |= std::uint64_t(length - length_base(ls)) << bitcnt;
    bitcnt += length_extra(ls);
    bitbuf |= std::uint64_t(c.distance_code[ds]) << bitcnt;
    bitcnt += c.distance_length[ds];
    bitbuf |= std::uint64_t(distance - distance_base(ds)) << bitcnt;
    bitcnt += distance_extra(ds);
  }

  void write_symbols(const block_codes& c) {
    const std::uint32_t* item = s.items;
    const std::uint32_t* const last = item + s.item_count;
    // Fast: while 8 bytes of room remain, each item's bits go out as one 8-byte store.
    std::uint64_t bitbuf = w.bitbuf;
    unsigned bitcnt = w.bitcnt;
    std::uint8_t* next = w.next;
    std::uint8_t* const end = w.end;
    for (; item != last && end - next >= 8; item++) {
      put_item(c, *item, bitbuf, bitcnt);
      store_le64(next, bitbuf);
      next += bitcnt >> 3;
      bitbuf >>= bitcnt & 56;
      bitcnt &= 7;
    }
    w.bitbuf = bitbuf;
    w.bitcnt = bitcnt;
    w.next = next;
    // Careful: the last bytes of room, byte by byte.
    for (; item != last && !w.overflow; item++) {
      put_item(c, *item, w.bitbuf, w.bitcnt);
      w.flush();
    }
    w.put(c.litlen_code[end_of_block], c.litlen_length[end_of_block]);
    w.flush();
  }
};

// Compresses in[start..end) into out[0..capacity) (see encoder), falling back to stored blocks
// when those are shorter: the bytes written, at most deflate_bound(end - start), or 0 when they
// do not fit. state is allocated on first use and reused.
inline std::size_t deflate_part(std::uint8_t* out, std::size_t capacity, const std::uint8_t* in,
                                std::size_t start, std::size_t end, int level, bool final,
                                std::unique_ptr<compressor>& state) {
  const std::size_t stored = deflate_bound(end - start);
  if (level > 0) {
    bit_writer w(out, capacity < stored ? capacity : stored);
    if (!state) state.reset(new compressor);
    encoder e(*state, in, start, end, level_table[level], w);
    e.run(final);
    w.align();
    if (!w.overflow) return w.written();
  }
  if (capacity < stored) return 0;
  bit_writer w(out, capacity);
  write_stored(w, in + start, end - start, final);
  return w.written();
}

// Parts compressed on separate threads are a whole number of stored blocks long, so the parts'
// stored fallbacks add up to deflate_bound() of the whole.
enum : std::size_t { part_minimum = 3 * std::size_t(stored_limit) };  // 192 KiB less 3 bytes

inline std::size_t deflate_threaded(std::uint8_t* out, std::size_t capacity, const std::uint8_t* in,
                                    std::size_t size, int level, unsigned threads) {
  std::size_t part = (size + threads - 1) / threads;
  part = (part + stored_limit - 1) / stored_limit * stored_limit;
  if (part < part_minimum) part = part_minimum;
  const std::size_t parts = (size + part - 1) / part;
  std::vector<std::unique_ptr<std::uint8_t[]>> buffers(parts);
  std::vector<std::size_t> lengths(parts);
  std::atomic<std::size_t> next{0};
  std::mutex guard;
  std::exception_ptr failure;
  auto work = [&] {
    std::unique_ptr<compressor> state;
    try {
      for (std::size_t i; (i = next++) < parts;) {
        const std::size_t start = i * part, end = size - start < part ? size : start + part;
        const std::size_t room = deflate_bound(end - start);
        buffers[i].reset(new std::uint8_t[room]);
        lengths[i] = deflate_part(buffers[i].get(), room, in, start, end, level, i + 1 == parts, state);
      }
    } catch (...) {
      std::lock_guard<std::mutex> lock(guard);
      if (!failure) failure = std::current_exception();
      next = parts;
    }
  };
  std::vector<std::thread> pool;
  for (unsigned t = 1; t < threads && t < parts; t++) {
    try {
      pool.emplace_back(work);
    } catch (const std::system_error&) {
      break;  // fewer threads then
    }
  }
  work();
  for (std::thread& t : pool) t.join();
  if (failure) std::rethrow_exception(failure);
  std::size_t total = 0;
  for (std::size_t i = 0; i < parts; i++) {
    if (capacity - total < lengths[i]) return 0;
    std::memcpy(out + total, buffers[i].get(), lengths[i]);
    total += lengths[i];
  }
  return total;
}

}  // namespace deflate
}  // namespace detail

inline std::size_t deflate(std::uint8_t* out, std::size_t capacity, const std::uint8_t* in, std::size_t size,
                           int level = 6, int threads = 1) {
  namespace d = detail::deflate;
  if (level < 0) level = 6;
  if (level > 12) level = 12;
  if (threads > 1 && level > 0 && size >= 2 * std::size_t(d::part_minimum))
    return d::deflate_threaded(out, capacity, in, size, level, static_cast<unsigned>(threads));
  std::unique_ptr<d::compressor> state;
  return d::deflate_part(out, capacity, in, 0, size, level, true, state);
}

VOST_NAMESPACE_END

#endif
