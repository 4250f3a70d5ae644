// vost/inflate.hpp - DEFLATE decoder (RFC 1951)
// Decodes one complete raw DEFLATE stream (no zlib or gzip framing, no checksum) that lies whole in
// memory into one caller-supplied output buffer of fixed capacity. Back-references are resolved
// inside that buffer, so a distance may reach back to the first byte this call produced and no
// further. Nothing is allocated, nothing is kept between calls; the input is never written.
//
// vost::inflate(target, targetLength, source, sourceLength) is true exactly when the stream decoded
// without error into at most targetLength bytes. A null target walks the stream without writing
// (validation only). The decoded length and the input used are not reported; use puff() for them.
//
// vost::puff::puff(dest, &destlen, source, &sourcelen) returns a result code (named in
// puff::result):
//    0  success: the block with BFINAL set ended normally (bytes after it are not looked at)
//    1  output full: a literal, match or stored block did not fit; none of it was written
//    2  input ran out, or a stored block's LEN/NLEN did not check out
//   -1  block type 3            -3  more than 286 literal/length or 30 distance codes
//   -4  code-length code not complete       -5  repeat (16) with no previous length
//   -6  repeat past the declared lengths    -7  bad literal/length code   -8  bad distance code
//   -9  no end-of-block code   -10  no code matches, or literal/length symbol 286/287
//  -11  distance further back than the bytes produced
// With 0 or a negative code, destlen and sourcelen receive the bytes produced and the input bytes
// consumed (a byte counts once loaded); with 1 or 2 both keep the values passed in. A null dest is
// the counting run: nothing is written, the capacity is not enforced, and destlen receives the
// decoded length. Bytes already written stay in dest after a failure; nothing past the bytes
// produced is ever written.
//
// Memory: everything lives in puff()'s frame, about 13 KiB of stack at most (the lookup tables of
// a dynamic block take 11 KiB of it); the fixed code's tables are built at compile time (11 KiB of
// read-only data), so concurrent decoders share them.
//
// Everything in vost::puff besides puff() and result is internal; puff_with(..., path::careful) is
// puff() with the fast loops switched off, for tests that compare the two. Running out of input
// deep inside a block leaves through longjmp straight back to run(); every frame it skips (codes,
// fixed, dynamic, decode, bits) holds only trivially destructible objects, which is what makes
// that jump defined in C++ (a static_assert on their types keeps it so).
//
// Two loops decode the symbols of a Huffman-coded block. The careful loop (decode(), codes()) is
// the reference: it walks the canonical code one bit at a time, loads a byte only when a code or
// field reaches into it, and checks every bound. The fast loop (fast_codes()) runs ahead of it
// while at least fast_max_in input bytes remain and, writing, room for the longest match (so no
// match checks for room); a second run of it, with room for a step's literals and a check per
// match, takes the last bytes of the output. It decodes through per-block lookup tables whose
// entries carry a whole step (symbol, code length, base and extra-bit count) from a 64-bit bit
// buffer, and stops, at the start of the symbol it will not take, on anything else: symbols 286 and
// 287, a code that does not decode, a distance too far back, a match that does not fit, the last
// bytes of input. Its contract: it writes only literals and matches that passed every check, never
// past outcnt, and on leaving it gives back the whole input bytes it loaded ahead, so the careful
// loop carries on from exactly the state it would have reached itself. End of block it takes
// itself. A dynamic block's code lengths go through the same kind of loop (fast_lengths()) in front
// of the careful one. Result codes, counts and every byte of the output are therefore the same with
// or without them.
#ifndef VOST_INFLATE_HPP
#define VOST_INFLATE_HPP

#include "vost/detail/abi.hpp"
#include "vost/detail/bytes.hpp"
#include "vost/detail/cpu.hpp"
#include "vost/detail/deflate/tables.hpp"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
// Keeps the match copy's common case inside the fast loop, whose registers it shares.
// The BMI2 build of the fast loop (fast_block_bmi2) relies on it too: a function left out of line
// there would be the portable code, called.
#if defined(__GNUC__)
#define VOST_INFLATE_INLINE __attribute__((always_inline)) inline
#define VOST_INFLATE_LAMBDA_INLINE __attribute__((always_inline))
#else
#define VOST_INFLATE_INLINE inline
#define VOST_INFLATE_LAMBDA_INLINE
#endif

#include <atomic>
#include <csetjmp>
#include <cstdint>
#include <cstring>
#include <type_traits>

