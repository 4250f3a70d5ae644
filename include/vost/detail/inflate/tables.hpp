// vost/detail/inflate/tables.hpp - the DEFLATE decoder's tables
// The names of RFC 1951's tables and code construction that the decoder takes from the encoder's
// detail/deflate/tables.hpp (lens, lext, dists, dext, order, fixed_code, huffman, construct), and
// the lookup tables of the fast loops: their entry format, build_table() / build_tables(), which
// fill them from a code construct() accepted, and fixed_fast, the fixed code's tables built at
// compile time. The fast loops are in detail/inflate/fast.hpp; the decoder's map is in
// vost/inflate.hpp. Internal to vost (namespace vost::puff, beside the decoder).
#ifndef VOST_DETAIL_INFLATE_TABLES_HPP
#define VOST_DETAIL_INFLATE_TABLES_HPP

#include "vost/detail/abi.hpp"
#include "vost/detail/deflate/tables.hpp"

#include <cstdint>
#include <cstring>

VOST_NAMESPACE_BEGIN
namespace puff {

// The tables and code construction of RFC 1951, shared with the encoder.
using detail::deflate::FIXLCODES;
using detail::deflate::MAXBITS;
using detail::deflate::MAXCODES;
using detail::deflate::MAXDCODES;
using detail::deflate::MAXLCODES;

using detail::deflate::huffman;

// ---- tables (RFC 1951 section 3.2.5 to 3.2.7) ----

using detail::deflate::dext;
using detail::deflate::dists;
using detail::deflate::fixed_code;
using detail::deflate::lens;
using detail::deflate::lext;
using detail::deflate::order;

// ---- code building ----

using detail::deflate::construct;

// ---- lookup tables (for the fast loops) ----

// A table is indexed by the next input bits as they arrive (first bit lowest): its main part by
// the first LBITS, DBITS or PBITS of them. An entry for a code no longer than that holds the whole
// decode step; one for a longer code points to a subtable indexed by the bits after the main
// part's, whose entries hold the step of each code with that start. Entry layout, one 32-bit word:
//   bits 0..7    bits the step takes: code length plus extra bits (subtable pointer: its index bits)
//   bits 8..11   code length, where the extra bits start (the step's value is base + extra bits);
//                in a literal entry the number of literals it carries, 1 or 2
//   bits 12..15  flags below
//   bits 16..31  length or distance base, code-length symbol, or subtable offset; in a literal
//                entry the first literal in bits 16..23 and the last in bits 24..31 (the same
//                byte when it carries one)
// In a block whose literal codes are short enough for it to pay (fast_code::pairs), the
// literal/length table's main part has LPBITS instead, and an entry of it for a literal whose code
// leaves room in those bits for the code after it, when that is a literal too, carries both
// (pair_literals()): its step takes both codes' bits.
constexpr int LBITS = 11;   // main part of the literal/length table
constexpr int LPBITS = 12;  // the same, in a block with literal pairs
constexpr int DBITS = 8;    // main part of the distance table
constexpr int PBITS = 7;    // the code-length code's table: its codes are at most 7 bits
// Entries a table may need (main part and subtables) for any complete code, or one with a single
// code, of 288 literal/length or 32 distance symbols; build_table() also checks it. The distance
// table's is zlib's exact figure, as is 2342 for a literal/length main part of LBITS. With LPBITS
// it is a bound: every subtable entry belongs to a code longer than LPBITS, one of at most
// 2^(MAXBITS - LPBITS - 1) = 4 entries each.
constexpr int LENOUGH = (1 << LPBITS) + 4 * 288, DENOUGH = 402;
static_assert(LENOUGH >= 2342, "and room for a main part of LBITS");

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
  if (symbol < 256) return usym << 24 | usym << 16 | entry_literal | 1u << 8 | ulen;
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

// Makes each entry of a literal/length table's main part (root bits) that is a literal, followed
// within the root bits by the whole code of another literal, carry both. The entry of the bits
// after the first code is the one at index >> its length (the bits above it are the next code's
// or beyond it); indices go downwards, so that entry, at a lower index, still carries one literal.
constexpr void pair_literals(std::uint32_t* table, int root) {
  for (int index = (1 << root) - 1; index >= 0; index--) {
    const std::uint32_t first = table[index];
    if ((first & entry_literal) == 0) continue;
    const std::uint32_t used = first & 0xff;
    const std::uint32_t second = table[static_cast<std::uint32_t>(index) >> used];
    if ((second & entry_literal) == 0 || used + (second & 0xff) > static_cast<std::uint32_t>(root)) continue;
    table[index] =
        (first & 0x00ff0000u) | (second & 0xff000000u) | entry_literal | 2u << 8 | (used + (second & 0xff));
  }
}

// The main part's entries, out of 2^root, that pair_literals() would make carry two literals, for
// a code construct() accepted (count, symbol): an index lands on a pair when it starts with a
// literal's code of a bits followed by one of b, a + b <= root, which 2^(root - a - b) indices do.
// As a code's length follows its symbol's frequency, the share of indices is about the share of
// literal steps that would take two.
constexpr int pair_coverage(const short* count, const short* symbol, int root) {
  int literals[MAXBITS + 1] = {};  // literal codes of each length up to root
  for (int len = 1, index = 0; len <= MAXBITS; index += count[len], len++)
    for (int k = 0; k < count[len] && len <= root; k++) literals[len] += symbol[index + k] < 256;
  int covered = 0;
  for (int a = 1; a < root; a++)
    for (int b = 1; a + b <= root; b++) covered += literals[a] * literals[b] << (root - a - b);
  return covered;
}

// Pairs pay for the work they add to every literal once about one literal step in four takes two
// (measured: with one in six, on image-like data, they gained nothing; with one in two or more they
// decoded 12 to 37 percent faster).
constexpr int pairs_worth = (1 << LPBITS) / 4;

// Lookup tables of one block's two codes: in dynamic()'s frame, or built at compile time. len
// comes last: placed first, the loops measured 2 to 5 percent slower on text and image-like data
// with slack, for the same instructions (where the table lands in the frame, not what runs).
struct fast_code {
  std::uint32_t dist[DENOUGH];
  bool pairs;  // len has a main part of LPBITS, whose literal entries may carry two; else LBITS
  std::uint32_t len[LENOUGH];
};

template <bool at_run_time = true> constexpr bool build_tables(fast_code* t, const short* lencnt,
                                                               const short* lensym, const short* distcnt,
                                                               const short* distsym) {
  t->pairs = pair_coverage(lencnt, lensym, LPBITS) >= pairs_worth;
  const int root = t->pairs ? LPBITS : LBITS;
  if (!build_table<at_run_time>(t->len, LENOUGH, root, table_kind::litlen, lencnt, lensym)) return false;
  if (t->pairs) pair_literals(t->len, root);
  return build_table<at_run_time>(t->dist, DENOUGH, DBITS, table_kind::dist, distcnt, distsym);
}

constexpr fast_code build_fixed_fast() {
  fast_code t{};
  build_tables<false>(&t, fixed_code.lencnt, fixed_code.lensym, fixed_code.distcnt, fixed_code.distsym);
  return t;
}

inline constexpr fast_code fixed_fast = build_fixed_fast();

}  // namespace puff
VOST_NAMESPACE_END

#endif
