// vost/detail/deflate/match_finder.hpp - the DEFLATE compressor's match finder (RFC 1951)
//   match_tables  the hash tables, one allocation's worth, owned by the caller and reused
//   match_finder  longest-match search over in[0..size): positions are entered in increasing
//                 order, each match reaches back at most window_size bytes and never before
//                 in[0]; the window_size bytes before the first position are entered as a
//                 dictionary when it is built
// The finder owns nothing: it borrows the tables and the input. search() enters a position and
// returns its best match; insert() only enters one (a position a match covers). A finder built
// single (level 1) keeps no chains, only the latest position of each hash of 4 bytes and of 3:
// search_single() and insert_single() take the others' place, one look at each table. rebase(pos),
// called before each, keeps the tables' positions in 31 bits however long the input. Every
// position entered must have 4 bytes of input at it, and the window_size bytes before the
// position being searched must still be in place at in. A stream grows the end with extend()
// as input arrives, and slide() follows the input when its buffer moves it to the front (the
// positions entered keep their meaning). Internal to vost.
#ifndef VOST_DETAIL_DEFLATE_MATCH_FINDER_HPP
#define VOST_DETAIL_DEFLATE_MATCH_FINDER_HPP

#include "vost/detail/abi.hpp"
#include "vost/detail/bytes.hpp"
#include "vost/detail/deflate/huffman.hpp"
#include "vost/detail/deflate/symbols.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <iterator>

VOST_NAMESPACE_BEGIN
namespace detail {
namespace deflate {

enum : unsigned {
  hash4_bits = 15,  // chains of positions with the same hash of their next 4 bytes
  hash3_bits = 15,  // the latest two positions with each hash of their next 3 bytes
};

struct match_tables {
  // The latest position with each hash of 4 bytes, counted from the finder's base; anything
  // more than window_size before the current position (the initial value included) is stale.
  std::int32_t head4[1u << hash4_bits];
  // The low 16 bits of the latest two positions with each hash of 3 bytes, the newer first. Only
  // the bytes found there are trusted, so an entry that is stale or stands for another string
  // only costs a look.
  std::uint16_t head3[2u << hash3_bits];
  // prev[p % window_size]: how far back the previous position of p's chain is, 0 for none (or
  // beyond the window). Read only for positions entered in the last window_size bytes.
  std::uint16_t prev[window_size];
};

class match_finder {
 public:
  // Searches in[start..end); the window_size bytes before start (or all of them, when fewer)
  // are entered as the dictionary that matches may reach into. Matches stop at nice bytes;
  // single: the finder of search_single() (head3 holds one position per hash, in its first half).
  match_finder(match_tables& tables, const std::uint8_t* input, std::size_t start, std::size_t end,
               unsigned nice_, bool single = false)
      : s(tables), in(input), size(end), nice_length(nice_) {
    const std::int32_t stale = -std::int32_t(window_size) - 1;
    std::fill(std::begin(s.head4), std::end(s.head4), stale);
    base = start >= window_size ? start - window_size : 0;
    std::fill(s.head3, s.head3 + (single ? 1u << hash3_bits : 2u << hash3_bits), std::uint16_t(0));
    if (single) {
      for (std::size_t pos = base; pos < start; pos++)
        if (pos + 4 <= size) insert_single(pos);
      return;
    }
    for (std::size_t pos = base; pos < start; pos++)
      if (pos + 4 <= size) insert(pos);
  }

  // Keeps base within 2^30 of every position, so positions fit in 31 bits.
  void rebase(std::size_t pos) {
    if (pos - base < (std::size_t(1) << 30)) return;
    const std::int32_t shift = std::int32_t(1) << 29;
    const std::int32_t stale = -std::int32_t(window_size) - 1;
    for (std::int32_t& e : s.head4) e = e - shift < stale ? stale : e - shift;
    base += std::size_t(shift);
  }

  // Moves the end of the input entered and searched to end (never backwards).
  void extend(std::size_t end) { size = end; }