VOST_NAMESPACE_BEGIN
namespace puff {

// puff()'s result codes; see the opening comment.
enum result : int {
  success = 0,
  output_full = 1,
  input_short = 2,             // or a stored block's LEN/NLEN wrong
  bad_block_type = -1,         // BTYPE 3
  too_many_codes = -3,         // more than 286 literal/length or 30 distance codes
  bad_code_length_code = -4,   // the code-length code is not complete
  repeat_without_length = -5,  // code-length symbol 16 as the first length
  repeat_past_lengths = -6,    // a repeat runs past the declared lengths
  bad_literal_code = -7,       // literal/length code over-subscribed or incomplete
  bad_distance_code = -8,      // distance code over-subscribed or incomplete
  no_end_of_block = -9,        // symbol 256 has no code
  bad_symbol = -10,            // no code matches, or literal/length symbol 286/287
  distance_too_far = -11       // a distance further back than the bytes produced
};

// The tables and code construction of RFC 1951, shared with the encoder.
using detail::deflate::FIXLCODES;
using detail::deflate::MAXBITS;
using detail::deflate::MAXCODES;
using detail::deflate::MAXDCODES;
using detail::deflate::MAXLCODES;

// The whole working state of one call; it lives in puff()'s frame and dies with the call.
struct state {
  unsigned char* out;       // output buffer; null selects the counting run
  unsigned long outlen;     // capacity of out (not consulted when out is null)
  unsigned long outcnt;     // bytes produced so far, counted also when out is null; <= outlen with out
  const unsigned char* in;  // compressed input, never written
  unsigned long inlen;      // number of input bytes
  unsigned long incnt;      // input bytes loaded so far; incnt <= inlen
  unsigned long slack;      // bytes after out[outlen] the caller owns and lets the fast loop write
  int bitbuf;               // loaded, unused bits, next bit lowest; bits above bitcnt are zero
  int bitcnt;               // valid bits in bitbuf; 0 to 7 between operations
  std::jmp_buf env;         // where bits() and decode() return to when the input runs out
};

using detail::deflate::huffman;

// Which symbol loops a call may use; path::careful keeps to the reference loops.
// path::portable is path::fast without the loops for processor extensions (BMI2), for tests.
enum class path { fast, careful, portable };

// ---- tables (RFC 1951 section 3.2.5 to 3.2.7) ----

using detail::deflate::dext;
using detail::deflate::dists;
using detail::deflate::fixed_code;
using detail::deflate::lens;
using detail::deflate::lext;
using detail::deflate::order;

// ---- bit input ----

// The next need (0..13) bits, first bit lowest. Loads at most two bytes; leaves by longjmp when a
// byte is needed and none is left.
inline int bits(state* s, int need) {
  long val = s->bitbuf;
  while (s->bitcnt < need) {
    if (s->incnt == s->inlen) std::longjmp(s->env, 1);
    val |= static_cast<long>(s->in[s->incnt++]) << s->bitcnt;
    s->bitcnt += 8;
  }
  s->bitbuf = static_cast<int>(val >> need);
  s->bitcnt -= need;
  return static_cast<int>(val & ((1L << need) - 1));
}

// ---- code building ----

using detail::deflate::construct;

// ---- lookup tables (for the fast loops) ----

// A table is indexed by the next input bits as they arrive (first bit lowest): its main part by
// the first LBITS, DBITS or PBITS of them. An entry for a code no longer than that holds the whole
// decode step; one for a longer code points to a subtable indexed by the bits after the main
// part's, whose entries hold the step of each code with that start. Entry layout, one 32-bit word:
//   bits 0..7    bits the step takes: code length plus extra bits (subtable pointer: its index bits)
//   bits 8..11   code length, where the extra bits start (the step's value is base + extra bits)
//   bits 12..15  flags below
//   bits 16..31  literal byte, length or distance base, code-length symbol, or subtable offset
constexpr int LBITS = 11;  // main part of the literal/length table
constexpr int DBITS = 8;   // main part of the distance table
constexpr int PBITS = 7;   // the code-length code's table: its codes are at most 7 bits
// Entries a table may need (main part and subtables) for any complete code, or one with a single
// code, of 288 literal/length or 32 distance symbols; build_table() also checks it.
constexpr int LENOUGH = 2342, DENOUGH = 402;

constexpr std::uint32_t entry_invalid = 1u << 12;   // no code starts so, or symbol 286/287, 30/31
constexpr std::uint32_t entry_end = 1u << 13;       // end of block
constexpr std::uint32_t entry_subtable = 1u << 14;  // continue in the subtable named by the entry
constexpr std::uint32_t entry_literal = 1u << 15;   // a literal byte

enum class table_kind { litlen, dist, lengths };

// The entry of symbol, with a code of len bits, in a table of the given kind.
constexpr std::uint32_t make_entry(table_kind kind, int symbol, int len) {
  const auto ulen = static_cast<std::uint32_t>(len);
  const auto usym = static_cast<std::uint32_t>(symbol);
  if (kind == table_kind::lengths) return usym << 16 | ulen << 8 | ulen;
  if (kind == table_kind::dist) {
    if (symbol >= MAXDCODES) return entry_invalid;
    return static_cast<std::uint32_t>(dists[symbol]) << 16 | ulen << 8 |
           (ulen + static_cast<std::uint32_t>(dext[symbol]));
  }
  if (symbol < 256) return usym << 16 | entry_literal | ulen << 8 | ulen;
  if (symbol == 256) return entry_end | ulen << 8 | ulen;
  if (symbol >= MAXLCODES) return entry_invalid;
  return static_cast<std::uint32_t>(lens[symbol - 257]) << 16 | ulen << 8 |
         (ulen + static_cast<std::uint32_t>(lext[symbol - 257]));
}

// Fills table[0 .. capacity) for a code construct() accepted (count, symbol), with a main part of
// root bits. Codes come in canonical order; rev is the current code as it arrives (bit-reversed),
// stepped by a reversed increment, so each entry is written once per index it covers and the
// main part grows by doubling: linear in the table size. False only if the table would not fit.
// at_run_time doubles with memcpy; the compile-time build of the fixed code's tables cannot.
template <bool at_run_time = true> constexpr bool build_table(std::uint32_t* table, int capacity, int root,
                                                              table_kind kind, const short* count,
                                                              const short* symbol) {
  table[0] = entry_invalid;
  int size = 1;  // table[0 .. size) is complete for the codes of up to len bits
  int index = 0;
  std::uint32_t rev = 0;
  // Steps rev to the next code of len bits, reversed: clear the trailing ones, set the bit above.
  auto next_code = [&rev](int len) {
    std::uint32_t bit = 1u << (len - 1);
    while ((rev & bit) != 0) bit >>= 1;
    rev = (rev & (bit - 1)) | bit;
  };
  for (int len = 1; len <= root; len++) {
    if constexpr (at_run_time)
      std::memcpy(table + size, table, static_cast<unsigned>(size) * sizeof *table);
    else
      for (int e = 0; e < size; e++) table[size + e] = table[e];
    size <<= 1;
    for (int k = 0; k < count[len]; k++, index++) {
      table[rev] = make_entry(kind, symbol[index], len);
      next_code(len);
    }
  }
  short left_of[MAXBITS + 1] = {};  // codes of each length not yet placed
  for (int len = root + 1; len <= MAXBITS; len++) left_of[len] = count[len];
  std::uint32_t prefix = ~0u;  // the main-part index the current subtable hangs from
  int next = size, start = 0, subbits = 0;
  for (int len = root + 1; len <= MAXBITS; len++) {
    for (int k = 0; k < count[len]; k++, index++) {
      const std::uint32_t low = rev & static_cast<std::uint32_t>(size - 1);
      if (low != prefix) {
        // A subtable just big enough for the codes that start with low (as zlib sizes them).
        subbits = len - root;
        int left = 1 << subbits;
        while (subbits + root < MAXBITS) {
          left -= left_of[subbits + root];
          if (left <= 0) break;
          subbits++;
          left <<= 1;
        }
        if (next + (1 << subbits) > capacity) return false;
        start = next;
        next += 1 << subbits;
        for (int e = start; e < next; e++) table[e] = entry_invalid;
        table[low] =
            static_cast<std::uint32_t>(start) << 16 | entry_subtable | static_cast<std::uint32_t>(subbits);
        prefix = low;
      }
      const std::uint32_t entry = make_entry(kind, symbol[index], len);
      for (int e = static_cast<int>(rev >> root); e < 1 << subbits; e += 1 << (len - root))
        table[start + e] = entry;
      left_of[len]--;
      next_code(len);
    }
  }
  return true;
}

// Lookup tables of one block's two codes: in dynamic()'s frame, or built at compile time.
struct fast_code {
  std::uint32_t len[LENOUGH];
  std::uint32_t dist[DENOUGH];
};

template <bool at_run_time = true> constexpr bool build_tables(fast_code* t, const short* lencnt,
                                                               const short* lensym, const short* distcnt,
                                                               const short* distsym) {
  return build_table<at_run_time>(t->len, LENOUGH, LBITS, table_kind::litlen, lencnt, lensym) &&
         build_table<at_run_time>(t->dist, DENOUGH, DBITS, table_kind::dist, distcnt, distsym);
}

constexpr fast_code build_fixed_fast() {
  fast_code t{};
  build_tables<false>(&t, fixed_code.lencnt, fixed_code.lensym, fixed_code.distcnt, fixed_code.distsym);
  return t;
}

inline constexpr fast_code fixed_fast = build_fixed_fast();

// ---- fast loops ----

// One iteration of fast_codes() is a refill and then up to fast_max_literals literals whose codes
// are in the main table, or one symbol of any length: a literal, end of block, or a length and
// its distance. A refill reads the 8 bytes at incnt: all 64 bits of the buffer are then known
// input, at least fast_min_buffered of them counted as loaded. The longest symbol takes
// 15 + 5 + 15 + 13 counted bits; the entry of the symbol after a step is looked up before the
// next refill, from the known bits the step left. So the loop condition is the only input check
// a step needs; output room is checked by the loop condition for literals, and per match (or, in
// the roomy run, for the longest match by the loop condition too).
constexpr int fast_max_in = 8, fast_min_buffered = 56;
constexpr unsigned long fast_max_literals = 4;
constexpr unsigned long max_match = 258;  // the longest match, in bytes
static_assert(MAXBITS + 5 + MAXBITS + 13 <= fast_min_buffered, "a match is counted before it starts");
static_assert(fast_max_literals * LBITS <= fast_min_buffered, "and so are the literals of a step");
static_assert(MAXBITS + 5 + MAXBITS + 13 + LBITS <= 64 && (fast_max_literals + 1) * LBITS <= 64,
              "the next entry is looked up from known bits");

// low_bits[n] keeps the low n bits (n < 32); one load instead of building the mask by shifts.
inline constexpr std::uint32_t low_bits[32] = {
    0x0,      0x1,       0x3,       0x7,       0xf,       0x1f,       0x3f,       0x7f,
    0xff,     0x1ff,     0x3ff,     0x7ff,     0xfff,     0x1fff,     0x3fff,     0x7fff,
    0xffff,   0x1ffff,   0x3ffff,   0x7ffff,   0xfffff,   0x1fffff,   0x3fffff,   0x7fffff,
    0xffffff, 0x1ffffff, 0x3ffffff, 0x7ffffff, 0xfffffff, 0x1fffffff, 0x3fffffff, 0x7fffffff};

// The step's value: the base in the entry plus the extra bits that follow the code in buf. The
// shift by the code length reads bits 8..12 of the entry: bit 12 (entry_invalid) is clear in an
// entry that has a value.
// With bmi2 the low bits are kept by a mask built from the count, which compilers make one bzhi.
template <bool bmi2> VOST_INFLATE_INLINE std::uint32_t keep_low(std::uint32_t x, std::uint32_t n) {
  return bmi2 ? x & ((1u << n) - 1) : x & low_bits[n];
}

template <bool bmi2 = false>
VOST_INFLATE_INLINE unsigned long entry_value(std::uint32_t entry, std::uint64_t buf) {
  const std::uint32_t taken = keep_low<bmi2>(static_cast<std::uint32_t>(buf), entry & 31);
  return (entry >> 16) + (taken >> ((entry >> 8) & 31));
}

// The entry for the code that starts buf: from the main part, or from the subtable it names.
template <bool bmi2 = false>
VOST_INFLATE_INLINE std::uint32_t lookup(const std::uint32_t* table, int root, std::uint64_t buf) {
  std::uint32_t entry = table[buf & ((1u << root) - 1)];
  if ((entry & entry_subtable) != 0)
    entry = table[(entry >> 16) + keep_low<bmi2>(static_cast<std::uint32_t>(buf >> root), entry & 31)];
  return entry;
}

// Copies a match of len (3..258) bytes from dist (1..7) bytes back to to[0 .. len), writing
// nothing past to + len, with the result of a byte-by-byte copy: the source repeats its pattern.
inline void copy_pattern(const unsigned char* out, unsigned char* to, unsigned long dist, unsigned long len) {
  unsigned char* const end = to + len;
  if (to - out < 8) {  // among the first bytes: byte by byte
    for (const unsigned char* from = to - dist; to != end;) *to++ = *from++;
    return;
  }
  // The dist bytes before to, repeated to 8 bytes (first byte lowest); stored at steps of a whole
  // number of patterns, then its first bytes once more up to end.
  const auto shift = static_cast<unsigned>(8 * dist);
  unsigned char before[8];  // copied first, which lets compilers make the load one instruction
  std::memcpy(before, to - 8, 8);
  std::uint64_t pattern = detail::load_le64(before) >> (64 - shift);
  if (dist == 1) {
    pattern *= 0x0101010101010101u;
  } else {
    pattern |= pattern << shift;
    if (dist < 4) pattern |= pattern << (2 * shift);
  }
  const unsigned long step = dist * (8 / dist);
  while (end - to >= 8) {
    detail::store_le32(to, static_cast<std::uint32_t>(pattern));
    detail::store_le32(to + 4, static_cast<std::uint32_t>(pattern >> 32));
    to += step;
  }
  if ((end - to) & 4) {
    detail::store_le32(to, static_cast<std::uint32_t>(pattern));
    pattern >>= 32;
    to += 4;
  }
  if ((end - to) & 2) {
    to[0] = static_cast<unsigned char>(pattern);
    to[1] = static_cast<unsigned char>(pattern >> 8);
    pattern >>= 16;
    to += 2;
  }
  if (to != end) *to = static_cast<unsigned char>(pattern);
}

// copy_match() for the lengths and places its blend does not take: from dist (8..to - out) bytes
// back, pieces of 16 (from 16 back), 8, 4 or 2 bytes never overlap their source; the last piece
// ends at end, overlapping the one before, so lengths up to twice a piece take no loop.
inline void copy_pieces(unsigned char* to, unsigned long dist, unsigned long len) {
  unsigned char* const end = to + len;
  const unsigned char* from = to - dist;
  if (len < 8) {  // near the start of the buffer
    std::memcpy(to, from, 2);
    std::memcpy(end - 2, end - 2 - dist, 2);
    if (len > 4) {
      std::memcpy(to, from, 4);
      std::memcpy(end - 4, end - 4 - dist, 4);
    }
  } else if (len <= 16) {
    std::memcpy(to, from, 8);
    std::memcpy(end - 8, end - 8 - dist, 8);
  } else if (dist >= 16) {
    do {
      std::memcpy(to, from, 16);
      to += 16;
      from += 16;
    } while (end - to > 16);
    std::memcpy(end - 16, end - 16 - dist, 16);
  } else {
    do {
      std::memcpy(to, from, 8);
      to += 8;
      from += 8;
    } while (end - to > 8);
    std::memcpy(end - 8, end - 8 - dist, 8);
  }
}

#if defined(__SSE2__)
// copy_match() for a match of up to 32 bytes that does not overlap its source (len <= dist), with
// 16 bytes before the source, without a branch on the length: 16 bytes at to, or for a match under
// 16 bytes at end - 16; then the 16 bytes ending at end, those before to as they were, the rest
// from the 16 bytes ending at end - dist. Every source byte precedes to, so all three loads come
// before the stores, and none waits on them.
VOST_INFLATE_INLINE void copy_blend16(unsigned char* to, unsigned long dist, unsigned long len) {
  static constexpr unsigned char source_bytes[48] = {
      0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,
      255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255,
      255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255};
  unsigned char* const end = to + len;
  const unsigned long under = (len - 16) >> (8 * sizeof len - 1);  // 1 when len < 16
  unsigned char* const at = end - 16 - ((len - 16) & (under - 1));
  const __m128i kept = _mm_loadu_si128(reinterpret_cast<const __m128i*>(end - 16));
  const __m128i first = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at - dist));
  const __m128i taken = _mm_loadu_si128(reinterpret_cast<const __m128i*>(end - 16 - dist));
  const __m128i mask = _mm_loadu_si128(reinterpret_cast<const __m128i*>(source_bytes + len));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(at), first);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(end - 16),
                   _mm_or_si128(_mm_andnot_si128(mask, kept), _mm_and_si128(taken, mask)));
}
#endif

