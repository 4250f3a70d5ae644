// vost/detail/deflate/tables.hpp - the fixed tables and code construction of DEFLATE (RFC 1951)
// Shared by the decoder and any encoder, so both read one copy of each rule:
//   lens/lext, dists/dext  base value and extra bits of length symbols 257..285 and distance
//                          symbols 0..29 (RFC 1951 section 3.2.5)
//   order                  the order in which a dynamic block sends its code-length code's lengths
//                          (section 3.2.7)
//   fixed_length(symbol)   the code length of a literal/length symbol in the fixed code (section
//                          3.2.6); every distance symbol of the fixed code has fixed_dist_length bits
//   huffman, construct()   a canonical code as counts per length and symbols in code order, built
//                          from code lengths, with its completeness
//   fixed_code             that form of the fixed code, built at compile time
// Everything is constant data or constexpr; nothing allocates. Internal to vost.
#ifndef VOST_DETAIL_DEFLATE_TABLES_HPP
#define VOST_DETAIL_DEFLATE_TABLES_HPP

#include "vost/detail/abi.hpp"

VOST_NAMESPACE_BEGIN
namespace detail {
namespace deflate {

constexpr int MAXBITS = 15;     // longest Huffman code, in bits
constexpr int MAXLCODES = 286;  // most literal/length codes a dynamic block may declare
constexpr int MAXDCODES = 30;   // most distance codes
constexpr int FIXLCODES = 288;  // literal/length symbols of the fixed code (286, 287 never decode)
constexpr int MAXCODES = MAXLCODES + MAXDCODES;  // code lengths of a dynamic block
constexpr int MAXMATCH = 258;                    // the longest match, in bytes
constexpr int MAXDIST = 32768;                   // the furthest a match may reach back

// Base length and extra bits of length symbols 257..285.
inline constexpr short lens[29] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                   31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
inline constexpr short lext[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                   2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
// Base distance and extra bits of distance symbols 0..29.
inline constexpr short dists[30] = {1,    2,    3,    4,    5,    7,    9,    13,    17,    25,
                                    33,   49,   65,   97,   129,  193,  257,  385,   513,   769,
                                    1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
inline constexpr short dext[30] = {0, 0, 0, 0, 1, 1, 2, 2,  3,  3,  4,  4,  5,  5,  6,
                                   6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};
// Order in which a dynamic block sends the lengths of the code-length code.
inline constexpr short order[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};

static_assert(lens[28] == MAXMATCH && dists[29] + (1 << dext[29]) - 1 == MAXDIST, "the tables' ranges");

// Code length of literal/length symbol 0..287 in the fixed code: 8, 9, 7, 8 bits by range.
constexpr short fixed_length(int symbol) {
  return static_cast<short>(symbol < 144 ? 8 : symbol < 256 ? 9 : symbol < 280 ? 7 : 8);
}
constexpr short fixed_dist_length = 5;  // all 32 distance symbols (30 and 31 never decode)

// One canonical Huffman code over arrays owned by whoever builds it.
struct huffman {
  short* count;   // count[len]: symbols with a code of len bits, len 0..MAXBITS (count[0]: no code)
  short* symbol;  // coded symbols by code length, then by value; one entry per coded symbol
};

// Builds h from the code lengths (0..MAXBITS) of symbols 0..n-1. Returns 0 for a complete code or
// one with no codes at all (symbol then left unfilled), a negative value for an over-subscribed
// code (symbol left unfilled), else the positive number of MAXBITS-bit codes left free.
constexpr int construct(huffman* h, const short* length, int n) {
  for (int len = 0; len <= MAXBITS; len++) h->count[len] = 0;
  for (int symbol = 0; symbol < n; symbol++) h->count[length[symbol]]++;
  if (h->count[0] == n) return 0;

  int left = 1;  // code values of the current length still free
  for (int len = 1; len <= MAXBITS; len++) {
    left <<= 1;
    left -= h->count[len];
    if (left < 0) return left;
  }

  short offs[MAXBITS + 1] = {};  // offs[len]: where the next symbol of that length goes
  for (int len = 1; len < MAXBITS; len++) offs[len + 1] = static_cast<short>(offs[len] + h->count[len]);
  for (int symbol = 0; symbol < n; symbol++)
    if (length[symbol] != 0) h->symbol[offs[length[symbol]]++] = static_cast<short>(symbol);
  return left;
}

// The fixed code in construct()'s form.
struct fixed_tables {
  short lencnt[MAXBITS + 1];
  short lensym[FIXLCODES];
  short distcnt[MAXBITS + 1];
  short distsym[MAXDCODES];
};

constexpr fixed_tables build_fixed() {
  fixed_tables t{};
  short lengths[FIXLCODES] = {};
  for (int symbol = 0; symbol < FIXLCODES; symbol++) lengths[symbol] = fixed_length(symbol);
  huffman lencode{t.lencnt, t.lensym};
  construct(&lencode, lengths, FIXLCODES);  // complete
  for (int symbol = 0; symbol < MAXDCODES; symbol++) lengths[symbol] = fixed_dist_length;
  huffman distcode{t.distcnt, t.distsym};
  construct(&distcode, lengths, MAXDCODES);  // 30 of 32 values: codes 30 and 31 give -10
  return t;
}

inline constexpr fixed_tables fixed_code = build_fixed();

}  // namespace deflate
}  // namespace detail
VOST_NAMESPACE_END

#endif
