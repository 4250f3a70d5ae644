// vost/inflate.hpp - DEFLATE decoder (RFC 1951)
// Decodes one complete raw DEFLATE stream (no zlib or gzip framing, no checksum) that lies whole in
// memory into one caller-supplied output buffer of fixed capacity (inflate_stream, at the end of
// this header, takes a stream of any length in pieces). Back-references are resolved
// inside that buffer, so a distance may reach back to the first byte this call produced and no
// further. Nothing is allocated, nothing is kept between calls; the input is never written.
//
// vost::inflate(target, targetLength, source, sourceLength) is true exactly when the stream decoded
// without error into at most targetLength bytes. A null target walks the stream without writing
// (validation only). The decoded length and the input used are not reported; use puff() for them.
//
// vost::puff::puff(dest, &destlen, source, &sourcelen) returns a result code (named in
// puff::result):
//    0  success: the block with BFINAL set ended normally (bytes after it are not looked at)
//    1  output full: a literal, match or stored block did not fit; none of it was written
//    2  input ran out, or a stored block's LEN/NLEN did not check out
//   -1  block type 3            -3  more than 286 literal/length or 30 distance codes
//   -4  code-length code not complete       -5  repeat (16) with no previous length
//   -6  repeat past the declared lengths    -7  bad literal/length code   -8  bad distance code
//   -9  no end-of-block code   -10  no code matches, or literal/length symbol 286/287
//  -11  distance further back than the bytes produced
// With 0 or a negative code, destlen and sourcelen receive the bytes produced and the input bytes
// consumed (a byte counts once loaded); with 1 or 2 both keep the values passed in. A null dest is
// the counting run: nothing is written, the capacity is not enforced, and destlen receives the
// decoded length. Bytes already written stay in dest after a failure; nothing past the bytes
// produced is ever written.
//
// Memory: everything lives in puff()'s frame, about 24 KiB of stack at most (the lookup tables of
// a dynamic block take 22 KiB of it); the fixed code's tables are built at compile time (22 KiB of
// read-only data), so concurrent decoders share them.
//
// Everything in vost::puff besides puff() and result is internal; puff_with(..., path::careful) is
// puff() with the fast loops switched off, and path::portable without the BMI2 kernel, for tests
// that compare them. The decoder lives in vost/detail/inflate/ (all of it in namespace vost::puff):
//   tables.hpp    RFC 1951's tables and construct() as the decoder names them; the fast loops'
//                 lookup tables (build_table(), fast_code, fixed_fast)
//   state.hpp     result, state, path, start(), and the careful readers bits() and decode()
//   fast.hpp      the fast loops (fast_codes(), fast_lengths(), copy_match()), written once for
//                 the portable build and the BMI2 one (detail/x86/inflate.hpp)
//   careful.hpp   the block loop: blocks(), stored(), fixed(), dynamic(), the careful codes(), and
//                 fast_block(), which a dispatch<> family (detail/dispatch.hpp) steers
//   into.hpp      inflate_into(), the readers' entry that grows its own output buffer
// Running out of input deep inside a block leaves through longjmp straight back to run(); every
// frame it skips (codes, fixed, dynamic, decode, bits) holds only trivially destructible objects,
// which is what makes that jump defined in C++ (a static_assert on their types keeps it so).
//
// Two loops decode the symbols of a Huffman-coded block. The careful loop (decode(), codes()) is
// the reference: it walks the canonical code one bit at a time, loads a byte only when a code or
// field reaches into it, and checks every bound. The fast loop (fast_codes()) runs ahead of it
// while at least fast_max_in input bytes remain and, writing, room for the longest match (so no
// match checks for room); a second run of it, with room for a step's literals and a check per
// match, takes the last bytes of the output. It decodes through per-block lookup tables whose
// entries carry a whole step (symbol, code length, base and extra-bit count; or two literals, in a
// block whose literal codes are short) from a 64-bit bit buffer, and stops, at the start of the
// symbol it will not take, on anything else: symbols 286 and 287, a code that does not decode, a
// distance too far back, a match that does not fit, the last bytes of input. Its contract: it
// writes only literals and matches that passed every check, never past outcnt, and on leaving it
// gives back the whole input bytes it loaded ahead, so the careful loop carries on from exactly the
// state it would have reached itself. End of block it takes itself. A dynamic block's code lengths
// go through the same kind of loop (fast_lengths()) in front of the careful one. Result codes,
// counts and every byte of the output are therefore the same with or without them.
#ifndef VOST_INFLATE_HPP
#define VOST_INFLATE_HPP

#include "vost/detail/abi.hpp"
#include "vost/detail/inflate/careful.hpp"
#include "vost/detail/inflate/state.hpp"