// Copies a match of len (3..258) bytes from dist (1..to - out) bytes back to to[0 .. len), writing
// nothing past to + len, with the result of a byte-by-byte copy.
VOST_INFLATE_INLINE void copy_match(const unsigned char* out, unsigned char* to, unsigned long dist,
                                    unsigned long len) {
#if defined(__SSE2__)
  // One test, not three: each alone predicts poorly on some data.
  const unsigned long before = static_cast<unsigned long>(to - out) - dist;  // bytes before the source
  if ((len <= 32) & (len <= dist) & (before >= 16)) return copy_blend16(to, dist, len);
#endif
  if (dist < 8) return copy_pattern(out, to, dist, len);
  if (len > 16 || to - dist - out < 8) return copy_pieces(to, dist, len);
  // Up to 16 bytes, 8 back or more, with no branch on the length (it predicts poorly): 8 bytes
  // at to, or for a match under 8 bytes at end - 8; then the 8 bytes ending at end, those before
  // to as they were (read first), the rest from the 8 bytes ending at end - dist (read after the
  // first piece, which an overlapping source takes in). All of it lies in the buffer, as 8 bytes
  // precede to and to - dist. Byte order plays no part: the mask is taken from memory like the
  // bytes.
  static constexpr unsigned char source_bytes[24] = {
      0, 0, 0, 0, 0, 0, 0, 0, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255};
  unsigned char* const end = to + len;
  std::uint64_t kept, first, taken, mask;
  std::memcpy(&kept, end - 8, 8);
  const unsigned long under = (len - 8) >> (8 * sizeof len - 1);  // 1 when len < 8, without a branch
  unsigned char* const at = end - 8 - ((len - 8) & (under - 1));
  std::memcpy(&first, at - dist, 8);
  std::memcpy(at, &first, 8);
  std::memcpy(&taken, end - 8 - dist, 8);
  std::memcpy(&mask, source_bytes + len, 8);
  kept = (kept & ~mask) | (taken & mask);
  std::memcpy(end - 8, &kept, 8);
}

