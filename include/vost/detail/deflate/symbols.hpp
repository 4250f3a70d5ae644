// vost/detail/deflate/symbols.hpp - the compressor's view of the DEFLATE tables (RFC 1951)
// Everything the compressor's pieces share about symbols, as constants and constexpr tables:
//   length_base() .. code_length_order()  the rules of tables.hpp as unsigned values
//   symbols, distance_symbol()             the inverse tables: match length and distance to symbol
//   litlen_symbols .. block_symbols        the format's limits and the compressor's block size
//   VOST_DEFLATE_INLINE                    forces the match finder's and block writer's per-byte
//                                          steps into the parsing loops, whose registers they share
// Nothing allocates. Internal to vost.
#ifndef VOST_DETAIL_DEFLATE_SYMBOLS_HPP
#define VOST_DETAIL_DEFLATE_SYMBOLS_HPP

#include "vost/detail/abi.hpp"
#include "vost/detail/deflate/tables.hpp"

#include <cstdint>

// Keeps the match finder's steps inside the parsing loops, whose registers they share.
#if defined(__GNUC__)
#define VOST_DEFLATE_INLINE __attribute__((always_inline)) inline
#else
#define VOST_DEFLATE_INLINE inline
#endif

VOST_NAMESPACE_BEGIN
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

}  // namespace deflate
}  // namespace detail
VOST_NAMESPACE_END

#endif
