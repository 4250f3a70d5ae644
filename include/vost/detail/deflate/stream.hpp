// vost/detail/deflate/stream.hpp - a DEFLATE stream compressed piece by piece (RFC 1951)
//   stream_flush   what a call asks for once its input is taken: nothing, a sync or full flush
//                  point, or the end of the stream
//   stream_result  what a call consumed and produced, and whether the stream is done
//   stream         the compressor behind vost::deflate_stream (see deflate.hpp)
// The stream copies input into a window of history_bytes of history and block_bytes of new input,
// and runs the encoder of parse.hpp over it: the match finder and block writer slide along with
// the window, so the stream is the same parse as one deflate() call, with a block ended every
// block_bytes (where the window moves) and at each flush. Compressed bytes wait in an output
// buffer of stored_bound(window_bytes) and a little more, handed out as the caller's room allows;
// nothing new is parsed until they are all out, so that buffer is always enough. Everything is
// one allocation, made on the first call and kept until the stream is destroyed; reset() starts a
// new stream in it. An allocation that fails throws std::bad_alloc. Internal to vost.
#ifndef VOST_DETAIL_DEFLATE_STREAM_HPP
#define VOST_DETAIL_DEFLATE_STREAM_HPP

#include "vost/detail/abi.hpp"
#include "vost/detail/deflate/bit_writer.hpp"
#include "vost/detail/deflate/parse.hpp"
#include "vost/detail/deflate/symbols.hpp"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <utility>

VOST_NAMESPACE_BEGIN
namespace detail {
namespace deflate {

enum class stream_flush { none, sync, full, finish };

struct stream_result {
  std::size_t consumed, produced;
  bool done;  // the stream is finished and every byte of it handed out
};

class stream {
 public:
  enum : std::size_t {
    history_bytes = 65536,  // kept when the window moves: a multiple of 65536, at least window_size
    block_bytes = 262144,   // new input between moves of the window
    window_bytes = history_bytes + block_bytes,
    output_bytes = window_bytes + 5 * (window_bytes / stored_limit + 1) + 1024,
  };
  static_assert(history_bytes % 65536 == 0 && history_bytes >= std::size_t(window_size) + max_match,
                "the finder slides by a multiple of 65536 and keeps a window before the next position");
  static_assert(block_bytes % 65536 == 0 && block_bytes > std::size_t(max_match), "the finder's slide");

  explicit stream(int level_) : level(level_ < 0 ? 6 : level_ > 12 ? 12 : level_) {}
  // A move takes the memory and the stream in progress; the source is a new stream.
  stream(stream&& source) noexcept { *this = std::move(source); }
  stream& operator=(stream&& source) noexcept {
    if (this == &source) return *this;
    level = source.level;
    state = std::move(source.state);
    end = source.end;
    handed = source.handed;
    last_flush = source.last_flush;
    finished = source.finished;
    source.reset();
    return *this;
  }
  stream(const stream&) = delete;
  stream& operator=(const stream&) = delete;

  // Starts a new stream at the same level; the memory is kept.
  void reset() {
    end = handed = 0;
    last_flush = stream_flush::none;
    finished = false;
    if (!state) return;
    state->out.next = state->out.begin;
    state->out.bitbuf = 0;
    state->out.bitcnt = 0;
    state->out.overflow = false;
    restart();
  }

  stream_result run(const std::uint8_t* in, std::size_t size, std::uint8_t* out, std::size_t capacity,
                    stream_flush mode) {
    if (!state) {
      state.reset(new parts);
      restart();
    }
    stream_result r{0, 0, false};
    for (;;) {
      bit_writer& w = state->out;
      const std::size_t ready = w.written() - handed, room = capacity - r.produced;
      const std::size_t n = ready < room ? ready : room;
      if (n) std::memcpy(out + r.produced, w.begin + handed, n);
      r.produced += n;
      handed += n;
      if (handed != w.written()) break;  // out is full
      w.next = w.begin;
      handed = 0;
      if (finished) {
        r.done = true;
        break;
      }
      const std::size_t take =
          size - r.consumed < window_bytes - end ? size - r.consumed : window_bytes - end;
      if (take) {
        std::memcpy(state->window + end, in + r.consumed, take);
        end += take;
        r.consumed += take;
        last_flush = stream_flush::none;
      }
      if (end == window_bytes) {
        compress_window();
      } else if (mode == stream_flush::finish) {
        finish();
      } else if (mode != stream_flush::none && int(mode) > int(last_flush)) {
        flush(mode);
      } else {
        break;
      }
    }
    return r;
  }

 private:
  struct parts {
    compressor tables;
    bit_writer out{output, output_bytes};
    std::optional<encoder> coder;
    std::uint8_t window[window_bytes];
    std::uint8_t output[output_bytes];
  };

  int level = 6;
  std::unique_ptr<parts> state;
  std::size_t end = 0;     // window[0..end) holds input: history, then bytes not yet compressed
  std::size_t handed = 0;  // output[0..handed) has been handed out
  stream_flush last_flush = stream_flush::none;  // the last flush, while no input came since
  bool finished = false;

  // Forgets the window: the next input is compressed with no history.
  void restart() {
    end = 0;
    if (level > 0) state->coder.emplace(state->tables, state->window, 0, 0, level_table[level], state->out);
  }

  // The window is full: compresses all but its last max_match bytes, ends the block, and moves the
  // last history_bytes to the front (level 0: writes whole stored blocks, moves the rest).
  void compress_window() {
    if (level == 0) {  // whole stored blocks; the rest waits
      const std::size_t whole = end / stored_limit * stored_limit;
      write_stored(state->out, state->window, whole, false);
      std::memmove(state->window, state->window + whole, end - whole);
      end -= whole;
      return;
    }
    encoder& e = *state->coder;
    e.extend(end);
    e.parse(end - max_match);
    e.end_block();
    std::memmove(state->window, state->window + block_bytes, history_bytes);
    e.slide(state->window, block_bytes);
    end = history_bytes;
  }

  // Compresses everything taken, ends the block and writes an empty stored block; full also
  // forgets the window.
  void flush(stream_flush mode) {
    if (level == 0) {
      if (end) write_stored(state->out, state->window, end, false);
      end = 0;
    } else {
      encoder& e = *state->coder;
      e.extend(end);
      e.parse(e.searchable());
      e.drain();
      e.end_block();
      if (mode == stream_flush::full) restart();
    }
    write_stored(state->out, state->window, 0, false);
    last_flush = mode;
  }

  void finish() {
    if (level == 0) {
      write_stored(state->out, state->window, end, true);
    } else {
      encoder& e = *state->coder;
      e.extend(end);
      e.run(true);
      state->out.align();
    }
    end = 0;
    finished = true;
  }
};

}  // namespace deflate
}  // namespace detail
VOST_NAMESPACE_END

#endif