// Copies a match of len (3..258) bytes from dist (1..to - out) bytes back to to[0 .. len), with
// the result of a byte-by-byte copy, in whole pieces that may run past to + len (the bytes there
// are left unspecified): no branch on the length for matches of up to 32 bytes, and no tail. Each
// piece reads only bytes written before it. It writes to[0 .. max(32, len + 15)) at most:
//   dist 16 and more   32 bytes, then 16 at a time while short of len
//   dist 8 to 15       16 bytes, then 8 at a time
//   dist 1 to 7        copy_match(), which writes nothing past the match: whole words of the
//                      repeated pattern measured slower on image-like data, and gained nothing
//                      elsewhere
constexpr unsigned long wide_reach(unsigned long len) { return len + 15 < 32 ? 32 : len + 15; }
VOST_INFLATE_INLINE void copy_wide(const unsigned char* out, unsigned char* to, unsigned long dist,
                                   unsigned long len) {
  unsigned char* const end = to + len;
  const unsigned char* from = to - dist;
  if (dist >= 16) {  // 16 bytes a piece, the source 16 or more back: two pieces, then a loop
#if defined(__SSE2__)
    auto piece = [](unsigned char* at, const unsigned char* source) {
      _mm_storeu_si128(reinterpret_cast<__m128i*>(at),
                       _mm_loadu_si128(reinterpret_cast<const __m128i*>(source)));
    };
#else
    auto piece = [](unsigned char* at, const unsigned char* source) { std::memcpy(at, source, 16); };
#endif
    piece(to, from);
    piece(to + 16, from + 16);
    if (len <= 32) return;
    to += 32;
    from += 32;
    do {
      piece(to, from);
      to += 16;
      from += 16;
    } while (to < end);
    return;
  }
  if (dist >= 8) {  // 8 bytes a piece
    std::uint64_t word;
    std::memcpy(&word, from, 8);
    std::memcpy(to, &word, 8);
    std::memcpy(&word, from + 8, 8);
    std::memcpy(to + 8, &word, 8);
    if (len <= 16) return;
    to += 16;
    from += 16;
    do {
      std::memcpy(&word, from, 8);
      std::memcpy(to, &word, 8);
      to += 8;
      from += 8;
    } while (to < end);
    return;
  }
  copy_match(out, to, dist, len);  // a repeating pattern: the careful copy
}

