// vost/detail/deflate/parse.hpp - parsing one part of the input into DEFLATE blocks (RFC 1951)
//   level_table    how hard each level 1..12 searches, and whether it parses greedily or lazily
//   compressor     the whole state of one thread: the match tables and one block's symbols, in
//                  one allocation of deflate_state_bytes
//   encoder        greedy or lazy parsing of in[start..end) with a match_finder, its choices
//                  handed to a block_writer
//   deflate_part() one part compressed into a caller's buffer, stored blocks when shorter
// Internal to vost.
#ifndef VOST_DETAIL_DEFLATE_PARSE_HPP
#define VOST_DETAIL_DEFLATE_PARSE_HPP

#include "vost/detail/abi.hpp"
#include "vost/detail/deflate/bit_writer.hpp"
#include "vost/detail/deflate/block_writer.hpp"
#include "vost/detail/deflate/match_finder.hpp"
#include "vost/detail/deflate/symbols.hpp"

#include <cstddef>
#include <cstdint>
#include <memory>

VOST_NAMESPACE_BEGIN
namespace detail {
namespace deflate {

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

// The whole state of one call, in one allocation.
struct compressor : match_tables, block_buffer {};

inline constexpr std::size_t deflate_state_bytes = sizeof(compressor);
static_assert(deflate_state_bytes < 451 * 1024, "the state deflate.hpp's opening comment states");

class encoder {
 public:
  // Compresses input[start..end); the window_size bytes before start (or all of them, when
  // fewer) are the dictionary that matches may reach into.
  encoder(compressor& state, const std::uint8_t* input, std::size_t start, std::size_t end,
          const level_parameters& p, bit_writer& writer)
      : finder(state, input, start, end, p.nice),
        blocks(state, input, start, writer),
        in(input),
        size(end),
        params(p),
        w(writer),
        first(start) {}

  // Writes the blocks; final: the last one ends the stream, else the output ends on a byte
  // boundary (after an empty stored block when it would not), so another part can follow.
  void run(bool final) {
    if (params.lazy)
      parse_lazy();
    else
      parse_greedy();
    blocks.finish(final);
  }

 private:
  match_finder finder;
  block_writer blocks;
  const std::uint8_t* in;  // the input the finder searches; literals are read from it
  std::size_t size;
  level_parameters params;
  bit_writer& w;
  std::size_t first;  // where the part to compress starts

  void parse_greedy() {
    const std::size_t end = finder.searchable();
    std::size_t pos = first;
    while (pos < end && !w.overflow) {
      finder.rebase(pos);
      unsigned distance = 0;
      const unsigned length = finder.search(pos, params.chain, blocks.costs, distance);
      if (length == 0) {
        blocks.literal(pos, in[pos]);
        pos++;
        continue;
      }
      blocks.match(pos, length, distance);
      const std::size_t stop = pos + length;
      if (length <= params.lazy_length)
        for (pos++; pos < stop && pos < end; pos++) finder.insert(pos);
      pos = stop;
    }
    for (; pos < size; pos++) blocks.literal(pos, in[pos]);
  }

  void parse_lazy() {
    const std::size_t end = finder.searchable();
    std::size_t pos = first;
    unsigned prev_length = 0, prev_distance = 0;  // the match at pos - 1, when pending
    bool pending = false;  // in[pos - 1] waits: a literal, or the start of the match prev_length
    while (pos < end && !w.overflow) {
      finder.rebase(pos);
      unsigned distance = 0, length = 0;
      if (pending && prev_length >= params.lazy_length) {
        finder.insert(pos);  // long enough: no look for a longer one
      } else {
        const unsigned chain = pending && prev_length >= params.good ? params.chain >> 2 : params.chain;
        length = finder.search(pos, chain ? chain : 1, blocks.costs, distance);
      }
      if (pending && prev_length >= min_match && length <= prev_length) {
        blocks.match(pos - 1, prev_length, prev_distance);
        const std::size_t stop = pos - 1 + prev_length;
        for (pos++; pos < stop && pos < end; pos++) finder.insert(pos);
        pos = stop;
        pending = false;
        continue;
      }
      if (pending) blocks.literal(pos - 1, in[pos - 1]);
      pending = true;
      prev_length = length;
      prev_distance = distance;
      pos++;
    }
    if (pending && prev_length >= min_match) {
      blocks.match(pos - 1, prev_length, prev_distance);
      pos += prev_length - 1;
    } else if (pending) {
      blocks.literal(pos - 1, in[pos - 1]);
    }
    for (; pos < size; pos++) blocks.literal(pos, in[pos]);
  }
};

// Compresses in[start..end) into out[0..capacity) (see encoder), falling back to stored blocks
// when those are shorter: the bytes written, at most stored_bound(end - start), or 0 when they
// do not fit. state is allocated on first use and reused.
inline std::size_t deflate_part(std::uint8_t* out, std::size_t capacity, const std::uint8_t* in,
                                std::size_t start, std::size_t end, int level, bool final,
                                std::unique_ptr<compressor>& state) {
  const std::size_t stored = stored_bound(end - start);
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

}  // namespace deflate
}  // namespace detail
VOST_NAMESPACE_END

#endif