  // The input moved: what was at in[p] is now at input[p - shift], for every p still wanted.
  // shift is a multiple of 65536, so head3's low bits and prev's slots keep their meaning;
  // positions that fall before the new start become stale.
  void slide(const std::uint8_t* input, std::size_t shift) {
    in = input;
    size -= shift;
    if (base >= shift) {
      base -= shift;
      return;
    }
    // shift - base is below 2^30 (the positions' bound), so e - down stays inside 32 bits.
    const std::int32_t down = static_cast<std::int32_t>(shift - base);
    const std::int32_t stale = -std::int32_t(window_size) - 1;
    for (std::int32_t& e : s.head4) e = std::max(e - down, stale);
    base = 0;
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
  // literals by costs (those of the last block's codes).
  VOST_DEFLATE_INLINE unsigned search(std::size_t pos, unsigned chain, const symbol_costs& costs,
                                      unsigned& distance) {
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
    const unsigned nice = nice_length < limit ? nice_length : limit;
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
        if (back >= window_size || --chain == 0) break;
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
      if (unsigned(costs.length3) + costs.distance[ds] + distance_extra(ds) >=
          unsigned(costs.literal[here[0]]) + costs.literal[here[1]] + costs.literal[here[2]])
        return 0;  // the nearer one did not pay, a farther one will not
      distance = back;
      return min_match;
    }
    return 0;
  }

  // single: enters pos (pos + 4 <= size) in place of the latest position with its hashes and
  // returns the match with the latest one of its 4-byte hash (0 for none), at most max_match
  // bytes and to the input's end; distance receives its distance.
  VOST_DEFLATE_INLINE unsigned search_single(std::size_t pos, const symbol_costs& costs, unsigned& distance) {
    const std::uint8_t* here = in + pos;
    const std::uint32_t word = load_le32(here);
    std::int32_t& h4 = s.head4[hash4(word)];
    std::uint16_t& h3 = s.head3[hash3(word)];
    const std::int32_t p = static_cast<std::int32_t>(pos - base);
    const std::int32_t back = p - h4;
    const unsigned back3 = (static_cast<unsigned>(pos) - h3) & 0xffffu;
    h4 = p;
    h3 = static_cast<std::uint16_t>(pos);
    if (back <= std::int32_t(window_size) && load_le32(here - back) == word) {
      const std::size_t left = size - pos;
      const unsigned limit = left < max_match ? static_cast<unsigned>(left) : unsigned(max_match);
      distance = static_cast<unsigned>(back);
      return 4 + match_length(here - back + 4, here + 4, limit - 4);
    }
    // Without one, the latest of its 3-byte hash is taken when it costs fewer bits than its
    // literals by costs (the last block's codes) and the next position has no 4-byte match,
    // which the 3 bytes would cover.
    if (back3 == 0 || back3 > window_size || back3 > pos) return 0;
    const std::uint8_t* there = here - back3;
    if (((load_le32(there) ^ word) & 0xffffffu) != 0) return 0;
    const unsigned ds = distance_symbol(back3);
    if (unsigned(costs.length3) + costs.distance[ds] + distance_extra(ds) >=
        unsigned(costs.literal[here[0]]) + costs.literal[here[1]] + costs.literal[here[2]])
      return 0;
    if (size - pos >= 5) {
      const std::uint32_t next = load_le32(here + 1);
      const std::int32_t back_next = p + 1 - s.head4[hash4(next)];
      if (back_next <= std::int32_t(window_size) && load_le32(here + 1 - back_next) == next) return 0;
    }
    distance = back3;
    return min_match;
  }
  // single: enters pos (pos + 4 <= size), a position a match covers.
  VOST_DEFLATE_INLINE void insert_single(std::size_t pos) {
    const std::uint32_t word = load_le32(in + pos);
    s.head4[hash4(word)] = static_cast<std::int32_t>(pos - base);
    s.head3[hash3(word)] = static_cast<std::uint16_t>(pos);
  }

  // Positions before the last 3 bytes get searched; the last ones are literals (or the end of
  // a match).
  std::size_t searchable() const { return size >= 4 ? size - 3 : 0; }

 private:
  match_tables& s;
  const std::uint8_t* in;
  std::size_t size;      // the end of the input entered and searched
  unsigned nice_length;  // a match this long ends the search
  std::size_t base = 0;  // positions in the tables count from in + base

  static std::uint32_t hash4(std::uint32_t word) { return (word * 0x9e3779b1u) >> (32 - hash4_bits); }
  static std::uint32_t hash3(std::uint32_t word) { return ((word << 8) * 0x9e3779b1u) >> (32 - hash3_bits); }
};

}  // namespace deflate
}  // namespace detail
VOST_NAMESPACE_END

#endif