// Decodes literals and matches of one block (into s->out, or only counting them) while a whole
// step is in bounds, and stops at the start of the first symbol it leaves to the careful loop; see
// the opening comment. True when it took the end-of-block symbol too. roomy keeps room for the
// longest match in the loop condition instead of checking each match: it stops max_match bytes
// before the end of the output, where a call without it carries on.
// The slack a wide copy needs in the roomy run, where a step starts at most max_match bytes before
// outlen: what the longest match's pieces may write past its end.
constexpr unsigned long wide_slack = wide_reach(max_match) - max_match;
static_assert(wide_slack == 15 && wide_reach(3) <= max_match, "only the longest matches reach past outlen");

// bmi2: compiled where the processor has BMI2 (shifts by a register's count, bzhi), see fast_block().
template <bool counting, bool roomy = false, bool wide = false, bool bmi2 = false>
VOST_INFLATE_INLINE bool fast_codes(state* s, const fast_code* t) {
  static_assert(!wide || roomy, "a wide copy needs the room of the longest match before the slack");
  constexpr unsigned long margin = roomy ? max_match : fast_max_literals;  // output room of a step
  if (s->inlen < static_cast<unsigned long>(fast_max_in)) return false;
  if (!counting && s->outlen < margin) return false;
  unsigned char* const out = s->out;
  const unsigned char* const in = s->in;
  const unsigned long in_last = s->inlen - fast_max_in;  // a refill reads 8 bytes from incnt
  const unsigned long outlen = s->outlen;
  const unsigned long out_last = counting ? ~0ul : outlen - margin;
  // The state after the last finished symbol. buf holds cnt valid bits, next bit lowest; bits
  // above cnt are zero or the input bits that follow. incnt counts every byte loaded, so the next
  // unused bit is bit incnt * 8 - cnt of the input. A refill changes none of that, and a symbol
  // changes it only once it can no longer stop (a match takes its checks on a copy of buf), so
  // stopping leaves the state of the last symbol taken. cnt is kept modulo 64 (the bits above are
  // left as they fall), so that taking a symbol's bits is a subtraction of its whole entry: an
  // entry's low byte is its bit count, below 64.
  std::uint64_t buf = static_cast<std::uint64_t>(s->bitbuf);
  std::uint32_t cnt = static_cast<std::uint32_t>(s->bitcnt);
  unsigned long incnt = s->incnt, outcnt = s->outcnt;
  bool ended = false;
  constexpr std::uint32_t lmask = (1u << LBITS) - 1;

  // e is the main-table entry of the next symbol, looked up from known bits. The first one needs
  // the bits of a refill; taking them into buf without counting them keeps buf as described.
  std::uint32_t e = 0;
  if (incnt <= in_last) {
    buf |= detail::load_le64(in + incnt) << cnt;
    e = t->len[buf & lmask];
  }
  while (incnt <= in_last && outcnt <= out_last) {
    // Refill: the 8 bytes at incnt land at bit cnt; the (63 - cnt) / 8 whole bytes that fit
    // below bit 64 count as loaded, which makes cnt + 8 * ((63 - cnt) / 8) = 56 + cnt % 8 bits,
    // that is cnt | 56. The bits of a ninth byte that fit lie above cnt, as the next input.
    // (63 - cnt) / 8 is bits 3..5 of ~cnt. The bits already in buf are the same input.
    buf |= detail::load_le64(in + incnt) << (cnt & 63);
    incnt += (~cnt >> 3) & 7;
    cnt |= 56;

    if ((e & entry_literal) != 0) {  // literals from the main table, up to fast_max_literals
      // Writes the literal of e, takes its bits and looks up the next entry.
      auto literal = [&]() VOST_INFLATE_LAMBDA_INLINE {
        if (!counting) out[outcnt] = static_cast<unsigned char>(e >> 16);
        outcnt++;
        buf >>= e & 63;  // a symbol's bit count is below 64 (it fits the buffer), as the shifts need
        cnt -= e;
        e = t->len[buf & lmask];
      };
      static_assert(fast_max_literals == 4, "the literals are spelled out below");
      literal();
      if ((e & entry_literal) != 0) {
        literal();
        if ((e & entry_literal) != 0) {
          literal();
          if ((e & entry_literal) != 0) literal();
        }
      }
      continue;
    }
    if ((e & entry_subtable) != 0)
      e = t->len[(e >> 16) + keep_low<bmi2>(static_cast<std::uint32_t>(buf >> LBITS), e & 31)];
    if ((e & (entry_literal | entry_end | entry_invalid)) != 0) {
      if ((e & entry_invalid) != 0) break;  // left to the careful loop, which reports it
      if ((e & entry_literal) != 0) {
        if (!counting) out[outcnt] = static_cast<unsigned char>(e >> 16);
        outcnt++;
      } else {
        ended = true;
      }
      buf >>= e & 63;
      cnt -= e;
      if (ended) break;
      e = t->len[buf & lmask];
      continue;
    }
    const unsigned long len = entry_value<bmi2>(e, buf);
    const std::uint64_t rest = buf >> (e & 63);
    const std::uint32_t d = lookup<bmi2>(t->dist, DBITS, rest);
    if ((d & entry_invalid) != 0) break;
    const unsigned long dist = entry_value<bmi2>(d, rest);
    if (dist > outcnt) break;
    if (!counting && !roomy && len > outlen - outcnt) break;
    buf = rest >> (d & 63);
    cnt -= e + d;
    e = t->len[buf & lmask];  // before the copy, which it does not depend on
    if (!counting) {
      if (wide)
        copy_wide(out, out + outcnt, dist, len);
      else
        copy_match(out, out + outcnt, dist, len);
    }
    outcnt += len;
  }

  // Give back the whole bytes loaded ahead: what stays is the careful loop's 0..7 bits.
  incnt -= (cnt & 63) >> 3;
  cnt &= 7;
  s->bitbuf = static_cast<int>(buf & ((1u << cnt) - 1));
  s->bitcnt = static_cast<int>(cnt);
  s->incnt = incnt;
  s->outcnt = outcnt;
  return ended;
}

