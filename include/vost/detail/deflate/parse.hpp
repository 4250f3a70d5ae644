// vost/detail/deflate/parse.hpp - parsing one part of the input into DEFLATE blocks (RFC 1951)
//   level_table    how hard each level 1..12 searches, and whether it parses greedily or lazily
//                  (level 1: greedily with single-entry hash tables)
//   compressor     the whole state of one thread: the match tables and one block's symbols, in
//                  one allocation of deflate_state_bytes
//   encoder        greedy or lazy parsing of in[start..end) with a match_finder, its choices
//                  handed to a block_writer; a stream (stream.hpp) parses as input arrives,
//                  stopping and resuming where it stopped, and slides it all with its window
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

// How hard each level searches (zlib's parameters for 2-9): stop searching once a match of nice
// bytes is found, follow at most chain candidates (a quarter of them once the match in hand is
// good bytes long), and, lazy, look for a longer match at the next position only while the one in
// hand is shorter than lazy (greedy: insert the positions a match covers only while it is at most
// lazy bytes long). Level 1 is single: greedy with no chains, one look into each hash table per
// position (match_finder::search_single()), the fastest search; it enters the positions of
// matches up to 16 bytes long.
struct level_parameters {
  bool lazy;
  unsigned good, lazy_length, nice, chain;
  bool single = false;
};
inline constexpr level_parameters level_table[13] = {
    {false, 0, 0, 0, 0},           // 0: stored
    {false, 0, 16, 258, 1, true},  // 1: single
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
      : finder(state, input, start, end, p.nice, p.single),
        blocks(state, input, start, writer),
        in(input),
        size(end),
        params(p),
        w(writer),
        pos(start) {}

  // Writes the blocks; final: the last one ends the stream, else the output ends on a byte
  // boundary (after an empty stored block when it would not), so another part can follow.
  void run(bool final) {
    parse(finder.searchable());
    drain();
    blocks.finish(final);
  }

  // ---- streaming: the input grows and moves under a parse that stops and resumes ----

  // More input arrived: in[0..end) (end never moves back).
  void extend(std::size_t end) {
    finder.extend(end);
    size = end;
  }
  // Parses the positions before stop (at most searchable()); a match or a lazy choice in hand at
  // stop waits for the next call.
  void parse(std::size_t stop) {
    if (params.single)
      parse_greedy<true>(stop);
    else if (params.lazy)
      parse_lazy(stop);
    else
      parse_greedy<false>(stop);
  }
  // Emits everything up to the end as it stands: the choice in hand, then the last bytes as
  // literals.
  void drain() {
    if (pending && prev_length >= min_match) {
      blocks.match(pos - 1, prev_length, prev_distance);
      pos += prev_length - 1;
    } else if (pending) {
      blocks.literal(pos - 1, in[pos - 1]);
    }
    pending = false;
    for (; pos < size; pos++) blocks.literal(pos, in[pos]);
  }
  // Writes the block gathered so far without ending the stream (block_writer::end_block()).
  void end_block() { blocks.end_block(); }
  // The input moved back by shift bytes (see match_finder::slide); call after end_block().
  void slide(const std::uint8_t* input, std::size_t shift) {
    finder.slide(input, shift);
    blocks.slide(input, shift);
    in = input;
    size -= shift;
    pos -= shift;
  }
  std::size_t searchable() const { return finder.searchable(); }

 private:
  match_finder finder;
  block_writer blocks;
  const std::uint8_t* in;  // the input the finder searches; literals are read from it
  std::size_t size;
  level_parameters params;
  bit_writer& w;
  std::size_t pos;                              // the next position to parse
  unsigned prev_length = 0, prev_distance = 0;  // lazy: the match at pos - 1, when pending
  bool pending = false;  // lazy: in[pos - 1] waits: a literal, or the start of the match prev_length

  template <bool single> void parse_greedy(std::size_t stop) {
    const std::size_t end = finder.searchable();
    std::size_t p = pos;
    while (p < stop && !w.overflow) {
      finder.rebase(p);
      unsigned distance = 0;
      const unsigned length = single ? finder.search_single(p, blocks.costs, distance)
                                     : finder.search(p, params.chain, blocks.costs, distance);
      if (length == 0) {
        blocks.literal(p, in[p]);
        p++;
        continue;
      }
      blocks.match(p, length, distance);
      const std::size_t covered = p + length;
      if (length <= params.lazy_length)
        for (p++; p < covered && p < end; p++) {
          if (single)
            finder.insert_single(p);
          else
            finder.insert(p);
        }
      p = covered;
    }
    pos = p;
  }

  void parse_lazy(std::size_t stop) {
    const std::size_t end = finder.searchable();
    std::size_t p = pos;
    unsigned last_length = prev_length, last_distance = prev_distance;
    bool waiting = pending;
    while (p < stop && !w.overflow) {
      finder.rebase(p);
      unsigned distance = 0, length = 0;
      if (waiting && last_length >= params.lazy_length) {
        finder.insert(p);  // long enough: no look for a longer one
      } else {
        const unsigned chain = waiting && last_length >= params.good ? params.chain >> 2 : params.chain;
        length = finder.search(p, chain ? chain : 1, blocks.costs, distance);
      }
      if (waiting && last_length >= min_match && length <= last_length) {
        blocks.match(p - 1, last_length, last_distance);
        const std::size_t covered = p - 1 + last_length;
        for (p++; p < covered && p < end; p++) finder.insert(p);
        p = covered;
        waiting = false;
        continue;
      }
      if (waiting) blocks.literal(p - 1, in[p - 1]);
      waiting = true;
      last_length = length;
      last_distance = distance;
      p++;
    }
    pos = p;
    prev_length = last_length;
    prev_distance = last_distance;
    pending = waiting;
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
