// vost/detail/inflate/stream.hpp - the decoder behind inflate_stream: raw DEFLATE in pieces
// inflate_stream_state holds everything a DEFLATE stream (RFC 1951) needs between two pieces of
// input or output: the bit buffer, where in the block structure decoding stopped, the codes of the
// current block (careful tables and lookup tables), and an output window. Its size is fixed
// (about 140 KiB), whatever the stream's length; it lives on the heap, owned by inflate_stream,
// and never moves, so the codes may point into it.
//
// Output goes into the window first and is handed out from there: window[0 .. end) holds what was
// decoded, window[flushed .. end) what the caller has not taken yet. Once all of it was taken and
// fewer than slide_below bytes of room are left, the last 32 KiB (the farthest a match reaches
// back) move to the front. Until the first slide end is the number of bytes produced, and after it
// end is at least 32 KiB, so `distance > end` is exactly puff's "further back than the bytes
// produced" in both, and the fast loops decode into the window unchanged.
//
// The careful decoder is puff's, taken apart where the input may end: it loads a byte only when a
// field or code reaches into it and checks everything in puff's order, so it stops on the same
// result code after loading the same bytes. Between two symbols the bit buffer holds 0..7 bits, as
// puff's does, which lets the fast loops take over at any symbol boundary when a piece has
// fast_min_in input bytes for them, and hand back to it where they stop. With that much input and
// less than fast_min_room bytes of window left, decode() stops as for a full window, so the window
// slides (once its bytes are handed out) and the fast loops go on: the careful loop takes only
// the last bytes of each input piece.
// Internal to vost.
#ifndef VOST_DETAIL_INFLATE_STREAM_HPP
#define VOST_DETAIL_INFLATE_STREAM_HPP

#include "vost/detail/abi.hpp"
#include "vost/detail/deflate/tables.hpp"
#include "vost/detail/inflate/careful.hpp"
#include "vost/detail/inflate/fast.hpp"
#include "vost/detail/inflate/state.hpp"
#include "vost/detail/inflate/tables.hpp"

#include <cstddef>
#include <cstdint>
#include <cstring>

VOST_NAMESPACE_BEGIN
namespace detail {

// What stopped decode(): the input ran out, the window is full, the last block ended, or a result
// code of puff's other than 0, 1 and "input ran out" (the state keeps it).
enum class inflate_stop { more_input, more_output, done, bad_data };

struct inflate_stream_state {
  // ---- output window ----
  static constexpr std::size_t history = deflate::MAXDIST;  // kept when the window slides
  static constexpr std::size_t window_size = 4 * history;   // usable bytes
  static constexpr std::size_t window_slack = 64;           // bytes past window_size the fast loops may write
  static constexpr std::size_t slide_below = 4096;          // an emptied window with less room slides
  static constexpr std::size_t fast_min_in = 16, fast_min_room = 512;
  static_assert(window_slack >= puff::wide_slack && fast_min_room > puff::max_match, "the fast loops' room");

  unsigned char window[window_size + window_slack];
  std::size_t end = 0;      // window[0 .. end) decoded; end <= window_size
  std::size_t flushed = 0;  // window[0 .. flushed) handed out; flushed <= end

  // ---- bit input ----
  std::uint32_t bitbuf = 0;  // loaded, unused bits, next bit lowest; bits above bitcnt are zero
  int bitcnt = 0;            // valid bits in bitbuf: 0..7 between fields, up to 14 held by a code cut short

  // ---- where decoding stands ----
  enum class mode : unsigned char {
    header,            // BFINAL and BTYPE next
    stored_header,     // LEN and NLEN, stored_have of their 4 bytes read
    stored_copy,       // stored_left bytes of a stored block to copy
    table,             // HLIT, HDIST, HCLEN
    code_length_code,  // the code-length code's lengths, index of ncode read
    code_lengths,      // literal/length and distance code lengths, index of nlen + ndist read
    codes,             // a literal/length symbol next
    length_extra,      // the extra bits of length symbol symbol
    distance,          // a distance symbol next; length holds the match length
    distance_extra,    // the extra bits of distance symbol symbol
    copy,              // copy_left bytes of a match from distance back
    done,              // the last block ended
    failed             // code holds puff's result code
  };
  mode at = mode::header;
  bool last = false;  // the current block has BFINAL set
  int code = 0;       // puff's result code, once failed

  unsigned char stored_bytes[4] = {};  // LEN and NLEN as they arrive
  int stored_have = 0;
  unsigned stored_left = 0;