// Decodes code lengths of a dynamic block into lengths[*index .. total) through the code-length
// code's table while 8 input bytes remain, and stops at the start of the first symbol it leaves to
// the careful loop: one that does not decode, a repeat with no previous length, a repeat past
// total. Same contract as fast_codes(): the state it leaves is the careful loop's.
inline void fast_lengths(state* s, const std::uint32_t* table, short* lengths, int* index, int total) {
  const unsigned char* const in = s->in;
  std::uint64_t buf = static_cast<std::uint64_t>(s->bitbuf);
  int cnt = s->bitcnt;
  unsigned long incnt = s->incnt;
  int at = *index;
  bool stop = false;
  while (!stop && at < total && s->inlen - incnt >= static_cast<unsigned long>(fast_max_in)) {
    std::uint64_t b = buf | detail::load_le64(in + incnt) << cnt;  // as fast_codes() refills
    unsigned long ic = incnt + (static_cast<unsigned>(63 - cnt) >> 3);
    int c = cnt | 56;
    // A symbol takes at most 7 + 7 bits: four of them fit the 56 bits of a refill.
    for (int k = 0; k < 4 && at < total; k++) {
      const std::uint32_t e = table[b & ((1u << PBITS) - 1)];
      if ((e & entry_invalid) != 0) {
        stop = true;
        break;
      }
      const int symbol = static_cast<int>(e >> 16);
      int used = static_cast<int>(e & 0xff);
      if (symbol < 16) {
        lengths[at++] = static_cast<short>(symbol);
      } else {
        short len = 0;
        int repeat;
        if (symbol == 16) {
          if (at == 0) {
            stop = true;
            break;
          }
          len = lengths[at - 1];
          repeat = 3 + static_cast<int>((b >> used) & 3);
          used += 2;
        } else if (symbol == 17) {
          repeat = 3 + static_cast<int>((b >> used) & 7);
          used += 3;
        } else {
          repeat = 11 + static_cast<int>((b >> used) & 127);
          used += 7;
        }
        if (at + repeat > total) {
          stop = true;
          break;
        }
        while (repeat--) lengths[at++] = len;
      }
      b >>= used;
      c -= used;
      buf = b;
      cnt = c;
      incnt = ic;
    }
  }
  incnt -= static_cast<unsigned>(cnt) >> 3;
  cnt &= 7;
  s->bitbuf = static_cast<int>(buf & ((1u << cnt) - 1));
  s->bitcnt = cnt;
  s->incnt = incnt;
  *index = at;
}

// ---- careful loop ----

// The next symbol of h, read one bit at a time (first bit = most significant bit of the code),
// or -10 when nothing matches within MAXBITS bits. Loads only bytes the code reaches into; leaves
// by longjmp when such a byte is missing.
inline int decode(state* s, const huffman* h) {
  int bitbuf = s->bitbuf;
  int left = s->bitcnt;
  int code = 0, first = 0, index = 0;
  int len = 1;
  const short* next = h->count + 1;
  while (true) {
    while (left--) {
      code |= bitbuf & 1;
      bitbuf >>= 1;
      int count = *next++;
      if (code - count < first) {  // the code is complete at len bits
        s->bitbuf = bitbuf;
        // The bits left: bitcnt - len if no byte was loaded, else what remains of the last byte
        // loaded. Either way it lies in 0..7 and bitcnt - len is congruent to it modulo 8.
        s->bitcnt = (s->bitcnt - len) & 7;
        return h->symbol[index + (code - first)];
      }
      index += count;
      first += count;
      first <<= 1;
      code <<= 1;
      len++;
    }
    left = (MAXBITS + 1) - len;
    if (left == 0) break;
    if (s->incnt == s->inlen) std::longjmp(s->env, 1);
    bitbuf = s->in[s->incnt++];
    if (left > 8) left = 8;
  }
  return bad_symbol;
}

// ---- choosing the fast loops ----

// The fast loops of one block as codes() runs them: counting; or writing with room for the longest
// match (copying in whole pieces when the slack allows), then the last bytes of the output. True
// when they took the end of block.
template <bool bmi2> VOST_INFLATE_INLINE bool fast_block_body(state* s, const fast_code* t) {
  if (s->out == nullptr) return fast_codes<true, false, false, bmi2>(s, t);
  if (s->slack >= wide_slack)
    return fast_codes<false, true, true, bmi2>(s, t) || fast_codes<false, false, false, bmi2>(s, t);
  return fast_codes<false, true, false, bmi2>(s, t) || fast_codes<false, false, false, bmi2>(s, t);
}

using fast_block_function = bool (*)(state*, const fast_code*);

inline bool fast_block_portable(state* s, const fast_code* t) { return fast_block_body<false>(s, t); }
#if VOST_X86_DISPATCH
__attribute__((target("bmi2"))) inline bool fast_block_bmi2(state* s, const fast_code* t) {
  return fast_block_body<true>(s, t);
}
#endif

// Whether this processor and build can run the BMI2 loops.
inline bool fast_block_has_bmi2() { return VOST_X86_DISPATCH && detail::cpu().bmi2; }

// The loops this program runs. The slot starts out as a function that chooses, installs its
// choice and runs it; afterwards a block costs one relaxed load and an indirect call. The slot is
// constant-initialised, and every thread that chooses stores the same value.
inline bool fast_block_first(state* s, const fast_code* t);
inline std::atomic<fast_block_function>& fast_block_slot() {
  static std::atomic<fast_block_function> slot{fast_block_first};
  return slot;
}
inline bool fast_block_first(state* s, const fast_code* t) {
  fast_block_function run = fast_block_portable;
#if VOST_X86_DISPATCH
  if (fast_block_has_bmi2()) run = fast_block_bmi2;
#endif
  fast_block_slot().store(run, std::memory_order_relaxed);
  return run(s, t);
}

