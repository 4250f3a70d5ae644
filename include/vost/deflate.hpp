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
//
// ---- streaming ----
// vost::deflate_stream compresses one raw DEFLATE stream that arrives and leaves in pieces, for
// data larger than memory. run(in, size, out, capacity, mode) takes as much of in[0..size) as its
// buffers hold, writes into out[0..capacity) whatever compressed bytes are ready, and returns
// {consumed, produced, done}; the caller passes the rest of its input and more room in later
// calls. Any capacity works, down to 1 byte (0 too: nothing is written then); bytes that do not
// fit wait inside the stream. mode, once all of in is taken:
//   none    nothing more: the stream compresses when its buffer is full
//   sync    everything taken is compressed and handed out, the block ends and an empty stored
//           block follows on a byte boundary (00 00 FF FF), so a reader can decode it all now;
//           matches may still reach back before it
//   full    as sync, and the history is forgotten: decoding may start at the byte after it
//   finish  the stream ends (the last block has BFINAL); done once every byte is handed out.
//           Input given after finish is not consumed
// Repeating a flush with no new input in between adds nothing, so a caller whose out filled up
// calls again with the same mode until produced < capacity (or done, for finish). The levels are
// deflate()'s (0 writes stored blocks); the output decodes to the input with any inflater, and for
// pieces of 64 KiB or more is within a fraction of a percent of deflate()'s for the same level
// (a block ends every 256 KiB and at each flush). Memory is one allocation on the first call,
// kept until destruction, about 1.1 MiB: the match tables (deflate_state_bytes), a window of
// 64 KiB of history and 256 KiB of new input, and an output buffer of about the window's size;
// std::bad_alloc when it fails. reset() starts a new stream at the same level in the same
// memory. Movable, not copyable; a moved-from stream is a new one at the same level.
//
// The pieces live in detail/deflate/: symbols.hpp (the format's tables as the compressor reads
// them), bit_writer.hpp (bit output, stored blocks), huffman.hpp (code building, block headers),
// match_finder.hpp (hash chains; single-entry tables at level 1), block_writer.hpp (gathering symbols and
// writing blocks), parse.hpp (greedy and lazy parsing, one part), parallel.hpp (the threads) and stream.hpp
// (the sliding window behind deflate_stream).
#ifndef VOST_DEFLATE_HPP
#define VOST_DEFLATE_HPP

#include "vost/detail/abi.hpp"
#include "vost/detail/deflate/bit_writer.hpp"
#include "vost/detail/deflate/parallel.hpp"
#include "vost/detail/deflate/parse.hpp"
#include "vost/detail/deflate/stream.hpp"

#include <cstddef>
#include <cstdint>
#include <memory>

VOST_NAMESPACE_BEGIN

// The most deflate() writes for size input bytes, at any level: the stored encoding's length.
inline std::size_t deflate_bound(std::size_t size) { return detail::deflate::stored_bound(size); }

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

struct deflate_stream {
  enum class flush { none, sync, full, finish };
  struct result {
    std::size_t consumed, produced;
    bool done;  // finished, and every byte handed out
  };

  explicit deflate_stream(int level = 6) : engine(level) {}
  deflate_stream(deflate_stream&& source) noexcept = default;
  deflate_stream& operator=(deflate_stream&& source) noexcept = default;
  deflate_stream(const deflate_stream&) = delete;
  deflate_stream& operator=(const deflate_stream&) = delete;

  // Takes what fits of in[0..size), writes what is ready into out[0..capacity); see above.
  result run(const std::uint8_t* in, std::size_t size, std::uint8_t* out, std::size_t capacity,
             flush mode = flush::none) {
    const detail::deflate::stream_result r =
        engine.run(in, size, out, capacity, static_cast<detail::deflate::stream_flush>(mode));
    return {r.consumed, r.produced, r.done};
  }
  // Starts a new stream at the same level, keeping the memory.
  void reset() { engine.reset(); }

 private:
  detail::deflate::stream engine;
};

VOST_NAMESPACE_END

#endif