  int nlen = 0, ndist = 0, ncode = 0, index = 0;
  int repeat_symbol = -1;  // a code-length repeat (16..18) waiting for its extra bits, or -1
  short lengths[deflate::MAXCODES] = {};
  short lencnt[deflate::MAXBITS + 1] = {}, lensym[deflate::MAXLCODES] = {};
  short distcnt[deflate::MAXBITS + 1] = {}, distsym[deflate::MAXDCODES] = {};
  deflate::huffman lencode{lencnt, lensym}, distcode{distcnt, distsym};  // this block's codes (careful)
  const deflate::huffman* litlen = &lencode;  // the current block's codes: these or the fixed code's
  const deflate::huffman* dist = &distcode;
  puff::fast_code tables;                 // a dynamic block's lookup tables
  const puff::fast_code* fast = nullptr;  // the current block's lookup tables, or none

  int symbol = 0;               // the length or distance symbol whose extra bits come next
  unsigned long length = 0;     // the current match's length
  unsigned long distance_ = 0;  // the current match's distance
  unsigned long copy_left = 0;  // bytes of the current match not yet copied

  inflate_stream_state() = default;
  inflate_stream_state(const inflate_stream_state&) = delete;  // the codes point into it
  inflate_stream_state& operator=(const inflate_stream_state&) = delete;

  // Back to the start of a stream; the window's bytes are left as they are.
  void reset() {
    end = flushed = 0;
    bitbuf = 0;
    bitcnt = 0;
    at = mode::header;
    last = false;
    code = 0;
    fast = nullptr;
  }

  // Moves the last history bytes to the front; every byte was handed out and end > history.
  void slide() {
    std::memmove(window, window + end - history, history);
    end = flushed = history;
  }

  // ---- bit input ----

  // Whether n (0..16) bits are buffered, loading bytes from in[pos .. size) only as needed.
  bool need(const unsigned char* in, std::size_t size, std::size_t& pos, int n) {
    while (bitcnt < n) {
      if (pos == size) return false;
      bitbuf |= static_cast<std::uint32_t>(in[pos++]) << bitcnt;
      bitcnt += 8;
    }
    return true;
  }
  // The next n buffered bits, first bit lowest.
  unsigned take(int n) {
    const unsigned value = bitbuf & ((1u << n) - 1);
    bitbuf >>= n;
    bitcnt -= n;
    return value;
  }

  static constexpr int symbol_needs_input = -100;

  // The next symbol of h as puff's decode() finds it: the symbol, puff::bad_symbol when no code
  // matches within MAXBITS bits, or symbol_needs_input (the bits taken so far stay buffered).
  int decode(const deflate::huffman* h, const unsigned char* in, std::size_t size, std::size_t& pos) {
    for (;;) {
      int code_ = 0, first = 0, index_ = 0;
      std::uint32_t bits = bitbuf;
      const int available = bitcnt < deflate::MAXBITS ? bitcnt : deflate::MAXBITS;
      for (int len = 1; len <= available; len++) {
        code_ |= static_cast<int>(bits & 1);
        bits >>= 1;
        const int count = h->count[len];
        if (code_ - count < first) {
          take(len);
          return h->symbol[index_ + (code_ - first)];
        }
        index_ += count;
        first = (first + count) << 1;
        code_ <<= 1;
      }
      if (bitcnt >= deflate::MAXBITS) return puff::bad_symbol;
      if (pos == size) return symbol_needs_input;
      bitbuf |= static_cast<std::uint32_t>(in[pos++]) << bitcnt;
      bitcnt += 8;
    }
  }

  inflate_stop fail(int result) {
    code = result;
    at = mode::failed;
    return inflate_stop::bad_data;
  }

  // The fast loops over in[pos .. size) into the window from a symbol boundary of a Huffman block;
  // true when they took its end-of-block symbol.
  bool run_fast(const unsigned char* in, std::size_t size, std::size_t& pos) {
    puff::state s;
    s.out = window;
    s.outlen = window_size;
    s.outcnt = end;
    s.in = in + pos;
    s.inlen = static_cast<unsigned long>(size - pos);
    s.incnt = 0;
    s.slack = window_slack;
    s.bitbuf = static_cast<int>(bitbuf);
    s.bitcnt = bitcnt;
    const bool ended = puff::fast_block(&s, fast, puff::path::fast);
    pos += s.incnt;
    end = s.outcnt;
    bitbuf = static_cast<std::uint32_t>(s.bitbuf);
    bitcnt = s.bitcnt;
    return ended;
  }