// The fast loops of one block: the BMI2 ones where the processor has them (directly when the build
// already targets BMI2), else the portable ones; how == path::portable forces those.
inline bool fast_block(state* s, const fast_code* t, path how) {
#if defined(__BMI2__)
  if (how != path::portable) return fast_block_body<true>(s, t);
#else
  if (how != path::portable) return fast_block_slot().load(std::memory_order_relaxed)(s, t);
#endif
  return fast_block_portable(s, t);
}

// ---- careful loop, continued ----

// Literal/length and distance symbols of one block, up to its end-of-block symbol: 0, 1 (output
// full; nothing of that literal or match written), -10 or -11. Given lookup tables t, the fast
// loop takes the block as far as it goes first.
inline int codes(state* s, const huffman* lencode, const huffman* distcode, const fast_code* t, path how) {
  if (t != nullptr && fast_block(s, t, how)) return success;
  int symbol;
  do {
    symbol = decode(s, lencode);
    if (symbol < 0) return symbol;
    if (symbol < 256) {  // literal
      if (s->out != nullptr) {
        if (s->outcnt == s->outlen) return output_full;
        s->out[s->outcnt] = static_cast<unsigned char>(symbol);
      }
      s->outcnt++;
    } else if (symbol > 256) {  // length, then distance
      symbol -= 257;
      if (symbol >= 29) return bad_symbol;
      unsigned long len = static_cast<unsigned long>(lens[symbol] + bits(s, lext[symbol]));
      symbol = decode(s, distcode);
      if (symbol < 0) return symbol;
      unsigned long dist = static_cast<unsigned long>(dists[symbol] + bits(s, dext[symbol]));
      if (dist > s->outcnt) return distance_too_far;
      if (s->out != nullptr) {
        if (s->outcnt + len > s->outlen) return output_full;
        while (len--) {  // byte by byte, so an overlapping copy repeats the latest bytes
          s->out[s->outcnt] = s->out[s->outcnt - dist];
          s->outcnt++;
        }
      } else {
        s->outcnt += len;
      }
    }
  } while (symbol != 256);
  return success;
}

// ---- blocks ----

// A stored block: LEN, NLEN from the next byte boundary, then LEN bytes copied. 0, 1 (does not
// fit, nothing copied) or 2 (LEN/NLEN missing or not complementary, or the bytes run past the input).
inline int stored(state* s) {
  s->bitbuf = 0;
  s->bitcnt = 0;
  if (s->incnt + 4 > s->inlen) return input_short;
  unsigned len = s->in[s->incnt++];
  len |= static_cast<unsigned>(s->in[s->incnt++]) << 8;
  if (s->in[s->incnt++] != (~len & 0xff) || s->in[s->incnt++] != ((~len >> 8) & 0xff)) return input_short;
  if (s->incnt + len > s->inlen) return input_short;
  if (s->out != nullptr) {
    if (s->outcnt + len > s->outlen) return output_full;
    if (len != 0) std::memcpy(s->out + s->outcnt, s->in + s->incnt, len);
  }
  s->outcnt += len;
  s->incnt += len;
  return success;
}

// A block with the fixed code: as codes().
inline int fixed(state* s, path how) {
  // decode() only reads through a huffman, so pointing one at the constant tables is safe.
  const huffman lencode{const_cast<short*>(fixed_code.lencnt), const_cast<short*>(fixed_code.lensym)};
  const huffman distcode{const_cast<short*>(fixed_code.distcnt), const_cast<short*>(fixed_code.distsym)};
  return codes(s, &lencode, &distcode, how != path::careful ? &fixed_fast : nullptr, how);
}

// A block with transmitted codes: -3 to -9 for a bad code description, else as codes().
inline int dynamic(state* s, path how) {
  short lengths[MAXCODES];
  short lencnt[MAXBITS + 1], lensym[MAXLCODES];
  short distcnt[MAXBITS + 1], distsym[MAXDCODES];
  huffman lencode{lencnt, lensym}, distcode{distcnt, distsym};

  int nlen = bits(s, 5) + 257;
  int ndist = bits(s, 5) + 1;
  int ncode = bits(s, 4) + 4;
  if (nlen > MAXLCODES || ndist > MAXDCODES) return too_many_codes;

  int index = 0;
  for (; index < ncode; index++) lengths[order[index]] = static_cast<short>(bits(s, 3));
  for (; index < 19; index++) lengths[order[index]] = 0;
  if (construct(&lencode, lengths, 19) != 0) return bad_code_length_code;

  // Literal/length then distance code lengths, as one sequence; repeats may cross between them.
  index = 0;
  if (how != path::careful) {
    std::uint32_t table[1 << PBITS];  // complete or empty, 7 bits at most: no subtables
    build_table(table, 1 << PBITS, PBITS, table_kind::lengths, lencnt, lensym);
    fast_lengths(s, table, lengths, &index, nlen + ndist);
  }
  while (index < nlen + ndist) {
    int symbol = decode(s, &lencode);
    if (symbol < 0) return symbol;
    if (symbol < 16) {
      lengths[index++] = static_cast<short>(symbol);
      continue;
    }
    short len = 0;
    if (symbol == 16) {
      if (index == 0) return repeat_without_length;
      len = lengths[index - 1];
      symbol = 3 + bits(s, 2);
    } else if (symbol == 17) {
      symbol = 3 + bits(s, 3);
    } else {
      symbol = 11 + bits(s, 7);
    }
    if (index + symbol > nlen + ndist) return repeat_past_lengths;
    while (symbol--) lengths[index++] = len;
  }

  if (lengths[256] == 0) return no_end_of_block;
  // An incomplete code is accepted only when it has exactly one symbol.
  int err = construct(&lencode, lengths, nlen);
  if (err < 0 || (err > 0 && nlen - lencode.count[0] != 1)) return bad_literal_code;
  err = construct(&distcode, lengths + nlen, ndist);
  if (err < 0 || (err > 0 && ndist - distcode.count[0] != 1)) return bad_distance_code;

  if (how == path::careful) return codes(s, &lencode, &distcode, nullptr, how);
  fast_code tables;  // both codes passed, so neither is over-subscribed
  const bool built = build_tables(&tables, lencnt, lensym, distcnt, distsym);
  return codes(s, &lencode, &distcode, built ? &tables : nullptr, how);
}

// The block loop; runs under the return point that puff_with() sets.
inline int blocks(state* s, path how) {
  int last, err;
  do {
    last = bits(s, 1);      // BFINAL
    int type = bits(s, 2);  // BTYPE
    err = type == 0 ? stored(s) : type == 1 ? fixed(s, how) : type == 2 ? dynamic(s, how) : bad_block_type;
  } while (err == success && !last);
  return err;
}

