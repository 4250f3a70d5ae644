// vost/detail/inflate/fast.hpp - the DEFLATE decoder's fast loops
// fast_codes() decodes the literals and matches of a Huffman-coded block through the lookup
// tables of detail/inflate/tables.hpp while a whole step is in bounds, fast_lengths() a dynamic
// block's code lengths; both stop at the start of the first symbol they leave to the careful loop
// and leave it the state it would have reached itself (the contract is in vost/inflate.hpp).
// copy_match() and its helpers copy a match; fast_block_body<bmi2, pairs>() is the fast loops of
// one block as codes() runs them, written once: fast_block_portable() here, and the BMI2 kernel of
// detail/x86/inflate.hpp, which detail/inflate/careful.hpp chooses between.
// Internal to vost (namespace vost::puff).
#ifndef VOST_DETAIL_INFLATE_FAST_HPP
#define VOST_DETAIL_INFLATE_FAST_HPP

#include "vost/detail/abi.hpp"
#include "vost/detail/bytes.hpp"
#include "vost/detail/inflate/state.hpp"
#include "vost/detail/inflate/tables.hpp"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
// Keeps the match copy's common case inside the fast loop, whose registers it shares.
// The BMI2 build of the fast loop (detail/x86/inflate.hpp) relies on it too: a function left out
// of line there would be the portable code, called.
// VOST_INFLATE_NOINLINE keeps each kernel a function of its own.
#if defined(__GNUC__)
#define VOST_INFLATE_INLINE __attribute__((always_inline)) inline
#define VOST_INFLATE_LAMBDA_INLINE __attribute__((always_inline))
#define VOST_INFLATE_NOINLINE __attribute__((noinline)) inline
#else
#define VOST_INFLATE_INLINE inline
#define VOST_INFLATE_LAMBDA_INLINE
#define VOST_INFLATE_NOINLINE inline
#endif

#include <cstdint>
#include <cstring>

VOST_NAMESPACE_BEGIN
namespace puff {

// ---- fast loops ----

// The entry every caller uses is fast_block_function: (state, tables of the block) -> true when
// the block's end was taken, with the state left at the start of the first symbol not taken, as
// the careful loop would have left it. fast_code::pairs (set by build_tables()) picks the loops
// whose literal entries may carry two literals; that choice is made inside, per block. A caller of
// fast_codes() itself passes pairs == t->pairs: the table's main part and its entries differ.

// One iteration of fast_codes() is a refill and then up to fast_max_literal_entries literal
// entries of the main table, each of one literal or, in a block with pairs, two
// (fast_max_literals in all), or one symbol of any length: a literal, end of block, or a length
// and its distance. A refill reads the 8 bytes at incnt: all 64 bits of the buffer are then known
// input, at least fast_min_buffered of them counted as loaded. The longest symbol takes
// 15 + 5 + 15 + 13 counted bits; the entry of the symbol after a step is looked up before the
// next refill, from the known bits the step left. So the loop condition is the only input check
// a step needs; output room is checked by the loop condition for literals, and per match (or, in
// the roomy run, for the longest match by the loop condition too).
constexpr int fast_max_in = 8, fast_min_buffered = 56;
constexpr unsigned long fast_max_literal_entries = 4, fast_max_literals = 2 * fast_max_literal_entries;
constexpr unsigned long max_match = 258;  // the longest match, in bytes
static_assert(MAXBITS + 5 + MAXBITS + 13 <= fast_min_buffered, "a match is counted before it starts");
static_assert(LBITS < LPBITS && fast_max_literal_entries * LPBITS <= fast_min_buffered,
              "and so are the literals of a step");
static_assert(MAXBITS + 5 + MAXBITS + 13 + LPBITS <= 64 && (fast_max_literal_entries + 1) * LPBITS <= 64,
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
// vost/inflate.hpp. True when it took the end-of-block symbol too. roomy keeps room for the
// longest match in the loop condition instead of checking each match: it stops max_match bytes
// before the end of the output, where a call without it carries on.
// The slack a wide copy needs in the roomy run, where a step starts at most max_match bytes before
// outlen: what the longest match's pieces may write past its end.
constexpr unsigned long wide_slack = wide_reach(max_match) - max_match;
static_assert(wide_slack == 15 && wide_reach(3) <= max_match, "only the longest matches reach past outlen");

// bmi2: compiled where the processor has BMI2 (shifts by a register's count, bzhi), see
// detail/x86/inflate.hpp.
template <bool counting, bool roomy = false, bool wide = false, bool bmi2 = false, bool pairs = false>
VOST_INFLATE_INLINE bool fast_codes(state* s, const fast_code* t) {
  static_assert(!wide || roomy, "a wide copy needs the room of the longest match before the slack");
  // Output room of a step; without pairs a literal entry is one literal.
  constexpr unsigned long margin = roomy ? max_match : pairs ? fast_max_literals : fast_max_literal_entries;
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
  constexpr int root = pairs ? LPBITS : LBITS;  // the literal/length table's main part
  constexpr std::uint32_t lmask = (1u << root) - 1;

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

    if ((e & entry_literal) != 0) {  // literal entries of the main table, up to fast_max_literals
      // Writes the one or two literals of e, takes their bits and looks up the next entry. The
      // last literal goes to its place after the first: over it again when e carries one, so
      // nothing lands past them; with slack, both bytes go in one store.
      auto literal = [&]() VOST_INFLATE_LAMBDA_INLINE {
        const unsigned long n = pairs ? (e >> 8) & 3 : 1;
        if (!counting) {
          out[outcnt] = static_cast<unsigned char>(e >> 16);
          if (pairs) out[outcnt + (wide ? 1 : n - 1)] = static_cast<unsigned char>(e >> 24);
        }
        outcnt += n;
        buf >>= e & 63;  // a symbol's bit count is below 64 (it fits the buffer), as the shifts need
        cnt -= e;
        e = t->len[buf & lmask];
      };
      static_assert(fast_max_literal_entries == 4, "the literals are spelled out below");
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
      e = t->len[(e >> 16) + keep_low<bmi2>(static_cast<std::uint32_t>(buf >> root), e & 31)];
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

// ---- the fast loops of one block ----

// The fast loops of one block as codes() runs them: counting; or writing with room for the longest
// match (copying in whole pieces when the slack allows), then the last bytes of the output. True
// when they took the end of block.
// pairs: t carries literal pairs (fast_code::pairs); a block without them runs loops that take one
// literal an entry, as cheap as before pairs existed. Each choice is a function of its own (kept
// out of line), so neither loop's registers suffer from the other's.
template <bool bmi2, bool pairs> VOST_INFLATE_INLINE bool fast_block_body(state* s, const fast_code* t) {
  if (s->out == nullptr) return fast_codes<true, false, false, bmi2, pairs>(s, t);
  if (s->slack >= wide_slack)
    return fast_codes<false, true, true, bmi2, pairs>(s, t) ||
           fast_codes<false, false, false, bmi2, pairs>(s, t);
  return fast_codes<false, true, false, bmi2, pairs>(s, t) ||
         fast_codes<false, false, false, bmi2, pairs>(s, t);
}

using fast_block_function = bool (*)(state*, const fast_code*);

template <bool pairs> VOST_INFLATE_NOINLINE bool fast_block_portable_with(state* s, const fast_code* t) {
  return fast_block_body<false, pairs>(s, t);
}
inline bool fast_block_portable(state* s, const fast_code* t) {
  return t->pairs ? fast_block_portable_with<true>(s, t) : fast_block_portable_with<false>(s, t);
}

}  // namespace puff
VOST_NAMESPACE_END

#endif