  // The end of a block: the stream's end after the last one.
  void block_end() { at = last ? mode::done : mode::header; }

  // Decodes from in[pos .. size) (pos moves past the bytes loaded) into the window until one of
  // the stops of inflate_stop. Safe to call again after any of them.
  inflate_stop decode(const unsigned char* in, std::size_t size, std::size_t& pos) {
    using deflate::MAXBITS;
    for (;;) {
      switch (at) {
        case mode::header: {
          if (!need(in, size, pos, 3)) return inflate_stop::more_input;
          last = take(1) != 0;  // BFINAL
          const unsigned type = take(2);
          if (type == 0) {
            bitbuf = 0;  // a stored block starts at the next byte
            bitcnt = 0;
            stored_have = 0;
            at = mode::stored_header;
          } else if (type == 1) {
            // decode() only reads through a huffman, so pointing one at the constant tables is safe.
            static const deflate::huffman fixed_lit{const_cast<short*>(deflate::fixed_code.lencnt),
                                                    const_cast<short*>(deflate::fixed_code.lensym)};
            static const deflate::huffman fixed_dist{const_cast<short*>(deflate::fixed_code.distcnt),
                                                     const_cast<short*>(deflate::fixed_code.distsym)};
            litlen = &fixed_lit;
            dist = &fixed_dist;
            fast = &puff::fixed_fast;
            at = mode::codes;
          } else if (type == 2) {
            at = mode::table;
          } else {
            return fail(puff::bad_block_type);
          }
          break;
        }
        case mode::stored_header: {
          while (stored_have < 4) {
            if (pos == size) return inflate_stop::more_input;
            stored_bytes[stored_have++] = in[pos++];
          }
          const unsigned len = stored_bytes[0] | static_cast<unsigned>(stored_bytes[1]) << 8;
          const unsigned nlen_ = stored_bytes[2] | static_cast<unsigned>(stored_bytes[3]) << 8;
          if (nlen_ != (~len & 0xffff)) return fail(puff::input_short);
          stored_left = len;
          at = mode::stored_copy;
          break;
        }
        case mode::stored_copy: {
          if (stored_left == 0) {
            block_end();
            if (at == mode::done) return inflate_stop::done;
            break;
          }
          std::size_t n = stored_left;
          if (n > size - pos) n = size - pos;
          if (n > window_size - end) n = window_size - end;
          if (n == 0) return pos == size ? inflate_stop::more_input : inflate_stop::more_output;
          std::memcpy(window + end, in + pos, n);
          end += n;
          pos += n;
          stored_left -= static_cast<unsigned>(n);
          break;
        }
        case mode::table: {
          if (!need(in, size, pos, 14)) return inflate_stop::more_input;
          nlen = static_cast<int>(take(5)) + 257;
          ndist = static_cast<int>(take(5)) + 1;
          ncode = static_cast<int>(take(4)) + 4;
          if (nlen > deflate::MAXLCODES || ndist > deflate::MAXDCODES) return fail(puff::too_many_codes);
          index = 0;
          at = mode::code_length_code;
          break;
        }
        case mode::code_length_code: {
          for (; index < ncode; index++) {
            if (!need(in, size, pos, 3)) return inflate_stop::more_input;
            lengths[deflate::order[index]] = static_cast<short>(take(3));
          }
          for (; index < 19; index++) lengths[deflate::order[index]] = 0;
          if (deflate::construct(&lencode, lengths, 19) != 0) return fail(puff::bad_code_length_code);
          index = 0;
          repeat_symbol = -1;
          at = mode::code_lengths;
          break;
        }
        case mode::code_lengths: {
          const int total = nlen + ndist;
          while (index < total) {
            int sym = repeat_symbol;
            if (sym < 0) {
              sym = decode(&lencode, in, size, pos);
              if (sym == symbol_needs_input) return inflate_stop::more_input;
              if (sym < 0) return fail(sym);
              if (sym < 16) {
                lengths[index++] = static_cast<short>(sym);
                continue;
              }
              if (sym == 16 && index == 0) return fail(puff::repeat_without_length);
              repeat_symbol = sym;
            }
            const int extra = sym == 16 ? 2 : sym == 17 ? 3 : 7;
            if (!need(in, size, pos, extra)) return inflate_stop::more_input;
            const int repeat = (sym == 18 ? 11 : 3) + static_cast<int>(take(extra));
            repeat_symbol = -1;
            if (index + repeat > total) return fail(puff::repeat_past_lengths);
            const short len = sym == 16 ? lengths[index - 1] : short(0);
            for (int k = 0; k < repeat; k++) lengths[index++] = len;
          }
          if (lengths[256] == 0) return fail(puff::no_end_of_block);
          // An incomplete code is accepted only when it has exactly one symbol.
          int err = deflate::construct(&lencode, lengths, nlen);
          if (err < 0 || (err > 0 && nlen - lencode.count[0] != 1)) return fail(puff::bad_literal_code);
          err = deflate::construct(&distcode, lengths + nlen, ndist);
          if (err < 0 || (err > 0 && ndist - distcode.count[0] != 1)) return fail(puff::bad_distance_code);
          litlen = &lencode;
          dist = &distcode;
          fast = puff::build_tables(&tables, lencnt, lensym, distcnt, distsym) ? &tables : nullptr;
          at = mode::codes;
          break;
        }
        case mode::codes: {
          // The fast loops start at a symbol boundary, with at most 7 bits buffered: not on the
          // bits of a code that a piece cut short (decode() finishes that one first).
          if (fast != nullptr && bitcnt < 8 && size - pos >= fast_min_in) {
            // Room for the fast loops, or a slide first rather than the careful loop's pace.
            if (window_size - end < fast_min_room) return inflate_stop::more_output;
            if (run_fast(in, size, pos)) {
              block_end();
              if (at == mode::done) return inflate_stop::done;
              break;
            }
          }
          if (end == window_size) return inflate_stop::more_output;  // room for a literal first
          const int sym = decode(litlen, in, size, pos);
          if (sym == symbol_needs_input) return inflate_stop::more_input;
          if (sym < 0) return fail(sym);
          if (sym < 256) {
            window[end++] = static_cast<unsigned char>(sym);
          } else if (sym == 256) {
            block_end();
            if (at == mode::done) return inflate_stop::done;
          } else {
            if (sym - 257 >= 29) return fail(puff::bad_symbol);
            symbol = sym - 257;
            at = mode::length_extra;
          }
          break;
        }
        case mode::length_extra: {
          if (!need(in, size, pos, deflate::lext[symbol])) return inflate_stop::more_input;
          length = static_cast<unsigned long>(deflate::lens[symbol] +
                                              static_cast<int>(take(deflate::lext[symbol])));
          at = mode::distance;
          break;
        }
        case mode::distance: {
          const int sym = decode(dist, in, size, pos);
          if (sym == symbol_needs_input) return inflate_stop::more_input;
          if (sym < 0) return fail(sym);
          symbol = sym;
          at = mode::distance_extra;
          break;
        }
        case mode::distance_extra: {
          if (!need(in, size, pos, deflate::dext[symbol])) return inflate_stop::more_input;
          distance_ = static_cast<unsigned long>(deflate::dists[symbol] +
                                                 static_cast<int>(take(deflate::dext[symbol])));
          if (distance_ > end) return fail(puff::distance_too_far);
          copy_left = length;
          at = mode::copy;
          break;
        }
        case mode::copy: {
          std::size_t n = copy_left;
          if (n > window_size - end) n = window_size - end;
          if (n == 0) return inflate_stop::more_output;
          for (std::size_t k = 0; k < n; k++, end++) window[end] = window[end - distance_];
          copy_left -= n;
          if (copy_left == 0) at = mode::codes;
          break;
        }
        case mode::done: return inflate_stop::done;
        case mode::failed: return inflate_stop::bad_data;
      }
    }
  }

  // One call of inflate_stream::run(): hands out pending output, decodes, hands out again, until
  // the output is full, the input is used up, or the stream ended or failed. consumed and
  // produced are added to.
  inflate_stop run(const unsigned char* in, std::size_t size, unsigned char* out, std::size_t capacity,
                   std::size_t& consumed, std::size_t& produced) {
    bool starved = false;
    for (;;) {
      std::size_t n = end - flushed;
      if (n > capacity - produced) n = capacity - produced;
      if (n != 0) {
        std::memcpy(out + produced, window + flushed, n);
        flushed += n;
        produced += n;
      }
      if (flushed != end) return inflate_stop::more_output;
      if (at == mode::failed) return inflate_stop::bad_data;
      if (at == mode::done) return inflate_stop::done;
      if (starved) return inflate_stop::more_input;
      if (window_size - end < slide_below) slide();
      starved = decode(in, size, consumed) == inflate_stop::more_input;
    }
  }
};

}  // namespace detail
VOST_NAMESPACE_END

#endif