// ---- entry ----

// A state for decoding source[0 .. sourcelen) into dest[0 .. destlen), or counting with a null dest.
inline void start(state* s, unsigned char* dest, unsigned long destlen, const unsigned char* source,
                  unsigned long sourcelen) {
  s->out = dest;
  s->outlen = destlen;
  s->outcnt = 0;
  s->in = source;
  s->inlen = sourcelen;
  s->incnt = 0;
  s->slack = 0;
  s->bitbuf = 0;
  s->bitcnt = 0;
}

// The jump out of bits() and decode() skips the frames of blocks(), stored(), fixed(), dynamic(),
// codes(), decode() and bits() without running destructors, which C++ allows only when none of
// them holds an object with a non-trivial destructor. These are the types of their locals.
static_assert(std::is_trivially_destructible<state>::value &&
                  std::is_trivially_destructible<huffman>::value &&
                  std::is_trivially_destructible<fast_code>::value &&
                  std::is_trivially_destructible<short[MAXCODES]>::value &&
                  std::is_trivially_destructible<std::uint32_t[1 << PBITS]>::value,
              "longjmp may skip only frames whose locals are trivially destructible");

// Decodes the stream s was started on, with the symbol loops chosen by how, and returns puff()'s
// code. Whatever the code, s->outcnt and s->incnt then hold the bytes produced (all of them
// written, with a dest) and the input bytes loaded before the stop. The state lives in the
// caller's frame, not in this one, which the jump returns to: its fields keep their values.
inline int run(state* s, path how) {
  if (setjmp(s->env) != 0) return input_short;  // the input ran out inside bits() or decode()
  return blocks(s, how);
}

// puff() with the symbol loops chosen by how; the results are the same either way.
inline int puff_with(unsigned char* dest, unsigned long* destlen, const unsigned char* source,
                     unsigned long* sourcelen, path how) {
  state s;
  start(&s, dest, *destlen, source, *sourcelen);
  const int err = run(&s, how);
  if (err <= 0) {
    *destlen = s.outcnt;
    *sourcelen = s.incnt;
  }
  return err;
}

// Decodes the stream in source[0..*sourcelen) into dest[0..*destlen); see the opening comment.
inline int puff(unsigned char* dest, unsigned long* destlen, const unsigned char* source,
                unsigned long* sourcelen) {
  return puff_with(dest, destlen, source, sourcelen, path::fast);
}

}  // namespace puff

// True exactly when puff() gives 0; the counts it reports are dropped.
inline bool inflate(std::uint8_t* target, unsigned targetLength, const std::uint8_t* source,
                    unsigned sourceLength) {
  unsigned long tl = targetLength, sl = sourceLength;
  return puff::puff(target, &tl, source, &sl) == 0;
}

VOST_NAMESPACE_END

// ==== inflate_stream: raw DEFLATE in pieces ====
// inflate_stream decodes one raw DEFLATE stream handed over in pieces, into output buffers handed
// over in pieces; either may be cut anywhere, down to one byte. The 32 KiB window and the partial
// state live inside the object (one heap allocation of about 150 KiB, made by the first run();
// std::bad_alloc if it fails), so memory is fixed whatever the stream's length. It is movable, not
// copyable; a moved-from stream starts a new stream on its next run().
//
// run(in, size, out, capacity) reads from in[0 .. size) and writes to out[0 .. capacity) (either
// may be null when its size is 0) and returns what it did:
//   consumed   input bytes taken (all kept inside: pass the rest again, then new input after it)
//   produced   bytes written at out[0 ..)
//   state      more_input   every input byte was taken and every decoded byte handed out: call
//                           again with more input
//              more_output  out is full and there is more to hand out: call again with room
//              done         the last block ended and every byte was handed out; consumed then ends
//                           exactly where puff()'s sourcelen would (a byte counts once a bit of it
//                           is used), so whatever follows the stream (a trailer) is never taken
//              bad_data     the stream is broken; code is puff()'s result code for it (below)
//   code       on bad_data, puff()'s negative code, or 2 (puff::input_short) for a stored block
//              whose LEN and NLEN are not complementary; 0 otherwise
// Bytes and codes are exactly puff()'s on the whole stream however the pieces are cut: the bytes
// produced up to done or bad_data are the bytes puff() produces (with room for them all), and
// puff()'s 1 (output full) cannot happen. There is no end-of-input signal: a stream cut short
// (puff()'s 2 for input that ran out) stays at more_input, and the caller that knows its input has
// ended reports it as truncated. After done or bad_data, run() takes nothing and returns the same
// state (and code) again; reset() starts a new stream, keeping the allocation.
// Decoding goes through the same loops as puff(): the fast ones while a piece has room for them,
// the careful ones near the ends of the pieces.
#include "vost/detail/inflate/stream.hpp"

#include <cstddef>
#include <memory>

VOST_NAMESPACE_BEGIN

struct inflate_stream {
  enum class status { more_input, more_output, done, bad_data };
  struct result {
    status state;
    std::size_t consumed, produced;
    int code;  // puff()'s result code, on bad_data
  };

  inflate_stream() = default;
  inflate_stream(inflate_stream&&) noexcept = default;
  inflate_stream& operator=(inflate_stream&&) noexcept = default;
  inflate_stream(const inflate_stream&) = delete;
  inflate_stream& operator=(const inflate_stream&) = delete;

  result run(const std::uint8_t* in, std::size_t size, std::uint8_t* out, std::size_t capacity) {
    if (!state_) state_.reset(new detail::inflate_stream_state);
    result r{status::more_input, 0, 0, 0};
    const detail::inflate_stop stop = state_->run(in, size, out, capacity, r.consumed, r.produced);
    r.state = stop == detail::inflate_stop::more_input    ? status::more_input
              : stop == detail::inflate_stop::more_output ? status::more_output
              : stop == detail::inflate_stop::done        ? status::done
                                                          : status::bad_data;
    if (r.state == status::bad_data) r.code = state_->code;
    return r;
  }

  // Starts a new stream.
  void reset() {
    if (state_) state_->reset();
  }

 private:
  std::unique_ptr<detail::inflate_stream_state> state_;
};

VOST_NAMESPACE_END

#endif