#include <cstdint>

VOST_NAMESPACE_BEGIN
namespace puff {

// puff() with the symbol loops chosen by how; the results are the same either way.
inline int puff_with(unsigned char* dest, unsigned long* destlen, const unsigned char* source,
                     unsigned long* sourcelen, path how) {
  state s;
  start(&s, dest, *destlen, source, *sourcelen);
  const int err = run(&s, how);
  if (err <= 0) {
    *destlen = s.outcnt;
    *sourcelen = s.incnt;
  }
  return err;
}

// Decodes the stream in source[0..*sourcelen) into dest[0..*destlen); see the opening comment.
inline int puff(unsigned char* dest, unsigned long* destlen, const unsigned char* source,
                unsigned long* sourcelen) {
  return puff_with(dest, destlen, source, sourcelen, path::fast);
}

}  // namespace puff

// True exactly when puff() gives 0; the counts it reports are dropped.
inline bool inflate(std::uint8_t* target, unsigned targetLength, const std::uint8_t* source,
                    unsigned sourceLength) {
  unsigned long tl = targetLength, sl = sourceLength;
  return puff::puff(target, &tl, source, &sl) == 0;
}

VOST_NAMESPACE_END

// ==== inflate_stream: raw DEFLATE in pieces ====
// inflate_stream decodes one raw DEFLATE stream handed over in pieces, into output buffers handed
// over in pieces; either may be cut anywhere, down to one byte. The 32 KiB window and the partial
// state live inside the object (one heap allocation of about 140 KiB, made by the first run();
// std::bad_alloc if it fails), so memory is fixed whatever the stream's length. It is movable, not
// copyable; a moved-from stream starts a new stream on its next run().
//
// run(in, size, out, capacity) reads from in[0 .. size) and writes to out[0 .. capacity) (either
// may be null when its size is 0) and returns what it did:
//   consumed   input bytes taken (all kept inside: pass the rest again, then new input after it)
//   produced   bytes written at out[0 ..)
//   state      more_input   every input byte was taken and every decoded byte handed out: call
//                           again with more input
//              more_output  out is full and there is more to hand out: call again with room
//              done         the last block ended and every byte was handed out; consumed then ends
//                           exactly where puff()'s sourcelen would (a byte counts once a bit of it
//                           is used), so whatever follows the stream (a trailer) is never taken
//              bad_data     the stream is broken; code is puff()'s result code for it (below)
//   code       on bad_data, puff()'s negative code, or 2 (puff::input_short) for a stored block
//              whose LEN and NLEN are not complementary; 0 otherwise
// Bytes and codes are exactly puff()'s on the whole stream however the pieces are cut: the bytes
// produced up to done or bad_data are the bytes puff() produces (with room for them all), and
// puff()'s 1 (output full) cannot happen. There is no end-of-input signal: a stream cut short
// (puff()'s 2 for input that ran out) stays at more_input, and the caller that knows its input has
// ended reports it as truncated. After done or bad_data, run() takes nothing and returns the same
// state (and code) again; reset() starts a new stream, keeping the allocation.
// Decoding goes through the same loops as puff(): the fast ones while a piece has room for them,
// the careful ones near the ends of the pieces.
#include "vost/detail/inflate/stream.hpp"

#include <cstddef>
#include <memory>

VOST_NAMESPACE_BEGIN

struct inflate_stream {
  enum class status { more_input, more_output, done, bad_data };
  struct result {
    status state;
    std::size_t consumed, produced;
    int code;  // puff()'s result code, on bad_data
  };

  inflate_stream() = default;
  inflate_stream(inflate_stream&&) noexcept = default;
  inflate_stream& operator=(inflate_stream&&) noexcept = default;
  inflate_stream(const inflate_stream&) = delete;
  inflate_stream& operator=(const inflate_stream&) = delete;

  result run(const std::uint8_t* in, std::size_t size, std::uint8_t* out, std::size_t capacity) {
    if (!state_) state_.reset(new detail::inflate_stream_state);
    result r{status::more_input, 0, 0, 0};
    const detail::inflate_stop stop = state_->run(in, size, out, capacity, r.consumed, r.produced);
    r.state = stop == detail::inflate_stop::more_input    ? status::more_input
              : stop == detail::inflate_stop::more_output ? status::more_output
              : stop == detail::inflate_stop::done        ? status::done
                                                          : status::bad_data;
    if (r.state == status::bad_data) r.code = state_->code;
    return r;
  }

  // Starts a new stream.
  void reset() {
    if (state_) state_->reset();
  }

 private:
  std::unique_ptr<detail::inflate_stream_state> state_;
};

VOST_NAMESPACE_END

#endif
